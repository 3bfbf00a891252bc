// The shared fixture of the tests that run every program: one V-valley channel kit, built once for
// each parameterised suite in a temporary folder that the suite owns; each case copies the kit into
// a folder of its own, so no case sees another's outputs. Beside it, the earlier run that leaves the
// kit's node attributes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/console_capture.h"
#include "tests/support/gdal_probe.h"
#include "tests/support/synthetic_dem.h"
#include "tests/support/temp_dir.h"
#include "tests/support/v_valley_kit.h"
#include "tools/channel_kit/channel_kit.h"

namespace kestrand::testing {

// An earlier Sarnuvo run on the kit copied into `folder` + "data/" (drive C is `folder`) leaves the
// nodes' precipitation, width and depth in c:\data\, where Velquist reads them.
inline void leave_node_attributes(const std::string& folder) {
  write_text_file(
      folder + "attributes.txt",
      "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: FILE = c:\\data\\reaches_vv.shp, ID FIELD = ID\n"
      "PARAMETER FILE PATH: c:\\data\\\nPARAMETER FILE EXTENSION: txt\nOUTPUT SHAPEFILE: c:\\attributes\n"
      "ATTRIBUTE LIST:\nMEAN ANNUAL PRECIP: FILE = c:\\data\\precip_vv, UNITS = m\nCHANNEL WIDTH:\n"
      "DEPTH:\nEND LIST:\n");
  const CommandResult r = run_command(
      "cd " + shell_quote(folder) + " && KESTRAND_DRIVE_C=" + shell_quote(folder) + " " +
      shell_quote(KESTRAND_EXE_SARNUVO) + " " + shell_quote("c:\\attributes.txt") + " < /dev/null 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
}

template <typename Param>
class VValleyKitSuite : public ::testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<TempDir>();
    ConsoleCapture quiet;
    kit_ = std::make_unique<channel_kit::ChannelKit>(build_v_valley_kit(home_->file("kit/"), VValley()));
  }
  static void TearDownTestSuite() {
    kit_.reset();
    home_.reset();
  }

  static inline std::unique_ptr<TempDir> home_;
  static inline std::unique_ptr<channel_kit::ChannelKit> kit_;
};

}  // namespace kestrand::testing
