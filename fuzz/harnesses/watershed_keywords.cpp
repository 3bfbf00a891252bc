// watershed keyword-file harness: the keyword reader with its checks, the DEM header and the pour
// points (locations, drainage areas, order) on a small DEM under drive c:. Nothing is painted or
// written, so a name in the input never makes the harness write a file.
#include <string>

#include "fuzz_support.h"
#include "harnesses.h"
#include "platform/run_stop.h"
#include "watershed/watershed_input.h"

namespace kestrand::fuzz {

int fuzz_watershed_keywords(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_small_dem("t");
  put_file("in.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    watershed::WatershedState state;
    watershed::GetInput(work_file("in.txt"), state);
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
