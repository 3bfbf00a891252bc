// Sarnuvo's fatal reports through one program error list.
#include "sarnuvo/fatal.h"

#include "inputfile/error_list.h"
#include "platform/run_stop.h"

namespace kestrand::sarnuvo {

void fatal(const std::string& message, std::optional<std::string> message2) {
  ErrorList errors;
  ReportError(errors, 1000, {.message = message, .message2 = message2, .stop = true});
  throw RunStopped(message);  // not reached: the stop option ends the run first
}

void fatal_read(const std::string& fileName) {
  ErrorList errors;
  ReportError(errors, 3, {.fileName = fileName, .stop = true});
  throw RunStopped("Error in reading file");
}

}  // namespace kestrand::sarnuvo
