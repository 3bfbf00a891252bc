// Velquist keyword-file harness: the keyword reader, which closes the file, derives the parameter and
// instruction file names and checks that they and the channel choice exist. Nothing is written.
#include "dem/dem.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "platform/console.h"
#include "program_keywords.h"
#include "velquist/run_settings.h"

namespace kestrand::fuzz {

int fuzz_velquist_keywords(const std::uint8_t* data, std::size_t size) {
  return read_keyword_input(data, size, [](INPUTFILETYPE& f) {
    // The parameter and instruction files the reader checks for (their contents are not read).
    put_file("Omberlin_parameters.txt", "");
    put_file("Omberlin_instructions.txt", "");
    velquist::LandslideRunSettings settings;
    DEM_TYPE dem;
    velquist::ReadRunSettings(f, settings, dem);
  });
}

}  // namespace kestrand::fuzz
