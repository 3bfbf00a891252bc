/*
 * Computes cell indices and power matrices by plain arithmetic and copies files through an output
 * that is committed at the end. The two power functions share one template and differ only in
 * precision. `CopyFile` sizes the source, gets its buffer, opens both ends, copies chunk by chunk,
 * closes and then commits; a return before the commit leaves the new file out of place.
 */
#include "variants/sediment/small_utilities.h"

#include <algorithm>
#include <new>
#include <string>

#include "inputfile/utilities.h"
#include "platform/file_units.h"
#include "platform/output_file.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand::sediment {

namespace {

constexpr const char* kCopyRoutine = "CopyFile in Utilities";
constexpr std::int64_t kChunk = 8 << 20;

template <typename T>
std::vector<std::vector<T>> power_matrix(std::int32_t k, std::span<const T> x) {
  const std::int32_t order = std::max(k, 0);
  std::vector<std::vector<T>> m(x.size(), std::vector<T>(static_cast<size_t>(order) + 1));
  for (size_t i = 0; i < x.size(); ++i) {
    T p = T(1);
    m[i][0] = T(1);
    // Each power is the previous one times x, so no pow call is needed: x = 3 with k = 3 gives 1,
    // 3, 9, 27. An x of 0 still has 1 in the first column.
    for (std::int32_t j = 1; j <= order; ++j) {
      p *= x[i];
      m[i][static_cast<size_t>(j)] = p;
    }
  }
  return m;
}

}  // namespace

void CellIndexI8(std::int64_t& index, std::int32_t col, std::int32_t row, std::int32_t ncols) {
  // The row is widened before the product, because 49,999 * 50,000 = 2,499,950,000 already exceeds
  // 32 bits. Column 3 of row 2 with 10 columns gives 13.
  index = (static_cast<std::int64_t>(row) - 1) * ncols + col;
}

void CellIndexI4(std::int32_t& index, std::int32_t col, std::int32_t row, std::int32_t ncols) {
  // Worked out in 64 bits first, since overflow of signed 32-bit arithmetic is undefined in C++;
  // only the narrowing wraps, so 2,147,483,648 becomes -2,147,483,648.
  const std::int64_t wide = (static_cast<std::int64_t>(row) - 1) * ncols + col;
  index = wrap_narrow<std::int32_t>(wide);
}

std::vector<std::vector<float>> PowerMatrixR4(std::int32_t k, std::span<const float> x) {
  return power_matrix(k, x);
}
std::vector<std::vector<double>> PowerMatrixR8(std::int32_t k, std::span<const double> x) {
  return power_matrix(k, x);
}

void CopyFile(std::string_view source, std::string_view destination, ErrorList& errors) {
  const std::string src(trim_right(source));
  const std::string dst(trim_right(destination));
  const std::int64_t size = fsize(src);
  // An empty source counts as a failure too: it is reported and no empty copy is made.
  if (size < 1) {
    sediment::ReportError(
        errors, 1000, {.routine = kCopyRoutine, .message1 = "fsize returned zero file length for " + src});
    return;
  }
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(static_cast<size_t>(std::min(size, kChunk)));
  } catch (const std::bad_alloc&) {
    sediment::ReportError(errors, 200, {.routine = kCopyRoutine, .objectName = "thisdbf"});
    return;
  }
  UnitHold unit(src);
  BinaryFile in;
  if (!in.open_existing(src)) {
    sediment::ReportError(errors, 1, {.routine = kCopyRoutine, .fileName = src});
    return;
  }
  // The copy is a new output file, renamed into place only when whole.
  OutputSet set;
  OutputFile& out = set.add(dst);
  if (!out.is_open()) {
    sediment::ReportError(errors, 2, {.routine = kCopyRoutine, .fileName = dst});
    return;
  }
  for (std::int64_t at = 0; at < size; at += kChunk) {
    const size_t n = static_cast<size_t>(std::min(kChunk, size - at));
    if (!in.read_at(at, buffer.data(), n)) {
      sediment::ReportError(errors, 3, {.routine = kCopyRoutine, .fileName = src});
      return;
    }
    if (!out.write_at(at, buffer.data(), n)) {
      sediment::ReportError(errors, 4, {.routine = kCopyRoutine, .fileName = dst});
      return;
    }
  }
  // Closed and checked before the commit, so a copy whose close failed does not replace the
  // destination.
  if (!out.close()) {
    sediment::ReportError(errors, 6, {.routine = kCopyRoutine, .fileName = dst});
    return;
  }
  if (!set.commit()) sediment::ReportError(errors, 4, {.routine = kCopyRoutine, .fileName = dst});
}

}  // namespace kestrand::sediment
