// Solvaire's station-list harness: the input is cli_stat.txt beside the picker's sample map, loaded
// and drawn as the map harness does.
#include <string_view>

#include "fuzz_support.h"
#include "harnesses.h"
#include "solvaire/core/sample_data.h"
#include "solvaire_support.h"

namespace kestrand::fuzz {

int fuzz_solvaire_stations(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  // The sample map of the picker's tests (written for each input: other harnesses share the
  // folder), whose station list is the input.
  if (!solvaire::write_sample_data(work_folder(), solvaire::SampleVariant::Good, nullptr)) return 0;
  put_file("cli_stat.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  load_and_draw_solvaire_map();
  return 0;
}

}  // namespace kestrand::fuzz
