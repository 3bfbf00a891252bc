/*
 * Pins down what Rank returns and prints for a small table of five records. Each call on that
 * table is expected to give one fill value per record, -9999 unless the caller passes another,
 * whether the arguments are accepted or reported as wrong. The console text is therefore what
 * tells the cases apart, and it is compared line by line. A table without records closes the test.
 */
#include "variants/sediment/record_rank.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "tests/support/console_capture.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using Lines = std::vector<std::string>;

// AREA holds 1.5, 3, 4.5, 6 and 7.5, and CLASS alternates 1, 0, 1, 0, 1. Fields and records are
// both numbered from 1.
DATATABLETYPE five_records() {
  std::vector<ATTRIBUTETYPE> list(2);
  list[0].name = "AREA";
  list[0].type = "R4";
  list[1].name = "CLASS";
  list[1].type = "I4";
  DATATABLETYPE t;
  ConsoleCapture quiet;
  NewDataTable(t, std::nullopt, list, 5);
  for (int r = 1; r <= 5; ++r) {
    t.WriteR4Value(1, r, 1.5f * static_cast<float>(r));
    t.WriteI4Value(2, r, r % 2);
  }
  return t;
}

// A report is an empty line, the routine's name and the message, the last two indented by one
// blank.
Lines rank_report(const std::string& message) {
  return {"", " ERROR: Rank in DataTableModule", " " + message};
}

TEST(SedimentRank, FillValuesAndReports) {
  const DATATABLETYPE t = five_records();
  {
    ConsoleCapture cap;
    EXPECT_EQ(Rank(t, "AREA"), std::vector<float>(5, -9999.0f));
    EXPECT_EQ(Rank(t, "AREA", std::nullopt, 0.0f), std::vector<float>(5, 0.0f));
    // Both filters name existing fields with known types and tests, so nothing may be printed.
    // Records 3 and 5 meet both conditions.
    const std::vector<FILTERTYPE> filters = {{.fieldName = "CLASS", .type = "I4", .test = "=", .i4 = 1},
                                             {.fieldName = "AREA", .type = "R4", .test = ">=", .r4 = 3.0f}};
    EXPECT_EQ(Rank(t, "AREA", filters, 1.0f), std::vector<float>(5, 1.0f));
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
  }
  // Names and types are printed without their trailing blanks: "NONE  " is reported as NONE and "L
  // " as L. An unknown field or filter type is reported once, but the unknown test "=>" comes from
  // the comparison itself and so appears five times, once per record.
  struct Case {
    std::string field;
    std::vector<FILTERTYPE> filters;
    Lines want;
  } cases[] = {
      {"NONE  ", {}, rank_report("Field name not found: NONE")},
      {"AREA",
       {{.fieldName = "MISSING", .type = "I4", .test = "="}},
       rank_report("Filter field name not found: MISSING")},
      {"AREA", {{.fieldName = "CLASS", .type = "L ", .test = "="}}, rank_report("Unknown filter type: L")},
      {"AREA",
       {{.fieldName = "CLASS", .type = "I4", .test = "=>"}},
       {"", " ERROR: FUNCTION isI4 in MODULE Utiliti", " unknown comparison test: =>", "",
        " ERROR: FUNCTION isI4 in MODULE Utiliti", " unknown comparison test: =>", "",
        " ERROR: FUNCTION isI4 in MODULE Utiliti", " unknown comparison test: =>", "",
        " ERROR: FUNCTION isI4 in MODULE Utiliti", " unknown comparison test: =>", "",
        " ERROR: FUNCTION isI4 in MODULE Utiliti", " unknown comparison test: =>"}},
  };
  for (const Case& c : cases) {
    ConsoleCapture cap;
    // An empty filter list in the table above stands for passing no filters at all.
    const std::vector<float> got =
        c.filters.empty() ? Rank(t, c.field, std::nullopt, 2.0f) : Rank(t, c.field, c.filters, 2.0f);
    EXPECT_EQ(got, std::vector<float>(5, 2.0f));
    EXPECT_EQ(cap.lines(), c.want) << c.field;
  }
  // A table without records never tests its filters.
  DATATABLETYPE none;
  {
    std::vector<ATTRIBUTETYPE> list(1);
    list[0].name = "AREA";
    ConsoleCapture quiet;
    NewDataTable(none, std::nullopt, list, 0);
  }
  ConsoleCapture cap;
  // The type "L " is the one reported for the five-record table; here it must pass without a
  // message.
  const std::vector<FILTERTYPE> bad = {{.fieldName = "AREA", .type = "L ", .test = "="}};
  EXPECT_TRUE(Rank(none, "AREA", bad).empty());
  EXPECT_TRUE(cap.lines().empty());
}

}  // namespace
}  // namespace kestrand::sediment
