/*
 * Checks the slope profile table at three levels: the header text, single records built from a
 * small in-memory hillslope, and a whole file written and read back. One shared example hillslope
 * feeds the tests, which alter copies of it to reach the longest record, overflowing fields and
 * the order of hillslopes.
 */
#include "mirrabel/profile_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mirrabel_fixture.h"

namespace kestrand::mirrabel::testfix {
namespace {

HillslopeRecord example_hillslope() {
  HillslopeRecord h;
  h.NCELL = 30;
  h.NOFE = 1;
  h.HWIDTH = 4.25f;
  h.HASPECT = 135.5f;
  OfeRecord o;
  o.OLENGTH = 10.5f;
  o.NSEGS = 2;
  o.OSEV = 3;
  o.OVEG = 5;
  // One entry more than SLOPE: a record pairs each gradient with the fraction where its segment
  // starts, so the closing 1.0 is not printed.
  o.LSUM = {0.0f, 0.5f, 1.0f};
  o.SLOPE = {0.25f, 0.375f};
  h.OFE = {o};
  return h;
}

TEST(ProfileTable, HeaderAndExampleRecord) {
  const std::string header = profile_table_header();
  EXPECT_EQ(header.size(), 464u);
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), 47);
  EXPECT_EQ(header.substr(0, 22), " ID,N_OFE,LENGTH_M,WID");
  EXPECT_EQ(header.substr(header.size() - 20), "SEG20_P_L,SEG20_GRAD");
  // Lengths and widths are in cells and are scaled by the last argument: 10.5 * 10 gives 105.00
  // and 4.25 * 10 gives 42.50, while the aspect passes unscaled.
  const std::string record = profile_record(12, example_hillslope(), 1, 10.0f);
  EXPECT_EQ(record,
            "        12, 1,    105.00,   42.50,  135.50, 2,3,5,      0.00,0.25000000,      0.50,0.37500000");
  EXPECT_EQ(record.size(), 93u);
  EXPECT_EQ(profile_record(-12, example_hillslope(), 1, 10.0f).substr(0, 10), "       -12");
}

TEST(ProfileTable, RecordLengthsOverflowsAndOfeNumbers) {
  HillslopeRecord h = example_hillslope();
  h.NOFE = 3;
  OfeRecord twenty = h.OFE[0];
  twenty.NSEGS = 20;
  twenty.LSUM.assign(21, 0.05f);
  twenty.SLOPE.assign(20, 0.125f);
  OfeRecord one = h.OFE[0];
  one.NSEGS = 1;
  one.LSUM = {0.0f, 1.0f};
  one.SLOPE = {12.5f};  // wider than its field
  one.OVEG = 12;
  h.OFE = {twenty, one, h.OFE[0]};
  const std::string r20 = profile_record(3, h, 1, 10.0f);
  // 49 characters of leading fields plus 22 for each segment: 49 + 20 * 22 = 489.
  EXPECT_EQ(r20.size(), 489u);
  EXPECT_EQ(std::count(r20.begin(), r20.end(), ','), 47);
  EXPECT_EQ(r20.substr(10, 3), ", 3");  // N_OFE counts from the channel
  const std::string r1 = profile_record(3, h, 2, 10.0f);
  EXPECT_EQ(r1.size(), 71u);
  // 12.5 with eight decimals needs 11 characters in a field of 10, and class 12 needs two in a
  // field of one, so both are filled with asterisks.
  EXPECT_EQ(r1, "         3, 2,    105.00,   42.50,  135.50, 1,3,*,      0.00,**********");
  EXPECT_EQ(profile_record(3, h, 3, 10.0f).substr(10, 3), ", 1");
}

TEST(ProfileTable, FileHoldsTheHeaderThenTheHillslopesByIncreasingIDWithCrLf) {
  MirrabelFiles files;
  MirrabelData d;
  d.console = &kestrand::console();
  d.DATAPATH = "c:\\data\\";
  d.GRIDID = "t1";
  d.CELLSIZE = 10.0f;
  d.SLOPE[12] = example_hillslope();
  // Added after 12 but expected first in the file; the different aspect tells the two records
  // apart.
  d.SLOPE[-12] = example_hillslope();
  d.SLOPE[-12].HASPECT = 315.0f;
  d.SLOPE[5];  // a bank without cells writes nothing
  write_profile_table(d);
  const std::string text = kestrand::testing::read_text_file(files.data("slope_class_t1.csv"));
  EXPECT_EQ(text, profile_table_header() + "\r\n" +
                      "       -12, 1,    105.00,   42.50,  315.00, 2,3,5,      0.00,0.25000000,      "
                      "0.50,0.37500000\r\n" +
                      "        12, 1,    105.00,   42.50,  135.50, 2,3,5,      0.00,0.25000000,      "
                      "0.50,0.37500000\r\n");

  // A table that cannot be created stops the run.
  kestrand::testing::make_dirs(files.data("slope_class_t2.csv"));
  d.GRIDID = "t2";
  // The newline answers the RETURN TO STOP prompt.
  ConsoleCapture cap("\n");
  EXPECT_EQ(kestrand::run_main([&] {
              write_profile_table(d);
              return 0;
            }),
            1);
  EXPECT_EQ(cap.lines(),
            (std::vector<std::string>{"  Unable to write c:\\data\\slope_class_t2.csv", " RETURN TO STOP"}));
}

}  // namespace
}  // namespace kestrand::mirrabel::testfix
