// Raster writers: a typed grid saved as a ".flt" (every cell as a little-endian real32) or, for
// I4 and I8 grids, an ".int" (the grid's own little-endian integers), each beside its ".hdr".
// `fileName` is the path and base name without extension. Rows are 1-based, the northern row is
// the first record. Failures: the grid's `status` -1 and a printed report; success `status` 0.
#pragma once

#include <functional>
#include <string_view>

#include "grid/grid.h"

namespace kestrand {

// ".flt" writers (bound as `writeFlt`): the data file, then the header through `writeHeader`.
void WritefltR4(R4GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps = nullptr);
void WritefltR8(R8GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps = nullptr);
void WritefltI4(I4GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps = nullptr);
void WritefltI8(I8GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps = nullptr);
// A 4-byte grid written as WritefltI8 writes an I8 grid of the same cells (the same files, reports
// and failures), for files whose form is an 8-byte grid's.
void WritefltI8(I4GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps = nullptr);
void WritefltI1(I1GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps = nullptr);
void WritefltI2(I2GRID_TYPE& grid, std::string_view fileName, const GridStamps* stamps = nullptr);
// The ".flt" and ".hdr" that WritefltR4 (WritefltR8) writes of an R4 (R8) grid made on `like`'s
// header with `nodata` (as CreateGrid makes it from a template), its file cells given a row at a
// time: `row(r, cells)` fills the `ncols` real32 cells of row r (1 first) and returns false, after
// its own report, to give up the write, which then leaves neither file. No grid of the cells is
// held. True when both files are written.
bool WritefltR4Rows(const GRID_HEADER& like, float nodata, std::string_view fileName,
                    const std::function<bool(int, float*)>& row, const GridStamps* stamps = nullptr);
bool WritefltR8Rows(const GRID_HEADER& like, float nodata, std::string_view fileName,
                    const std::function<bool(int, float*)>& row, const GridStamps* stamps = nullptr);

// ".int" writers (bound as `writeInt`): the data file and the integer header of their own.
void WriteIntI4(I4GRID_TYPE& grid, std::string_view fileName);
void WriteIntI8(I8GRID_TYPE& grid, std::string_view fileName);
// A 4-byte grid written as the 8-byte ".int" WriteIntI8 writes for an I8 grid of the same cells
// (the same file and header, reports and failures), for a file whose form is 8-byte integers.
void WriteIntI8(I4GRID_TYPE& grid, std::string_view fileName);

// The bindings, as overloads over the grid type.
inline void writeFlt(R4GRID_TYPE& g, std::string_view f, const GridStamps* s = nullptr) {
  WritefltR4(g, f, s);
}
inline void writeFlt(R8GRID_TYPE& g, std::string_view f, const GridStamps* s = nullptr) {
  WritefltR8(g, f, s);
}
inline void writeFlt(I4GRID_TYPE& g, std::string_view f, const GridStamps* s = nullptr) {
  WritefltI4(g, f, s);
}
inline void writeFlt(I8GRID_TYPE& g, std::string_view f, const GridStamps* s = nullptr) {
  WritefltI8(g, f, s);
}
inline void writeFlt(I1GRID_TYPE& g, std::string_view f, const GridStamps* s = nullptr) {
  WritefltI1(g, f, s);
}
inline void writeFlt(I2GRID_TYPE& g, std::string_view f, const GridStamps* s = nullptr) {
  WritefltI2(g, f, s);
}
inline void writeInt(I4GRID_TYPE& g, std::string_view f) {
  WriteIntI4(g, f);
}
inline void writeInt(I8GRID_TYPE& g, std::string_view f) {
  WriteIntI8(g, f);
}

}  // namespace kestrand
