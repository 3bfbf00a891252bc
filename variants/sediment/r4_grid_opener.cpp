// ReadHeaderFile and OpenR4Grid. The float file is read one row record at a time, only the rows the
// window covers; peak memory besides the cells: one file row and one window row.
#include "variants/sediment/r4_grid_opener.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "inputfile/utilities.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

namespace {

constexpr const char* kOpenRoutine = "OpenR4Grid in Grid_Module";
constexpr size_t kKeywordWidth = 13;
constexpr double kUnset = -9999.0;

bool one_of(std::string_view word, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), word) != names.end();
}

}  // namespace

// Returns status -1, with whatever was read so far, unless the whole header is usable. Keys may
// come in any order and a repeated key overwrites the earlier value. Nothing is reported here.
GRID_HEADER ReadHeaderFile(std::string_view name) {
  GRID_HEADER h;
  h.status = -1;
  h.xmin = h.ymin = h.cellsize = kUnset;
  h.nodata = -9999.0f;
  const std::string hdrName = std::string(trim_right(name)) + ".hdr";
  UnitHold unit(hdrName);
  BinaryFile file;
  if (!file_exists(hdrName) || !file.open_existing(hdrName)) return h;
  const std::int64_t size = file.size();
  std::string text(static_cast<size_t>(std::max<std::int64_t>(size, 0)), '\0');
  if (size > 0 && !file.read_at(0, text.data(), text.size())) return h;
  file.close();

  // `unreadable` is never reset: one bad value fails the header even when a later line gives the
  // same key correctly.
  bool haveCols = false, haveRows = false, unreadable = false;
  for (const std::string& line : split_text_lines(text)) {
    const std::vector<std::string> items = list_items(line);
    if (items.empty() || items[0].empty()) continue;
    const std::string word = items[0].substr(0, kKeywordWidth);
    const std::string value = items.size() > 1 ? items[1] : std::string();
    if (one_of(word, {"NCOLS", "ncols"})) {
      h.sized = true;
      haveCols = parse_list_int(value, h.ncols);
      unreadable |= !haveCols;
    } else if (one_of(word, {"NROWS", "nrows"})) {
      haveRows = parse_list_int(value, h.nrows);
      unreadable |= !haveRows;
    } else if (one_of(word, {"XLLCORNER", "xllcorner", "XMIN", "xmin"})) {
      unreadable |= !parse_list_real(value, h.xmin);
    } else if (one_of(word, {"YLLCORNER", "yllcorner", "YMIN", "ymin"})) {
      unreadable |= !parse_list_real(value, h.ymin);
    } else if (one_of(word, {"CELLSIZE", "cellsize"})) {
      unreadable |= !parse_list_real(value, h.cellsize);
    } else if (one_of(word, {"NODATA", "nodata", "NoData"})) {
      unreadable |= !parse_list_real(value, h.nodata);
    }
  }
  if (unreadable || !haveCols || !haveRows || h.xmin == kUnset || h.ymin == kUnset || h.cellsize == kUnset)
    return h;
  // xmax and ymax are the lower-left corner of the last column and the top row, not the outer
  // edges: xmin 100 with 5 columns of 10 gives 140, not 150.
  h.xmax = h.xmin + (h.ncols - 1.0) * h.cellsize;
  h.ymax = h.ymin + (h.nrows - 1.0) * h.cellsize;
  h.status = 0;
  return h;
}

