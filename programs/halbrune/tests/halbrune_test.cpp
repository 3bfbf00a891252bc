// Whole Halbrune runs on a 6 x 6 frame: the severity grids (cell by cell and through GDAL), the
// wing and reach tables against a plain mixture computed here from the sampled probabilities, the
// quantile spellings, the polygon modes (read back and through ogrinfo), a wing without cells,
// and the stops of a whole run.
#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "halbrune/tests/halbrune_fixture.h"
#include "inputfile/field_entry.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/limited_run.h"

namespace kestrand::halbrune::testing {
namespace {

// Checks full program runs against expectations computed a second way in plain code. The fixture
// writes a wing raster and three yield tables, a helper assembles the keyword text, and run_input
// runs the program on it. Expected severity cells are averaged per wing by wing_probabilities,
// turned into quantiles by mixture, and compared with the written tables in expect_tables. The
// tests share the constants below and the fixed wording of the keyword text, which several of them
// search and replace, so a change in either reaches many tests. Files stay in one folder per test,
// so a later run in the same test sees what the earlier one left.
constexpr int kN = 6;
using Table = std::vector<std::vector<double>>;  // per wing: yields at 0, 0.1, 0.5, 0.9, 1

// The yield tables of levels 0..2 for wings 1..3 (reaches 10, 10, 20).
const std::vector<Table> kYields = {{{0, 0, 0.1, 0.3, 0.5}, {0, 0, 0, 0.1, 0.2}, {0, 0, 0, 0, 0}},
                                    {{0.1, 0.5, 1, 2, 4}, {0, 0.4, 0.8, 1.6, 3}, {0.2, 0.6, 1.2, 2.4, 5}},
                                    {{1, 2, 5, 9, 20}, {0.5, 1.5, 4, 8, 15}, {2, 3, 6, 12, 30}}};
// Position j here goes with position j of every yield row: 0 is the table's MIN, 1 its MAX, and
// the three between are the quantile columns.
const std::vector<double> kProbabilities = {0, 0.1, 0.5, 0.9, 1};
// Indexed by wing ID minus 1, so wings 1 and 2 add up to reach 10 and wing 3 alone makes reach 20.
const std::vector<std::int64_t> kReach = {10, 10, 20};

// Wings 1 to 3 in column pairs; 7 (listed in no table) in the south-east corner.
Rows wing_rows() {
  // kN columns by kN rows, north first. Wings 1 and 2 get 12 cells each, wing 3 gets the 8 cells
  // of columns 4 and 5 in rows 0 to 3, and ID 7 the 4 cells below them.
  Rows rows(kN, std::vector<float>(kN));
  for (int r = 0; r < kN; ++r)
    for (int c = 0; c < kN; ++c) rows[r][c] = c < 2 ? 1.0f : c < 4 ? 2.0f : (r < 4 ? 3.0f : 7.0f);
  return rows;
}

// The plain mixture: each level's steps at its quantile yields, weighted by `prob`, read at `qs`. The
// probabilities come from 4-byte cells, so a cumulative share within a 4-byte rounding of a quantile
// has reached it (level 0's 1 - 0.2f - 0.3f falls 1.5e-8 short of 0.5).
std::vector<double> mixture(int wing, const std::vector<double>& prob, const std::vector<double>& qs) {
  // Example, wing index 0 with probabilities 0.5, 0.2, 0.3: the 15 merged yields start 0, 0, 0.1,
  // 0.1, 0.3, 0.5 and the cumulative shares there are 0.05, 0.05, 0.25, 0.25, 0.45, 0.52. The
  // median falls between 0.3 and 0.5: 0.3 + 0.2 * 0.05 / 0.07 = 0.44286.
  std::vector<double> y;
  // `wing` is the 0-based index, not the wing ID. The minimum of each level is merged too: it
  // carries no share of its own, but it can be the lower neighbour an interpolation starts from.
  for (const Table& level : kYields) y.insert(y.end(), level[wing].begin(), level[wing].end());
  std::stable_sort(y.begin(), y.end());
  const size_t n = y.size();
  std::vector<double> cum(n, 0.0);
  // Each interval between two table probabilities puts its whole share at its upper yield, so j
  // starts at 1. Level 1's interval from 0.1 to 0.5 with probability 0.2 adds 0.08 to every
  // position from that yield upward.
  for (size_t l = 0; l < kYields.size(); ++l)
    for (size_t j = 1; j < kProbabilities.size(); ++j) {
      const double upper = kYields[l][wing][j];
      // The search finds the first of several equal yields, so ties all carry the same cumulative
      // share. Exact comparison is enough because `upper` is itself one of the merged values, and
      // so the search cannot miss.
      const size_t p0 = static_cast<size_t>(std::find(y.begin(), y.end(), upper) - y.begin());
      for (size_t p = p0; p < n; ++p) cum[p] += (kProbabilities[j] - kProbabilities[j - 1]) * prob[l];
    }
  std::vector<double> out;
  // A wing whose largest yield is not positive has zero at every quantile, whatever the shares
  // are.
  if (y.back() <= 0.0) return std::vector<double>(qs.size(), 0.0);
  for (double q : qs) {
    // Starts at the largest yield, which stands if no cumulative share reaches q.
    size_t a = n - 1;
    const double rounding = std::numeric_limits<float>::epsilon();
    for (size_t p = 0; p < n; ++p)
      if (cum[p] >= q - rounding) {
        a = p;
        break;
      }
    // The yield is taken as it stands when there is no lower position, when both neighbours are
    // equal, or when the share meets q within rounding. Wing index 1 needs the last case: its
    // share at yield 0.2 is 0.5 less about 1.5e-8, and its median must be 0.2. The final condition
    // keeps the divisor below positive.
    if (a == 0 || y[a] == y[a - 1] || std::fabs(cum[a] - q) <= rounding || cum[a] <= cum[a - 1]) {
      out.push_back(y[a]);
    } else {
      // Linear between the two neighbouring positions. For q = 0.95 in the example above the
      // yields are 5 and 9 at shares 0.85 and 0.97, giving 5 + 4 * 0.10 / 0.12 = 8.33333.
      out.push_back(y[a - 1] + (y[a] - y[a - 1]) * (q - cum[a - 1]) / (cum[a] - cum[a - 1]));
    }
  }
  return out;
}

// The value at a cell centre on a common frame: the cell itself on the edge, else the mean of the
// cell and its east, north and north-east neighbours.
double centre_sample(const Rows& g, int r, int c) {
  // Returning edge cells first also keeps r - 1 and c + 1 inside the grid for the mean below.
  if (r == 0 || c == 0 || r == kN - 1 || c == kN - 1) return g[r][c];
  const double v = g[r][c] * 0.25 + g[r][c + 1] * 0.25 + g[r - 1][c] * 0.25 + g[r - 1][c + 1] * 0.25;
  // Rounded back to 4 bytes, as a sampled cell would be held. A constant grid therefore gives its
  // own value again, 0.2f from four cells of 0.2f.
  return static_cast<float>(v);
}

// Mean sampled probability of each level over a wing's cells; level 0 takes the rest.
std::vector<double> wing_probabilities(const std::vector<Rows>& levels, float wing) {
  // `wing` is the ID stored in the raster, while mixture takes an index. The wing must own at
  // least one cell, since the sums are divided by the cell count at the end.
  const Rows wings = wing_rows();
  std::vector<double> p(levels.size() + 1, 0.0);
  int cells = 0;
  for (int r = 0; r < kN; ++r)
    for (int c = 0; c < kN; ++c) {
      if (wings[r][c] != wing) continue;
      ++cells;
      double sum = 0.0;
      for (size_t k = 0; k < levels.size(); ++k) {
        const double v = centre_sample(levels[k], r, c);
        // Values that are not positive add nothing to a level, and neither does NaN, which fails
        // this comparison; their share falls to level 0 through `sum`.
        if (v > 0.0) {
          p[k + 1] += v;
          sum += v;
        }
      }
      // Level 0 is worked out per cell, so the means add up to 1 apart from rounding. With 0.2 and
      // 0.3 in the two grids it gets 0.5.
      p[0] += 1.0 - sum;
    }
  for (double& v : p) v /= cells;
  return p;
}

// The numbers of a CSV row.
std::vector<double> numbers(const std::string& line) {
  // stod skips the blanks that pad the columns but throws on text, so this is for data rows and
  // not for a header line.
  std::vector<double> out;
  std::stringstream ss(line);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(std::stod(item));
  return out;
}

// Writes the wing raster and the three yield tables before each test and offers helpers that build
// keyword text, read the output tables back and compare them with the plain mixture.
class HalbruneRun : public HalbruneTest {
 protected:
  // Also called again inside a test to put damaged tables back to their first state, so it has to
  // overwrite everything it writes.
  void SetUp() override {
    raster("wings", wing_rows());
    for (int l = 0; l < 3; ++l) {
      // The three quantile columns use three spellings on purpose: p10, 50 and 0.9 must be read as
      // 0.1, 0.5 and 0.9. The comment line and the blank line must be skipped by the reader.
      std::string body = "REACH_ID,WING_ID,MIN,MAX,MEAN,p10,50,0.9\n# comment line\n\n";
      for (int w = 0; w < 3; ++w) {
        const std::vector<double>& y = kYields[l][w];
        std::ostringstream line;
        // Column order differs from kYields: minimum and maximum come first, then an unused mean
        // of 0, then the inner quantiles. Level 0 of wing 1 becomes "10, 1,0,0.5,0,0,0.1,0.3". One
        // test searches for the text "20, 3,", so the blank after the first comma matters.
        line << kReach[w] << ", " << w + 1 << "," << y[0] << "," << y[4] << ",0," << y[1] << "," << y[2]
             << "," << y[3] << "\n";
        body += line.str();
      }
      text("level" + std::to_string(l) + ".csv", body);
    }
  }
  // The tables are named without their .csv ending, which the program has to supply. The entries
  // start at level 0, one more than the number of severity rasters.
  std::string wepp_list() const {
    return "INPUT WEPP CSV LIST:\n0: " + f("level0") + "\n1: " + f("level1") + "\n2: " + f("level2") +
           "\nEND LIST:\n";
  }
  // A keyword file with the given severity source and quantiles, table outputs.
  std::string body(const std::string& severity, const std::string& quantiles) const {
    // `severity` must end with a line break, since the next keyword follows directly. The reach
    // line has to stay last: one test removes it by cutting the text from there to the end. The
    // wing table is named without .csv and the reach table with it, and both are read back under
    // .csv names.
    return severity + wepp_list() + "INPUT WING ID RASTER: " + f("wings") +
           "\nOUTPUT QUANTILES: " + quantiles + "\nOUTPUT WING CSV FILE: " + f("wing_out") +
           "\nOUTPUT REACH CSV FILE: " + f("reach_out.csv") + "\n";
  }
  // Writes p1 and p2 as well as returning the keyword text, so any damage a test does to these
  // rasters must come after this call. The two levels leave 0.5 for level 0.
  std::string constant_severity() {
    raster("p1", constant_rows(kN, kN, 0.2f));
    raster("p2", constant_rows(kN, kN, 0.3f));
    return "INPUT FIRE PROBABILITY BY SEVERITY RASTER LIST:\n" + f("p1") + "\n" + f("p2") + "\nEND LIST:\n";
  }
  // Reads the table of the latest run that wrote one; a test that needs an earlier result must
  // copy it before running again.
  Lines wing_csv() const {
    return kestrand::testing::split_lines(kestrand::testing::read_text_file(f("wing_out.csv")));
  }
  Lines reach_csv() const {
    return kestrand::testing::split_lines(kestrand::testing::read_text_file(f("reach_out.csv")));
  }
  // Each wing's row agrees with the plain mixture for its probabilities; reaches are wing sums.
  void expect_tables(const std::vector<std::vector<double>>& probs, const std::vector<double>& qs) {
    // A failed ASSERT here leaves this helper but not the calling test, which goes on with its
    // next statement.
    const Lines wings = wing_csv();
    ASSERT_EQ(wings.size(), 4u);
    std::vector<std::vector<double>> reachSums(2, std::vector<double>(qs.size(), 0.0));
    for (int w = 0; w < 3; ++w) {
      const std::vector<double> row = numbers(wings[w + 1]);
      ASSERT_EQ(row.size(), qs.size() + 2);
      EXPECT_EQ(row[0], w + 1);
      EXPECT_EQ(row[1], kReach[w]);
      const std::vector<double> want = mixture(w, probs[w], qs);
      for (size_t k = 0; k < qs.size(); ++k) {
        // Five printed decimals put a value at most 5e-6 from the exact one; the rest of the 6e-6
        // is slack for arithmetic.
        EXPECT_NEAR(row[k + 2], want[k], 6e-6) << "wing " << w + 1 << " quantile " << qs[k];
        // The sums are built from the printed wing values, not the exact ones. A reach of two
        // wings can then be off by three roundings of 5e-6, which is why the reach check below
        // allows 2e-5.
        reachSums[kReach[w] == 10 ? 0 : 1][k] += row[k + 2];
      }
    }
    const Lines reaches = reach_csv();
    ASSERT_EQ(reaches.size(), 3u);
    for (int r = 0; r < 2; ++r) {
      const std::vector<double> row = numbers(reaches[r + 1]);
      EXPECT_EQ(row[0], r == 0 ? 10 : 20);
      for (size_t k = 0; k < qs.size(); ++k) EXPECT_NEAR(row[k + 1], reachSums[r][k], 2e-5);
    }
  }
};

TEST_F(HalbruneRun, FlameHeightRunWritesSeverityGridsAndMixtureQuantiles) {
  // The rasters vary by row and column in different patterns, so a shifted, flipped or swapped
  // grid would give other cells. At the north-west cell annual is 0.01, fhA 0.1, fhB 0.05 and fhC
  // 0.2.
  Rows annual(kN, std::vector<float>(kN)), fhA = annual, fhB = annual, fhC = annual;
  for (int r = 0; r < kN; ++r)
    for (int c = 0; c < kN; ++c) {
      annual[r][c] = 0.01f * static_cast<float>(1 + (r * kN + c) % 5);
      fhA[r][c] = 0.1f + 0.01f * static_cast<float>((r + c) % 3);
      fhB[r][c] = 0.05f * static_cast<float>(1 + r % 2);
      fhC[r][c] = 0.2f + 0.02f * static_cast<float>(c);
    }
  raster("annual", annual);
  raster("fhA", fhA);
  raster("fhB", fhB);
  raster("fhC", fhC);
  // Flame heights 2 and <= 1.5 both fall in severity 1 and > 2 falls in severity 2. The raster of
  // severity 2 is listed between the other two, so grouping must follow the condition and not the
  // list order. Only severity 1 has a recovery window; severity 2 must come out unscaled.
  const std::string severity = "ANNUAL FIRE PROBABILITY RASTER: " + f("annual") +
                               "\nFLAME HEIGHT RASTER LIST:\n" + f("fhA") + ", FLAME HEIGHT = 2\n" +
                               f("fhC") + ", FLAME HEIGHT > 2\n" + f("fhB") +
                               ", FLAME HEIGHT <= 1.5\nEND LIST:\n"
                               "FLAME HEIGHT SEVERITY LIST:\n1: <= 2\n2: > 2\nEND LIST:\n"
                               "RECOVERY WINDOW LIST:\n1: 2\nEND LIST:\n"
                               "OUTPUT PROBABILITY BY SEVERITY RASTER LIST:\n1: " +
                               f("sev1") + "\n2: " + f("sev2") + "\nEND LIST:\n";
  ConsoleCapture cap;
  ASSERT_EQ(run_input(body(severity, "0.05, 0.5, 0.95"), cap), 0) << cap.text();

  // (sum of the class rasters) x annual probability x window, cell by cell.
  std::vector<Rows> levels(2, Rows(kN, std::vector<float>(kN)));
  for (int r = 0; r < kN; ++r)
    for (int c = 0; c < kN; ++c) {
      // Kept in 4-byte arithmetic and in this order because the cells are compared for exact
      // equality below; regrouping the products could change the last bit. The north-west cell
      // gives 0.15 * 0.01 * 2 = 0.003 for level 1 and 0.2 * 0.01 = 0.002 for level 2.
      levels[0][r][c] = ((0.0f + fhA[r][c]) + fhB[r][c]) * annual[r][c] * 2.0f;
      levels[1][r][c] = (0.0f + fhC[r][c]) * annual[r][c];
    }
  for (int k = 0; k < 2; ++k) {
    const std::vector<float> cells = read_flt(f("sev" + std::to_string(k + 1)));
    ASSERT_EQ(cells.size(), 36u);
    for (int i = 0; i < 36; ++i)
      EXPECT_EQ(cells[i], levels[k][i / kN][i % kN]) << "level " << k + 1 << " cell " << i;
  }
  const Lines lines = cap.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), " Created flt raster " + f("sev1")), lines.end());
  // Three and not four: ID 7 is in the raster but in no yield table, so it is not counted.
  EXPECT_NE(std::find(lines.begin(), lines.end(), " Number of wings  : 3"), lines.end());

  const Lines wings = wing_csv();
  ASSERT_FALSE(wings.empty());
  EXPECT_EQ(wings[0], "  WING_ID, REACH_ID,P5 ,P50 ,P95");
  EXPECT_EQ(wings[1].size(), 9u + 1 + 9 + 3 * 13);  // I9, I9 and three F12.5, comma-separated
  EXPECT_EQ(wings[1].substr(0, 19), "        1,       10");
  EXPECT_EQ(reach_csv()[0], "  REACH_ID,P5 ,P50 ,P95");
  std::vector<std::vector<double>> probs;
  // The probabilities are sampled from the expected grids rather than from the files, so the table
  // check does not depend on the files just compared.
  for (float w = 1; w <= 3; ++w) probs.push_back(wing_probabilities(levels, w));
  expect_tables(probs, {0.05, 0.5, 0.95});

  // GTEST_SKIP returns from the test, so every check that can do without GDAL has to stand above
  // it.
  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  const kestrand::testing::CommandResult grid = kestrand::testing::gdal_aaigrid(f("sev1.flt"));
  ASSERT_EQ(grid.status, 0) << grid.output;
  std::istringstream in(grid.output);
  std::string word;
  std::vector<double> values;
  // Keeps the words that look like numbers and drops the header's keywords. The header's own
  // numbers are kept too, so the cells are taken as the last 36 values.
  while (in >> word)
    if (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-' || word[0] == '.')
      values.push_back(std::stod(word));
  ASSERT_GE(values.size(), 36u);
  const std::vector<double> cells(values.end() - 36, values.end());
  for (int i = 0; i < 36; ++i) EXPECT_NEAR(cells[i], levels[0][i / kN][i % kN], 1e-7) << i;
}

