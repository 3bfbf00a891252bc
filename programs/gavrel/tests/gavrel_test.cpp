/*
 * Checks the length-weighted table at three depths: rows and text computed from data in memory,
 * whole runs on control files and binary records in a temporary folder, and the built program
 * started as a process. In the GavrelRun fixture, data_set and control write the input, run_with
 * returns the status and keeps the console lines, and table looks for the output. Computed rows
 * are compared with exact equality, so even a reordering of floating-point steps can fail a test.
 */
#include "gavrel/gavrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/temp_dir.h"

namespace kestrand::gavrel {
namespace {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using kestrand::testing::write_text_file;
using Lines = std::vector<std::string>;

// The worked example: values 3, 1, 2, 4 with lengths 10, 30, 20, 40.
const std::vector<double> kValues = {3.0, 1.0, 2.0, 4.0};
const std::vector<double> kLengths = {10.0, 30.0, 20.0, 40.0};

// Sorted by value, the lengths are 30, 20, 10 and 40 of 100, so the values 1, 2, 3 and 4 carry the
// cumulative shares 0.3, 0.5, 0.6 and 1.
TEST(LengthWeightedTable, WorkedExample) {
  EXPECT_EQ(row_probability(30), 0.29999999329447746);
  EXPECT_EQ(row_probability(50), 0.4999999888241291);
  const std::vector<double> rows = length_weighted_rows(kValues, kLengths);
  ASSERT_EQ(rows.size(), 100u);
  // p(30) is just under the first share, 0.3, so rows 1 to 30 take the smallest value itself. Row
  // 31 is the first interpolated one: 1 + (0.31 - 0.3) / (0.5 - 0.3) = 1.05, less the rounding of
  // p.
  for (int i = 1; i <= 30; ++i) EXPECT_EQ(rows[static_cast<size_t>(i - 1)], 1.0) << i;
  EXPECT_EQ(rows[30], 1.0499999653548002);
  EXPECT_EQ(rows[49], 1.9999999441206455);  // p(50) stays below the share 0.5 of the value 2
  // Row 99 lies between the shares 0.6 and 1: 3 + (0.99 - 0.6) / 0.4 = 3.975 before rounding.
  EXPECT_EQ(rows[98], 3.974999944679439);
  EXPECT_EQ(rows[99], 4.0);

  const std::string text = length_weighted_table(kValues, kLengths);
  std::vector<std::string> lines;
  // The last line must end in CR LF too: text left after the final pair fails the assertion.
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_EQ(lines[0], " Value, Cumulative");
  EXPECT_EQ(lines[1], "   1.00000000000000     ,  9.999999776482582E-003");
  EXPECT_EQ(lines[10], "   1.00000000000000     ,  9.999999776482582E-002");
  // p(10) is still just below 0.1, so row 11 is the first whose probability is in fixed form.
  EXPECT_EQ(lines[11], "   1.00000000000000     ,  0.109999997541308     ");
  EXPECT_EQ(lines[100], "   4.00000000000000     ,   1.000000    ");
  for (size_t k = 1; k <= 99; ++k) EXPECT_EQ(lines[k].size(), 49u) << k;
  // The 1 of the maximum row has the shorter 4-byte form, 15 characters against 24.
  EXPECT_EQ(lines[100].size(), 40u);
}

// Against a plain reading of the rule on seeded random data sets: the bracket found by a linear
// scan for the last cumulative share at or below p.
TEST(LengthWeightedTable, BisectionEqualsALinearScan) {
  std::mt19937 rng(4242);
  for (int rep = 0; rep < 300; ++rep) {
    const size_t n = 1 + rng() % 40;
    std::vector<double> v(n), len(n);
    for (size_t k = 0; k < n; ++k) {
      v[k] = static_cast<double>(rng() % 10) * 0.5;  // ties
      // Lengths of at least 1 make the shares rise strictly, so the reference never divides by
      // zero.
      len[k] = static_cast<double>(1 + rng() % 100);
    }
    const std::vector<double> rows = length_weighted_rows(v, len);
    // Reference: values and shares in stable value order.
    std::vector<size_t> idx(n);
    for (size_t k = 0; k < n; ++k) idx[k] = k;
    // Records of equal value must keep file order, because the order of their lengths decides the
    // shares between them.
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) { return v[a] < v[b]; });
    double total = 0.0;
    for (double l : len) total += l;
    std::vector<double> V, C;
    for (size_t k : idx) {
      V.push_back(v[k]);
      // The quotients are added one by one; dividing a running length by the total could differ in
      // the last bit and fail the exact comparison below.
      C.push_back((C.empty() ? 0.0 : C.back()) + len[k] / total);
    }
    for (int i = 1; i <= 99; ++i) {
      const double p = row_probability(i);
      size_t j = 0;  // 1-based bracket; 0 below the first share
      while (j < n && C[j] <= p) ++j;
      if (p == C[0]) j = 1;
      // With shares 0.3, 0.5, 0.6 and 1 and p near 0.55, j is 2 and the result lies halfway
      // between the second and third values.
      double want = V[0];
      if (j >= n) {
        want = V[n - 1];
      } else if (j >= 1) {
        want = V[j - 1] + (p - C[j - 1]) * (V[j] - V[j - 1]) / (C[j] - C[j - 1]);
      }
      ASSERT_EQ(rows[static_cast<size_t>(i - 1)], want) << "seed 4242 rep " << rep << " row " << i;
    }
    EXPECT_EQ(rows.back(), V.back());
  }
}

