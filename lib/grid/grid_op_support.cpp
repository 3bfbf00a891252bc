/*
 * Packs the details of one failure into a local ErrorReport and hands it to report_now with the
 * code.
 */
#include "grid/grid_op_support.h"

#include "inputfile/error_list.h"

namespace kestrand::grid_ops {

void report(std::string_view routine, int code, std::optional<std::string> message,
            std::optional<std::string> objectName, std::optional<std::string> fileName) {
  ErrorReport r;
  r.routine = std::string(routine);
  // The optionals are by-value parameters, so moving them leaves the caller's strings intact.
  r.message = std::move(message);
  r.objectName = std::move(objectName);
  r.fileName = std::move(fileName);
  report_now(code, r);
}

}  // namespace kestrand::grid_ops