TEST_F(HalbruneRun, ConstantLevelProbabilitiesAndQuantileSpellings) {
  ConsoleCapture cap;
  const std::string severity = constant_severity();
  ASSERT_EQ(run_input(body(severity, "5, 50, 95"), cap), 0) << cap.text();
  // Held as text because the next run writes to the same file names; percent and fraction
  // spellings must then give identical files.
  const std::string wingsPercent = kestrand::testing::read_text_file(f("wing_out.csv"));
  const std::string reachPercent = kestrand::testing::read_text_file(f("reach_out.csv"));
  // Level probabilities 0.2 and 0.3 at every cell: (0.5, 0.2, 0.3) as the 4-byte cells give them.
  const std::vector<Rows> levels = {constant_rows(kN, kN, 0.2f), constant_rows(kN, kN, 0.3f)};
  std::vector<std::vector<double>> probs;
  for (float w = 1; w <= 3; ++w) probs.push_back(wing_probabilities(levels, w));
  // Not exact, since 0.2f and 0.3f lie slightly above 0.2 and 0.3 and level 0 takes the
  // difference.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(probs[0][k], (std::vector<double>{0.5, 0.2, 0.3})[k], 1e-7);
  expect_tables(probs, {0.05, 0.5, 0.95});

  ASSERT_EQ(run_input(body(severity, "0.05, 0.5, 0.95"), cap), 0) << cap.text();
  EXPECT_EQ(kestrand::testing::read_text_file(f("wing_out.csv")), wingsPercent);
  EXPECT_EQ(kestrand::testing::read_text_file(f("reach_out.csv")), reachPercent);

  ASSERT_EQ(run_input(body(severity, "0.025, 0.999, 1"), cap), 0) << cap.text();
  // Labels are whole percentages, rounded: 2.5 becomes P3 and 99.9 becomes P100, so two columns
  // may carry the same label while their values differ. The quantile 1 means probability 1 here,
  // not one percent.
  EXPECT_EQ(wing_csv()[0], "  WING_ID, REACH_ID,P3 ,P100 ,P100");
  expect_tables(probs, {0.025, 0.999, 1.0});
}

