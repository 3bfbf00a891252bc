// Raster-header harness.
#include "fuzz_support.h"
#include "grid/grid_header.h"
#include "harnesses.h"

namespace kestrand::fuzz {

// Stores the whole input as h.hdr and has a new GRID_HEADER read it back under the extensionless
// name h.
int fuzz_raster_header(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_file("h.hdr", std::string_view(reinterpret_cast<const char*>(data), size));
  GRID_HEADER h;
  h.ReadHeader(work_file("h"));
  return 0;
}

}  // namespace kestrand::fuzz
