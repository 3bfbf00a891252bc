// Rasters read on the DEM's frame are read only on that frame, and headers GDAL writes are read as
// GDAL means them. Each case runs a program as a user runs it, in a child process, on a copy of the
// V-valley channel kit in c:\data\ (drive C is the case's own folder), after one change to its
// inputs: Mirrabel's fuel or flame raster moved 100 km, of three times the cell size, a tenth of a
// cell off, with an empty header, or with GDAL's EHdr header; a channel outline with a vertex half
// a cell beyond any edge of the frame, or within the snapping tolerance of it; the DEM's header as
// gdal_translate -of EHdr writes it, with cells that are not square, or without its corner. A
// refused input ends the run with exit status 1 and a message naming the file; an accepted one
// gives outputs byte for byte those of the run on the unchanged inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "grid/grid.h"
#include "tests/programs/program_cases.h"
#include "tests/programs/v_valley_kit_suite.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::testing {
namespace {

namespace fs = std::filesystem;

const ProgramCase& program(const std::string& name) {
  for (const ProgramCase& c : program_cases())
    if (name == c.name) return c;
  throw std::runtime_error("no program case " + name);
}

// A header's lines with the value of `key` (either letter case) replaced by what `change` makes of it.
void change_key(const std::string& hdr, const std::string& key,
                const std::function<std::string(double)>& change) {
  const std::string text = read_text_file(hdr);
  std::string lower = key;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::regex line("(^|\\n)(\\s*)(" + key + "|" + lower + ")([ \\t]+)([^\\r\\n]*)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, line)) << hdr << " " << key;
  write_text_file(hdr, m.prefix().str() + m[1].str() + m[2].str() + m[3].str() + m[4].str() +
                           change(std::stod(m[5].str())) + m.suffix().str());
}

// A header without the line of `key` (either letter case).
void drop_key(const std::string& hdr, const std::string& key) {
  std::string lower = key;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::string text = read_text_file(hdr);
  const std::regex line("(^|\\n)\\s*(" + key + "|" + lower + ")[^\\n]*");
  ASSERT_TRUE(std::regex_search(text, line)) << hdr << " " << key;
  write_text_file(hdr, std::regex_replace(text, line, "$1"));
}

std::string number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// The header GDAL's EHdr driver writes for the raster `stem` (a Linux path without extension)
// replaces its own: ULXMAP, ULYMAP, XDIM and YDIM in place of the corner and cell size lines.
void gdal_header(const std::string& stem) {
  const std::string out = stem + "_gdal.bil";
  const CommandResult r = run_command("gdal_translate -q -of EHdr " + shell_quote(stem + ".flt") + " " +
                                      shell_quote(out) + " 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string text = read_text_file(stem + "_gdal.hdr");
  ASSERT_NE(text.find("ULXMAP"), std::string::npos) << text;
  ASSERT_EQ(text.find("XLLCORNER"), std::string::npos) << text;
  ASSERT_EQ(read_binary_file(out), read_binary_file(stem + ".flt"));
  write_text_file(stem + ".hdr", text);
  for (const char* ext : {".bil", ".hdr", ".prj", ".bil.aux.xml"}) fs::remove(stem + "_gdal" + ext);
}

// The first ring of the kit's channel outlines (c:\data\cw_vv, copies of its basin polygons) with one
// vertex more: (x, y) after its first vertex.
void add_outline_vertex(const std::string& base, double x, double y) {
  POLYVECTORTYPE t;
  {
    ConsoleCapture quiet;
    ReadPolygonShapefile(t, base);
  }
  ASSERT_EQ(t.status, 0);
  ASSERT_GE(t.RecordCount(), 1);
  POLYGONTYPE& p = t.polygon[0];
  p.x.insert(p.x.begin() + 1, x);
  p.y.insert(p.y.begin() + 1, y);
  for (size_t r = 1; r < p.ring.size(); ++r) ++p.ring[r];
  p.xmin = std::min(p.xmin, x);
  p.xmax = std::max(p.xmax, x);
  p.ymin = std::min(p.ymin, y);
  p.ymax = std::max(p.ymax, y);
  ConsoleCapture quiet;
  t.WritePolygonShapefile(base);
  ASSERT_EQ(t.status, 0);
}

// The frame of the kit's DEM as its header gives it.
struct KitFrame {
  double xll = 0.0, yll = 0.0, cs = 0.0, xmax = 0.0, ymax = 0.0;
};
KitFrame kit_frame(const std::string& folder) {
  GRID_HEADER h;
  ConsoleCapture quiet;
  h.ReadHeader(folder + "data/elev_vv");
  return {h.xmin, h.ymin, h.cellsize, h.xmax + h.cellsize, h.ymax + h.cellsize};
}

struct FrameCase {
  const char* name;
  const char* program;
  // Changes the inputs of the case's folder (drive C).
  std::function<void(const std::string& folder)> change;
  // Refused: exit status 1 and texts the console must show (the file named among them). Accepted
  // (0): the run ends as the run on the unchanged inputs does, with the same status, console and
  // files (Mirrabel's kit run stops at the reaches, which hold no ACW field, after it has written
  // the severity grid from the fuel and flame rasters).
  int status;
  std::vector<std::string> shown;
  bool needsGdal = false;
  // Accepted: the input files the change made (left out of the comparison) and one output the run
  // writes in both folders.
  std::vector<std::string> changed = {};
  std::string output = "";
  // Accepted: whether the console is the unchanged run's too (an outline of other vertices meets
  // other cells, so its mapper's lines differ; `shown` then holds what it must show).
  bool sameConsole = true;
};

std::vector<FrameCase> frame_cases() {
  const std::string flame = "c:\\data\\flame.hdr", fuel = "c:\\data\\fuel.hdr",
                    elev = "c:\\data\\elev_vv.hdr";
  auto mirrabel_hdr = [](const std::string& f, const char* raster) { return f + "data/" + raster + ".hdr"; };
  return {
      // Mirrabel's fuel and flame rasters lie on elev_'s frame or are refused, both headers named.
      {"MirrabelFlameMoved100Km",
       "Mirrabel",
       [=](const std::string& f) {
         change_key(mirrabel_hdr(f, "flame"), "XLLCORNER", [](double v) { return number(v + 100000.0); });
       },
       1,
       {" Grid frames do not match: xllcorner ", " in " + flame + ", ", " in " + elev, "RETURN TO STOP"}},
      {"MirrabelFuelThreeTimesTheCellSize",
       "Mirrabel",
       [=](const std::string& f) {
         change_key(mirrabel_hdr(f, "fuel"), "CELLSIZE", [](double v) { return number(3.0 * v); });
       },
       1,
       {" Grid frames do not match: cellsize ", " in " + fuel + ", ", " in " + elev}},
      {"MirrabelFlameATenthOfACellSouth",
       "Mirrabel",
       [=](const std::string& f) {
         const double cs = kit_frame(f).cs;
         change_key(mirrabel_hdr(f, "flame"), "YLLCORNER", [cs](double v) { return number(v - 0.1 * cs); });
       },
       1,
       {" Grid frames do not match: yllcorner ", " in " + flame + ", "}},
      {"MirrabelFlameHeaderEmpty",
       "Mirrabel",
       [=](const std::string& f) { write_text_file(mirrabel_hdr(f, "flame"), ""); },
       1,
       {"  Missing ncols in " + flame, "  RETURN TO STOP"}},
      {"MirrabelFuelWithoutCorner",
       "Mirrabel",
       [=](const std::string& f) { drop_key(mirrabel_hdr(f, "fuel"), "YLLCORNER"); },
       1,
       {"  Missing yllcorner in " + fuel}},
      {"MirrabelFlameWithGdalsHeader",
       "Mirrabel",
       [](const std::string& f) { gdal_header(f + "data/flame"); },
       0,
       {},
       true,
       {"data/flame.hdr"},
       "data/severity_vv.flt"},
      // The aspect and gradient rasters are read on elev_'s frame too.
      {"MirrabelGradientOnAnotherGround",
       "Mirrabel",
       [=](const std::string& f) {
         change_key(mirrabel_hdr(f, "slope_vv"), "XLLCORNER", [](double v) { return number(v - 5000.0); });
       },
       1,
       {" Grid frames do not match: xllcorner ", " in c:\\data\\slope_vv.hdr, ", " in " + elev}},
      // Outline vertices: within the snapping tolerance of an edge on any side they lie on it; half a
      // cell beyond any edge they stop the run, naming the shapefile.
      {"MirrabelOutlineVertexHalfACellWest",
       "Mirrabel",
       [](const std::string& f) {
         const KitFrame k = kit_frame(f);
         add_outline_vertex(f + "data/cw_vv", k.xll - 0.5 * k.cs, 0.5 * (k.yll + k.ymax));
       },
       1,
       {" Shapefile point outside of grid domain", " c:\\data\\cw_vv.shp, record 1"}},
      {"MirrabelOutlineVertexHalfACellSouth",
       "Mirrabel",
       [](const std::string& f) {
         const KitFrame k = kit_frame(f);
         add_outline_vertex(f + "data/cw_vv", 0.5 * (k.xll + k.xmax), k.yll - 0.5 * k.cs);
       },
       1,
       {" Shapefile point outside of grid domain", " c:\\data\\cw_vv.shp, record 1"}},
      {"MirrabelOutlineVertexHalfACellEast",
       "Mirrabel",
       [](const std::string& f) {
         const KitFrame k = kit_frame(f);
         add_outline_vertex(f + "data/cw_vv", k.xmax + 0.5 * k.cs, 0.5 * (k.yll + k.ymax));
       },
       1,
       {" Shapefile point outside of grid domain", " c:\\data\\cw_vv.shp, record 1"}},
      {"MirrabelOutlineVertexHalfACellNorth",
       "Mirrabel",
       [](const std::string& f) {
         const KitFrame k = kit_frame(f);
         add_outline_vertex(f + "data/cw_vv", 0.5 * (k.xll + k.xmax), k.ymax + 0.5 * k.cs);
       },
       1,
       {" Shapefile point outside of grid domain", " c:\\data\\cw_vv.shp, record 1"}},
      // A vertex within the tolerance beyond an edge lies on the edge, on every side alike.
      {"MirrabelOutlineVerticesJustBeyondEachEdge",
       "Mirrabel",
       [](const std::string& f) {
         const KitFrame k = kit_frame(f);
         const double midX = 0.5 * (k.xll + k.xmax), midY = 0.5 * (k.yll + k.ymax);
         add_outline_vertex(f + "data/cw_vv", k.xll - 0.005, midY);
         add_outline_vertex(f + "data/cw_vv", midX, k.yll - 0.005);
         add_outline_vertex(f + "data/cw_vv", k.xmax + 0.005, midY);
         add_outline_vertex(f + "data/cw_vv", midX, k.ymax + 0.005);
       },
       0,
       {" Channel edges mapped", "  No ACW field in c:\\data\\reaches_vv.dbf"},
       false,
       {"data/cw_vv.shp", "data/cw_vv.shx", "data/cw_vv.dbf"},
       "data/severity_vv.flt",
       false},
      // The DEM's header as GDAL writes it: read with GDAL's frame by the library and by Mirrabel's
      // own reader; cells that are not square or a missing corner are refused, naming the header.
      {"DorviqueDemWithGdalsHeader",
       "Dorvique",
       [](const std::string& f) { gdal_header(f + "data/elev_vv"); },
       0,
       {},
       true,
       {"data/elev_vv.hdr"},
       "slope.flt"},
      {"MirrabelDemWithGdalsHeader",
       "Mirrabel",
       [](const std::string& f) { gdal_header(f + "data/elev_vv"); },
       0,
       {},
       true,
       {"data/elev_vv.hdr"},
       "data/severity_vv.flt"},
      {"DorviqueGdalsHeaderNotSquare",
       "Dorvique",
       [](const std::string& f) {
         gdal_header(f + "data/elev_vv");
         change_key(f + "data/elev_vv.hdr", "YDIM", [](double v) { return number(2.0 * v); });
       },
       1,
       {"ReadHeader failed for c:\\data\\elev_vv.hdr", "differ: cells must be square"},
       true},
      {"MirrabelGdalsHeaderNotSquare",
       "Mirrabel",
       [](const std::string& f) {
         gdal_header(f + "data/elev_vv");
         change_key(f + "data/elev_vv.hdr", "YDIM", [](double v) { return number(2.0 * v); });
       },
       1,
       {"ReadHeader failed for c:\\data\\elev_vv.hdr: XDIM ", "differ: cells must be square"},
       true},
      {"DorviqueGdalsHeaderWithoutUlxmap",
       "Dorvique",
       [](const std::string& f) {
         gdal_header(f + "data/elev_vv");
         drop_key(f + "data/elev_vv.hdr", "ULXMAP");
       },
       1,
       {"ReadHeader failed for c:\\data\\elev_vv.hdr",
        "XLLCORNER, XLLCENTER or ULXMAP not given (convert with tools/import-dem)"},
       true},
  };
}

class FrameChecks : public VValleyKitSuite<FrameCase> {};

// Runs the case's program in `folder` (drive C); its exit status and console.
CommandResult run_program(const ProgramCase& p, const std::string& folder) {
  std::string command =
      "cd " + shell_quote(folder) + " && KESTRAND_DRIVE_C=" + shell_quote(folder) + " " + shell_quote(p.exe);
  for (const std::string& a : p.args) command += " " + shell_quote(a);
  return run_command(command + " < /dev/null 2>&1");
}

// Every file of `folder` (below it, hidden files left out) with its bytes; header lines that stamp
// the time of the run are left out.
std::map<std::string, std::string> files_of(const std::string& folder) {
  std::map<std::string, std::string> all;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file() || e.path().filename().string().front() == '.') continue;
    std::string bytes = read_text_file(e.path().string());
    if (e.path().extension() == ".hdr")
      bytes = std::regex_replace(bytes, std::regex(".*Created on:.*\\n"), "");
    all[fs::relative(e.path(), folder).string()] = bytes;
  }
  return all;
}

// A run's console lines without those that tell the time of the run.
std::vector<std::string> console_of(const std::string& output) {
  std::vector<std::string> lines;
  const std::regex clock("[0-9]:[0-9][0-9]|[Ss]econds|[Tt]ime");
  for (const std::string& line : split_lines(output))
    if (!std::regex_search(line, clock)) lines.push_back(line);
  return lines;
}

TEST_P(FrameChecks, RefusedNamingTheFileOrTheSoundResult) {
  const FrameCase& c = GetParam();
  if (c.needsGdal && !gdal_available()) GTEST_SKIP() << "GDAL not installed";
  const ProgramCase& p = program(c.program);
  TempDir dir;
  const std::string folder = dir.path() + "/";
  {
    ConsoleCapture quiet;
    channel_kit::copy_channel_kit(*kit_, folder + "data/");
  }
  p.inputs(folder);
  c.change(folder);
  const CommandResult r = run_program(p, folder);
  if (c.status == 1) {
    EXPECT_EQ(r.status, 1) << r.output;
    for (const std::string& text : c.shown)
      EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
    return;
  }

  // The same run on the unchanged inputs: the same status, console and files, byte for byte, but
  // the header changed.
  TempDir refDir;
  const std::string reference = refDir.path() + "/";
  {
    ConsoleCapture quiet;
    channel_kit::copy_channel_kit(*kit_, reference + "data/");
  }
  p.inputs(reference);
  const CommandResult ref = run_program(p, reference);
  EXPECT_EQ(r.status, ref.status) << r.output;
  if (c.sameConsole) {
    EXPECT_EQ(console_of(r.output), console_of(ref.output));
  }
  for (const std::string& text : c.shown)
    EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
  std::map<std::string, std::string> ours = files_of(folder), theirs = files_of(reference);
  std::vector<std::string> names, refNames;
  for (const auto& [name, bytes] : ours) names.push_back(name);
  for (const auto& [name, bytes] : theirs) refNames.push_back(name);
  EXPECT_EQ(names, refNames);
  EXPECT_TRUE(ours.count(c.output)) << c.output;
  EXPECT_TRUE(theirs.count(c.output)) << c.output;
  for (const auto& [name, bytes] : ours) {
    if (!theirs.count(name) || std::find(c.changed.begin(), c.changed.end(), name) != c.changed.end())
      continue;
    EXPECT_TRUE(bytes == theirs[name]) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameChecks, ::testing::ValuesIn(frame_cases()),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrand::testing