TEST_F(HalbruneRun, QuantileLabelSpellingsOfTheTables) {
  ConsoleCapture cap;
  const std::string severity = constant_severity();
  ASSERT_EQ(run_input(body(severity, "5, 50, 95"), cap), 0) << cap.text();
  const std::string reference = kestrand::testing::read_text_file(f("wing_out.csv"));
  for (const char* label : {"p50", "50", "0.5", "Q=50"}) {
    for (int l = 0; l < 3; ++l) {
      const std::string name = f("level" + std::to_string(l) + ".csv");
      std::string t = kestrand::testing::read_text_file(name);
      // Cuts out whatever label stands between its two neighbours, so each pass replaces the
      // spelling of the pass before. The search meets the header first, as it is the first line of
      // the file.
      const size_t start = t.find("p10,") + 4;
      const size_t end = t.find(",0.9");
      t.replace(start, end - start, label);
      text("level" + std::to_string(l) + ".csv", t);
    }
    ASSERT_EQ(run_input(body(severity, "5, 50, 95"), cap), 0) << label << cap.text();
    EXPECT_EQ(kestrand::testing::read_text_file(f("wing_out.csv")), reference) << label;
  }
  std::string t = kestrand::testing::read_text_file(f("level1.csv"));
  // Relies on "Q=50" being the last spelling of the loop above. A capital P is not an accepted
  // label, so this run has to stop.
  t.replace(t.find("Q=50"), 4, "P50");
  text("level1.csv", t);
  // The capture holds the output of all the runs so far; clearing it leaves the stopped run's
  // lines alone to be counted from the end.
  cap.clear();
  EXPECT_EQ(run_input(body(severity, "5, 50, 95"), cap), 1);
  const Lines lines = cap.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], " Error reading quantile value");
  EXPECT_EQ(lines[lines.size() - 2], " Level: 3");
  EXPECT_EQ(lines[lines.size() - 1], " Text: P50");
}

