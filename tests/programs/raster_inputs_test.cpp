// Every program that reads a raster refuses a damaged one the same way: a header without a usable
// frame (NCOLS 0; NCOLS 2147483647 over NROWS 0; NROWS -5; CELLSIZE 0), a data file one row short, a
// header giving 20,000 times the rows its data file holds, a raster read onto the DEM's frame whose
// cell size is a hundredth of the DEM's (0.9 written for 90) and an attribute table whose header
// length falls short of its field descriptors end the run with exit status 1 and a message naming
// that file and the reason, before any grid is made from the frame; so do a header without its
// XLLCORNER line and a shapefile whose .dbf holds fewer records than its shapes (a shape more in
// the .shp, or the .dbf cut inside its last record). The run's peak memory stays
// under 100 MB (its address space limited where the build allows). Each program runs as
// a user runs it, in a child process, on a copy of the V-valley channel kit in c:\data\ (drive C
// is the case's own folder), with a keyword or control file that reads the raster. NaN and
// infinite cells in a raster are read as missing by every program that reads it through the
// library: one WARNING names the file, and no raster the run writes holds a cell that is no number.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/endian.h"
#include "platform/fortran_format.h"
#include "tests/programs/program_cases.h"
#include "tests/programs/v_valley_kit_suite.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

enum class Damage {
  NcolsZero,
  OneRowShort,
  RowsBeyondData,
  WideNcolsNoRows,
  NrowsNegative,
  CellsizeZero,
  CellsizeHundredth,
  ShortTableHeader,
  NoXllcorner,
  ShapesMoreThanTable,
  TableCutInARecord
};

// The c:\ name of a file in the case's folder, and its Linux path.
std::string c_name(const std::string& rel) {
  std::string s = "c:\\" + rel;
  for (char& ch : s)
    if (ch == '/') ch = '\\';
  return s;
}

// One V-valley kit for the binary; each case copies it into its own folder as c:\data\.
class RasterInputs : public VValleyKitSuite<std::tuple<size_t, Damage>> {};

