// The error-code line of failed opens and writes.
#include "platform/error_code_text.h"

#include <system_error>

namespace kestrand {

std::string error_code_line(int err, std::string_view fileName) {
  return "Error code: " + std::to_string(err) + " (" + std::generic_category().message(err) + ") for " +
         std::string(fileName);
}

}  // namespace kestrand
