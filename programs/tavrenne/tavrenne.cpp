// Tavrenne's run: the control file's three names, the two headers, the streamed product and the
// output header. Memory: three rows of the grids, whatever their size.
#include "tavrenne/tavrenne.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "grid/raster_header.h"
#include "platform/console_stop.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/input_identity.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "platform/text.h"
#include "platform/text_marks.h"

namespace kestrand::tavrenne {

namespace {

// The lines of a text file (LF or CR LF), or nothing when it cannot be read.
std::optional<std::vector<std::string>> text_lines(const std::string& path) {
  if (!file_exists(path)) return std::nullopt;
  note_input_file(path);
  std::ifstream in(resolve_path(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return split_text_lines(text.str());
}

// The first free-form item of a line, or nothing for a line without one.
std::optional<std::string> first_item(std::string_view line, size_t& pos) {
  pos = 0;
  std::string item;
  if (!next_list_item(line, pos, item) || item.empty()) return std::nullopt;
  return item;
}

// What a grid's header gives; the counts and frame are unset until a line gives them.
struct Frame {
  std::optional<std::int32_t> ncols;
  std::optional<std::int32_t> nrows;
  std::optional<double> xll;
  std::optional<double> yll;
  std::optional<double> cellsize;
  float nodata = kMissing;
};

// Scans a header: for each line whose keyword item (13 characters, trailing blanks dropped) is
// recognised, `take(keyword, value item)` stores the value; false stops the run at that line.
template <typename Take>
void scan_header(const std::vector<std::string>& lines, Take take) {
  for (const std::string& line : lines) {
    size_t pos = 0;
    const std::optional<std::string> item = first_item(line, pos);
    if (!item) continue;
    const std::string keyword(trim_right(std::string_view(*item).substr(0, 13)));
    std::string value;
    if (!next_list_item(line, pos, value)) value.clear();
    take(keyword, value);
  }
}

template <typename T>
T read_value(Console& console, const std::string& path, const std::string& keyword,
             const std::string& value) {
  T v{};
  bool ok = false;
  if constexpr (std::is_same_v<T, std::int32_t>) {
    ok = parse_list_int(value, v);
  } else {
    ok = parse_list_real(value, v);
  }
  if (!ok) stop_with_line(console, " Error reading " + keyword + " in " + path);
  return v;
}

// Reads a header's frame and nodata value into `frame` and stops unless it gives all five frame
// keys. With a `reference` frame (the first grid's, from `referenceHdr`), each column and row count
// is compared with the reference's right after it is read.
void read_frame(Console& console, const std::string& hdr, const std::vector<std::string>& lines, Frame& frame,
                const Frame* reference, const std::string& referenceHdr) {
  scan_header(lines, [&](const std::string& k, const std::string& v) {
    if (k == "ncols" || k == "NCOLS") {
      frame.ncols = read_value<std::int32_t>(console, hdr, k, v);
    } else if (k == "nrows" || k == "NROWS") {
      frame.nrows = read_value<std::int32_t>(console, hdr, k, v);
    } else if (k == "xllcorner" || k == "XLLCORNER") {
      frame.xll = read_value<double>(console, hdr, k, v);
    } else if (k == "yllcorner" || k == "YLLCORNER") {
      frame.yll = read_value<double>(console, hdr, k, v);
    } else if (k == "cellsize" || k == "CELLSIZE") {
      frame.cellsize = read_value<double>(console, hdr, k, v);
    } else if (k == "nodata" || k == "NODATA" || iequals(k, "NODATA_VALUE")) {
      frame.nodata = read_value<float>(console, hdr, k, v);
    } else {
      return;
    }
    if (reference != nullptr && ((frame.ncols && *frame.ncols != *reference->ncols) ||
                                 (frame.nrows && *frame.nrows != *reference->nrows)))
      stop_with_line(console, " Grid dimensions do not match: " + hdr + " against " + referenceHdr);
  });
  // No frame without every one of its five lines.
  if (!frame.ncols) stop_with_line(console, " Header " + hdr + " lacks ncols");
  if (!frame.nrows) stop_with_line(console, " Header " + hdr + " lacks nrows");
  if (!frame.xll) stop_with_line(console, " Header " + hdr + " lacks xllcorner");
  if (!frame.yll) stop_with_line(console, " Header " + hdr + " lacks yllcorner");
  if (!frame.cellsize) stop_with_line(console, " Header " + hdr + " lacks cellsize");
}

// Why the frame of `otherHdr` does not lie on the frame of `hdr` (same counts): "<key> <value> in
// <otherHdr>, <value> in <hdr>"; empty when it does. A corner may differ by a thousandth of a cell
// and the cell size by a millionth of itself (what a header's decimals lose), no more.
std::string frame_mismatch(const Frame& frame, const std::string& hdr, const Frame& other,
                           const std::string& otherHdr) {
  const double cs = *frame.cellsize;
  auto differ = [&](const char* key, double mine, double theirs) {
    return std::string(key) + " " + free_real(theirs) + " in " + otherHdr + ", " + free_real(mine) + " in " +
           hdr;
  };
  if (!(std::fabs(*other.cellsize - cs) <= 1e-6 * std::fabs(cs)))
    return differ("cellsize", cs, *other.cellsize);
  if (!(std::fabs(*other.xll - *frame.xll) <= 1e-3 * std::fabs(cs)))
    return differ("xllcorner", *frame.xll, *other.xll);
  if (!(std::fabs(*other.yll - *frame.yll) <= 1e-3 * std::fabs(cs)))
    return differ("yllcorner", *frame.yll, *other.yll);
  return {};
}

// Whether a cell of a grid declaring `nodata` is missing; a cell that holds no finite number is
// missing too and counted in `nonFinite` unless it is the declared value itself (an infinity).
inline bool missing_cell(float v, float nodata, std::int64_t& nonFinite) {
  if (v == nodata) return true;
  if (std::isfinite(v)) return false;
  ++nonFinite;
  return true;
}

// One raster opened for reading by rows of `ncols` cells.
struct RasterIn {
  BinaryFile file;
  std::string path;
};

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  // Run-wide state starts afresh, so runs in one process do not see each other.
  reset_run_state();
  // The drive prefix: exactly two characters.
  const std::string drive = args.empty() ? std::string("c:") : fixed_width(args.front(), 2);

  // The three names: the first item of each non-empty line.
  const std::string controlPath = drive + kControlFile;
  std::optional<std::vector<std::string>> control = text_lines(controlPath);
  if (!control) stop_with_line(console, " Error opening " + controlPath);
  if (const std::string refusal = drop_byte_order_mark(*control, controlPath); !refusal.empty())
    stop_with_line(console, " " + refusal);
  std::vector<std::string> names;
  for (const std::string& line : *control) {
    size_t pos = 0;
    if (const std::optional<std::string> item = first_item(line, pos)) names.emplace_back(trim_right(*item));
    if (names.size() == 3) break;
  }
  if (names.size() < 3) stop_with_line(console, " Too few grid names in " + controlPath);
  const std::string first = drive + names[0];
  const std::string second = drive + names[1];
  const std::string output = drive + names[2];
  // The product's folder is locked before the grids are read.
  output_folder_locks().lock_folders_of({output});

  // The first grid: its frame and nodata value.
  const std::string firstHdr = first + ".hdr";
  Frame frame;
  {
    const std::optional<std::vector<std::string>> lines = text_lines(firstHdr);
    // A header that cannot be read names what is missing: the grid when its data file is missing
    // too (a wrong folder or drive), else the header itself.
    if (!lines) stop_with_line(console, " Cannot find " + (file_exists(first + ".flt") ? firstHdr : first));
    if (!file_exists(first + ".flt")) stop_with_line(console, " Cannot find " + first);
    read_frame(console, firstHdr, *lines, frame, nullptr, firstHdr);
    // A frame that cannot hold cells is refused with the reason, as every raster read of the suite
    // refuses it, before anything is sized from it.
    if (const std::string fault = raster_frame_fault(*frame.ncols, *frame.nrows, *frame.cellsize);
        !fault.empty())
      stop_with_line(console, " " + header_fault_line(firstHdr, fault));
  }
  const std::int32_t ncols = *frame.ncols;
  const std::int32_t nrows = *frame.nrows;

  // The second grid: its counts, compared as they are read, then its corner and cell size, which
  // must lie on the first grid's frame (cells are multiplied by position), and its own nodata
  // value. Without a header its raster is read on the first grid's frame, its missing cells -9999.
  const std::string secondHdr = second + ".hdr";
  float secondNodata = kMissing;
  if (const std::optional<std::vector<std::string>> lines = text_lines(secondHdr)) {
    if (!file_exists(second + ".flt")) stop_with_line(console, " Cannot find " + second);
    Frame other;
    read_frame(console, secondHdr, *lines, other, &frame, firstHdr);
    if (const std::string mismatch = frame_mismatch(frame, firstHdr, other, secondHdr); !mismatch.empty())
      stop_with_line(console, " Grid frames do not match: " + mismatch);
    secondNodata = other.nodata;
  }

  // The product, row by row.
  RasterIn a{BinaryFile(), first + ".flt"};
  RasterIn b{BinaryFile(), second + ".flt"};
  if (!a.file.open_existing(a.path)) stop_with_line(console, " Cannot find " + first);
  if (!b.file.open_existing(b.path)) stop_with_line(console, " Cannot find " + second);
  // Both data files must hold every cell of the frame: one shorter than the header says is refused,
  // naming it, before the rows are sized or the output is created.
  for (const std::string& grid : {first, second})
    if (const std::string fault = raster_data_fault(grid + ".flt", ncols, nrows, 4); !fault.empty())
      stop_with_line(console, " " + header_fault_line(first + ".hdr", fault));
  // The product and its header are one output: written under temporary names and renamed into
  // place together (the header last) only when both are whole; a run that stops leaves neither.
  const std::string outPath = output + ".flt";
  OutputSet set(outPath);
  set.covers(output + ".hdr");
  OutputFile& out = set.add(outPath);
  if (!out.is_open()) stop_with_line(console, " Cannot create " + outPath);
  const size_t n = static_cast<size_t>(ncols);
  const size_t rowBytes = n * 4;
  std::vector<unsigned char> bytesA(rowBytes), bytesB(rowBytes), bytesOut(rowBytes);
  std::vector<float> rowA(n), rowB(n), rowOut(n);
  // A cell is missing in the product when either grid's cell holds that grid's own nodata value or
  // no finite number; the latter are counted per grid for one WARNING line each.
  const float ndA = frame.nodata;
  const float ndB = secondNodata;
  std::int64_t nonFiniteA = 0;
  std::int64_t nonFiniteB = 0;
  for (std::int32_t r = 1; r <= nrows; ++r) {
    const std::int64_t offset = static_cast<std::int64_t>(r - 1) * static_cast<std::int64_t>(rowBytes);
    if (!a.file.read_at(offset, bytesA.data(), rowBytes))
      stop_with_line(console, " Error reading row " + std::to_string(r) + " of " + a.path);
    if (!b.file.read_at(offset, bytesB.data(), rowBytes))
      stop_with_line(console, " Error reading row " + std::to_string(r) + " of " + b.path);
    get_le_array(bytesA.data(), rowA.data(), n);
    get_le_array(bytesB.data(), rowB.data(), n);
    for (size_t c = 0; c < n; ++c) {
      const float x = rowA[c];
      const float y = rowB[c];
      const bool missA = missing_cell(x, ndA, nonFiniteA);
      const bool missB = missing_cell(y, ndB, nonFiniteB);
      rowOut[c] = (missA || missB) ? kMissing : x * y;
    }
    put_le_array(bytesOut.data(), rowOut.data(), n);
    if (!out.write(bytesOut.data(), rowBytes)) stop_with_line(console, " Error writing " + outPath);
  }
  a.file.close();
  b.file.close();
  if (!out.close()) stop_with_line(console, " Error writing " + outPath);
  if (nonFiniteA > 0) console.free_line(" WARNING: " + non_finite_cells_text(nonFiniteA, a.path));
  if (nonFiniteB > 0) console.free_line(" WARNING: " + non_finite_cells_text(nonFiniteB, b.path));

  // The header last, from the first grid's frame.
  const std::string outHdr = output + ".hdr";
  OutputFile& hdr = set.add(outHdr, /*header=*/true);
  if (!hdr.is_open() ||
      !hdr.write(nine_line_header_text(ncols, nrows, *frame.xll, *frame.yll, *frame.cellsize)) ||
      !set.commit())
    stop_with_line(console, " Error writing " + outHdr);
  return 0;
}

}  // namespace kestrand::tavrenne
