// Velquist: landslide density, debris-flow delivery and proportion grids from a DEM and its channel
// network. The input-file path is the first argument; exit status 0 after a normal end, 1 when the
// run stopped on an error.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/run_stop.h"
#include "velquist/velquist.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return kestrand::run_main([&] { return kestrand::velquist::run(args, kestrand::console()); });
}
