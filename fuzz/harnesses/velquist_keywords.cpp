// Velquist keyword-file harness: the keyword reader, which closes the file, derives the parameter and
// instruction file names and checks that they and the channel choice exist. Nothing is written.
#include <string>

#include "dem/dem.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "velquist/run_settings.h"

namespace kestrand::fuzz {

int fuzz_velquist_keywords(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_small_dem("t");
  // The parameter and instruction files the reader checks for (their contents are not read).
  put_file("Omberlin_parameters.txt", "");
  put_file("Omberlin_instructions.txt", "");
  put_file("in.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    INPUTFILETYPE f = NewInputFile(work_file("in.txt"));
    if (f.status != 0) return 0;
    velquist::LandslideRunSettings settings;
    DEM_TYPE dem;
    velquist::ReadRunSettings(f, settings, dem);
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
