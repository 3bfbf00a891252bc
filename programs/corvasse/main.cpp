// Corvasse: the cell-by-cell product of a list of float rasters on one reference frame, each
// optionally thresholded and reset first, scaled and written as one raster. The input-file path
// is the first argument; exit status 0 after a normal end, 1 when the run stopped on an error.
#include <string>
#include <vector>

#include "corvasse/corvasse.h"
#include "platform/console.h"
#include "platform/run_stop.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return kestrand::run_main([&] { return kestrand::corvasse::run(args, kestrand::console()); });
}
