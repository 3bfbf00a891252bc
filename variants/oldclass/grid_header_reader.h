// `GetGridHeader` of the older grid class: reads name.hdr (the first word of each line is its key:
// ncols/NCOLS, nrows/NROWS, xllcorner/XLLCORNER, yllcorner/YLLCORNER, cellsize/CELLSIZE exactly; any
// key holding NODATA, FILETYPE or BITDEPTH) into a header. Counts or a cell size that are missing
// leave -9999; a header without both corner keys is refused, naming the file and the key. The DEM
// form prints its reports and sets nodata -9999.0; the typed form adds them to the caller's list
// unprinted and sets nodata by the grid's cell type. `status` -1 on failure (the header unchanged),
// 0 when read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "inputfile/error_list.h"
#include "variants/oldclass/older_grids.h"

namespace kestrand::oldclass {

inline constexpr const char* kGetGridHeaderRoutine = "GetGridHeader in Grid_Module";

// What one header file gives, before any of it is stored.
struct HeaderValues {
  int ncols = -9999;
  int nrows = -9999;
  double xll = -9999.0;
  double yll = -9999.0;
  double cellsize = -9999.0;
  std::optional<std::string> nodata;  // the NODATA text, when a line gave one
  int bitDepth = 0;
  bool xllGiven = false, yllGiven = false;  // whether a corner line was read
};

// Reads the five frame keys of name.hdr (every other line passed over unread) into `v`; false
// after a report printed under `routine`: code 1 and the file when it cannot be opened, "Error
// reading <key>" when a key's value is not a number, "<key> not given" for a missing corner key.
// Nothing is stored anywhere else.
bool read_header_frame(std::string_view name, const char* routine, HeaderValues& v);
// Stores a frame read by the readers: counts present, corner, cell size, xmax and ymax.
void store_frame(kestrand::GRID_HEADER& h, const HeaderValues& v);

// The DEM form: any header (the DEM's frame); its nodata becomes -9999.0 whatever the file says.
void GetGridHeader(kestrand::GRID_HEADER& dem, std::string_view name);

// The typed forms. R4, R8: NODATA read as a real (-9999.0 without one); I4, I2: as a whole number
// (-9999); I1: 0 when the value is above 8.0, else -1 (0 without one); I8: nodata unchanged.
// `bitDepth` (I1, I2, I4 only) receives the BITDEPTH value, or 0 without one.
void GetGridHeader(R4GRID_TYPE& grid, std::string_view name, ErrorList& errors);
void GetGridHeader(R8GRID_TYPE& grid, std::string_view name, ErrorList& errors);
void GetGridHeader(I8GRID_TYPE& grid, std::string_view name, ErrorList& errors);
void GetGridHeader(I4GRID_TYPE& grid, std::string_view name, ErrorList& errors, int* bitDepth = nullptr);
void GetGridHeader(I2GRID_TYPE& grid, std::string_view name, ErrorList& errors, int* bitDepth = nullptr);
void GetGridHeader(I1GRID_TYPE& grid, std::string_view name, ErrorList& errors, int* bitDepth = nullptr);

}  // namespace kestrand::oldclass
