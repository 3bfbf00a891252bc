// Corvasse keyword-file harness: the keyword reader (raster list with thresholds and the reference
// mark, scalar, output name), then the header of the reference raster the run takes its frame
// from (the rasters of a small DEM under drive c: stand for the list). Nothing is written.
#include "corvasse/raster_list.h"
#include "fuzz_support.h"
#include "grid/grid_header.h"
#include "harnesses.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "program_keywords.h"

namespace kestrand::fuzz {

int fuzz_corvasse_keywords(const std::uint8_t* data, std::size_t size) {
  return read_keyword_input(data, size, [](INPUTFILETYPE& f) {
    corvasse::CorvasseSettings settings;
    ErrorList errors;
    corvasse::ReadCorvasseKeywords(f, settings, errors);
    f.CloseInputFile(false);
    const int k = settings.referenceIndex;
    if (k >= 1 && k <= static_cast<int>(settings.rasters.size())) {
      GRID_HEADER reference;
      reference.ReadHeader(settings.rasters[static_cast<size_t>(k - 1)].fileName);
    }
  });
}

}  // namespace kestrand::fuzz
