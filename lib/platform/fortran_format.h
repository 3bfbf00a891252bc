// Number formats of the suite's console and text files: integers and fixed-point reals
// right-aligned in a field (asterisks when too wide), free-format numbers, the minimal fixed form
// with the point always written, and a reader of list-directed items (words, quoted texts,
// integers, reals). Parsing failures are `false` results; nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrand {

// Iw: `v` right-aligned in `w` characters, or w asterisks when it does not fit.
std::string format_i(std::int64_t v, int w);

// Fw.d: `v` rounded to d decimals, right-aligned in w characters; the leading 0 of a value
// between -1 and 1 is dropped only when the field would otherwise overflow; w asterisks when
// it does not fit.
std::string format_f(double v, int w, int d);

// Iw, or the whole integer when it is wider than w: for values that must never be lost to
// asterisks (a header's nodata value).
std::string format_i_whole(std::int64_t v, int w);

// Fw.d when that text reads back (`parse_list_real`) as exactly `v`; otherwise the shortest text
// that does (`free_real`), right-aligned in w characters or longer when it needs more. Never
// asterisks and never a rounded value: for header numbers that must round-trip, such as the corner
// of 1/3600-degree cells or a nodata of -3.4028235e38. A real32 is given as its exact double, so
// programs that read the text as a double (GDAL) get that real32 too. NaN and infinities take Fw.d.
std::string format_f_exact(double v, int w, int d);

// Free-format output: integers in their shortest form, reals in the shortest
// form that reads back to the same value, always with a decimal point or an exponent.
std::string free_int(std::int64_t v);
std::string free_real(double v);
std::string free_real(float v);

// The fixed-width list-directed fields of 8-byte and 4-byte reals. An 8-byte real takes 24
// characters: when its magnitude rounded to 15 significant digits is at least 0.1 and below 10^15,
// fixed notation with 15 significant digits right-justified in 19 characters and 5 blanks
// ("   1.00000000000000     "), else one digit, the point, 15 digits, "E", the exponent's sign and
// 3 digits, right-justified in 24 ("  9.999999776482582E-003"). A 4-byte real takes 15: 7
// significant digits in 11 characters and 4 blanks ("   1.000000    ") for magnitudes from 0.1 to
// below 10^7, else one digit, the point, 7 digits, "E", sign and 2 digits in 15. Zero takes the
// exponent form ("  0.000000000000000E+000", "  0.0000000E+00"); NaN and infinities are
// right-justified in the field.
std::string list_field_r8(double v);
std::string list_field_r4(float v);

// The minimal-width fixed form: `v` rounded to `d` decimals with the point always written
// ("-13." for -12.7 with 0 decimals, "3.14" for 3.14159 with 2, "0.50", "-0.00").
std::string fixed_minimal(double v, int d);

// List-directed items. An item ends at a blank, a comma or a slash (a slash ends the line); an
// item in apostrophes or quotation marks may hold blanks and commas and is returned without its
// quotes. `pos` advances past the item and its separator. False when no item is left.
bool next_list_item(std::string_view line, size_t& pos, std::string& item);

// All items of a line (up to a slash).
std::vector<std::string> list_items(std::string_view line);

// An integer in list-directed form: optional sign and digits only ("100.0" and "5E5" are no
// integers). Leading and trailing blanks are allowed.
bool parse_list_int(std::string_view item, std::int64_t& v);
bool parse_list_int(std::string_view item, std::int32_t& v);

// A real in list-directed form: optional sign, digits with an optional point, optional exponent
// (E, e, D or d with optional sign); "5E5", "-9999" and "250.50000" all read.
bool parse_list_real(std::string_view item, double& v);
bool parse_list_real(std::string_view item, float& v);

// The first item of a line read as an integer or a real ("5 abc" gives 5).
bool read_list_int(std::string_view line, std::int64_t& v);
bool read_list_int(std::string_view line, std::int32_t& v);
bool read_list_real(std::string_view line, double& v);
bool read_list_real(std::string_view line, float& v);

}  // namespace kestrand
