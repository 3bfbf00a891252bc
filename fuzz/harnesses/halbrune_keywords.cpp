// Halbrune keyword-file harness: the keyword reader with its checks of the lists and named files (the rasters
// of a small DEM under drive c: stand for fire rasters). Nothing is read beyond headers and nothing is
// written.
#include <string>

#include "dem/dem.h"
#include "fuzz_support.h"
#include "halbrune/yield_input.h"
#include "harnesses.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "platform/console.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

int fuzz_halbrune_keywords(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_small_dem("t");
  put_file("in.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    INPUTFILETYPE f = NewInputFile(work_file("in.txt"));
    if (f.status != 0) return 0;
    halbrune::YieldSettings settings;
    ErrorList errors;
    halbrune::ReadYieldInput(f, settings, errors, console());
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
