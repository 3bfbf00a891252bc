// Tavrenne: the product of two float grids, cell by cell, into a third. The drive of the control
// file "\work\Kestrand\tavrenne.txt" is the first argument (default c:); exit status 0 after a
// normal end, 1 when the run stopped on an error.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/run_stop.h"
#include "tavrenne/tavrenne.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return kestrand::run_main([&] { return kestrand::tavrenne::run(args, kestrand::console()); });
}
