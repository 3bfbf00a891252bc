// Raster fixtures of the sediment grid tests, written byte by byte (not through the code under test):
// a header in the ESRI form and the data file as 4- or 8-byte reals or 1-, 2-, 4- or 8-byte integers,
// rows given northern row first.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/endian.h"
#include "tests/support/temp_dir.h"

namespace kestrand::sediment::test {

using Rows = std::vector<std::vector<double>>;

inline void write_header(const std::string& base, int ncols, int nrows, double xll, double yll, double cs,
                         const std::string& extra = "NODATA_value -9999\n") {
  std::ostringstream h;
  h.precision(17);
  h << "ncols " << ncols << "\nnrows " << nrows << "\nxllcorner " << xll << "\nyllcorner " << yll
    << "\ncellsize " << cs << "\n"
    << extra;
  testing::write_text_file(base + ".hdr", h.str());
}

// Writes base + ext holding `rows` as values of T, little-endian.
template <typename T>
void write_data(const std::string& base, const std::string& ext, const Rows& rows) {
  std::vector<unsigned char> bytes;
  for (const auto& r : rows)
    for (double v : r) {
      unsigned char b[sizeof(T)];
      put_le<T>(b, static_cast<T>(v));
      bytes.insert(bytes.end(), b, b + sizeof(T));
    }
  testing::write_binary_file(base + ext, bytes);
}

// The header and one data file of T values.
template <typename T>
void write_raster(const std::string& base, const std::string& ext, const Rows& rows, double xll, double yll,
                  double cs) {
  write_header(base, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), xll, yll, cs);
  write_data<T>(base, ext, rows);
}

// Rows of `nrows` x `ncols` values 10 * row + col (row 1 northern).
inline Rows numbered(int ncols, int nrows) {
  Rows rows(static_cast<size_t>(nrows), std::vector<double>(static_cast<size_t>(ncols)));
  for (int r = 1; r <= nrows; ++r)
    for (int c = 1; c <= ncols; ++c)
      rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = 10 * r + c;
  return rows;
}

}  // namespace kestrand::sediment::test