TEST_F(HalbruneRun, WingWithoutCellsGetsNodataAndStaysOutOfItsReach) {
  // Wing 4 goes into all three tables because they must list the same wings; otherwise the run
  // would stop before reaching the case tested here.
  text("level0.csv", kestrand::testing::read_text_file(f("level0.csv")) + "20,4,0,1,0,0.1,0.2,0.5\n");
  text("level1.csv", kestrand::testing::read_text_file(f("level1.csv")) + "20,4,0,2,0,0.2,0.4,1\n");
  text("level2.csv", kestrand::testing::read_text_file(f("level2.csv")) + "20,4,0,3,0,0.3,0.6,2\n");
  ConsoleCapture cap;
  ASSERT_EQ(run_input(body(constant_severity(), "5, 50, 95"), cap), 0) << cap.text();
  const Lines lines = cap.lines();
  EXPECT_EQ(
      std::count(
          lines.begin(), lines.end(),
          " WARNING: wing 4 has no cell in the wing grid; its yields are -9999 and left out of reach 20"),
      1);
  const Lines wings = wing_csv();
  ASSERT_EQ(wings.size(), 5u);
  EXPECT_EQ(numbers(wings[4]), (std::vector<double>{4, 20, -9999, -9999, -9999}));
  const Lines reaches = reach_csv();
  const std::vector<double> reach20 = numbers(reaches[2]);
  const std::vector<double> wing3 = numbers(wings[3]);
  // Wing 3 is the only other wing of reach 20, so the reach row must repeat its printed values
  // exactly. Adding -9999 for wing 4 would show up at once.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(reach20[k + 1], wing3[k + 2]);
}

