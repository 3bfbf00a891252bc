// The painting of channel interiors kept inside the outlines: which cells lie inside an outline, the
// fill restricted to them, and whole runs on a network whose outlines have mixed widths (a main stem
// wider than a cell, with a bend, and a narrow tributary meeting it at a junction), where crossed
// cells whose list cannot be walked read 1.0 and would let the fill out onto the hillslopes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "hillslope_fixture.h"
#include "mirrabel/channel_edges.h"
#include "mirrabel/interior_paint.h"
#include "mirrabel/outline_interior.h"
#include "mirrabel_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

using Point = std::pair<double, double>;

TEST(OutlineInterior, CellCentresInsideARecordButNotInItsHoles) {
  TempDir dir;
  // Record 1: a square from (1, 1) to (7, 7) with a hole from (3, 3) to (5, 5), clockwise outside,
  // counter-clockwise inside. Record 2: a thin diamond whose interior holds no cell centre, and the
  // cell (8, 1) of record 3 given as a ring that is not closed.
  ASSERT_TRUE(
      write_edges(dir.file("cw_h"), {{{{1, 1, 7, 7, 1}, {1, 7, 7, 1, 1}}, {{3, 5, 5, 3, 3}, {3, 3, 5, 5, 3}}},
                                     {{{8.2, 8.5, 8.8, 8.5}, {4, 4.4, 4, 3.6}}},
                                     {{{7, 7, 8, 8}, {7, 8, 8, 7}}}}));
  const FramedGrid<std::uint8_t> inside = outline_interior(frame_of(dir.file(""), "h", 9, 8, 0.0, 0.0, 1.0f));
  std::vector<std::string> picture;
  for (std::int32_t r = 0; r <= 9; ++r) {
    std::string row;
    for (std::int32_t c = 0; c <= 10; ++c) row += inside.val(c, r) != 0 ? '#' : '.';
    picture.push_back(row);
  }
  EXPECT_EQ(picture, (std::vector<std::string>{"...........", "........#..", "..######...", "..######...",
                                               "..##..##...", "..##..##...", "..######...", "..######...",
                                               "...........", "..........."}));
}

TEST(PaintInterior, KeptToTheCellsInsideTheOutlines) {
  // A crossed cell that reads 1.0 in the outline's boundary (column 4) opens the enclosure; the plain
  // fill runs out through it, the kept fill stays in the three cells inside.
  FramedGrid<float> plain(6, 3, 1.0f);
  FramedGrid<std::uint8_t> inside(6, 3, 0);
  for (std::int32_t c = 1; c <= 6; ++c) plain.val(c, 1) = plain.val(c, 3) = 0.5f;
  plain.val(1, 2) = 0.5f;
  for (std::int32_t c = 2; c <= 4; ++c) inside.val(c, 2) = 1;  // the crossed cell's centre too
  FramedGrid<float> kept = plain;
  PAINTINTERIOR(plain, 2, 2);
  PAINTINTERIOR(kept, inside, 2, 2);
  for (std::int32_t c = 2; c <= 6; ++c) EXPECT_EQ(plain.val(c, 2), 0.0f) << c;
  for (std::int32_t c = 2; c <= 4; ++c) EXPECT_EQ(kept.val(c, 2), 0.0f) << c;
  EXPECT_EQ(kept.val(5, 2), 1.0f);
  EXPECT_EQ(kept.val(6, 2), 1.0f);
  EXPECT_EQ(kept.val(1, 2), 0.5f);
}

