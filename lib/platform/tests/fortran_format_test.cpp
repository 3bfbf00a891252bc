/*
 * Pins down the exact text the number formatters produce, what the list-directed readers accept,
 * and how the byte-order and integer-wrapping helpers treat bit patterns. Most tests are tables of
 * literal results, so one changed blank or digit in a field fails them. Where the rule is that a
 * written number reads back exactly, the text goes through `parse_list_real` and the result is
 * compared for equality, with no tolerance. The tests share no state, and each can run alone.
 */
#include "platform/fortran_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "platform/endian.h"
#include "platform/wrap.h"

namespace kestrand {
namespace {

// A number is right-aligned in its field, and one that does not fit fills the field with
// asterisks: 1500 with two decimals needs seven characters, so width 6 gives "******". The zero
// before the point is the one character that may be given up to fit, so 0.5 is "0.50" in width 4
// and ".50" in width 3. `fixed_minimal` has no width to fit; it keeps the point at zero decimals
// and the minus sign of a value that rounds to zero.
TEST(FortranFormat, FixedWidthFields) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {format_i(1234, 8), "    1234"},     {format_i(100000000, 8), "********"},
      {format_i(-9999, 6), " -9999"},      {format_f(250.5, 15, 5), "      250.50000"},
      {format_f(-9999, 8, 1), " -9999.0"}, {format_f(1500, 6, 2), "******"},
      {format_f(0.5, 4, 2), "0.50"},       {format_f(0.5, 3, 2), ".50"},
      {format_f(-0.5, 4, 2), "-.50"},      {format_f(2.345, 6, 0), "    2."},
      {fixed_minimal(-12.7, 0), "-13."},   {fixed_minimal(3.14159, 2), "3.14"},
      {fixed_minimal(0.5, 2), "0.50"},     {fixed_minimal(-0.001, 2), "-0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The minimal fixed form has printf's digits for every magnitude, including the widest doubles.
TEST(FortranFormat, MinimalFixedFormMatchesPrintf) {
  struct Case {
    double v;
    int d;
  } cases[] = {{1e300, 2}, {-1.7976931348623157e308, 3}, {1e-300, 19}, {0.125, 2}, {2.5, 0},
               {-0.0, 2},  {123456789.987654321, 9},     {-1e-7, 5},   {7.0, 1},   {4.35, 1}};
  for (const auto& c : cases) {
    char buf[512];  // the widest case takes 313 characters
    // `snprintf` returns the length it needed even when it cuts the text, so this stops the test
    // before a truncated string could serve as the reference.
    ASSERT_LT(std::snprintf(buf, sizeof buf, "%.*f", c.d, c.v), static_cast<int>(sizeof buf));
    std::string want = buf;
    // printf drops the point at zero decimals and the Fortran form keeps it: 2.5 is "2" from
    // printf and "2." here.
    if (c.d == 0) want += '.';
    EXPECT_EQ(fixed_minimal(c.v, c.d), want) << c.v << " " << c.d;
  }
}

// Header numbers keep their fixed field where it reproduces the value and are written whole,
// never rounded or as asterisks, where it does not.
TEST(FortranFormat, ExactFieldsKeepTheFixedFormOnlyWhereItReadsBackExactly) {
  // With one decimal, 0.1 stays in its field because "0.1" reads back as the same double. 0.1f
  // widened to double is a different number, so it needs 17 significant digits and outgrows the
  // field.
  struct Case {
    std::string got, want;
  } cases[] = {
      {format_f_exact(250.5, 15, 5), "      250.50000"},
      {format_f_exact(-105.123456789, 15, 5), " -105.123456789"},
      {format_f_exact(1.0 / 3600.0, 15, 5), "0.0002777777777777778"},
      {format_f_exact(123456789012.5, 15, 5), " 123456789012.5"},  // F15.5 would be asterisks
      {format_f_exact(-9999.0f, 8, 1), " -9999.0"},
      {format_f_exact(0.1, 8, 1), "     0.1"},
      {format_f_exact(0.1f, 8, 1), "0.10000000149011612"},  // the real32 nearest 0.1, exactly
      {format_f_exact(0.05, 8, 1), "    0.05"},
      {format_f_exact(-3.4028235e38f, 8, 1), "-3.4028234663852886e+38"},  // the lowest real32
      {format_f_exact(std::numeric_limits<double>::infinity(), 8, 1), "Infinity"},
      {format_i_whole(-9999, 6), " -9999"},
      {format_i_whole(-2147483647 - 1, 8), "-2147483648"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

  // The fixed seed makes every run draw the same values, so a failure can be repeated.
  const unsigned seed = 977u;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> coord(-2.0e7, 2.0e7);
  for (int i = 0; i < 2000; ++i) {
    // Odd rounds use values up to 2.0e7 in size; even rounds divide by 3600, giving values below
    // about 5556 whose fractions rarely fit five decimals.
    const double v = i % 2 ? coord(rng) : coord(rng) / 3600.0;
    double back = 0.0;
    ASSERT_TRUE(parse_list_real(format_f_exact(v, 15, 5), back)) << "seed " << seed << " value " << v;
    EXPECT_EQ(back, v) << "seed " << seed;
    const float f = static_cast<float>(v);
    float fback = 0.0f;
    ASSERT_TRUE(parse_list_real(format_f_exact(f, 8, 1), fback));
    EXPECT_EQ(fback, f) << "seed " << seed;
    // Reading the same text as a double is the stricter check: "0.1" would return 0.1f when read
    // as a float, but not the widened value of 0.1f.
    ASSERT_TRUE(parse_list_real(format_f_exact(f, 8, 1), back));
    EXPECT_EQ(back, static_cast<double>(f)) << "seed " << seed;
  }
}

// A real keeps a decimal even when whole ("3.0"), which tells it from an integer. Here 0.1f is
// just "0.1", unlike in `format_f_exact`, which writes out its value as a double.
TEST(FortranFormat, FreeFormatNumbers) {
  EXPECT_EQ(free_int(-42), "-42");
  EXPECT_EQ(free_real(2.5), "2.5");
  EXPECT_EQ(free_real(3.0), "3.0");
  EXPECT_EQ(free_real(0.1f), "0.1");
}

// The fixed form serves sizes from 0.1 up to, but not including, 1e15 for 8-byte and 1e7 for
// 4-byte reals. It shows 15 or 7 significant digits, and blanks stand where the exponent would be.
// The exponent form shows one digit more.
TEST(FortranFormat, ListDirectedRealFields) {
  struct Case {
    double v;
    const char* r8;
  } r8[] = {
      {1.0, "   1.00000000000000     "},
      {0.009999999776482582, "  9.999999776482582E-003"},
      {0.09999999776482582, "  9.999999776482582E-002"},
      {0.10999999754130840, "  0.109999997541308     "},
      {3.974999944679439, "   3.97499994467944     "},
      {-2.5, "  -2.50000000000000     "},
      {0.0999999999999999999, "  0.100000000000000     "},  // rounds up into the fixed range
      {123456789012345.0, "   123456789012345.     "},
      {1e15, "  1.000000000000000E+015"},
      {-1.25e-300, " -1.250000000000000E-300"},
      {0.0, "  0.000000000000000E+000"},  // an exact zero: the exponent form, as outside the fixed range
      {-0.0, " -0.000000000000000E+000"},
  };
  for (const Case& c : r8) {
    EXPECT_EQ(list_field_r8(c.v), c.r8) << c.v;
    // The width stays at 24 in both forms, so columns of mixed sizes still line up.
    EXPECT_EQ(list_field_r8(c.v).size(), 24u);
  }
  EXPECT_EQ(list_field_r4(1.0f), "   1.000000    ");
  EXPECT_EQ(list_field_r4(-0.5f), " -0.5000000    ");
  EXPECT_EQ(list_field_r4(1.0e7f), "  1.0000000E+07");
  EXPECT_EQ(list_field_r4(0.01f), "  9.9999998E-03");  // the 4-byte value of 0.01
  EXPECT_EQ(list_field_r4(0.25f), "  0.2500000    ");
  EXPECT_EQ(list_field_r4(0.0f), "  0.0000000E+00");
}

TEST(ListDirected, ItemsAndNumbers) {
  std::int64_t i = 0;
  double d = 0;
  // An integer item with a point or an exponent is refused, even where its value is whole.
  EXPECT_FALSE(parse_list_int("100.0", i));
  EXPECT_FALSE(parse_list_int("5E5", i));
  // `read_list_int` takes the first item and ignores what follows it.
  EXPECT_TRUE(read_list_int("5 abc", i));
  EXPECT_EQ(i, 5);
  EXPECT_TRUE(parse_list_real("5E5", d));
  EXPECT_EQ(d, 500000.0);
  EXPECT_TRUE(parse_list_real("-9999", d));
  EXPECT_EQ(d, -9999.0);
  EXPECT_TRUE(parse_list_real("250.50000", d));
  EXPECT_EQ(d, 250.5);
  // Fortran's double precision exponent letter is accepted too: 1.5d2 is 150.
  EXPECT_TRUE(parse_list_real("1.5d2", d));
  EXPECT_EQ(d, 150.0);
  // A number needs a digit before any exponent; a lone exponent or sign is refused.
  EXPECT_FALSE(parse_list_real("abc", d));
  EXPECT_FALSE(parse_list_real("E5", d));
  EXPECT_FALSE(parse_list_real("-", d));

  // Quotes keep blanks and a leading # inside one item and are themselves dropped.
  auto items = list_items("'# FILE TYPE' I4");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], "# FILE TYPE");
  EXPECT_EQ(items[1], "I4");
  // Outside quotes, blanks and commas separate items, and a slash ends the list, so "ignored" is
  // not returned.
  items = list_items("  a, \"b, c\"  d / ignored");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1], "b, c");
  EXPECT_EQ(items[2], "d");
}

TEST(Endian, LittleAndBigEndianBytes) {
  // Eight bytes hold the widest type used, the double; each later put overwrites the bytes from
  // the start.
  unsigned char b[8];
  put_le<float>(b, 1.0f);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x00);
  EXPECT_EQ(b[2], 0x80);
  EXPECT_EQ(b[3], 0x3F);
  EXPECT_EQ(get_le<float>(b), 1.0f);
  // 9994 is 0x270A, so the big-endian bytes end in 27 0A.
  put_be<std::int32_t>(b, 9994);
  EXPECT_EQ(b[0], 0x00);
  EXPECT_EQ(b[1], 0x00);
  EXPECT_EQ(b[2], 0x27);
  EXPECT_EQ(b[3], 0x0A);
  EXPECT_EQ(get_be<std::int32_t>(b), 9994);
  put_le<double>(b, -2.5);
  EXPECT_EQ(get_le<double>(b), -2.5);
}

TEST(Wrap, TwosComplementWithoutOverflow) {
  EXPECT_EQ(wrap_add<std::int8_t>(127, 1), -128);
  // The lowest 32-bit integer is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(wrap_add<std::int32_t>(2147483647, 1), -2147483647 - 1);
  // Narrowing keeps the low bits: 300 - 256 = 44.
  EXPECT_EQ(wrap_narrow<std::int8_t>(300), 44);
  EXPECT_EQ(wrap_narrow<std::int32_t>(std::int64_t{3000000000}), -1294967296);
  EXPECT_EQ(real_to_int<std::int32_t>(2.7), 2);
  EXPECT_EQ(real_to_int<std::int32_t>(-2.7), -2);
  // A plain C++ cast of an out-of-range value or NaN is undefined, so `real_to_int` must settle on
  // one result, the lowest integer.
  EXPECT_EQ(real_to_int<std::int32_t>(1e20), -2147483647 - 1);
  EXPECT_EQ(real_to_int<std::int32_t>(std::nan("")), -2147483647 - 1);
  EXPECT_EQ(real_to_int_wrapped<std::int8_t>(300.0), 44);
}

}  // namespace
}  // namespace kestrand
