// Sarnuvo's fatal reports through one program error list.
#include "sarnuvo/fatal.h"

#include <utility>

#include "inputfile/error_list.h"
#include "platform/run_stop.h"

namespace kestrand::sarnuvo {

void fatal(const std::string& message, std::optional<std::string> message2) {
  ErrorList errors;
  stop_run(errors, message, std::move(message2));
}

void fatal_read(const std::string& fileName) {
  ErrorList errors;
  ReportError(errors, 3, {.fileName = fileName, .stop = true});
  throw RunStopped("Error in reading file");
}

}  // namespace kestrand::sarnuvo
