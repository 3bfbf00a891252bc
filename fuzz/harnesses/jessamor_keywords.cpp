// Jessamor keyword-file harness: the keyword reader, then the checks and summary that read the DEM
// header (a small DEM under drive c:). The polygons and rasters are not read and nothing is written.
#include "dem/dem.h"
#include "harnesses.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "jessamor/summary_keywords.h"
#include "platform/console.h"
#include "program_keywords.h"

namespace kestrand::fuzz {

int fuzz_jessamor_keywords(const std::uint8_t* data, std::size_t size) {
  return read_keyword_input(data, size, [](INPUTFILETYPE& f) {
    DEM_TYPE dem;
    jessamor::JessamorSettings settings;
    ErrorList errors;
    jessamor::ReadJessamorKeywords(f, dem, settings, errors);
    f.CloseInputFile();
    jessamor::CheckAndSummarise(settings, dem, errors, console());
  });
}

}  // namespace kestrand::fuzz
