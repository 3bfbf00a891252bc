// Keyword-file harness.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "harnesses.h"
#include "inputfile/attribute_list.h"
#include "inputfile/input_file.h"
#include "platform/run_stop.h"

namespace kestrand::fuzz {

// Takes one keyword file through three passes on the same object: entries and lines, then the list
// item count, then the list blocks. A RunStopped from any of them ends the input normally.
int fuzz_keyword_file(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_file("in.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    INPUTFILETYPE f = NewInputFile(work_file("in.txt"));
    if (f.status != 0) return 0;
    int count = 0;
    f.CountEntries(count);
    std::string keyword;
    std::vector<std::string> arguments;
    for (;;) {
      f.GetLine(&keyword, &arguments);
      if (f.status != 0) break;
    }
    f.SetLine(1);
    f.countItemsInList(count);
    f.SetLine(1);
    std::vector<ATTRIBUTETYPE> attributes;
    std::vector<RASTERTYPE> rasters;
    bool nodeList = false;
    f.ReadList(attributes, &rasters, &nodeList);
  } catch (const RunStopped&) {
  }
  return 0;
}

}  // namespace kestrand::fuzz
