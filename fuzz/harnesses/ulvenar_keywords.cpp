// Ulvenar keyword-file harness: the keyword reader, then the completion (required settings, the DEM header of
// a small DEM under drive c:, default length scale and gradient name, echo, parameter file names). Nothing is
// written.
#include <string>

#include "dem/dem.h"
#include "fuzz_support.h"
#include "harnesses.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "ulvenar/ulvenar_input.h"

namespace kestrand::fuzz {

int fuzz_ulvenar_keywords(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_small_dem("t");
  put_file("in.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    INPUTFILETYPE f = NewInputFile(work_file("in.txt"));
    if (f.status != 0) return 0;
    ulvenar::UlvenarSettings settings;
    DEM_TYPE dem;
    ErrorList errors;
    ulvenar::ReadUlvenarKeywords(f, settings, dem, errors);
    f.CloseInputFile();
    ulvenar::CompleteUlvenarSettings(settings, dem, errors, console());
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
