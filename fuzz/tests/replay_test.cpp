// Replays every kept fuzz input (the seed corpus and the minimised inputs of fixed findings under
// regressions/) through its harness body under the sanitizers of `make test`. An input that once
// crashed, hung or ran away with memory must now end normally.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "harnesses/harnesses.h"

namespace kestrand::fuzz {

// A harness prints as its name, so that the test names the runners list stay the same from build to
// build (GoogleTest would print the bytes of the body's address). Found by argument lookup.
void PrintTo(const Harness& h, std::ostream* out);
void PrintTo(const Harness& h, std::ostream* out) {
  *out << h.name;
}

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_of(const std::string& kind, const char* harness) {
  std::vector<fs::path> files;
  const fs::path dir = fs::path(KESTRAND_FUZZ_DIR) / kind / harness;
  if (!fs::is_directory(dir)) return files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Replay : public ::testing::TestWithParam<Harness> {};

TEST_P(Replay, SeedsEndNormally) {
  const std::vector<fs::path> files = inputs_of("corpus", GetParam().name);
  EXPECT_FALSE(files.empty()) << "no seed inputs for " << GetParam().name;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    const std::vector<std::uint8_t> data = bytes_of(f);
    EXPECT_EQ(GetParam().body(data.data(), data.size()), 0);
  }
}

TEST_P(Replay, RegressionsEndNormally) {
  for (const fs::path& f : inputs_of("regressions", GetParam().name)) {
    SCOPED_TRACE(f.string());
    const std::vector<std::uint8_t> data = bytes_of(f);
    EXPECT_EQ(GetParam().body(data.data(), data.size()), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Harnesses, Replay, ::testing::ValuesIn(kHarnesses),
                         [](const ::testing::TestParamInfo<Harness>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kestrand::fuzz