TEST_F(HalbruneRun, TablesThatDoNotMatchLevelZeroStopNamingTheTable) {
  struct Case {
    int level;
    std::string from, to, message;
  };
  // Each case edits one table: an unknown wing 8, wing 1 listed twice so that wing 3 is lost, and
  // a header with one label more than its rows have values. The second must be reported as the
  // missing wing 3.
  const std::vector<Case> cases = {
      {2, "20, 3,", "20, 8,", "Wing 8 is not listed in the level-0 table"},
      {1, "20, 3,", "10, 1,", "Wing 3 is missing from this table"},
      {1, "0.9\n", "0.9,p95\n", "The line of wing 1 has 8 fields, the header 9"},
  };
  const std::string severity = constant_severity();
  for (const Case& c : cases) {
    // Undoes the previous case's edit; without it the earlier damaged table would still be there
    // and could stop the run first.
    SetUp();
    const std::string name = f("level" + std::to_string(c.level) + ".csv");
    std::string t = kestrand::testing::read_text_file(name);
    t.replace(t.find(c.from), c.from.size(), c.to);
    text("level" + std::to_string(c.level) + ".csv", t);
    ConsoleCapture cap;
    EXPECT_EQ(run_input(body(severity, "50"), cap), 1) << c.message;
    const Lines lines = cap.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FILE: " + name), lines.end()) << cap.text();
    EXPECT_EQ(lines.back(), c.message);
  }
}

TEST_F(HalbruneRun, WholeRunStopsExitWithStatusOne) {
  const std::string base = body(constant_severity(), "50");
  // The second strings differ in meaning: in the first pair it is the expected message, in the
  // second pair the text to put in place of the first string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0: " + f("level0") + "\n", "Need one WEPP output file for each severity level"},
      {"INPUT FIRE PROBABILITY BY SEVERITY RASTER LIST:",
       "RECOVERY WINDOW LIST:\n1: 2\nEND LIST:\nINPUT FIRE PROBABILITY BY SEVERITY RASTER LIST:"},
  };
  {
    // Without the level 0 entry two tables remain for two severity rasters plus level 0.
    std::string b = base;
    b.erase(b.find(cases[0].first), cases[0].first.size());
    ConsoleCapture cap;
    EXPECT_EQ(run_input(b, cap), 1);
    EXPECT_EQ(last_line(cap), cases[0].second);
  }
  {
    std::string b = base;
    b.replace(b.find(cases[1].first), cases[1].first.size(), cases[1].second);
    ConsoleCapture cap;
    EXPECT_EQ(run_input(b, cap), 1);
    EXPECT_EQ(last_line(cap), "Enter FLAME HEIGHT SEVERITY LIST prior to RECOVERY WINDOW LIST");
  }
  {
    // The list is valid in itself, but it belongs to the flame-height way of giving severity while
    // `base` already names severity rasters.
    const std::string b = "FLAME HEIGHT SEVERITY LIST:\n1: 2\n2: > 2\nEND LIST:\n" + base;
    ConsoleCapture cap;
    EXPECT_EQ(run_input(b, cap), 1);
    EXPECT_EQ(last_line(cap),
              "Specify either fire-probability and flame-height grids, or severity, not both");
  }
  // Checked once after the three stops, since none of them may have written a wing table.
  EXPECT_FALSE(std::filesystem::exists(f("wing_out.csv")));
}

