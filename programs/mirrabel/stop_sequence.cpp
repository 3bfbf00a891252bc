/*
 * Prints why the run ends before waiting for input, then throws.
 */
#include "mirrabel/stop_sequence.h"

#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::mirrabel {

void stop_run(Console& console, std::initializer_list<std::string> lines, std::string_view stop_line) {
  for (const std::string& line : lines) console.free_line(line);
  console.free_line(stop_line);
  console.read_line();
  // The exception carries the first message trimmed, or the stop line as given when there are
  // none.
  throw RunStopped(lines.size() > 0 ? std::string(trim(*lines.begin())) : std::string(stop_line));
}

}  // namespace kestrand::mirrabel
