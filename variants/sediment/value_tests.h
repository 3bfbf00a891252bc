// Value tests of the sediment build: a value compared with a reference by an operator given as
// text ("=", ">", "<", "<=", ">="; blanks around it ignored) for five value types, the 128-bit
// real equality, three routines on values of any kind, and the data type a text would be stored
// as. An unknown operator is reported at once and answered false; nothing else reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrand::sediment {

// Reals are equal under "=" when they differ by less than ten times the smallest normal value of
// their type.
bool isR8(double value, std::string_view test, double reference);
bool isR4(float value, std::string_view test, float reference);
bool isI8(std::int64_t value, std::string_view test, std::int64_t reference);
bool isI4(std::int32_t value, std::string_view test, std::int32_t reference);
// Texts compared by character code, the shorter padded with blanks (leading blanks count).
bool isChar(std::string_view value, std::string_view test, std::string_view reference);

bool Reals16Equal(__float128 a, __float128 b);

// A value of any kind: a text, an 8-byte or 4-byte real, an 8-byte or 4-byte integer, or (the
// monostate) a value of another kind, which the routines below ignore.
using AnyValue = std::variant<std::monostate, std::string, double, float, std::int64_t, std::int32_t>;

// Equal kinds and equal contents (texts with the shorter padded, numbers exactly).
bool ValuesEqual(const AnyValue& a, const AnyValue& b);
// One console line: the text without trailing blanks, or the number in free format.
void WriteValue(const AnyValue& value);
// `out` receives a copy of `in`; a value of another kind leaves `out` as it was.
void CopyValue(std::optional<AnyValue>& out, const AnyValue& in);

// The type code a text would be stored as: "C " (text), "I4", "I8", "R4" (with a "." and at most
// 8 characters), "R8", or two blanks for a blank text; `decimals` counts the characters after the
// first "."; `length` is the length without trailing blanks, tabs and NULs.
void DataTypeOfText(std::string_view text, std::string& typeCode, std::int32_t* decimals = nullptr,
                    std::int32_t* length = nullptr);

}  // namespace kestrand::sediment