// Status is -2 when the clip misses the file, -1 for other failures and 0 only after the last row
// is stored, so a grid returned early can hold just part of its rows.
R4GRID_TYPE OpenR4Grid(std::string_view name, const GRID_HEADER* clip, std::optional<bool> zeroAsNodata,
                       std::optional<float> nodata, std::optional<bool> onDisk) {
  R4GRID_TYPE out;
  out.status = -1;
  const std::string base(trim_right(name));
  const GRID_HEADER file = ReadHeaderFile(base);
  // Written as a negation so that a NaN cell size is refused along with zero and negative ones.
  if (file.status != 0 || file.ncols < 1 || file.nrows < 1 || !(file.cellsize > 0.0)) return out;

  // The window in file cells, numbered on without a gap outside the file.
  int c1 = 1, r1 = 1, c2 = file.ncols, r2 = file.nrows;
  if (clip != nullptr) {
    if (file.xmin >= clip->xmax || clip->xmin >= file.xmax || file.ymin >= clip->ymax ||
        clip->ymin >= file.ymax) {
      out.status = -2;
      return out;
    }
    file.cell_position(clip->xmin, clip->ymax, c1, r1);
    file.cell_position(clip->xmax, clip->ymin, c2, r2);
    // One more row north and column east, since xmax and ymax are cell corners short of the outer
    // edges. r1 can drop below 1 and c2 can pass the file's last column; such cells get `missing`
    // below.
    r1 -= 1;
    c2 += 1;
  }
  const double cs = file.cellsize;
  const double xll = file.xmin + (c1 - 1.0) * cs;
  // Rows count from the north, so the lower edge follows from r2: in a file of 10 rows of size 10,
  // r2 = 8 puts it 20 above ymin and r2 = 12 puts it 20 below.
  const double yll = file.ymin + (file.nrows - static_cast<double>(r2)) * cs;
  const float missing = nodata.value_or(file.nodata);

  const std::string fltName = base + ".flt";
  UnitHold unit(fltName);
  BinaryFile flt;
  // Opened before the grid is made, so a missing float file costs no cells or scratch file.
  if (!flt.open_existing(fltName)) {
    report_now(1000, {.routine = kOpenRoutine, .message1 = "Unable to open " + base});
    return out;
  }

  CreateGridOptions o;
  o.ncols = c2 - c1 + 1;
  o.nrows = r2 - r1 + 1;
  o.xmin = xll;
  o.ymin = yll;
  o.cellsize = cs;
  o.nodata = missing;
  o.onDisk = onDisk.value_or(false);
  CreateGrid(out, o);
  if (out.status != 0) {
    out.status = -1;
    report_now(1000, {.routine = kOpenRoutine, .message1 = "OpenBinaryScratchFile failed for outGrid"});
    return out;
  }
  out.status = -1;

  std::vector<unsigned char> inArray;
  std::vector<float> outArray;
  try {
    inArray.resize(static_cast<size_t>(file.ncols) * 4);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kOpenRoutine, .objectName = "inArray"});
    return out;
  }
  try {
    outArray.resize(static_cast<size_t>(out.ncols));
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kOpenRoutine, .objectName = "outArray"});
    return out;
  }
  // The window's columns that the file has.
  const int k0 = std::max(c1, 1);
  const int k1 = std::min(c2, file.ncols);
  const bool zeros = zeroAsNodata.value_or(false);
  // Held in 64 bits so that the byte offset of a late row in a large file does not overflow int.
  const std::int64_t rowBytes = static_cast<std::int64_t>(file.ncols) * 4;
  for (int i = 1; i <= out.nrows; ++i) {
    float* dst = out.onDisk ? outArray.data() : out.rowData(i);
    std::fill(dst, dst + out.ncols, missing);
    // Window row to file row: with r1 = -1, rows 1 and 2 lie north of the file and stay `missing`,
    // and row 3 reads file row 1.
    const int fr = r1 + i - 1;
    if (fr >= 1 && fr <= file.nrows && k0 <= k1) {
      if (!flt.read_at((fr - 1) * rowBytes, inArray.data(), inArray.size())) {
        report_now(5, {.routine = kOpenRoutine, .fileName = fltName});
        return out;
      }
      for (int c = k0; c <= k1; ++c) {
        const float v = get_le<float>(inArray.data() + 4 * (c - 1));
        // With c1 = -1, file column 1 lands in dst[2]. The zero test also matches -0.0.
        dst[c - c1] = zeros && v == 0.0f ? missing : v;
      }
    }
    if (out.onDisk && !out.writeRowRecord(i, dst)) {
      report_now(4, {.routine = kOpenRoutine, .fileName = out.scratchFile});
      return out;
    }
  }
  out.status = 0;
  return out;
}

}  // namespace kestrand::sediment
