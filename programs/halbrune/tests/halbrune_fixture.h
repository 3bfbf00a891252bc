// Fixtures of Halbrune's tests, all written by the tests in a fresh folder: tiny float and wing
// rasters, yield-quantile tables, keyword files, and runs of the program in-process with the
// console captured (a stop returns exit status 1 and leaves its lines in the capture).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "halbrune/halbrune.h"
#include "platform/console.h"
#include "platform/run_stop.h"
#include "tests/support/console_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tiny_grid.h"

namespace kestrand::halbrune::testing {

using kestrand::testing::ConsoleCapture;
using kestrand::testing::TempDir;
using Rows = std::vector<std::vector<float>>;
using Lines = std::vector<std::string>;

inline Rows constant_rows(int ncols, int nrows, float v) {
  return Rows(static_cast<size_t>(nrows), std::vector<float>(static_cast<size_t>(ncols), v));
}

inline std::vector<float> read_flt(const std::string& base) {
  const std::vector<unsigned char> bytes = kestrand::testing::read_binary_file(base + ".flt");
  std::vector<float> cells(bytes.size() / 4);
  if (!cells.empty()) std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
  return cells;
}

class HalbruneTest : public ::testing::Test {
 protected:
  TempDir dir;

  std::string f(const std::string& name) const { return dir.file(name); }
  // A raster on the 10 m frame with its lower-left corner at (1000, 2000), rows north first.
  void raster(const std::string& name, const Rows& rows) {
    kestrand::testing::write_tiny_flt(f(name), rows, 1000.0, 2000.0, 10.0);
  }
  void text(const std::string& name, const std::string& body) {
    kestrand::testing::write_text_file(f(name), body);
  }
  std::string input(const std::string& body) {
    text("in.txt", body);
    return f("in.txt");
  }
  // Runs Halbrune on `body` as its keyword file; the console stays in `cap`.
  int run_input(const std::string& body, ConsoleCapture& cap) {
    (void)cap;
    const std::string path = input(body);
    return run_main([&] { return run({path}, console()); });
  }
  // The last non-empty console line.
  static std::string last_line(const ConsoleCapture& cap) {
    const Lines lines = cap.lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (!it->empty()) return *it;
    return {};
  }
};

}  // namespace kestrand::halbrune::testing
