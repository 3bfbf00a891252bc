#include "platform/error_code_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace kestrand {
namespace {

// The number, the system's text for it and the file, on one line.
TEST(ErrorCodeLine, GivesTheNumberTheSystemTextAndTheFile) {
  EXPECT_EQ(error_code_line(ENOENT, "c:\\out\\dem.flt"),
            "Error code: 2 (No such file or directory) for c:\\out\\dem.flt");
  EXPECT_EQ(error_code_line(EACCES, "/x/y.dbf"), "Error code: 13 (Permission denied) for /x/y.dbf");
}

}  // namespace
}  // namespace kestrand
