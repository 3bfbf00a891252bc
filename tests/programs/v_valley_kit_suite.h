// The shared fixture of the tests that run every program: one V-valley channel kit, built once for
// each parameterised suite in a temporary folder that the suite owns; each case copies the kit into
// a folder of its own, so no case sees another's outputs.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/console_capture.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::testing {

template <typename Param>
class VValleyKitSuite : public ::testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TempDir>();
    ConsoleCapture quiet;
    kit_ = std::make_unique<ChannelKit>(build_v_valley_kit(home_->file("kit/"), VValley()));
  }
  static void TearDownTestSuite() {
    kit_.reset();
    home_.reset();
  }

  static inline std::unique_ptr<TempDir> home_;
  static inline std::unique_ptr<ChannelKit> kit_;
};

}  // namespace kestrand::testing