// The channel outlines as a GIS buffer or the demo's stand-in makes them: one rectangle per segment
// of a reach, as wide as the channel and reaching half a width past each end, clockwise.
struct Outline {
  Point a, b;
  double half;
  // Whether p lies inside the rectangle (on its edge counts as inside).
  bool holds(Point p) const {
    const double dx = b.first - a.first, dy = b.second - a.second, len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len;
    const double along = (p.first - a.first) * ux + (p.second - a.second) * uy;
    const double across = -(p.first - a.first) * uy + (p.second - a.second) * ux;
    return along >= -half && along <= len + half && std::fabs(across) <= half;
  }
  Ring ring() const {
    const double dx = b.first - a.first, dy = b.second - a.second, len = std::hypot(dx, dy);
    const double ux = dx / len * half, uy = dy / len * half, px = -uy, py = ux;
    const double ax = a.first - ux, ay = a.second - uy, bx = b.first + ux, by = b.second + uy;
    return {{ax + px, bx + px, bx - px, ax - px, ax + px}, {ay + py, by + py, by - py, ay - py, ay + py}};
  }
};

// A 10 x 8 grid of 10 m cells: a main stem 10.2 m wide (a little wider than a cell, as a main stem
// of a 30 m DEM often is) along row 5 with a bend up to row 4 and back, and a tributary 0.5 m wide
// that joins it at its head; every other cell but the one below the outlet drains, by its nearest
// way, into a channel cell.
class MixedWidths : public ::testing::Test {
 protected:
  static constexpr std::int32_t kCols = 10, kRows = 8;
  static Point at(std::int32_t col, std::int32_t row) {
    return {10.0 * col - 5.0, 10.0 * (kRows - row) + 5.0};
  }

  void SetUp() override {
    const std::vector<Point> main = {at(9, 5), at(8, 5), at(7, 5), at(6, 5),
                                     at(5, 5), at(4, 4), at(3, 5), at(2, 5)};
    const std::vector<Point> tributary = {at(2, 5), at(2, 4), at(3, 3), at(3, 2)};
    std::vector<Record> records;
    // The stand-in writes each reach from its upstream end; the main stem's outlines come first.
    for (const auto* reach : {&main, &tributary}) {
      const double half = reach == &main ? 5.1 : 0.25;
      for (std::size_t k = reach->size() - 1; k >= 1; --k) {
        outlines.push_back({(*reach)[k], (*reach)[k - 1], half});
        records.push_back({outlines.back().ring()});
      }
    }
    files.write_standard_control("mx");
    const Frame frame{kCols, kRows, 0.0, 0.0, 10.0};
    files.write_header("elev_mx.hdr", frame);
    files.write_fuels("1\n1.0\n1\n1 2\n");
    const auto n = static_cast<std::size_t>(kCols * kRows);
    files.write_grid("fuel", frame, std::vector<float>(n, 1.0f));
    files.write_grid("flame", frame, std::vector<float>(n, 0.5f));
    files.write_grid("ang_mx", frame, std::vector<float>(n, 1.5707964f));
    files.write_grid("slope_mx", frame, std::vector<float>(n, 0.1f));
    files.write_edges("mx", records);
    ASSERT_TRUE(write_reaches(files.data("reaches"), {{1, 10.2f, main, 0}, {2, 0.5f, tributary, 0}}));

    // Flow directions: along each reach downstream (the outlet east, off the channel), every other
    // cell towards the channel cell nearest it (breadth first over the eight neighbours).
    std::vector<std::int32_t> dir(n, 0);
    std::vector<char> done(n, 0);
    std::deque<std::pair<std::int32_t, std::int32_t>> queue;
    auto index = [](std::int32_t c, std::int32_t r) {
      return static_cast<std::size_t>((r - 1) * kCols + (c - 1));
    };
    auto cell_of = [](Point p) {
      return std::make_pair(static_cast<std::int32_t>(p.first / 10.0) + 1,
                            kRows - static_cast<std::int32_t>(p.second / 10.0));
    };
    for (const auto* reach : {&main, &tributary})
      for (std::size_t k = 0; k < reach->size(); ++k) {
        const auto [c, r] = cell_of((*reach)[k]);
        if (done[index(c, r)]) continue;  // the junction drains along the main stem
        channel.emplace_back(c, r);
        done[index(c, r)] = 1;
        queue.emplace_back(c, r);
        if (k == 0) {
          dir[index(c, r)] = code_towards(1, 0);
        } else {
          const auto [c1, r1] = cell_of((*reach)[k - 1]);
          dir[index(c, r)] = code_towards(c1 - c, r1 - r);
        }
      }
    while (!queue.empty()) {
      const auto [c, r] = queue.front();
      queue.pop_front();
      for (std::int32_t dr = -1; dr <= 1; ++dr)
        for (std::int32_t dc = -1; dc <= 1; ++dc) {
          const std::int32_t c1 = c + dc, r1 = r + dr;
          if (c1 < 1 || c1 > kCols || r1 < 1 || r1 > kRows || done[index(c1, r1)]) continue;
          done[index(c1, r1)] = 1;
          dir[index(c1, r1)] = code_towards(-dc, -dr);
          queue.emplace_back(c1, r1);
        }
    }
    dir[index(kCols, 5)] = code_towards(1, 0);  // below the outlet: drains to no channel cell
    files.write_directions("mx", dir);
  }

