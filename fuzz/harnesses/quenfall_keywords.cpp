// Quenfall keyword-file harness: the keyword reader with its grid lines and the checks after the
// loop (the rasters of a small DEM under drive c: stand for the grids to sample). Nothing is
// written.
#include "fuzz_support.h"
#include "harnesses.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "program_keywords.h"
#include "quenfall/keywords.h"

namespace kestrand::fuzz {

int fuzz_quenfall_keywords(const std::uint8_t* data, std::size_t size) {
  return read_keyword_input(data, size, [](INPUTFILETYPE& f) {
    quenfall::QuenfallSettings settings;
    ErrorList errors;
    quenfall::ReadQuenfallKeywords(f, settings, errors);
  });
}

}  // namespace kestrand::fuzz
