/*
 * Turns the text header beside a grid into the grid's frame in two stages, so that a failed read
 * never leaves a half-filled header. One parser gathers the values into a `HeaderValues`, a second
 * check insists on both corners, and only then is the frame copied into the caller's header. The
 * DEM form and `read_header_frame` print their reports, while the typed forms pass them to the
 * caller's list and also settle nodata by cell type. In the forms that fill a grid or DEM header,
 * `status` is -1 from entry and becomes 0 as the last step.
 */
#include "variants/oldclass/grid_header_reader.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand::oldclass {

namespace {

// The first word of a line is cut to this many characters before any comparison, so text beyond
// the thirteenth plays no part in matching.
constexpr size_t kKeyWidth = 13;
// Longer NODATA texts are cut: "-9999.000000000000" is kept as "-9999.000000000", which reads as
// the same number.
constexpr size_t kNodataWidth = 15;

// How a reader reports: printed at once (DEM form) or added to the caller's list (typed form).
struct Reporter {
  const char* routine = kGetGridHeaderRoutine;
  ErrorList* errors = nullptr;
  void operator()(int code, const std::string& file, const std::optional<std::string>& message) const {
    ErrorReport r{.routine = routine, .fileName = file, .message = message};
    if (errors == nullptr) {
      report_now(code, r);
    } else {
      r.print = false;
      ReportError(*errors, code, r);
    }
  }
};

// Reads name.hdr; false after a report (the file cannot be opened, or a key's value does not read).
bool read_values(std::string_view name, const Reporter& report, HeaderValues& v, bool frameKeysOnly = false) {
  const std::string hdrName = std::string(trim_right(name)) + ".hdr";
  UnitHold unit(hdrName);
  BinaryFile file;
  if (!file_exists(hdrName) || !file.open_existing(hdrName)) {
    report(1, hdrName, std::nullopt);
    return false;
  }
  const std::int64_t size = file.size();
  // An empty file gives an empty text and so no lines; the defaults then stand, and it is
  // `corners_given` that refuses the header.
  std::string text(static_cast<size_t>(std::max<std::int64_t>(size, 0)), '\0');
  if (size > 0 && !file.read_at(0, text.data(), text.size())) {
    report(3, hdrName, std::nullopt);
    return false;
  }
  file.close();
  // Lines may come in any order, and a key given twice keeps the later value. The first value that
  // does not read ends the whole read.
  for (const std::string& line : split_text_lines(text)) {
    const std::vector<std::string> items = list_items(line);
    if (items.empty() || items[0].empty()) continue;
    const std::string key = items[0].substr(0, kKeyWidth);
    const std::string value = items.size() > 1 ? items[1] : std::string();
    bool ok = true;
    if (key == "ncols" || key == "NCOLS") {
      ok = parse_list_int(value, v.ncols);
    } else if (key == "nrows" || key == "NROWS") {
      ok = parse_list_int(value, v.nrows);
    } else if (key == "xllcorner" || key == "XLLCORNER") {
      ok = parse_list_real(value, v.xll);
      v.xllGiven = true;
    } else if (key == "yllcorner" || key == "YLLCORNER") {
      ok = parse_list_real(value, v.yll);
      v.yllGiven = true;
    } else if (key == "cellsize" || key == "CELLSIZE") {
      ok = parse_list_real(value, v.cellsize);
    } else if (frameKeysOnly) {
      // Every other line of the header is passed over unread.
    } else if (key.find("NODATA") != std::string::npos) {
      // The search is case-sensitive, so a lower-case nodata key is passed over and the default
      // for the cell type applies. Only the text is kept here, because how it must read depends on
      // the caller's `NodataRule`.
      ok = !trim(value).empty();
      if (ok) v.nodata = std::string(trim_left(value).substr(0, kNodataWidth));
    } else if (key.find("FILETYPE") != std::string::npos) {
      // Its value is not used.
    } else if (key.find("BITDEPTH") != std::string::npos) {
      ok = parse_list_int(value, v.bitDepth);
    }
    if (!ok) {
      report(1000, hdrName, "Error reading " + key);
      return false;
    }
  }
  return true;
}

// A header without a corner would place the grid at -9999: refused, naming the file and the key.
bool corners_given(std::string_view name, const Reporter& report, const HeaderValues& v) {
  // When both corners are absent the report names XLLCORNER only.
  if (v.xllGiven && v.yllGiven) return true;
  report(1000, std::string(trim_right(name)) + ".hdr",
         v.xllGiven ? "YLLCORNER not given" : "XLLCORNER not given");
  return false;
}

// A whole number of the range of I from a NODATA text ("-9999" and "-9999.0" alike).
template <typename I>
bool whole_nodata(const std::string& text, float& out) {
  double d = 0.0;
  // Reading as a double keeps the range test exact: 40000 passes for a 32-bit grid but fails for a
  // 16-bit one, whose top is 32767. "-9999.5" fails because truncation changes it.
  if (!parse_list_real(text, d) || d != std::trunc(d) || d < std::numeric_limits<I>::min() ||
      d > std::numeric_limits<I>::max())
    return false;
  out = static_cast<float>(d);
  return true;
}

}  // namespace