// The single share is 1, above p(99), so each row takes the first value and no second record is
// needed.
TEST(LengthWeightedTable, OneRecordFillsEveryRow) {
  const std::vector<double> rows = length_weighted_rows(std::vector<double>{7.5}, std::vector<double>{3.0});
  ASSERT_EQ(rows.size(), 100u);
  for (double r : rows) EXPECT_EQ(r, 7.5);
}

// A control file and data sets in a temporary folder.
class GavrelRun : public ::testing::Test {
 protected:
  TempDir dir;
  Lines console;

  // Writes 4 zero bytes per identifier and the reals as 8 bytes in the host's order. `ids` is
  // given separately because the identifier file sets how many records a run reads, so a test can
  // make the other files longer or shorter.
  void data_set(const std::string& name, const std::vector<double>& values,
                const std::vector<double>& lengths, size_t ids) {
    std::string idBytes(ids * 4, '\0');
    write_text_file(dir.file("in/" + name + "_ID.bin"), idBytes);
    std::string l(lengths.size() * 8, '\0'), v(values.size() * 8, '\0');
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (!lengths.empty()) std::memcpy(l.data(), lengths.data(), l.size());
    if (!values.empty()) std::memcpy(v.data(), values.data(), v.size());
    write_text_file(dir.file("in/" + name + "_length.bin"), l);
    write_text_file(dir.file("in/" + name + "_var.bin"), v);
  }
  // The prefixes are in single and double quotes and the label has blanks around it; table() finds
  // the output only if the run strips them.
  std::string control(const std::string& names) {
    const std::string path = dir.file("control.txt");
    write_text_file(path, "'" + dir.path() + "/in/'\n\"" + dir.path() + "/out/\"\n  len \n" + names);
    return path;
  }
  void SetUp() override {
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::create_directories(dir.file("out"));
  }
  int run_with(const std::vector<std::string>& args, const std::string& input = "") {
    // The capture lasts as long as this scope, so its lines are copied out before the return.
    ConsoleCapture capture(input);
    const int status = run_main([&] { return run(args, kestrand::console()); });
    console = capture.lines();
    return status;
  }
  bool table(const std::string& name) const {
    return std::filesystem::exists(dir.file("out/" + name + "_len_CDF.csv"));
  }
};

