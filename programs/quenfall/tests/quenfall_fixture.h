// Test fixture of Quenfall: a folder standing for drive C with the data folder c:\data\ holding the
// DEM header elev_12.hdr (20 x 15 cells of 10 m at (0, 0)), the road shapefile roadX_12 (written by
// the library's writer: SegmentID, Column, Row, Elev1, ReachID, six segments), an I4 grid cover_12 on
// the DEM's frame and an R4 grid slope_12 shifted half a cell north-east with nodata -1; keyword files
// and in-process runs with the console captured.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "inputfile/field_entry.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "quenfall/quenfall.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::quenfall::testing {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Lines = std::vector<std::string>;

// One road segment of the fixture: its ID and DEM cell (as the table gives them).
struct Segment {
  std::int32_t id;
  std::int32_t column;
  std::int32_t row;
};

// Stored out of ID order; 101 lies in column 0 and 103 in row 16, both off the DEM.
inline const std::vector<Segment> kSegments = {{105, 5, 7},  {101, 0, 3},   {103, 8, 16},
                                               {102, 10, 2}, {106, 20, 15}, {104, 2, 14}};

class QuenfallRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.map_drive('C');
    kestrand::testing::make_dirs(dir_.file("data"));
    kestrand::testing::write_text_file(
        data("elev_12.hdr"),
        "ncols 20\nnrows 15\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n");
    write_roads(data("roadX_12"));
    // The I4 grid on the DEM's frame and the R4 grid half a cell north-east: cell (c, r) holds 100 r + c.
    std::vector<std::vector<float>> rows(15, std::vector<float>(20));
    for (int r = 1; r <= 15; ++r)
      for (int c = 1; c <= 20; ++c)
        rows[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = 100.0f * r + c;
    kestrand::testing::write_tiny_flt(data("cover_12"), rows, 0.0, 0.0, 10.0);
    rows[1][8] = -1.0f;  // cell (9, 2): nodata of the shifted grid
    kestrand::testing::write_tiny_flt(data("slope_12"), rows, 5.0, 5.0, 10.0, -1.0);
  }

  // The Linux path of a file of c:\data\.
  std::string data(const std::string& name) const { return dir_.file("data/" + name); }

  static void write_roads(const std::string& base) {
    ConsoleCapture quiet;
    LINEVECTORTYPE t;
    NewDataTable(
        t, std::nullopt,
        std::vector<ATTRIBUTETYPE>{field_entry("SegmentID", "I4", 9, 0), field_entry("Column", "I4", 6, 0),
                                   field_entry("Row", "I4", 6, 0), field_entry("Elev1", "R4", 10, 2),
                                   field_entry("ReachID", "I4", 8, 0)},
        static_cast<std::int64_t>(kSegments.size()));
    t.initializeSegments();
    for (size_t k = 0; k < kSegments.size(); ++k) {
      const Segment& s = kSegments[k];
      const auto r = static_cast<std::int64_t>(k + 1);
      t.WriteI4Value(1, r, s.id);
      t.WriteI4Value(2, r, s.column);
      t.WriteI4Value(3, r, s.row);
      t.WriteR4Value(4, r, 100.5f);
      t.WriteI4Value(5, r, 7);
      // A short line inside the DEM near the segment's cell.
      const double x = std::clamp(s.column, 1, 20) * 10.0 - 7.0;
      const double y = (15 - std::clamp(s.row, 1, 15)) * 10.0 + 3.0;
      t.setSegmentXY(r, {x, x + 4.0}, {y, y + 4.0});
    }
    t.IDfield = 1;
    t.WriteShapefile(base);
    ASSERT_EQ(t.status, 0);
  }

  // Writes c:\data\in.txt holding `body`; returns its path as the user gives it.
  std::string input(const std::string& body, const std::string& name = "in.txt") {
    kestrand::testing::write_text_file(data(name), body);
    return "c:\\data\\" + name;
  }

  // Runs Quenfall in-process; the exit status main would give. `lines` receives the console.
  int run_with(const std::vector<std::string>& args, Lines* lines = nullptr,
               const std::string& stdinText = "") {
    ConsoleCapture cap(stdinText);
    const int status = run_main([&] { return run(args, console()); });
    if (lines != nullptr) *lines = cap.lines();
    return status;
  }

  TempDir dir_;
};

}  // namespace kestrand::quenfall::testing
