// Jessamor keyword-file harness: the keyword reader, then the checks and summary that read the DEM
// header (a small DEM under drive c:). The polygons and rasters are not read and nothing is written.
#include <string>

#include "dem/dem.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "inputfile/input_file.h"
#include "jessamor/summary_keywords.h"
#include "platform/console.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

int fuzz_jessamor_keywords(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_small_dem("t");
  put_file("in.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    INPUTFILETYPE f = NewInputFile(work_file("in.txt"));
    if (f.status != 0) return 0;
    DEM_TYPE dem;
    jessamor::JessamorSettings settings;
    ErrorList errors;
    jessamor::ReadJessamorKeywords(f, dem, settings, errors);
    f.CloseInputFile();
    jessamor::CheckAndSummarise(settings, dem, errors, console());
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