TEST_F(GavrelRun, DataSetsInTurnWithEmptyNamesAndEmptySetsPassedOver) {
  data_set("alpha", kValues, kLengths, 4);
  data_set("empty", {}, {}, 0);
  data_set("one", {7.5, 99.0}, {3.0, 1.0}, 1);  // the surplus record is not read
  // The total is 2, so the negative length alone bars this set.
  data_set("bad", {1.0, 2.0}, {-1.0, 3.0}, 2);
  data_set("zero", {1.0, 2.0}, {0.0, 0.0}, 2);
  ASSERT_EQ(run_with({control("alpha\n\nempty\n   \nbad\nzero\none\n")}), 0);
  EXPECT_EQ(console,
            (Lines{" Data set bad passed over: a negative length or no positive, finite total length",
                   " Data set zero passed over: a negative length or no positive, finite total length"}));
  EXPECT_EQ(kestrand::testing::read_text_file(dir.file("out/alpha_len_CDF.csv")),
            length_weighted_table(kValues, kLengths));
  EXPECT_FALSE(table("empty"));
  EXPECT_FALSE(table("bad"));
  EXPECT_FALSE(table("zero"));
  ASSERT_TRUE(table("one"));  // the last name is handled after the empty lines
  const std::string one = kestrand::testing::read_text_file(dir.file("out/one_len_CDF.csv"));
  // Reading the surplus record would put the share of 7.5 at 0.75 and 99 in the maximum row.
  EXPECT_NE(one.find("\r\n   7.50000000000000     ,  9.999999776482582E-003\r\n"), std::string::npos) << one;
  EXPECT_NE(one.find("\r\n   7.50000000000000     ,   1.000000    \r\n"), std::string::npos) << one;
}

TEST_F(GavrelRun, AMissingDataFileEndsTheRunKeepingEarlierTables) {
  data_set("alpha", kValues, kLengths, 4);
  data_set("beta", kValues, kLengths, 4);
  std::filesystem::remove(dir.file("in/beta_length.bin"));
  data_set("gamma", kValues, kLengths, 4);
  EXPECT_EQ(run_with({control("alpha\nbeta\ngamma\n")}), 1);
  const std::string message = "Error opening " + dir.path() + "/in/beta_length.bin";
  EXPECT_EQ(console, (Lines{"", message.substr(0, 80)}));
  EXPECT_TRUE(table("alpha"));
  EXPECT_FALSE(table("beta"));
  // The files of gamma are complete; it has no table because the run ended before reaching it.
  EXPECT_FALSE(table("gamma"));
  // A value file shorter than the identifiers.
  data_set("beta", {1.0}, kLengths, 4);
  EXPECT_EQ(run_with({control("beta\n")}), 1);
  EXPECT_EQ(console, (Lines{"", ("Error reading " + dir.path() + "/in/beta_var.bin").substr(0, 80)}));
}

TEST_F(GavrelRun, AMissingControlFileWaitsForOneLine) {
  std::istringstream input("first\nsecond\n");
  ConsoleCapture capture;
  // The test's own stream becomes the input, so that what the run leaves unread can be examined.
  kestrand::console().set_input(&input);
  const std::string name = dir.file("none.txt");
  EXPECT_EQ(run_main([&] { return run({name}, kestrand::console()); }), 1);
  EXPECT_EQ(capture.lines(), (Lines{"  Error opening " + name, "  RETURN TO STOP"}));
  std::string rest;
  std::getline(input, rest);
  EXPECT_EQ(rest, "second");  // one line was read
}

TEST_F(GavrelRun, ControlFileWithoutNamesOrWithoutItsHead) {
  EXPECT_EQ(run_with({control("")}), 0);
  EXPECT_TRUE(console.empty());
  // One of these three lines is blank and does not count as a prefix or the label, so the head is
  // incomplete.
  write_text_file(dir.file("short.txt"), "a/\n\nb\n");
  EXPECT_EQ(run_with({dir.file("short.txt")}), 1);
  EXPECT_EQ(console,
            (Lines{"  Error reading " + dir.file("short.txt") + ": it needs two prefixes and a label"}));
}

TEST(GavrelExecutable, ExitsOneWhenTheControlFileIsMissing) {
  // Input from /dev/null ends the wait for a line at once, so the process does not hang.
  const auto result =
      kestrand::testing::run_command(std::string(GAVREL_EXE) + " /no/such/control.txt < /dev/null");
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_EQ(result.output, "  Error opening /no/such/control.txt\n  RETURN TO STOP\n");
}

}  // namespace
}  // namespace kestrand::gavrel
