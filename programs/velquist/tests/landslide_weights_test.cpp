/*
 * Checks how weight tables are read from text and then looked up. The first two tests build a
 * topographic table in memory and compare its interpolation with worked values and with a linear
 * scan. The others use a fixture that writes small files: a crosswalk, which maps codes to
 * classes, is read into a theme first, and the weight file is read against that theme, which
 * decides whether its block counts and which classes the block may name. Failures come back as an
 * optional error whose exact text is compared.
 */
#include "velquist/landslide_weights.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"

namespace kestrand::velquist {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using kestrand::testing::write_text_file;

// Both vectors must be in place before compute_intervals runs, because the slope and intercept of
// an interval depend on the points at its two ends.
TopoTable table_of(std::vector<double> x, std::vector<double> w) {
  TopoTable t;
  t.topoValues = std::move(x);
  t.topoWeights = std::move(w);
  t.compute_intervals();
  return t;
}

// For x 0, 1, 3 the mean spacing is 3 / 2 = 1.5, so the second interval has slope (3 - 1) / 1.5 =
// 4/3 and intercept 0. At v = 1 this gives 4/3, not the listed weight 1, while just below 1 the
// first interval gives almost 2/3. With unequal spacing the result therefore jumps at inner
// points; with equal spacing it is ordinary linear interpolation.
TEST(TopoWeight, InterpolatesWithTheMeanSpacing) {
  struct Case {
    std::vector<double> x, w;
    double v, want;
  } cases[] = {
      {{0, 10, 20}, {0, 1, 4}, 15, 2.5},
      {{0, 10, 20}, {0, 1, 4}, 20, 4},
      {{0, 10, 20}, {0, 1, 4}, 30, 4},  // no extrapolation above the last point
      {{0, 10, 20}, {0, 1, 4}, -1, 0},  // 0 below the first point, not its weight
      {{0, 10, 20}, {0, 1, 4}, 0, 0},
      {{0, 10, 20}, {0, 1, 4}, 10, 1},
      {{0, 10, 20}, {0, 1, 4}, 5, 0.5},
      // Unequal spacing: every interval divided by the mean spacing 1.5.
      {{0, 1, 3}, {0, 1, 3}, 0.5, 1.0 / 3.0},
      {{0, 1, 3}, {0, 1, 3}, 1, 4.0 / 3.0},
      {{0, 1, 3}, {0, 1, 3}, 2, 8.0 / 3.0},
      // One point: its weight at and above it, 0 below.
      {{5}, {2}, 5, 2},
      {{5}, {2}, 7, 2},
      {{5}, {2}, 4.999, 0},
  };
  for (const Case& c : cases) {
    const TopoTable t = table_of(c.x, c.w);
    EXPECT_NEAR(t.TopoWeight(c.v), c.want, 1e-12) << "v " << c.v << " with " << c.x.size() << " points";
  }
}

// Against the plain rule on random ascending tables: the last point at or below v by a linear scan.
TEST(TopoWeight, BisectionFindsTheIntervalOfALinearScan) {
  std::mt19937 rng(77);
  for (int rep = 0; rep < 200; ++rep) {
    // Gives 2 to 13 points, so there is at least one interval; the single-point table is covered
    // by the cases above.
    const int n = 2 + static_cast<int>(rng() % 12);
    std::vector<double> x, w;
    double v = -5.0;
    for (int i = 0; i < n; ++i) {
      // Steps of 0.5 to 10.4 keep the values strictly ascending, which a bisection needs.
      v += 0.5 + static_cast<double>(rng() % 100) / 10.0;
      x.push_back(v);
      w.push_back(static_cast<double>(rng() % 50) / 7.0);
    }
    const TopoTable t = table_of(x, w);
    for (int k = 0; k < 50; ++k) {
      // The fraction runs from 0 to 1 inclusive, so queries reach from 2 below the first point to
      // 2 above the last and can meet both end rules.
      const double q =
          x.front() - 2.0 + (x.back() - x.front() + 4.0) * static_cast<double>(rng() % 1000) / 999.0;
      double want = 0.0;
      // Taking the upper end first keeps the last point out of the scan, since no interval starts
      // there.
      if (q >= x.back()) {
        want = w.back();
      } else if (q >= x.front()) {
        // As q is below x.back() here, the scan stops at n - 2 at the latest. A q equal to an
        // inner point belongs to the interval that starts at it.
        size_t i = 0;
        while (i + 1 < x.size() && x[i + 1] <= q) ++i;
        want = q * t.topoSlope[i] + t.topoIntercept[i];
      }
      // Exact equality is possible because the expected value uses the table's own slope and
      // intercept, so a difference means that another interval was picked or the end rules differ.
      ASSERT_EQ(t.TopoWeight(q), want) << "seed 77 rep " << rep << " v " << q;
    }
  }
}

class WeightFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Filled by ReadCrosswalk and then used by read_weights, so a test has to read its crosswalks
  // first. GoogleTest builds a new fixture for each test, so both start unread.
  ThemeTables geo, veg;
  WeightFileContents contents;

