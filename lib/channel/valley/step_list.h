// The channel-depth step list (`STEP_TYPE`): the heights above the channel, in multiples of the
// channel depth, at which valley widths and valley-floor areas are measured, and its small text
// file ("steplist_" + DEM ID + ".csv": a header line, then one height per line). Step indices are
// 1-based. Failures are reported on the caller's error list when one is given (printed at once),
// else as console lines; nothing stops the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "inputfile/error_list.h"

namespace kestrand {

// The header line of the step-list file (written after one blank).
inline constexpr std::string_view kStepListHeader =
    "Channel depth increments for delineating floodplain inundation";
// The file-name prefix of the step list in the DEM's data directory.
inline constexpr std::string_view kStepListPrefix = "steplist_";

struct STEP_TYPE {
  // The heights in the order given (ascending by the writer's contract); absent until filled.
  // An allocated list of no steps is possible (a file holding only its header line).
  std::optional<std::vector<float>> steps;

  // The number of steps (0 when none are allocated).
  std::int32_t NumSteps() const;
  // The smallest index i with steps(i) >= h, scanning from the first; n + 1 when no step reaches h,
  // 1 when the list has no steps.
  std::int32_t StepIndex(float h) const;
  // steps(i), 1 <= i <= n (not range-tested beyond an assertion).
  float StepValue(std::int32_t i) const;
  float FirstStep() const;
  float LastStep() const;
  // Writes the step-list file, replacing it. A list never filled writes the header line alone.
  void SaveToDisk(std::string_view fileName, ErrorList* errorList = nullptr) const;
  // Fills the list from a step-list file: one step per line up to the end of the file or the first
  // line whose first item is not a number (blank lines are passed over). A list already filled is
  // kept (and the file not read) when an error list is given, else replaced.
  void ReadFromDisk(std::string_view fileName, ErrorList* errorList = nullptr);
};

}  // namespace kestrand
