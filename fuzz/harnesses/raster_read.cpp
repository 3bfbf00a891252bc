// Raster-reader harness: plain and clipped reads into the four readable grid types.
#include "fuzz_support.h"
#include "grid/grid.h"
#include "grid/raster_reader.h"
#include "harnesses.h"

namespace kestrand::fuzz {

namespace {

template <typename T>
void read_into(const GRID_HEADER* clip) {
  GridT<T> g;
  ReadGrid(g, work_file("r"), clip);
  // A second read into the filled grid destroys and refills it.
  if (g.status == 0) ReadGrid(g, work_file("r"), clip);
  DestroyGrid(g);
}

}  // namespace

int fuzz_raster_read(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FuzzScope scope;
  const std::uint8_t mode = data[0];
  const std::vector<std::string_view> parts = split_parts(data + 1, size - 1, 3);
  const bool intFile = (mode & 4) != 0;
  put_file("r.hdr", parts[0]);
  put_file(intFile ? "r.int" : "r.flt", parts.size() > 1 ? parts[1] : std::string_view());
  drop_file(intFile ? "r.flt" : "r.int");
  GRID_HEADER clip;
  const bool clipped = (mode & 8) != 0 && parts.size() > 2;
  if (clipped) {
    put_file("c.hdr", parts[2]);
    clip.ReadHeader(work_file("c"));
  }
  const GRID_HEADER* c = clipped ? &clip : nullptr;
  switch (mode & 3) {
    case 0:
      read_into<float>(c);
      break;
    case 1:
      read_into<double>(c);
      break;
    case 2:
      read_into<std::int32_t>(c);
      break;
    default:
      read_into<std::int64_t>(c);
      break;
  }
  return 0;
}

}  // namespace kestrand::fuzz
