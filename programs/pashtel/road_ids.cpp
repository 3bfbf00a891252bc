// Road ID values read by type code and written by value type.
#include "pashtel/road_ids.h"

#include <string>

#include "platform/text.h"

namespace kestrand::pashtel {

// Carries road ID values between tables through a variant: the type code picks the reader, and the
// alternative then held in the variant picks the writer, so no code is needed on output. The type
// test accepts the same five codes as the reader, and a code it refuses can be reported with the
// message built at the end.
bool is_road_id_type(std::string_view code) {
  return same_type(code, "I4") || same_type(code, "R4") || same_type(code, "I8") || same_type(code, "R8") ||
         same_type(code, "C");
}

bool read_road_id(const DATATABLETYPE& table, std::int32_t field, std::int64_t record, std::string_view code,
                  std::int32_t textLength, RoadIdValue& value) {
  if (same_type(code, "I4")) {
    std::int32_t v = 0;
    table.ReadI4Value(field, record, v);
    value = v;
  } else if (same_type(code, "R4")) {
    float v = 0.0f;
    table.ReadR4Value(field, record, v);
    value = v;
  } else if (same_type(code, "I8")) {
    std::int64_t v = 0;
    table.ReadI8Value(field, record, v);
    value = v;
  } else if (same_type(code, "R8")) {
    double v = 0.0;
    table.ReadR8Value(field, record, v);
    value = v;
  } else if (same_type(code, "C")) {
    std::string v;
    table.ReadCharValue(field, record, v);
    // A negative length means no cut; a length of 0 gives empty text.
    if (textLength >= 0 && v.size() > static_cast<size_t>(textLength))
      v.resize(static_cast<size_t>(textLength));
    value = std::move(v);
  } else {
    // Nothing has been assigned yet, so the caller's value stands.
    return false;
  }
  return true;
}

void write_road_id(DATATABLETYPE& table, std::int32_t field, std::int64_t record, const RoadIdValue& value,
                   std::int32_t textLength) {
  if (const auto* i4 = std::get_if<std::int32_t>(&value)) {
    table.WriteI4Value(field, record, *i4);
  } else if (const auto* r4 = std::get_if<float>(&value)) {
    table.WriteR4Value(field, record, *r4);
  } else if (const auto* i8 = std::get_if<std::int64_t>(&value)) {
    table.WriteI8Value(field, record, *i8);
  } else if (const auto* r8 = std::get_if<double>(&value)) {
    table.WriteR8Value(field, record, *r8);
  } else {
    // Text is the one alternative left. It is copied because the cut must not alter the caller's
    // value.
    std::string text = std::get<std::string>(value);
    if (textLength >= 0 && text.size() > static_cast<size_t>(textLength))
      text.resize(static_cast<size_t>(textLength));
    table.WriteCharValue(field, record, text);
  }
}

std::string unknown_id_type_message(std::string_view code) {
  // Always two characters wide: "C" is padded with a blank, and a longer code is cut.
  std::string c(code.substr(0, 2));
  c.resize(2, ' ');
  return "Cannot identify road ID type: " + c;
}

}  // namespace kestrand::pashtel