void store_frame(kestrand::GRID_HEADER& h, const HeaderValues& v) {
  h.sized = true;
  h.ncols = v.ncols;
  h.nrows = v.nrows;
  h.xmin = v.xll;
  h.ymin = v.yll;
  h.cellsize = v.cellsize;
  // The maximum lies ncols - 1 cells from the stored minimum: 100 columns of 10 from 500 give 99 x
  // 10 + 500 = 1490.
  h.xmax = (v.ncols - 1.0) * v.cellsize + v.xll;
  h.ymax = (v.nrows - 1.0) * v.cellsize + v.yll;
}

bool read_header_frame(std::string_view name, const char* routine, HeaderValues& v) {
  const Reporter report{routine, nullptr};
  // The corners are looked at only after a clean parse, so one failure gives one report.
  return read_values(name, report, v, true) && corners_given(name, report, v);
}

namespace {

enum class NodataRule { Real, Whole32, Whole16, OneByte, Untouched };

void typed_header(kestrand::GRID_HEADER& g, std::string_view name, ErrorList& errors, NodataRule rule,
                  int* bitDepth) {
  g.status = -1;
  const Reporter report{kGetGridHeaderRoutine, &errors};
  HeaderValues v;
  if (!read_values(name, report, v)) return;
  // The nodata value is read before anything is stored, so a failure leaves the header unchanged.
  float nodata = g.nodata;
  bool ok = true;
  switch (rule) {
    case NodataRule::Real:
      nodata = -9999.0f;
      if (v.nodata) ok = parse_list_real(*v.nodata, nodata);
      break;
    case NodataRule::Whole32:
      nodata = -9999.0f;
      if (v.nodata) ok = whole_nodata<std::int32_t>(*v.nodata, nodata);
      break;
    case NodataRule::Whole16:
      nodata = -9999.0f;
      if (v.nodata) ok = whole_nodata<std::int16_t>(*v.nodata, nodata);
      break;
    case NodataRule::OneByte: {
      nodata = 0.0f;
      float f = 0.0f;
      if (v.nodata) {
        ok = parse_list_real(*v.nodata, f);
        // 255 gives 0, while 8 and -9999 both give -1.
        nodata = f > 8.0f ? 0.0f : -1.0f;
      }
      break;
    }
    case NodataRule::Untouched:
      break;
  }
  if (!ok) {
    // `ok` can be false here only after a NODATA text was parsed, so `*v.nodata` has a value.
    report(1000, std::string(trim_right(name)) + ".hdr", "Error reading NODATA value " + *v.nodata);
    return;
  }
  if (!corners_given(name, report, v)) return;
  store_frame(g, v);
  g.nodata = nodata;
  // Written on success only; after a failure the caller's variable keeps what it held.
  if (bitDepth != nullptr) *bitDepth = v.bitDepth;
  g.status = 0;
}

}  // namespace

void GetGridHeader(kestrand::GRID_HEADER& dem, std::string_view name) {
  dem.status = -1;
  HeaderValues v;
  // The whole header is parsed here, unlike in `read_header_frame`: a NODATA key without a value
  // or an unreadable BITDEPTH fails the call, although neither value is kept.
  if (!read_values(name, Reporter{}, v) || !corners_given(name, Reporter{}, v)) return;
  store_frame(dem, v);
  dem.nodata = -9999.0f;
  dem.status = 0;
}

void GetGridHeader(R4GRID_TYPE& grid, std::string_view name, ErrorList& errors) {
  typed_header(grid, name, errors, NodataRule::Real, nullptr);
}
void GetGridHeader(R8GRID_TYPE& grid, std::string_view name, ErrorList& errors) {
  typed_header(grid, name, errors, NodataRule::Real, nullptr);
}
void GetGridHeader(I8GRID_TYPE& grid, std::string_view name, ErrorList& errors) {
  typed_header(grid, name, errors, NodataRule::Untouched, nullptr);
}
void GetGridHeader(I4GRID_TYPE& grid, std::string_view name, ErrorList& errors, int* bitDepth) {
  typed_header(grid, name, errors, NodataRule::Whole32, bitDepth);
}
void GetGridHeader(I2GRID_TYPE& grid, std::string_view name, ErrorList& errors, int* bitDepth) {
  typed_header(grid, name, errors, NodataRule::Whole16, bitDepth);
}
void GetGridHeader(I1GRID_TYPE& grid, std::string_view name, ErrorList& errors, int* bitDepth) {
  typed_header(grid, name, errors, NodataRule::OneByte, bitDepth);
}

}  // namespace kestrand::oldclass
