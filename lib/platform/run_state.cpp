#include "platform/run_state.h"

#include <vector>

namespace kestrand {

namespace {

std::vector<RunStateReset>& registered_resets() {
  static std::vector<RunStateReset> resets;
  return resets;
}

}  // namespace

bool register_run_state_reset(RunStateReset reset) {
  registered_resets().push_back(reset);
  return true;
}

void reset_run_state() {
  for (RunStateReset reset : registered_resets()) reset();
}

}  // namespace kestrand