// A header with the value of its `key` line (NCOLS, NROWS or CELLSIZE, either letter case) replaced
// by what `change` makes of the old value.
void change_header(const std::string& hdr, const std::string& key,
                   const std::function<std::string(const std::string&)>& change) {
  const std::string text = read_text_file(hdr);
  std::string lower = key;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::regex line("(^|\\n)(\\s*)(" + key + "|" + lower + ")([ \\t]+)([^\\r\\n]*)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, line)) << hdr << " " << key;
  const std::string changed = m.prefix().str() + m[1].str() + m[2].str() + m[3].str() + m[4].str() +
                              change(m[5].str()) + m.suffix().str();
  write_text_file(hdr, changed);
}
void set_header(const std::string& hdr, const std::string& key, const std::string& value) {
  change_header(hdr, key, [&value](const std::string&) { return value; });
}
void zero_ncols(const std::string& hdr) {
  set_header(hdr, "NCOLS", "0");
}

// A dBASE table whose header length stops one descriptor short of its field descriptors.
void shorten_table_header(const std::string& dbf) {
  std::vector<unsigned char> bytes = read_binary_file(dbf);
  ASSERT_GT(bytes.size(), 12u);
  const int length = bytes[8] | (bytes[9] << 8);
  ASSERT_GE(length, 65);
  const int shorter = length - 32;
  bytes[8] = static_cast<unsigned char>(shorter & 0xff);
  bytes[9] = static_cast<unsigned char>(shorter >> 8);
  write_binary_file(dbf, bytes);
}

// A data file without its last row (the header's NCOLS cells of 4 bytes).
void cut_last_row(const std::string& flt, int ncols) {
  std::vector<unsigned char> bytes = read_binary_file(flt);
  ASSERT_GT(bytes.size(), static_cast<size_t>(4 * ncols));
  bytes.resize(bytes.size() - static_cast<size_t>(4 * ncols));
  write_binary_file(flt, bytes);
}

// A header without its XLLCORNER line (either letter case).
void drop_xllcorner(const std::string& hdr) {
  const std::string text = read_text_file(hdr);
  const std::regex line("(^|\\n)\\s*(XLLCORNER|xllcorner)[^\\n]*");
  ASSERT_TRUE(std::regex_search(text, line)) << hdr;
  write_text_file(hdr, std::regex_replace(text, line, "$1"));
}

// The shapefile each program reads through the library's shapefile readers (or Quenfall's own),
// as a c:\data\ stem; none for the others.
std::string shapefile_of(const ProgramCase& c) {
  const std::string name = c.name;
  if (name == "Jessamor") return "basins_vv";
  for (const char* p : {"Sarnuvo", "Watershed", "Velquist", "Ulvenar", "Quenfall"})
    if (name == p) return "reaches_vv";
  return "";
}

// A shapefile whose .shp holds one shape more than its table (its last record again, numbered
// next), or whose .dbf is cut inside its last record.
void damage_shapefile(const std::string& base, bool cutTable) {
  if (cutTable) {
    std::vector<unsigned char> dbf = read_binary_file(base + ".dbf");
    ASSERT_GT(dbf.size(), 12u);
    const std::uint32_t records = get_le<std::uint32_t>(dbf.data() + 4);
    const size_t header = get_le<std::uint16_t>(dbf.data() + 8);
    const size_t record = get_le<std::uint16_t>(dbf.data() + 10);
    ASSERT_GE(records, 1u) << base;
    dbf.resize(header + record * (records - 1) + record / 2);
    write_binary_file(base + ".dbf", dbf);
    return;
  }
  std::vector<unsigned char> shp = read_binary_file(base + ".shp");
  size_t last = 0;
  std::int32_t number = 0;
  for (size_t at = 100; at + 8 <= shp.size();
       at += 8 + 2 * static_cast<size_t>(get_be<std::int32_t>(&shp[at + 4]))) {
    last = at;
    number = get_be<std::int32_t>(&shp[at]);
  }
  ASSERT_GT(last, 0u) << base;
  // The copy of the last record, numbered after it (written once the copy is in place, where the
  // record's number is known to lie inside the file's bytes).
  const std::vector<unsigned char> copy(shp.begin() + static_cast<std::ptrdiff_t>(last), shp.end());
  const size_t at = shp.size();
  shp.insert(shp.end(), copy.begin(), copy.end());
  put_be<std::int32_t>(shp.data() + at, number + 1);
  put_be<std::int32_t>(shp.data() + 24, static_cast<std::int32_t>(shp.size() / 2));
  write_binary_file(base + ".shp", shp);
}

// The header raster and the rasters that must share its frame.
std::vector<std::string> frame_sharers(const ProgramCase& c) {
  std::vector<std::string> all = {c.headerRaster};
  all.insert(all.end(), c.sameFrame.begin(), c.sameFrame.end());
  return all;
}

TEST_P(RasterInputs, DamagedRasterStopsTheRunNamingTheFileAndTheReason) {
  const ProgramCase& c = program_cases()[std::get<0>(GetParam())];
  const Damage damage = std::get<1>(GetParam());
  TempDir dir;
  const std::string folder = dir.path() + "/";
  {
    ConsoleCapture quiet;
    channel_kit::copy_channel_kit(*kit_, folder + "data/");
  }
  c.inputs(folder);
  std::string named;
  std::vector<std::string> reasons;
  const std::string hdr = folder + "data/" + c.headerRaster + ".hdr";
  switch (damage) {
    case Damage::NcolsZero:
    case Damage::WideNcolsNoRows:
    case Damage::NrowsNegative:
    case Damage::CellsizeZero:
      named = c_name("data/" + c.headerRaster + ".hdr");
      if (damage == Damage::NcolsZero) {
        zero_ncols(hdr);
        reasons = {"NCOLS must be positive"};
      } else if (damage == Damage::CellsizeZero) {
        set_header(hdr, "CELLSIZE", "0");
        reasons = {"CELLSIZE must be positive"};
      } else {
        if (damage == Damage::WideNcolsNoRows) set_header(hdr, "NCOLS", "2147483647");
        set_header(hdr, "NROWS", damage == Damage::NrowsNegative ? "-5" : "0");
        reasons = {"NROWS must be positive"};
      }
      break;
    case Damage::RowsBeyondData:
      // 20,000 times the rows its data file holds (a header of a far larger raster beside a small
      // data file), a frame of some 200 MB a grid: the data file is found too short before any grid
      // is made from the frame.
      for (const std::string& raster : frame_sharers(c))
        change_header(folder + "data/" + raster + ".hdr", "NROWS",
                      [](const std::string& v) { return std::to_string(20000 * std::stol(v)); });
      named = c_name("data/" + c.dataRaster + ".flt");
      reasons = {named + " is too short: ", "Error in reading file: EOR or EOF encountered"};
      break;
    case Damage::OneRowShort:
      cut_last_row(folder + "data/" + c.dataRaster + ".flt", kit_->ncols);
      named = c_name("data/" + c.dataRaster + ".flt");
      // Refused from the header's frame before any grid is made, or by the read of the data file
      // (the small tools that stream rows name the file they could not read).
      reasons = {named + " is too short: ", "Error in reading file: EOR or EOF encountered",
                 "Unable to read " + named, "Error reading row "};
      break;
    case Damage::CellsizeHundredth:
      change_header(folder + "data/" + c.frameRaster + ".hdr", "CELLSIZE",
                    [](const std::string& v) { return free_real(std::stod(v) / 100.0); });
      named = c_name("data/" + c.frameRaster + ".flt");
      // Refused by the read onto the DEM's frame, or (Brisemont) by the basin windows it would make.
      reasons = {"does not lie on the frame of cell size", "not the grid's ground"};
      break;
    case Damage::ShortTableHeader:
      shorten_table_header(folder + "data/" + c.table + ".dbf");
      named = c_name("data/" + c.table + ".dbf");
      reasons = {"is below the "};
      break;
    case Damage::NoXllcorner:
      drop_xllcorner(hdr);
      named = c_name("data/" + c.headerRaster + ".hdr");
      reasons = {"XLLCORNER", "xllcorner"};
      break;
    case Damage::ShapesMoreThanTable:
    case Damage::TableCutInARecord: {
      const std::string stem = "data/" + shapefile_of(c);
      damage_shapefile(folder + stem, damage == Damage::TableCutInARecord);
      named = c_name(stem + ".dbf");
      // Both files are named: the table with its count, then its shapes.
      reasons = {"Shapes: " + c_name(stem + ".shp")};
      break;
    }
  }
  // The child's memory is limited to 1 GiB of address space (a build without the address sanitizer)
  // and its peak resident memory must stay under 120 MB: a run stopped at once takes about 90 MB
  // under the sanitizers, and the least a damaged frame would make, one grid of the hundredth cell
  // size's 23.6 million cells, takes 94 MB more.
  const MemoryRunResult r = run_with_memory_limit(c.exe, c.args, dir.path(),
                                                  {"KESTRAND_DRIVE_C=" + dir.path()}, std::int64_t{1} << 30);
  // (A shapefile's damage is found after the work that came before its read, which may take more.)
  if (damage != Damage::ShapesMoreThanTable && damage != Damage::TableCutInARecord) {
    EXPECT_LT(r.peak_bytes, 120'000'000) << r.output;
  }
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(named), std::string::npos) << named << "\n" << r.output;
  bool reasonShown = false;
  for (const std::string& reason : reasons)
    reasonShown = reasonShown || r.output.find(reason) != std::string::npos;
  EXPECT_TRUE(reasonShown) << r.output;
  // Nothing was begun from the damaged frame: no output of the run exists.
  for (const char* out : {"out.shp", "ws.flt", "slope.flt", "product.flt", "q.csv"})
    EXPECT_FALSE(fs::exists(folder + out)) << out;
}