// A severity or flame-height raster whose header gives a cell size far below the frame it is
// sampled on or added to (0.1 written for 10) stops the run naming it, before any table is
// written; a NaN cell of a severity raster is missing, with one WARNING naming the raster.
TEST_F(HalbruneRun, RasterOfAnotherGroundStopsTheRunAndNaNCellsAreMissing) {
  {
    // The keyword text is built first because constant_severity writes a sound p2, which the next
    // line replaces with one of cell size 0.1.
    const std::string b = body(constant_severity(), "50");
    kestrand::testing::write_tiny_flt(f("p2"), constant_rows(kN, kN, 0.3f), 1000.0, 2000.0, 0.1);
    ConsoleCapture cap;
    EXPECT_EQ(run_input(b, cap), 1);
    // The report ends with the name of the grid the raster was held against: the wing grid here,
    // and the annual raster in the next block, where the flame-height grids are added on that
    // frame.
    EXPECT_EQ(last_line(cap), "the wing grid");
    const Lines lines = cap.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), f("p2") + " does not lie on the ground of"), lines.end())
        << cap.text();
    EXPECT_NE(
        cap.text().find(" FILE: " + f("p2") + "\n Cell size 0.1 does not lie on the frame of cell size 10"),
        std::string::npos)
        << cap.text();
    EXPECT_FALSE(std::filesystem::exists(f("wing_out.csv")));
  }
  {
    // fhA shares the annual raster's frame and is listed first, so the stop has to come from fhB
    // and must name it.
    raster("annual", constant_rows(kN, kN, 0.5f));
    raster("fhA", constant_rows(kN, kN, 0.5f));
    kestrand::testing::write_tiny_flt(f("fhB"), constant_rows(kN, kN, 0.5f), 1000.0, 2000.0, 0.1);
    const std::string severity =
        "ANNUAL FIRE PROBABILITY RASTER: " + f("annual") + "\nFLAME HEIGHT RASTER LIST:\n" + f("fhA") +
        ", FLAME HEIGHT = 2\n" + f("fhB") +
        ", FLAME HEIGHT > 2\nEND LIST:\nFLAME HEIGHT SEVERITY LIST:\n1: <= 2\n2: > 2\n"
        "END LIST:\n";
    ConsoleCapture cap;
    EXPECT_EQ(run_input(body(severity, "50"), cap), 1);
    EXPECT_EQ(last_line(cap), f("annual"));
    const Lines lines = cap.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), f("fhB") + " does not lie on the ground of"), lines.end())
        << cap.text();
    EXPECT_FALSE(std::filesystem::exists(f("wing_out.csv")));
  }
  {
    // constant_severity writes p1 and p2 afresh, which also clears the 0.1 m p2 of the first
    // block; p1 is then replaced by a copy with one NaN cell.
    const std::string b = body(constant_severity(), "50");
    Rows p1 = constant_rows(kN, kN, 0.2f);
    // Row 2, column 3 belongs to wing 2, so the missing cell takes part in a wing that is written
    // out.
    p1[2][3] = std::numeric_limits<float>::quiet_NaN();
    raster("p1", p1);
    ConsoleCapture cap;
    EXPECT_EQ(run_input(b, cap), 0) << cap.text();
    EXPECT_NE(cap.text().find(" WARNING: 1 cell of " + f("p1") +
                              ".flt holds no finite number (NaN or infinity); read as missing\n"),
              std::string::npos)
        << cap.text();
    EXPECT_EQ(kestrand::testing::read_text_file(f("wing_out.csv")).find("NaN"), std::string::npos);
    EXPECT_EQ(kestrand::testing::read_text_file(f("wing_out.csv")).find("nan"), std::string::npos);
  }
}

TEST_F(HalbruneRun, WithoutReachTableNameOnlyTheWingTableIsWritten) {
  std::string b = body(constant_severity(), "50");
  // Cuts to the end of the text, which works because body puts the reach line last.
  b.erase(b.find("OUTPUT REACH CSV FILE"));
  ConsoleCapture cap;
  ASSERT_EQ(run_input(b, cap), 0) << cap.text();
  const Lines lines = cap.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       " No OUTPUT REACH CSV FILE given: the reach table is not written"),
            1);
  EXPECT_EQ(wing_csv().size(), 4u);
  EXPECT_FALSE(std::filesystem::exists(f("reach_out.csv")));
}

// Wing polygons: 1 and 3 whole column pairs, wing 2 in two halves, 7 listed in no table.
void write_wing_polygons(const std::string& base) {
  // Columns and rows are inclusive, so the far edges need the + 1 below. Box {1, 0, 1, 0, 5} spans
  // x 1000 to 1020 and y 2000 to 2060. The boxes cover the same cells as wing_rows, so both
  // sources must give the same yields.
  struct Box {
    std::int64_t id;
    int c0, c1, r0, r1;  // 0-based columns and rows (north first), inclusive
  };
  // The order matters to the append test: record 4 is the unlisted wing 7 and record 5 the second
  // half of wing 2.
  const std::vector<Box> boxes = {
      {1, 0, 1, 0, 5}, {2, 2, 3, 0, 2}, {3, 4, 5, 0, 3}, {7, 4, 5, 4, 5}, {2, 2, 3, 3, 5}};
  ConsoleCapture quiet;
  POLYVECTORTYPE t;
  ATTRIBUTETYPE id = field_entry("WID", "I4", 8, 0);
  ATTRIBUTETYPE name = field_entry("NAME", "C", 8, 0);
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{id, name},
               static_cast<std::int64_t>(boxes.size()));
  t.polygon.resize(boxes.size());
  t.polygon_allocated = true;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const Box& b = boxes[i];
    const double x0 = 1000.0 + 10.0 * b.c0, x1 = 1000.0 + 10.0 * (b.c1 + 1);
    const double y1 = 2060.0 - 10.0 * b.r0, y0 = 2060.0 - 10.0 * (b.r1 + 1);
    POLYGONTYPE& p = t.polygon[i];
    p.ring = {0};
    // A closed ring, first point repeated, running clockwise from the lower-left corner as a
    // shapefile expects of an outer ring.
    p.x = {x0, x0, x1, x1, x0};
    p.y = {y0, y1, y1, y0, y0};
    p.xmin = x0;
    p.xmax = x1;
    p.ymin = y0;
    p.ymax = y1;
    // Fields and records count from 1 while `boxes` counts from 0.
    t.WriteI4Value(1, static_cast<std::int64_t>(i + 1), static_cast<std::int32_t>(b.id));
    t.WriteCharValue(2, static_cast<std::int64_t>(i + 1), "box" + std::to_string(i + 1));
  }
  t.WritePolygonShapefile(base);
  ASSERT_EQ(t.status, 0);
}

