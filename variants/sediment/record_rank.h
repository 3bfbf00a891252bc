// Record ranking of the sediment build (`Rank`, DataTableModule): checks the field to rank by and
// the record filters, reads the ranked field's values of the records the filters select, and
// returns one 4-byte real per record: the fill value (ranks are not yet derived from the values).
// Records are 1-based. Reports are written at once under
// "Rank in DataTableModule"; after a failure the result still holds the fill value throughout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datatable/data_table.h"

namespace kestrand::sediment {

// One record filter: a field, the type code of its test ("R8", "R4", "I8", "I4", "C "), the test
// operator ("=", ">", "<", "<=", ">=") and the reference of that type.
struct FILTERTYPE {
  std::string fieldName = {};
  std::string type = {};
  std::string test = {};
  std::int32_t i4 = 0;
  std::int64_t i8 = 0;
  float r4 = 0.0f;
  double r8 = 0.0;
  std::string text = {};
};

// With several filters each is tested in turn and the last test decides whether a record is
// selected.
std::vector<float> Rank(const DATATABLETYPE& table, std::string_view fieldName,
                        std::optional<std::span<const FILTERTYPE>> filters = std::nullopt,
                        std::optional<float> fill = std::nullopt);

}  // namespace kestrand::sediment
