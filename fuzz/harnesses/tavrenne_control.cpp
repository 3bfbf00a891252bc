// Tavrenne control-file harness: the control file ("\work\Kestrand\tavrenne.txt" on drive c:, the
// harness's folder), the two grids' headers and data as parts ("a.hdr", "a.flt", "b.hdr", "b.flt"
// in the harness's folder; an empty header part leaves that header out), through a whole run, which
// writes its product where the control file says. Every name of the run starts with the drive, so only inputs
// with ".." are passed over.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "harnesses.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "tavrenne/tavrenne.h"

namespace kestrand::fuzz {

int fuzz_tavrenne_control(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = split_parts(data, size, 5);
  if (parts[0].find("..") != std::string_view::npos) return 0;
  FuzzScope scope;
  std::error_code ec;
  std::filesystem::create_directories(work_file("work/Kestrand"), ec);
  put_file("work/Kestrand/tavrenne.txt", parts[0]);
  // An empty header part stands for a grid without a header.
  const char* files[] = {"a.hdr", "a.flt", "b.hdr", "b.flt"};
  for (std::size_t k = 0; k < 4; ++k) {
    const std::string_view part = k + 1 < parts.size() ? parts[k + 1] : std::string_view();
    if (part.empty() && (k == 0 || k == 2)) {
      drop_file(files[k]);
    } else {
      put_file(files[k], part);
    }
  }
  try {
    tavrenne::run({}, console());
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
