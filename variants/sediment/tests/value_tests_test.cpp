/*
 * Pins the results of the value tests, the routines on values of any kind and the typing of texts,
 * mostly through tables of inputs and expected answers. A console capture stands beside the calls
 * that may print, since an unknown operator shows up both as a false answer and as three printed
 * lines. Rows close to a limit, such as 2147483646 and 2147483647, fix on which side the code
 * switches.
 */
#include "variants/sediment/value_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/console_capture.h"

namespace kestrand::sediment {
namespace {

using kestrand::testing::ConsoleCapture;
using Lines = std::vector<std::string>;

TEST(SedimentValueTests, OperatorTable) {
  // Must come before the table: the functions run while the table is being filled, and a report
  // printed then has to be captured.
  ConsoleCapture cap;
  struct Case {
    const char* what;
    bool got, want;
  } cases[] = {
      {"isR8 = 0.1+0.2, 0.3", isR8(0.1 + 0.2, "=", 0.3), false},
      {"isR8 = equal", isR8(0.3, "=", 0.3), true},
      {"isR8 = within tolerance", isR8(1e-308, "=", 0.0), true},
      {"isR8 >", isR8(2.0, ">", 1.0), true},
      {"isR4 <=", isR4(1.0f, "<=", 1.0f), true},
      {"isR4 = next float", isR4(1.0f, "=", 1.0000001f), false},
      {"isI4 ' >= '", isI4(5, " >= ", 5), true},
      {"isI4 ' >= ' below", isI4(4, " >= ", 5), false},
      {"isI8 <", isI8(-5000000000LL, "<", 0), true},
      {"isI8 =", isI8(7, "=", 7), true},
      {"isChar < ABC abc", isChar("ABC", "<", "abc"), true},
      {"isChar = trailing blanks", isChar("abc", "=", "abc   "), true},
      {"isChar = leading blank", isChar(" abc", "=", "abc"), false},
      {"isChar >= ", isChar("b", ">=", "abc"), true},
      {"isChar > equal", isChar("abc", ">", "abc "), false},
  };
  // The sum 0.1+0.2 misses 0.3 by about 5.6e-17, far more than the tolerance of about 2.2e-307,
  // while 1e-308 against 0 falls within it.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST(SedimentValueTests, UnknownOperatorIsReportedAndFalse) {
  struct Case {
    bool got;
    Lines want;
  };
  {
    ConsoleCapture cap;
    EXPECT_FALSE(isR4(1.0f, "=>", 0.0f));
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: FUNCTION isR4 in MODULE Utiliti", " unknown comparison test: =>"}));
  }
  {
    ConsoleCapture cap;
    EXPECT_FALSE(isChar("a", " ==", "a"));
    // Two blanks stand before the operator because its leading blank is kept in the message; just
    // the trailing ones are cut.
    EXPECT_EQ(cap.lines(),
              (Lines{"", " ERROR: FUNCTION isChar in MODULE Utilities", " unknown comparison test:  =="}));
  }
  for (const char* op : {"!=", "=="}) {
    ConsoleCapture cap;
    EXPECT_FALSE(isI8(1, op, 1));
    EXPECT_FALSE(isI4(1, op, 1));
    EXPECT_FALSE(isR8(1.0, op, 1.0));
    // Three failing calls give three lines each: a blank one, the heading and the message.
    EXPECT_EQ(cap.lines().size(), 9u);
  }
}

TEST(SedimentValueTests, Reals16Equal) {
  EXPECT_TRUE(Reals16Equal(__float128(1) / 3, __float128(1) / 3));
  // 1.0 / 3.0 is rounded to double before it is widened, so it differs from the 128-bit third by
  // about 1.9e-17.
  EXPECT_FALSE(Reals16Equal(__float128(1) / 3, __float128(1.0 / 3.0)));
}

TEST(SedimentValueTests, ValuesOfAnyKind) {
  EXPECT_FALSE(ValuesEqual(std::int32_t{5}, std::int64_t{5}));
  EXPECT_TRUE(ValuesEqual(1.0, 1.0));
  EXPECT_TRUE(ValuesEqual(std::string("ab"), std::string("ab  ")));
  EXPECT_FALSE(ValuesEqual(1.0f, 1.0));
  // Two values without content have the same kind but still do not count as equal.
  EXPECT_FALSE(ValuesEqual(AnyValue{}, AnyValue{}));

  ConsoleCapture cap;
  // Six values give five lines, as the last one holds nothing to print.
  for (const AnyValue& v : {AnyValue{std::string("text  ")}, AnyValue{2.5}, AnyValue{0.5f},
                            AnyValue{std::int64_t{-3}}, AnyValue{std::int32_t{42}}, AnyValue{}})
    WriteValue(v);
  EXPECT_EQ(cap.lines(), (Lines{" text", " 2.5", " 0.5", " -3", " 42"}));

  std::optional<AnyValue> out;
  CopyValue(out, std::string("x"));
  ASSERT_TRUE(out);
  EXPECT_EQ(std::get<std::string>(*out), "x");
  // Copying a value of no kind must leave the earlier "x" in place.
  CopyValue(out, AnyValue{});
  EXPECT_EQ(std::get<std::string>(*out), "x");
}

TEST(SedimentDataTypeOfText, Table) {
  struct Case {
    std::string text;
    const char* type;
    std::int32_t decimals, length;
  } cases[] = {
      {"12", "I4", 0, 2},
      {"3000000000", "I8", 0, 10},
      {"2147483647", "I8", 0, 10},
      {"2147483646", "I4", 0, 10},
      {"-12345678901", "I4", 0, 12},
      {"12.50", "R4", 2, 5},
      {"123456.890", "R8", 3, 10},
      {"1.5E3", "R4", 3, 5},
      {"abc", "C ", 0, 3},
      {"1e5", "C ", 0, 3},
      {"12 34", "C ", 0, 5},
      {"1E5", "C ", 0, 3},
      {"-", "C ", 0, 1},
      {"99999999999999999999", "C ", 0, 20},
      {"12\t\t", "I4", 0, 2},
      {std::string("\t\0\t", 3), "C ", 0, 0},
      {"   ", "  ", 0, 0},
      {"", "  ", 0, 0},
  };
  for (const Case& c : cases) {
    // The starting values match no expected result, so an output that the call fails to set is
    // noticed.
    std::string type = "xx";
    std::int32_t decimals = -1, length = -1;
    DataTypeOfText(c.text, type, &decimals, &length);
    EXPECT_EQ(type, c.type) << "'" << c.text << "'";
    EXPECT_EQ(decimals, c.decimals) << "'" << c.text << "'";
    EXPECT_EQ(length, c.length) << "'" << c.text << "'";
  }
  std::string type;
  // Leaves out both counters, which must then be skipped and not written through.
  DataTypeOfText("7", type);
  EXPECT_EQ(type, "I4");
}

}  // namespace
}  // namespace kestrand::sediment
