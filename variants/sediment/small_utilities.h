// Small numeric and file utilities of the sediment build: the linear index of a grid cell (row by
// row from 1), the power matrix of a vector for a polynomial fit, and `CopyFile`. Columns, rows and
// indices are 1-based; matrices are held as rows ([row][column], 0-based). CopyFile reports into
// the caller's list (written at once) and leaves the destination untouched when the source cannot
// be sized or opened.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

// (row - 1) * ncols + col in 64 bits.
void CellIndexI8(std::int64_t& index, std::int32_t col, std::int32_t row, std::int32_t ncols);
// The same in 32 bits: an index beyond 2,147,483,647 wraps as a 32-bit integer does.
void CellIndexI4(std::int32_t& index, std::int32_t col, std::int32_t row, std::int32_t ncols);

// size(x) rows of k + 1 columns: column j + 1 holds x to the integer power j; column 1 is all ones
// (an order below 1 gives that column alone).
std::vector<std::vector<float>> PowerMatrixR4(std::int32_t k, std::span<const float> x);
std::vector<std::vector<double>> PowerMatrixR8(std::int32_t k, std::span<const double> x);

// Copies `source` byte for byte onto `destination` (replaced whole). Files of any size are copied
// in chunks of 8 MiB through one buffer.
void CopyFile(std::string_view source, std::string_view destination, ErrorList& errors);

}  // namespace kestrand::sediment
