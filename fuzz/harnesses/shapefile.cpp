// Shapefile harness: the three readers over one .shp/.shx/.dbf triple.
#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "fuzz_support.h"
#include "harnesses.h"

namespace kestrand::fuzz {

int fuzz_shapefile(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  FuzzScope scope;
  const std::uint8_t mode = data[0];
  const std::vector<std::string_view> parts = split_parts(data + 1, size - 1, 3);
  static constexpr const char* kNames[3] = {"s.shp", "s.shx", "s.dbf"};
  for (std::size_t k = 0; k < 3; ++k) {
    if (k < parts.size()) {
      put_file(kNames[k], parts[k]);
    } else {
      drop_file(kNames[k]);
    }
  }
  const std::string name = work_file("s");
  switch (mode % 4) {
    case 0: {
      POINTVECTORTYPE t;
      ReadPointShapefile(t, name, (mode & 4) ? std::optional<char>('f') : std::nullopt);
      break;
    }
    case 1: {
      LINEVECTORTYPE t;
      ReadPolylineShapefile(t, name);
      break;
    }
    case 2: {
      // Vertices on a small grid frame are kept with their columns and rows, the rest dropped.
      LINEVECTORTYPE t;
      GRID_HEADER frame;
      frame.SetHeader(20, 15, -50.0, -50.0, 10.0);
      if (mode & 4) frame.units = 'f';
      ReadPolylineShapefile(t, name, &frame);
      break;
    }
    default: {
      POLYVECTORTYPE t;
      ReadPolygonShapefile(t, name, (mode & 4) ? std::optional<std::string>("ID") : std::nullopt);
      break;
    }
  }
  return 0;
}

}  // namespace kestrand::fuzz
