// Halbrune's main procedure: banner, input file, keyword reading, then the severity grids, the
// wing grid, the wing probabilities, the composite distributions and the outputs, in that order.
#include "halbrune/halbrune.h"

#include <string>

#include "halbrune/yield_input.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/text.h"

namespace kestrand::halbrune {

namespace {

constexpr size_t kMaxPathArgument = 120;

void write_banner(Console& console) {
  console.free_line("=======================================");
  console.free_line("          PROGRAM Halbrune");
  console.free_line("         Jaunuary 3, 2014");
  console.free_line("=======================================");
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console) {
  ErrorList errors;
  write_banner(console);
  const std::string path = input_file_path(args, kMaxPathArgument, "Input file: ");
  Timer(true);
  INPUTFILETYPE inputFile = NewInputFile(path);
  if (inputFile.status != 0) stop(errors, "NewInputFile failed for " + std::string(trim_right(path)));
  YieldSettings settings;
  ReadYieldInput(inputFile, settings, errors, console);
  inputFile.CloseInputFile(false);

  Timer(false, true);
  return 0;
}

}  // namespace kestrand::halbrune
