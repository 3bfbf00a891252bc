#include "platform/run_stop.h"

namespace kestrand {

int run_main(const std::function<int()>& body) {
  try {
    return body();
  } catch (const RunStopped&) {
    return 1;
  }
}

}  // namespace kestrand