  std::string file(const std::string& name, const std::string& text) {
    write_text_file(dir.file(name), text);
    return dir.file(name);
  }
  std::optional<WeightFileError> read_weights(const std::string& text) {
    return ReadWeightFile(file("weights.txt", text), geo, veg, contents);
  }
};

const char* kTopo = "TOPO:\nGEP, a, b, weight\n0, 0, 0, 0\n10, 0, 0, 1\n20, 0, 0, 4\nEND TOPO:\n";

TEST_F(WeightFileTest, TopoTableAndRoadsLine) {
  // The factor is checked before the buffer, as the bare ROADS line shows, and a factor of 0
  // counts as not provided. The last case has no ROADS line and expects 0 for both, although
  // earlier cases filled the same contents: nothing may carry over from one read to the next.
  struct Case {
    const char* roads;
    std::optional<std::string> failure;
    float factor, buffer;
  } cases[] = {
      {"ROADS: FACTOR = 1.5, BUFFER = 30\n", std::nullopt, 1.5f, 30.0f},
      {"ROADS: BUFFER = 30, FACTOR = 2\n", std::nullopt, 2.0f, 30.0f},
      {"ROADS: FACTOR = 1.5\n", "RoadBuffer not provided", 0, 0},
      {"ROADS:\n", "RoadFactor not provided", 0, 0},
      {"ROADS: FACTOR = 0, BUFFER = 30\n", "RoadFactor not provided", 0, 0},
      {"ROADS: FACTOR, BUFFER = 30\n", "Error reading road factor", 0, 0},
      {"ROADS: FACTOR = 1, BUFFER = wide\n", "Error reading road buffer", 0, 0},
      {"", std::nullopt, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const auto e = read_weights(std::string("# weights\n") + kTopo + c.roads);
    if (c.failure) {
      ASSERT_TRUE(e.has_value()) << c.roads;
      EXPECT_EQ(e->message, *c.failure);
      // ROADS failures carry no file name, unlike the block failures tested further down.
      EXPECT_EQ(e->fileName, "");
      continue;
    }
    ASSERT_FALSE(e.has_value()) << c.roads << e->message;
    EXPECT_EQ(contents.RoadFactor, c.factor);
    EXPECT_EQ(contents.RoadBuffer, c.buffer);
    EXPECT_EQ(contents.topo.topoValues, (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(contents.topo.topoWeights, (std::vector<double>{0, 1, 4}));
    // Slope (4 - 1) / 10 = 0.3 and intercept (1 * 20 - 4 * 10) / 10 = -2 give 0.3 * 15 - 2 = 2.5.
    EXPECT_EQ(contents.topo.TopoWeight(15), 2.5);
  }
}

TEST_F(WeightFileTest, CrosswalksAndClassWeights) {
  // Codes may come in any order, and comment and blank lines are passed over. Code 9 appears twice
  // to show that the later line wins.
  const auto ge =
      ReadCrosswalk(file("geo.txt", "code, class\n5, 6\n9, 7\n6, 5\n8, 9\n# comment\n\n9, 8\n"), "GEO", geo);
  ASSERT_FALSE(ge.has_value()) << ge->message;
  EXPECT_EQ(geo.crosswalk.first(), 5);
  EXPECT_EQ(geo.crosswalk.last(), 9);
  CodeRangeTable<std::int32_t> runout;
  bool useRunout = false;
  const auto ve = ReadCrosswalk(file("veg.txt", "code, class, runout\n-3, 0, 2\n1, 1\n"), "VEG", veg, &runout,
                                &useRunout);
  ASSERT_FALSE(ve.has_value()) << ve->message;
  // One line with a third field is enough to set the flag; the second line has none.
  EXPECT_TRUE(useRunout);
  EXPECT_EQ(veg.crosswalk.first(), -3);
  EXPECT_EQ(veg.crosswalk.last(), 1);  // the largest code starts its search at 0
  EXPECT_EQ(runout.get(-3), 2);
  EXPECT_EQ(runout.get(1), 0);  // no third field: runout class 0
  EXPECT_EQ(runout.get(0), 0);

  // The first field here is a class, not a code: code 5 goes through class 6 to weight 2, and code
  // 6 through class 5 to weight 0.5.
  const auto e = read_weights(
      std::string(kTopo) + "GEO:\n5, 0.5\n6, 2\n7, 3\n8, 4\n9, 5\nEND GEO:\nVEG:\n0, 0.25\n1, 4\nEND VEG:\n");
  ASSERT_FALSE(e.has_value()) << e->message;
  // The kind separates a code outside the crosswalk's range (none) from a code inside it that has
  // no line and whose class 0 is not a usable class (unnamedOutOfRange). Both have weight 0.
  struct Lookup {
    const ThemeTables* theme;
    std::int64_t code;
    CodeWeight kind;
    double weight;
  } lookups[] = {
      {&geo, 5, CodeWeight::weight, 2.0},             // class 6
      {&geo, 9, CodeWeight::weight, 4.0},             // the later line: class 8
      {&geo, 6, CodeWeight::weight, 0.5},             // class 5
      {&geo, 7, CodeWeight::unnamedOutOfRange, 0.0},  // no line: class 0, outside 5..9
      {&geo, 4, CodeWeight::none, 0.0},
      {&geo, 10, CodeWeight::none, 0.0},
      {&veg, -1, CodeWeight::weight, 0.25},  // no line, but class 0 lies in -3..1
      {&veg, 1, CodeWeight::weight, 4.0},
      {&veg, 2, CodeWeight::none, 0.0},
  };
  for (const Lookup& l : lookups) {
    const CodeLookup got = class_weight_of(*l.theme, l.code);
    EXPECT_EQ(got.kind, l.kind) << l.code;
    EXPECT_EQ(got.weight, l.weight) << l.code;
  }
}

TEST_F(WeightFileTest, AHeaderOnlyCrosswalkGivesNoCodeAWeight) {
  ASSERT_FALSE(ReadCrosswalk(file("geo.txt", "code, class\n"), "GEO", geo).has_value());
  EXPECT_TRUE(geo.crosswalk.empty());
  EXPECT_FALSE(read_weights(std::string(kTopo) + "GEO:\nEND GEO:\n").has_value());
  EXPECT_EQ(class_weight_of(geo, 0).kind, CodeWeight::none);
  EXPECT_EQ(class_weight_of(geo, 2147483647).kind, CodeWeight::none);
}

// Codes over the whole 32-bit range cost a table of the lines, not of the range.
TEST_F(WeightFileTest, WideCodeRangesAreHeldSparse) {
  // Classes 0 and 1 are accepted because they lie within the code range, which here spans all
  // 32-bit values.
  ASSERT_FALSE(ReadCrosswalk(file("geo.txt", "h\n-2147483648, 0\n2147483647, 1\n"), "GEO", geo).has_value());
  EXPECT_FALSE(geo.crosswalk.dense());
  ASSERT_FALSE(read_weights(std::string(kTopo) + "GEO:\n0, 3\n1, 5\nEND GEO:\n").has_value());
  EXPECT_EQ(class_weight_of(geo, 2147483647).weight, 5.0);
  EXPECT_EQ(class_weight_of(geo, -2147483648LL).weight, 3.0);
  EXPECT_EQ(class_weight_of(geo, 12).weight, 3.0);  // unnamed: class 0
}

// A theme's block is read only when its crosswalk was; otherwise its lines are passed over.
TEST_F(WeightFileTest, BlocksOfThemesWithoutCrosswalkAreIgnored) {
  // The x would fail as a number if the GEO block were parsed, so success shows that it was
  // skipped.
  EXPECT_FALSE(read_weights(std::string(kTopo) + "GEO:\n5, x\nEND GEO:\nVEG:\nEND VEG:\n").has_value());
}

TEST_F(WeightFileTest, FailuresNameTheFileAndLine) {
  const std::string w = dir.file("weights.txt");
  const std::string g = dir.file("geo.txt");
  // Leaves geo with the code range 1 to 2, which the class 3 case below relies on.
  ASSERT_FALSE(ReadCrosswalk(file("geo.txt", "h\n1, 1\n2, 2\n"), "GEO", geo).has_value());
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"TOPO:\nh\n0, 0, 0, 0\n", "TOPO block of line 1 has no END TOPO line"},
      {"TOPO:\n", "TOPO block of line 1 has no END TOPO line"},
      {"TOPO:\nh\nEND TOPO:\n", "TOPO block of line 1 has no data lines"},
      {"TOPO:\nh\n0, 0, 0\nEND TOPO:\n", "Line 3: TOPO line needs four fields"},
      {"TOPO:\nh\n0, 0, 0, 0\n# c\nx, 0, 0, 1\nEND TOPO:\n", "Line 5: cannot read \"x\" as a number"},
      {"TOPO:\nh\n1, 0, 0, 0\n1, 0, 0, 1\nEND TOPO:\n", "Line 4: TOPO values must ascend"},
      {std::string(kTopo) + "TOPO:\nh\n1, 0, 0, 0\nEND TOPO:\n", "Line 7: second TOPO block"},
      {"GEO:\n1, 1\n2, 1\nEND GEO:\n", "Weight file has no TOPO block"},
      {kTopo, "Weight file has no GEO block for the GEO crosswalk"},
      {std::string(kTopo) + "GEO:\n1, 1\n", "GEO block of line 7 has no END GEO line"},
      {std::string(kTopo) + "GEO:\n3, 1\nEND GEO:\n", "Line 8: class 3 is outside the GEO code range 1 to 2"},
      {std::string(kTopo) + "GEO:\n1\nEND GEO:\n", "Line 8: GEO line needs a class and a weight"},
      {std::string(kTopo) + "GEO:\n1, heavy\nEND GEO:\n", "Line 8: cannot read \"heavy\" as a number"},
      {std::string(kTopo) + "GEO:\n1.5, 2\nEND GEO:\n", "Line 8: cannot read \"1.5\" as an integer"},
      {std::string(kTopo) + "GEO:\nEND GEO:\nGEO:\nEND GEO:\n", "Line 9: second GEO block"},
  };
  for (const Case& c : cases) {
    const auto e = read_weights(c.text);
    ASSERT_TRUE(e.has_value()) << c.text;
    EXPECT_EQ(e->message, c.message) << c.text;
    EXPECT_EQ(e->fileName, w);
  }

  struct CrosswalkCase {
    std::string text;
    std::string message;
  } crosswalks[] = {
      {"h\n1, 1\n5\n", "Line 3: GEO crosswalk line needs a code and a class"},
      {"h\n1, one\n", "Line 2: cannot read \"one\" as an integer"},
      {"h\nA, 1\n", "Line 2: cannot read \"A\" as an integer"},
      {"h\n1, 1\n3, 4\n", "Line 3: class 4 is outside the GEO code range 1 to 3"},
      {"h\n1, 0\n3, 2\n", "Line 2: class 0 is outside the GEO code range 1 to 3"},
  };
  for (const CrosswalkCase& c : crosswalks) {
    // The theme still holds the earlier crosswalk, yet the range in the messages must come from
    // the file being read.
    const auto e = ReadCrosswalk(file("geo.txt", c.text), "GEO", geo);
    ASSERT_TRUE(e.has_value()) << c.text;
    EXPECT_EQ(e->message, c.message) << c.text;
    EXPECT_EQ(e->fileName, g);
  }

  // A missing file: the loader's own report, then the reader's failure.
  ConsoleCapture capture;
  // The capture above has to be alive before this call, or the loader's report would go to the
  // real console.
  const auto e = ReadCrosswalk(dir.file("none.txt"), "GEO", geo);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->message, "NewInputFile failed for " + dir.file("none.txt"));
  EXPECT_FALSE(capture.lines().empty());
}

}  // namespace
}  // namespace kestrand::velquist
