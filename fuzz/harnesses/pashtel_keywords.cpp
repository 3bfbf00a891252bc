// Pashtel keyword-file harness: the keyword reader, then the completion (default names, the reuse
// of earlier grids, the echo, the DEM header and elevations of a small DEM under drive c:). The
// scratch folder is always the harness's own, whatever the input names, so that fuzzing never
// probes folders elsewhere on the machine; nothing else of the run is done and nothing is written.
#include "dem/dem.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "pashtel/road_input.h"
#include "platform/console.h"
#include "program_keywords.h"

namespace kestrand::fuzz {

int fuzz_pashtel_keywords(const std::uint8_t* data, std::size_t size) {
  return read_keyword_input(data, size, [](INPUTFILETYPE& f) {
    DEM_TYPE dem;
    pashtel::RoadRunoffSettings settings;
    ErrorList errors;
    pashtel::ReadRoadKeywords(f, settings, dem, errors);
    f.CloseInputFile();
    settings.scratchDirectory = work_folder();
    pashtel::CompleteRoadInput(settings, dem, errors);
  });
}

}  // namespace kestrand::fuzz
