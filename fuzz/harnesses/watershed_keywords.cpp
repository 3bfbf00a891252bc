// watershed keyword-file harness: the keyword reader with its checks, the DEM header and the pour
// points (locations, drainage areas, order) on a small DEM under drive c:. Nothing is painted or
// written, so a name in the input never makes the harness write a file.
#include "fuzz_support.h"
#include "harnesses.h"
#include "inputfile/input_file.h"
#include "program_keywords.h"
#include "watershed/watershed_input.h"

namespace kestrand::fuzz {

int fuzz_watershed_keywords(const std::uint8_t* data, std::size_t size) {
  return read_keyword_input(data, size, [](INPUTFILETYPE&) {
    watershed::WatershedState state;
    watershed::GetInput(work_file("in.txt"), state);
  });
}

}  // namespace kestrand::fuzz