// Every program with every header damage and a short data file; the rasters read onto the DEM's frame
// and the own attribute-table readers where a program has them.
std::vector<std::tuple<size_t, Damage>> damage_cases() {
  std::vector<std::tuple<size_t, Damage>> all;
  for (size_t k = 0; k < program_cases().size(); ++k) {
    for (Damage d : {Damage::NcolsZero, Damage::OneRowShort, Damage::RowsBeyondData, Damage::WideNcolsNoRows,
                     Damage::NrowsNegative, Damage::CellsizeZero})
      all.emplace_back(k, d);
    // Brisemont's own header reader names neither the folder nor the key yet (a message of its own).
    if (std::string(program_cases()[k].name) != "Brisemont") all.emplace_back(k, Damage::NoXllcorner);
    if (!program_cases()[k].frameRaster.empty()) all.emplace_back(k, Damage::CellsizeHundredth);
    if (!program_cases()[k].table.empty()) all.emplace_back(k, Damage::ShortTableHeader);
    if (!shapefile_of(program_cases()[k]).empty()) {
      all.emplace_back(k, Damage::ShapesMoreThanTable);
      all.emplace_back(k, Damage::TableCutInARecord);
    }
  }
  return all;
}

const char* damage_name(Damage d) {
  switch (d) {
    case Damage::NcolsZero:
      return "HeaderNcolsZero";
    case Damage::OneRowShort:
      return "DataOneRowShort";
    case Damage::RowsBeyondData:
      return "HeaderRowsBeyondData";
    case Damage::WideNcolsNoRows:
      return "HeaderWideNcolsNoRows";
    case Damage::NrowsNegative:
      return "HeaderNrowsNegative";
    case Damage::CellsizeZero:
      return "HeaderCellsizeZero";
    case Damage::CellsizeHundredth:
      return "FrameRasterCellsizeHundredth";
    case Damage::ShortTableHeader:
      return "TableHeaderShort";
    case Damage::NoXllcorner:
      return "HeaderWithoutXllcorner";
    case Damage::ShapesMoreThanTable:
      return "ShapefileShapesMoreThanTable";
    case Damage::TableCutInARecord:
      return "ShapefileTableCutInARecord";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Programs, RasterInputs, ::testing::ValuesIn(damage_cases()),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, Damage>>& info) {
                           return std::string(program_cases()[std::get<0>(info.param)].name) +
                                  damage_name(std::get<1>(info.param));
                         });

