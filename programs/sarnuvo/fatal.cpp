// Sarnuvo's read-error stop.
#include "sarnuvo/fatal.h"

#include "inputfile/error_list.h"
#include "platform/run_stop.h"

namespace kestrand::sarnuvo {

// Reports error 3 with the file's name and leaves by an exception, so callers never continue past
// it.
void fatal_read(const std::string& fileName) {
  ErrorList errors;
  ReportError(errors, 3, {.fileName = fileName, .stop = true});
  throw RunStopped("Error in reading file");
}

}  // namespace kestrand::sarnuvo
