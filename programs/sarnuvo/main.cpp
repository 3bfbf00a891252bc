// Sarnuvo: requested attributes added to the reaches of a channel network (and its nodes). The
// input-file path is the first argument; exit status 0 after a normal end, 1 when the run stopped
// on an error.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/run_stop.h"
#include "sarnuvo/sarnuvo.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return kestrand::run_main([&] { return kestrand::sarnuvo::run(args, kestrand::console()); });
}
