// Mirrabel control-file harness: "input.txt" of the control folder (drive c:'s
// \work\Kestrand\WEPP\) and the fire-severity matrix "fuels.txt" as parts; the control values are
// read and echoed, the reference header of the data folder is read (a small DEM under drive c:
// stands for it) and the matrix is read from the data folder the control file names. Nothing is
// written. An input of more parts holds after them the fuel-model and flame-length grids ("fuel.hdr",
// "fuel.flt", "flame.hdr", "flame.flt" in the harness's folder), which are classed into the
// fire-severity grid, written in the data folder; inputs whose names could lead out of the
// harness's folder are then passed over.
#include <filesystem>

#include "fuzz_support.h"
#include "harnesses.h"
#include "mirrabel/control_file.h"
#include "mirrabel/grid_files.h"
#include "mirrabel/program_data.h"
#include "mirrabel/severity_grid.h"
#include "platform/console.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

int fuzz_mirrabel_control(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = split_parts(data, size, 6);
  const bool grids = parts.size() > 2;
  if (grids && !names_stay_inside(parts[0])) return 0;
  FuzzScope scope;
  put_small_dem("t");
  std::error_code ec;
  std::filesystem::create_directories(work_file("work/Kestrand/WEPP"), ec);
  put_file("work/Kestrand/WEPP/input.txt", parts[0]);
  put_file("fuels.txt", parts.size() > 1 ? parts[1] : std::string_view());
  const char* files[] = {"fuel.hdr", "fuel.flt", "flame.hdr", "flame.flt"};
  if (grids)
    for (std::size_t k = 0; k < 4; ++k)
      put_file(files[k], k + 2 < parts.size() ? parts[k + 2] : std::string_view());
  try {
    mirrabel::MirrabelData d;
    d.console = &console();
    d.DRIVE = 'c';
    d.CTLPATH = mirrabel::control_folder(d.DRIVE);
    mirrabel::read_control_file(d);
    mirrabel::echo_control_values(d);
    mirrabel::read_reference_header(d);
    mirrabel::read_severity_matrix(d);
    if (grids) mirrabel::fire_severity_grid(d);
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
