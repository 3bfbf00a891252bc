// Dorvique: derived grids (slope, curvatures, Bcontour, PIN, GEP, D8, drainage wings and the
// channel-node mask) from a DEM at one length scale. The input-file path is the first argument;
// exit status 0 after a normal end, 1 when the run stopped on an error.
#include <string>
#include <vector>

#include "dorvique/dorvique.h"
#include "platform/console.h"
#include "platform/run_stop.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return kestrand::run_main([&] { return kestrand::dorvique::run(args, kestrand::console()); });
}
