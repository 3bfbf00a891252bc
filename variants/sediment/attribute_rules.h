// The attribute rules of the sediment build's list reader (internal to attribute_reader.cpp and
// attribute_arguments.cpp): how one ATTRIBUTE LIST line becomes its entries. Every failure is a
// report under "ReadList in Utilities" and a false result.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "inputfile/attribute_list.h"

namespace kestrand::sediment::detail {

class SedimentRules : public ReadListRules {
 public:
  explicit SedimentRules(bool older) : older_(older) {}
  bool attribute_line(ReadListWork& work, ReadListSettings& settings, ATTRIBUTETYPE entry) override;
  bool older() const override { return older_; }

 private:
  // The table of known names; false when `entry` names none of them.
  bool table_rule(ATTRIBUTETYPE& entry, bool& handled);
  // The rule for other names: TYPE, LENGTH, DECCNT and the three flags from the line's options.
  bool other_name(ATTRIBUTETYPE& entry);

  // Attributes with arguments of their own (attribute_arguments.cpp).
  bool precipitation(ATTRIBUTETYPE& entry);
  bool valley_floor_mask(ATTRIBUTETYPE& entry);
  bool valley_index(ATTRIBUTETYPE& entry, bool constraint);
  bool road_density(ATTRIBUTETYPE& entry);
  bool junction_effects(ATTRIBUTETYPE& entry);
  bool land_position(ATTRIBUTETYPE& entry);
  bool wood_types(ATTRIBUTETYPE& entry);
  bool index_curves(ATTRIBUTETYPE& entry);

  // Auxiliary entries, each unless its presence mark is set (then the mark is set).
  void need_flow();
  void need_width();
  // `flowRule`: a MEAN ANNUAL FLOW entry goes in front when the depth model type is 1.
  void need_depth(bool flowRule);
  void need_gradient();
  void need_area();
  void need_valley_width(const std::string& argument);
  // The first value of the ninth record of the network builder's instruction file; a missing or
  // short file counts as a type other than 1.
  int depth_model_type();

  void add(ATTRIBUTETYPE entry) { work_->list.push_back(std::move(entry)); }
  bool fail(const std::string& message, const std::string& message2 = {});

  bool older_;
  ReadListWork* work_ = nullptr;
  ReadListSettings* settings_ = nullptr;
};

// True when the text without trailing blanks is one of `names`.
bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names);

// An argument split as the reader compares it: the name without trailing blanks (blank when the
// argument holds no operator after its first character) and the value.
struct Split {
  std::string name;
  std::string value;
};
Split split(std::string_view argument);

// An entry of the line's kind: `name`, type "R4", computed, on nodes, written, 12 and 3.
ATTRIBUTETYPE node_entry(std::string_view name, const char* type = "R4", int length = 12, int decCnt = 3);

}  // namespace kestrand::sediment::detail
