// Mirrabel control-file harness: "input.txt" of the control folder (drive c:'s
// \work\Kestrand\WEPP\) and the fire-severity matrix "fuels.txt" as parts; the control values are
// read and echoed, the reference header of the data folder is read (a small DEM under drive c:
// stands for it) and the matrix is read from the data folder the control file names. Nothing is
// written.
#include <filesystem>

#include "fuzz_support.h"
#include "harnesses.h"
#include "mirrabel/control_file.h"
#include "mirrabel/grid_files.h"
#include "mirrabel/program_data.h"
#include "platform/console.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

int fuzz_mirrabel_control(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_small_dem("t");
  const std::vector<std::string_view> parts = split_parts(data, size, 2);
  std::error_code ec;
  std::filesystem::create_directories(work_file("work/Kestrand/WEPP"), ec);
  put_file("work/Kestrand/WEPP/input.txt", parts[0]);
  put_file("fuels.txt", parts.size() > 1 ? parts[1] : std::string_view());
  try {
    mirrabel::MirrabelData d;
    d.console = &console();
    d.DRIVE = 'c';
    d.CTLPATH = mirrabel::control_folder(d.DRIVE);
    mirrabel::read_control_file(d);
    mirrabel::echo_control_values(d);
    mirrabel::read_reference_header(d);
    mirrabel::read_severity_matrix(d);
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
