// Owned trimmed copies of a text, for names built from fixed-width fields: `trimmed_right` drops
// the trailing blanks only, `trimmed` the leading and the trailing ones. Never fail.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace kestrand {

inline std::string trimmed_right(std::string_view s) {
  return std::string(trim_right(s));
}

inline std::string trimmed(std::string_view s) {
  return std::string(trim(s));
}

}  // namespace kestrand
