// The valley profiles are not part of this library yet: every query reports that and returns 0.0
// (the value after a reported error), so that no caller takes a valley width for a real one.
#include "channel/valley_width.h"

#include "inputfile/error_list.h"

namespace kestrand {

float ValleyWidth(const CHANNELNODELIST_TYPE&, std::int64_t, const ValleyLevel&) {
  report_now(1000, {.routine = "ValleyWidth in ChannelNode_Module",
                    .message = "Valley widths cannot be read: the valley profiles are not built in"});
  return 0.0f;
}

}  // namespace kestrand
