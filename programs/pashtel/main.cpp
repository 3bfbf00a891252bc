// Pashtel: road segments, road nodes, drain points and the road drainage network from a DEM, its
// channel network and a road shapefile. The input-file path is the first argument; exit status 0
// after a normal end, 1 when the run stopped on an error.
#include <string>
#include <vector>

#include "pashtel/pashtel.h"
#include "platform/console.h"
#include "platform/run_stop.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return kestrand::run_main([&] { return kestrand::pashtel::run(args, kestrand::console()); });
}
