// Brisemont: the distribution of one float grid's values over the cells of listed basins. The
// control folder is the first argument (default c:\work\Kestrand\cdf\); exit status 0 after a
// normal end, 1 when the run stopped on an error.
#include <string>
#include <vector>

#include "brisemont/brisemont.h"
#include "platform/console.h"
#include "platform/run_stop.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return kestrand::run_main([&] { return kestrand::brisemont::run(args, kestrand::console()); });
}
