// Mirrabel: fire-severity classes and hillslope profiles for the WEPP hillslope erosion model. The
// first argument gives the drive letter of the control folder (default c); exit status 0 after a
// normal end, 1 when the run stopped on an error.
#include <string>
#include <vector>

#include "mirrabel/mirrabel.h"
#include "platform/console.h"
#include "platform/run_stop.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return kestrand::run_main([&] { return kestrand::mirrabel::run(args, kestrand::console()); });
}
