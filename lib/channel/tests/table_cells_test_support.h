// Test helpers: one cell of a data table read back by field and record number (1-based), the
// value type's zero when the read fails; texts without their trailing blanks.
#pragma once

#include <cstdint>
#include <string>

#include "datatable/data_table.h"

namespace kestrand::testing {

inline float r4(const DATATABLETYPE& t, std::int32_t f, std::int64_t r) {
  float v = 0.0f;
  t.ReadR4Value(f, r, v);
  return v;
}
inline double r8(const DATATABLETYPE& t, std::int32_t f, std::int64_t r) {
  double v = 0.0;
  t.ReadR8Value(f, r, v);
  return v;
}
inline std::int32_t i4(const DATATABLETYPE& t, std::int32_t f, std::int64_t r) {
  std::int32_t v = 0;
  t.ReadI4Value(f, r, v);
  return v;
}
inline std::string text(const DATATABLETYPE& t, std::int32_t f, std::int64_t r) {
  std::string v;
  t.ReadCharValue(f, r, v);
  return v.substr(0, v.find_last_not_of(' ') + 1);
}

}  // namespace kestrand::testing
