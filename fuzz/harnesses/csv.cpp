// CSV harness.
#include "datatable/table_open.h"
#include "fuzz_support.h"
#include "harnesses.h"

namespace kestrand::fuzz {

// Stores the input as t.csv in the work folder, once FuzzScope has reset shared state, and opens
// it as a table.
int fuzz_csv(const std::uint8_t* data, std::size_t size) {
  FuzzScope scope;
  put_file("t.csv", std::string_view(reinterpret_cast<const char*>(data), size));
  DATATABLETYPE t;
  NewDataTable(t, work_file("t.csv"));
  return 0;
}

}  // namespace kestrand::fuzz