TEST_F(HalbruneRun, PolygonModesWriteTheListedWingsOnly) {
  write_wing_polygons(f("wingpoly"));
  const std::string severity = constant_severity();
  ConsoleCapture cap;
  ASSERT_EQ(run_input(body(severity, "5, 50, 95"), cap), 0) << cap.text();
  // The wing table of the raster run, taken before the polygon run writes it again; it is the
  // reference for the shapefile's values.
  const Lines table = wing_csv();

  std::string b = body(severity, "5, 50, 95");
  // Replaces one whole line without its line break. The wing raster now serves as the DEM,
  // supplying the frame the polygons are burnt on.
  b.replace(b.find("INPUT WING ID RASTER"),
            b.find('\n', b.find("INPUT WING ID RASTER")) - b.find("INPUT WING ID RASTER"),
            "INPUT WING ID POLYGON SHAPEFILE: FILE = " + f("wingpoly.shp") +
                ", ID FIELD = WID\nINPUT DEM FILE: " + f("wings") +
                "\nOUTPUT WING POLYGON SHAPEFILE: " + f("wing_yield"));
  ASSERT_EQ(run_input(b, cap), 0) << cap.text();

  POLYVECTORTYPE out;
  ReadPolygonShapefile(out, f("wing_yield"));
  ASSERT_EQ(out.status, 0);
  ASSERT_EQ(out.FieldCount(), 5);
  ASSERT_EQ(out.RecordCount(), 4);  // wings 1, 2 (two polygons) and 3; 7 is left out
  std::vector<std::int64_t> ids;
  for (std::int64_t rec = 1; rec <= 4; ++rec) {
    std::int64_t wing = 0, reach = 0;
    out.ReadI8Value(1, rec, wing);
    out.ReadI8Value(2, rec, reach);
    ids.push_back(wing);
    EXPECT_EQ(reach, kReach[static_cast<size_t>(wing - 1)]);
    // The header is row 0 and the wings follow in order from 1, so the wing ID is the row number.
    const std::vector<double> row = numbers(table[static_cast<size_t>(wing)]);
    for (int k = 0; k < 3; ++k) {
      double v = 0.0;
      out.ReadR8Value(3 + k, rec, v);
      EXPECT_NEAR(v, row[static_cast<size_t>(k + 2)], 5e-4) << "wing " << wing;
    }
  }
  // Sorted so that the order of the records in the shapefile does not matter. ID 2 appears twice
  // because both of its polygons are kept.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 2, 3}));
  // Wing 1's 5th percentile is the 0 its yields give (its shares of 4-byte probabilities fall short
  // of 0.05 only by their rounding), in the CSV as in the .dbf: every column keeps 5 decimals.
  ASSERT_GE(table.size(), 3u);
  EXPECT_NE(table[1].find(",     0.00000,     0.44286,     8.33333"), std::string::npos) << table[1];
  EXPECT_NE(table[2].find(",     0.00000,     0.20000,"), std::string::npos) << table[2];
  const Lines reaches = reach_csv();
  ASSERT_EQ(reaches.size(), 3u);
  EXPECT_NE(reaches[1].find(",     0.00000,     0.64286,"), std::string::npos) << reaches[1];

  if (!kestrand::testing::gdal_available()) GTEST_SKIP() << "GDAL not installed";
  const kestrand::testing::CommandResult info = kestrand::testing::ogrinfo_summary(f("wing_yield.shp"));
  ASSERT_EQ(info.status, 0) << info.output;
  for (const char* want : {"Feature Count: 4", "Geometry: Polygon", "WingID: Integer64 (12.0)",
                           "ReachID: Integer64 (12.0)", "P50: Real (12.3)", "P95: Real (12.3)",
                           // Wing 1's 5th percentile is 0, as the yields give it: no decimals widen for it.
                           "P5: Real (12.3)"})
    EXPECT_NE(info.output.find(want), std::string::npos) << want << "\n" << info.output;
  // The output has fields of its own; the input's ID field must not be carried over.
  EXPECT_EQ(info.output.find("WID:"), std::string::npos);
}

TEST_F(HalbruneRun, AppendModeAddsTheFieldsToTheInputTable) {
  write_wing_polygons(f("wingpoly"));
  std::string b = body(constant_severity(), "50");
  b.replace(b.find("INPUT WING ID RASTER"),
            b.find('\n', b.find("INPUT WING ID RASTER")) - b.find("INPUT WING ID RASTER"),
            "INPUT WING ID POLYGON SHAPEFILE: FILE = " + f("wingpoly") +
                ", ID FIELD = WID, APPEND\nINPUT DEM FILE: " + f("wings"));
  ConsoleCapture cap;
  ASSERT_EQ(run_input(b, cap), 0) << cap.text();
  // The keyword text still names a wing table, but in append mode the result goes into the polygon
  // table instead.
  EXPECT_FALSE(std::filesystem::exists(f("wing_out.csv")));
  POLYVECTORTYPE t;
  ReadPolygonShapefile(t, f("wingpoly"));
  ASSERT_EQ(t.status, 0);
  ASSERT_EQ(t.RecordCount(), 5);  // every record stays
  ASSERT_EQ(t.FieldCount(), 5);   // WID, NAME, WingID, ReachID, P50
  std::int64_t wing = 0;
  t.ReadI8Value(3, 4, wing);  // the polygon of unlisted wing 7 keeps the initial value
  EXPECT_EQ(wing, -9999);
  t.ReadI8Value(3, 5, wing);
  EXPECT_EQ(wing, 2);
  double p50 = 0.0;
  t.ReadR8Value(5, 5, p50);
  const std::vector<Rows> levels = {constant_rows(kN, kN, 0.2f), constant_rows(kN, kN, 0.3f)};
  // Wing 2 is index 1 for mixture but ID 2.0f for wing_probabilities. The expected median is 0.2.
  EXPECT_NEAR(p50, mixture(1, wing_probabilities(levels, 2.0f), {0.5})[0], 5e-4);
}

