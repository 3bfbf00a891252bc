/*
 * Turns a link walk abandoned on a cycle into an immediate report that names the calling routine
 * and the node the walk started from, which need not lie on the cycle itself.
 */
#include "channel/nodes/upstream_walk.h"

#include <string>

#include "inputfile/error_list.h"
#include "platform/fortran_format.h"

namespace kestrand {

void report_upstream_cycle(std::string_view routine, std::int64_t start) {
  report_now(1000, {.routine = std::string(routine),
                    .message = "Upstream links above node " + free_int(start) + " form a cycle"});
}

void report_downstream_cycle(std::string_view routine, std::int64_t start) {
  report_now(1000, {.routine = std::string(routine),
                    .message = "Downstream links below node " + free_int(start) + " form a cycle"});
}

}  // namespace kestrand
