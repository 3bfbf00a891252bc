// What the harnesses of the programs' keyword files share: the small DEM under drive c:, the input
// written as the keyword file "in.txt" and loaded, and the run-end exception taken as a normal end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "inputfile/input_file.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

// Calls `read` with the loaded keyword file (a file that does not load is passed over); returns 0.
template <typename Read>
int read_keyword_input(const std::uint8_t* data, std::size_t size, Read&& read) {
  FuzzScope scope;
  put_small_dem("t");
  put_file("in.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    INPUTFILETYPE f = NewInputFile(work_file("in.txt"));
    if (f.status == 0) read(f);
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