TEST_F(HalbruneRun, TablesAreWholeOrTheOlderOnesWhenARunIsKilledOrAWriteFails) {
  // Twenty quantiles: rows long enough that the tables are the run's largest files.
  std::string quantiles = "0.05";
  // Four characters keep two decimals: 0.10, 0.15 and so on up to 1.00.
  for (int k = 2; k <= 20; ++k) quantiles += ", " + std::to_string(0.05 * k).substr(0, 4);
  const std::string keywords = body(constant_severity(), quantiles);
  {
    ConsoleCapture cap;
    ASSERT_EQ(run_input(keywords, cap), 0) << cap.text();
  }
  // Written by the run above and read again by the separate processes below, which get the keyword
  // file as their argument.
  const std::string in = f("in.txt");
  const std::string wingName = f("wing_out.csv");
  const std::string reachName = f("reach_out.csv");
  const std::string newWing = kestrand::testing::read_text_file(wingName);
  const std::string newReach = kestrand::testing::read_text_file(reachName);
  ASSERT_EQ(kestrand::testing::split_lines(newWing).size(), 4u);
  // The limits below depend on this: a size under the wing table's stops that table, while a size
  // between the two lets the reach table through.
  ASSERT_GT(newWing.size(), newReach.size());
  const std::string olderWing = "  WING_ID, REACH_ID,P50\n        1,       10,     1.00000\n";
  const std::string olderReach = "  REACH_ID,P50\n       10,     1.00000\n";
  auto temporaries = [&] {
    std::vector<std::string> temps;
    for (const std::string& n : kestrand::testing::folder_listing(dir.path()))
      if (n.find(".part") != std::string::npos) temps.push_back(n);
    return temps;
  };

  // Killed (the file-size signal) at several points of the wing table's writing, the reach table
  // not yet written: under the final names each table is the new one whole or the older one, never
  // a cut one.
  const auto wingSize = static_cast<std::int64_t>(newWing.size());
  const auto reachSize = static_cast<std::int64_t>(newReach.size());
  int killedInTables = 0;
  // All four limits are below the wing table's size, so each run is killed while writing that
  // table, from its first byte to its last but one.
  for (const std::int64_t limit : {std::int64_t{1}, reachSize / 2, reachSize - 1, wingSize - 1}) {
    text("wing_out.csv", olderWing);
    text("reach_out.csv", olderReach);
    int signal = 0;
    const kestrand::testing::CommandResult r =
        kestrand::testing::run_killed_at_file_size(HALBRUNE_EXE, {in}, limit, &signal);
    EXPECT_EQ(signal, SIGXFSZ) << "limit " << limit << "\n" << r.output;
    EXPECT_EQ(kestrand::testing::read_text_file(wingName), olderWing) << "limit " << limit;
    EXPECT_EQ(kestrand::testing::read_text_file(reachName), olderReach) << "limit " << limit;
    // A cut temporary is as long as the limit that stopped it. Matching the size picks out the one
    // this run left and shows that the kill came inside the wing table.
    for (const std::string& t : temporaries())
      if (t.rfind(".wing_out.csv.part", 0) == 0 &&
          static_cast<std::int64_t>(std::filesystem::file_size(f(t))) == limit)
        ++killedInTables;
  }
  EXPECT_EQ(killedInTables, 4);

  // Killed once the wing table is in place, just before the reach table's write and just before its
  // rename (a traced run): the wing table is the new one whole, the reach table the older one.
  for (const int call : {1, 2}) {
    SCOPED_TRACE("reach table call " + std::to_string(call));
    text("wing_out.csv", olderWing);
    text("reach_out.csv", olderReach);
    const kestrand::testing::TracedRun r =
        kestrand::testing::run_traced_file_call(HALBRUNE_EXE, {in}, "/.reach_out.csv.part", call);
    if (!r.supported) break;  // no tracer on this machine: the size limits above stand alone
    ASSERT_TRUE(r.hit) << r.calls << " calls\n" << r.result.output;
    EXPECT_EQ(r.result.status, -1);
    EXPECT_EQ(kestrand::testing::read_text_file(wingName), newWing);
    EXPECT_EQ(kestrand::testing::read_text_file(reachName), olderReach);
  }

  // A write of the wing table that fails (a full disk): the reach table is written, the wing
  // table is reported, left absent and named in the closing lines, and the run ends with exit 1.
  {
    text("wing_out.csv", olderWing);
    text("reach_out.csv", olderReach);
    const kestrand::testing::CommandResult r =
        kestrand::testing::run_with_file_limit(HALBRUNE_EXE, {in}, (wingSize + reachSize) / 2);
    EXPECT_EQ(r.status, 1) << r.output;
    const Lines out = kestrand::testing::split_lines(r.output);
    EXPECT_NE(std::find(out.begin(), out.end(), " FILE: " + wingName), out.end()) << r.output;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), " Output not written: " + wingName);
    // The older wing table must be gone as well, so that old yields cannot be taken for this run's
    // results.
    EXPECT_FALSE(std::filesystem::exists(wingName));
    EXPECT_EQ(kestrand::testing::read_text_file(reachName), newReach);
  }

  // The next whole run writes both tables and removes the temporaries the killed runs left.
  {
    ConsoleCapture cap;
    ASSERT_EQ(run_input(keywords, cap), 0) << cap.text();
  }
  EXPECT_EQ(kestrand::testing::read_text_file(wingName), newWing);
  EXPECT_EQ(kestrand::testing::read_text_file(reachName), newReach);
  EXPECT_TRUE(temporaries().empty()) << ::testing::PrintToString(temporaries());
}

}  // namespace
}  // namespace kestrand::halbrune::testing
