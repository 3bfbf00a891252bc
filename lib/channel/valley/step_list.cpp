/*
 * Keeps the step list in memory and carries it to and from its text file. Lookups turn a height
 * into a 1-based index and an index back into a height, all of them reading the one optional
 * vector `steps`. Saving builds the whole text before it touches the disk; reading fills a local
 * vector and assigns it to `steps` last. A list that was never filled comes back from a save and a
 * read as an allocated list of no steps, so the two states do not survive the round trip.
 */
#include "channel/valley/step_list.h"

#include <cassert>
#include <string>

#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kSaveRoutine = "SUBROUTINE SaveToDisk in MODULE ValleyElevation_Module";
constexpr const char* kReadRoutine = "SUBROUTINE ReadFromDisk in MODULE ValleyElevation_Modul";

}  // namespace

std::int32_t STEP_TYPE::NumSteps() const {
  return steps ? static_cast<std::int32_t>(steps->size()) : 0;
}

// The result can be n + 1, which StepValue does not accept, so a caller tests it against NumSteps
// first. With steps 0.5, 1, 2 a height of 1 gives 2, 1.5 gives 3 and 2.5 gives 4.
std::int32_t STEP_TYPE::StepIndex(float h) const {
  const std::int32_t n = NumSteps();
  if (n == 0) return 1;
  for (std::int32_t i = 1; i <= n; ++i)
    if ((*steps)[static_cast<size_t>(i - 1)] >= h) return i;
  return n + 1;
}

float STEP_TYPE::StepValue(std::int32_t i) const {
  assert(i >= 1 && i <= NumSteps());
  return (*steps)[static_cast<size_t>(i - 1)];
}

float STEP_TYPE::FirstStep() const {
  return StepValue(1);
}

// Needs at least one step: on an empty list this asks StepValue for index 0, below its range.
float STEP_TYPE::LastStep() const {
  return StepValue(NumSteps());
}

void STEP_TYPE::SaveToDisk(std::string_view fileName, ErrorList* errorList) const {
  const std::string name(trim(fileName));
  std::string text = " " + std::string(kStepListHeader) + "\n";
  if (steps)
    for (float v : *steps) text.append(" ").append(free_real(v)).append("\n");
  UnitHold unit(name);
  // Written whole under a temporary name; a failed write leaves no file of this name.
  OutputSet output;
  OutputFile& file = output.add(name);
  bool ok = file.is_open();
  if (!ok) {
    output.abandon();
    if (errorList != nullptr)
      ReportError(*errorList, 2, {.routine = kSaveRoutine, .fileName = name});
    else
      console().free_line("Error opening file " + name +
                          "in Subroutine SaveToDisk, Module ValleyElevation_Module");
    return;
  }
  ok = file.write(text.data(), text.size());
  if (!ok) output.abandon();
  // The commit is tried only after a complete write, and its own failure is reported through the
  // same branch below.
  ok = ok && output.commit();
  if (!ok) {
    // A file that could not be written whole is no step list: say so as for a failed open.
    if (errorList != nullptr)
      ReportError(*errorList, 4, {.routine = kSaveRoutine, .fileName = name});
    else
      console().free_line("Error writing file " + name +
                          "in Subroutine SaveToDisk, Module ValleyElevation_Module");
  }
}

void STEP_TYPE::ReadFromDisk(std::string_view fileName, ErrorList* errorList) {
  if (steps) {
    if (errorList != nullptr) {
      ReportError(*errorList, 1000, {.routine = kReadRoutine, .message = "Step list already allocated"});
      return;
    }
    console().free_line("SUBROUTINE ReadFromDisk in MODULE ValleyElevation_Modul");
    console().free_line("Step list has already been allocated; will be deallocated and reassigned");
    // The old steps go before the file is opened, so a failed read from here on leaves the list
    // absent.
    steps.reset();
  }
  const std::string name(trim(fileName));
  std::string text;
  {
    UnitHold unit(name);
    BinaryFile file;
    bool ok = file.open_existing(name);
    if (ok) {
      const std::int64_t size = file.size();
      text.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
      // An empty file skips the read and counts as success; a negative size counts as a failure.
      ok = size >= 0 && (size == 0 || file.read_at(0, text.data(), text.size()));
    }
    if (!ok) {
      if (errorList != nullptr)
        ReportError(*errorList, 1, {.routine = kReadRoutine, .fileName = name});
      else
        console().free_line("Error opening file " + name);
      return;
    }
  }
  const std::vector<std::string> lines = split_text_lines(text);
  std::vector<float> values;
  // The first line is dropped without comparing it to kStepListHeader, so a height standing there
  // would be lost.
  for (size_t k = 1; k < lines.size(); ++k) {  // line 1 is the header
    if (is_blank(lines[k])) continue;
    float v = 0.0f;
    // Steps read before this line are kept, and the stop is not reported.
    if (!read_list_real(lines[k], v)) break;
    values.push_back(v);
  }
  // Assigned even when no value was found, so a later call finds the list already filled.
  steps = std::move(values);
}

}  // namespace kestrand
