// A whole process that reads one raster with ReadGrid, for timing the reader from outside (the
// time of a user's read: process start, allocation, first touch of the cells, the read itself):
//   kestrand_read_probe BASE [R4|I4|R8] [sum]
// reads BASE.flt/.hdr into a grid of that type (R4 by default) in memory and prints the frame;
// with "sum" also a checksum of the cells (the same for every build that reads the same values).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "grid/grid.h"
#include "grid/raster_reader.h"

namespace {

using namespace kestrand;

// FNV-1a over the cells' bytes.
template <typename T>
std::uint64_t checksum(const GridT<T>& g) {
  std::uint64_t h = 1469598103934665603ULL;
  const auto* bytes = reinterpret_cast<const unsigned char*>(g.cells.data());
  const size_t n = g.cells.size() * sizeof(T);
  for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ULL;
  return h;
}

template <typename T>
int read_and_report(const std::string& base, bool sum) {
  GridT<T> g;
  ReadGrid(g, base);
  if (g.status != 0 || g.onDisk) {
    std::fprintf(stderr, "read_probe: ReadGrid failed for %s\n", base.c_str());
    return 1;
  }
  std::printf("%s: %d x %d cells", base.c_str(), g.ncols, g.nrows);
  if (sum) std::printf(", checksum %016llx", static_cast<unsigned long long>(checksum(g)));
  std::printf("\n");
  DestroyGrid(g);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool sum = argc == 4 && std::strcmp(argv[3], "sum") == 0;
  if (argc < 2 || argc > 4 || (argc == 4 && !sum)) {
    std::fprintf(stderr, "use: kestrand_read_probe BASE [R4|I4|R8] [sum]\n");
    return 2;
  }
  const std::string type = argc >= 3 ? argv[2] : "R4";
  if (type == "R4") return read_and_report<float>(argv[1], sum);
  if (type == "I4") return read_and_report<std::int32_t>(argv[1], sum);
  if (type == "R8") return read_and_report<double>(argv[1], sum);
  std::fprintf(stderr, "read_probe: unknown grid type %s\n", type.c_str());
  return 2;
}
