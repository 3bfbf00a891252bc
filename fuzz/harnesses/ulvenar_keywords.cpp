// Ulvenar keyword-file harness: the keyword reader, then the completion (required settings, the DEM header of
// a small DEM under drive c:, default length scale and gradient name, echo, parameter file names). Nothing is
// written.
#include "dem/dem.h"
#include "harnesses.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "platform/console.h"
#include "program_keywords.h"
#include "ulvenar/ulvenar_input.h"

namespace kestrand::fuzz {

int fuzz_ulvenar_keywords(const std::uint8_t* data, std::size_t size) {
  return read_keyword_input(data, size, [](INPUTFILETYPE& f) {
    ulvenar::UlvenarSettings settings;
    DEM_TYPE dem;
    ErrorList errors;
    ulvenar::ReadUlvenarKeywords(f, settings, dem, errors);
    f.CloseInputFile();
    ulvenar::CompleteUlvenarSettings(settings, dem, errors, console());
  });
}

}  // namespace kestrand::fuzz