  // Whether the centre of (c, r) lies inside one of the outlines.
  bool inside(std::int32_t c, std::int32_t r) const {
    for (const Outline& o : outlines)
      if (o.holds(at(c, r))) return true;
    return false;
  }

  MirrabelFiles files;
  std::vector<Outline> outlines;
  std::vector<std::pair<std::int32_t, std::int32_t>> channel;
};

TEST_F(MixedWidths, EveryPaintedCellLiesInsideAnOutline) {
  const EdgeMapFrame f = frame_of(files.data(""), "mx", kCols, kRows, 0.0, 0.0, 10.0f);
  ConsoleCapture quiet;  // the mapper's notes on lists it cannot walk
  FramedGrid<float> TA = MAP_EDGES(f);
  const FramedGrid<std::uint8_t> in = outline_interior(f);
  MirrabelData d = hillslope_data(kCols, kRows);
  d.TA = TA;
  d.INOUTLINE = in;
  for (const auto& [c, r] : channel) d.NGRID.set(c, r, 1);
  paint_channel_interiors(d);
  std::int32_t painted = 0;
  for (std::int32_t r = 1; r <= kRows; ++r)
    for (std::int32_t c = 1; c <= kCols; ++c) {
      EXPECT_EQ(in.val(c, r) != 0, inside(c, r)) << c << "," << r;
      if (d.TA.val(c, r) != 0.0f) continue;
      ++painted;
      EXPECT_TRUE(inside(c, r)) << "painted outside the outlines: " << c << "," << r;
    }
  EXPECT_GE(painted, 1);
}

TEST_F(MixedWidths, EveryCellOutsideTheOutlinesIsTraced) {
  MirrabelData d;
  std::vector<std::string> lines;
  ASSERT_EQ(files.run_with({}, lines, d), 0);
  const std::vector<float> id = floats_of(kestrand::testing::read_binary_file(files.data("IDgrid_mx.flt")));
  ASSERT_EQ(id.size(), static_cast<std::size_t>(kCols * kRows));
  std::int32_t traced = 0, outside = 0;
  for (std::int32_t r = 1; r <= kRows; ++r)
    for (std::int32_t c = 1; c <= kCols; ++c) {
      const float v = id[static_cast<std::size_t>((r - 1) * kCols + (c - 1))];
      traced += v != 0.0f ? 1 : 0;
      if (inside(c, r) || (c == kCols && r == 5)) continue;
      ++outside;
      EXPECT_NE(v, 0.0f) << "not traced: " << c << "," << r;
    }
  EXPECT_GE(traced, outside);
  const std::int32_t tenths = (traced * 1000 + 40) / 80;  // the share in tenths of a per cent, rounded
  EXPECT_EQ(lines.back(), " Hillslope cells traced: " + std::to_string(traced) + " of 80 (" +
                              std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " %)");
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
