// Gavrel control-file harness: the control file (input prefix, output prefix, label, data-set
// names) and one data set's "_ID.bin", "_length.bin" and "_var.bin" records as parts, written as
// "d_ID.bin", "d_length.bin" and "d_var.bin" in the harness's folder, through a whole run (which
// writes its tables where the control file says). Inputs whose names could lead out of the
// harness's folder are passed over, and names without a drive are taken from it.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gavrel/gavrel.h"
#include "harnesses.h"
#include "platform/console.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

int fuzz_gavrel_control(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = split_parts(data, size, 4);
  if (!names_stay_inside(parts[0])) return 0;
  FuzzScope scope;
  InWorkFolder here;
  put_file("control.txt", parts[0]);
  const char* files[] = {"d_ID.bin", "d_length.bin", "d_var.bin"};
  for (std::size_t k = 0; k < 3; ++k)
    put_file(files[k], k + 1 < parts.size() ? parts[k + 1] : std::string_view());
  try {
    gavrel::run({work_file("control.txt")}, console());
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
