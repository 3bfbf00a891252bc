#include "mirrabel/flow_directions.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "mirrabel/grid_files.h"
#include "mirrabel/stop_sequence.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand::mirrabel {

void check_later_inputs(MirrabelData& d) {
  const std::string reaches = std::string(trim_right(d.DATAPATH)) + std::string(trim_right(d.SHAPEFILE));
  struct Input {
    std::string name, message;
    int bytesPerCell;  // of a raster, whose length is checked too; 0 for the shapefile's files
  };
  const Input inputs[] = {{data_file(d, "dir_", ".rst"), " Error opening ", 2},
                          {reaches + ".dbf", " Unable to open file ", 0},
                          {reaches + ".shp", " Error opening ", 0},
                          {reaches + ".shx", " Error opening ", 0},
                          {data_file(d, "ang_", ".flt"), " Error opening ", 4},
                          {data_file(d, "slope_", ".flt"), " Error opening ", 4}};
  for (const Input& input : inputs) {
    BinaryFile file;
    if (!file.open_existing(input.name)) stop_run(*d.console, input.message + input.name, kReturnToStopBlank);
    file.close();
    if (input.bytesPerCell > 0) stop_if_short(d, input.name, input.bytesPerCell);
  }
  // The aspect and gradient are read on the reference frame: a header beside them must give that
  // frame (one of another ground stops the run, naming it); without one they are taken as they are.
  for (const char* prefix : {"ang_", "slope_"}) {
    if (file_exists(data_file(d, prefix, ".hdr")))
      check_grid_frame(d, std::string(prefix) + std::string(trim_right(d.GRIDID)));
  }
}

void read_flow_directions(MirrabelData& d) {
  Console& console = *d.console;
  // Memory: DIR, the file's 2 bytes per cell, and one row of the file.
  d.DIR = FullGrid<std::int16_t>(d.NCOLS, d.NROWS, 0);
  const std::string name = data_file(d, "dir_", ".rst");
  BinaryFile file;
  if (!file.open_existing(name)) stop_run(console, " Error opening " + name, kReturnToStopBlank);
  const auto ncols = static_cast<std::size_t>(d.NCOLS);
  std::vector<unsigned char> bytes(2 * ncols);
  std::vector<std::int16_t> I2ARRAY(ncols);
  std::int32_t largest = std::numeric_limits<std::int32_t>::min();
  for (std::int32_t row = 1; row <= d.NROWS; ++row) {
    if (!file.read_at(static_cast<std::int64_t>(row - 1) * static_cast<std::int64_t>(bytes.size()),
                      bytes.data(), bytes.size()))
      stop_run(console, " Unable to read " + name, kReturnToStopBlank);
    get_le_array<std::int16_t>(bytes.data(), I2ARRAY.data(), ncols);
    auto cells = d.DIR.row_span(row);
    for (std::size_t c = 0; c < ncols; ++c) {
      cells[c] = I2ARRAY[c];
      largest = std::max<std::int32_t>(largest, cells[c]);
    }
  }
  file.close();
  if (largest > 128) {
    console.free_line(" Max dir: " + free_int(largest));
    for (std::int16_t& v : d.DIR.cells())
      if (v > 128) v = -1;
  }
}

}  // namespace kestrand::mirrabel
