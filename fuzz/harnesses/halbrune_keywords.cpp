// Halbrune keyword-file harness: the keyword reader with its checks of the lists and named files (the rasters
// of a small DEM under drive c: stand for fire rasters). Nothing is read beyond headers and nothing is
// written.
#include "dem/dem.h"
#include "halbrune/yield_input.h"
#include "harnesses.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "platform/console.h"
#include "program_keywords.h"

namespace kestrand::fuzz {

int fuzz_halbrune_keywords(const std::uint8_t* data, std::size_t size) {
  return read_keyword_input(data, size, [](INPUTFILETYPE& f) {
    halbrune::YieldSettings settings;
    ErrorList errors;
    halbrune::ReadYieldInput(f, settings, errors, console());
  });
}

}  // namespace kestrand::fuzz