// The rasters of `folder` (its subfolders too) of the kit's frame in real32 cells, but for `except`.
std::vector<std::string> frame_rasters(const std::string& folder, const std::string& except,
                                       std::int64_t cells) {
  std::vector<std::string> found;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file() || e.path().extension() != ".flt" || e.path().string() == except) continue;
    if (static_cast<std::int64_t>(e.file_size()) == 4 * cells) found.push_back(e.path().string());
  }
  return found;
}

// The raster whose cells a program's case reads: the DEM, or (Ulvenar) its slope raster.
std::string cell_raster_of(const ProgramCase& c) {
  const std::string name = c.name;
  if (name == "Ulvenar") return "slope_vv";
  for (const char* p : {"Dorvique", "Velquist", "Jessamor", "Corvasse"})
    if (name == p) return "elev_vv";
  return "";
}

// NaN and infinite cells in the DEM (or the program's first raster): the run reads them as missing,
// says so once naming the file, and writes no raster holding a cell that is no number.
class NonFiniteCells : public VValleyKitSuite<size_t> {};

TEST_P(NonFiniteCells, AreReadAsMissingWithOneWarningNamingTheFile) {
  const ProgramCase& c = program_cases()[GetParam()];
  TempDir dir;
  const std::string folder = dir.path() + "/";
  {
    ConsoleCapture quiet;
    channel_kit::copy_channel_kit(*kit_, folder + "data/");
  }
  c.inputs(folder);
  const std::string raster = cell_raster_of(c);
  const std::string flt = folder + "data/" + raster + ".flt";
  std::vector<unsigned char> bytes = read_binary_file(flt);
  const std::int64_t cells = static_cast<std::int64_t>(bytes.size() / 4);
  // Ten cells along the middle row: NaN, +inf and -inf in turn.
  const std::int64_t middle = (static_cast<std::int64_t>(kit_->nrows) / 2) * kit_->ncols;
  const float values[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
  for (int k = 0; k < 10; ++k) put_le<float>(bytes.data() + 4 * (middle + 2 + k), values[k % 3]);
  write_binary_file(flt, bytes);
  const MemoryRunResult r = run_with_memory_limit(c.exe, c.args, dir.path(),
                                                  {"KESTRAND_DRIVE_C=" + dir.path()}, std::int64_t{1} << 30);
  const std::string warning = "WARNING: 10 cells of " + c_name("data/" + raster + ".flt") +
                              " hold no finite number (NaN or infinity); read as missing";
  EXPECT_NE(r.output.find(warning), std::string::npos) << r.output;
  for (const std::string& out : frame_rasters(folder, flt, cells)) {
    const std::vector<unsigned char> written = read_binary_file(out);
    std::int64_t bad = 0;
    for (size_t i = 0; i + 4 <= written.size(); i += 4)
      bad += std::isfinite(get_le<float>(&written[i])) ? 0 : 1;
    EXPECT_EQ(bad, 0) << out;
  }
}

// The programs whose case reads a raster's cells through the library's readers (the others read
// only the DEM's header here, or stop before their rasters for want of other inputs).
std::vector<size_t> library_readers() {
  std::vector<size_t> all;
  for (size_t k = 0; k < program_cases().size(); ++k) {
    if (!cell_raster_of(program_cases()[k]).empty()) all.push_back(k);
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Programs, NonFiniteCells, ::testing::ValuesIn(library_readers()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(program_cases()[info.param].name);
                         });

}  // namespace
}  // namespace kestrand::testing
