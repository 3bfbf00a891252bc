/*
 * Loads the instruction and parameter files into memory and picks single numbers out of them by
 * line position. `SetParameterFile` must run first: it stores each file's lines and unit number in
 * the list, and the readers take a unit number of 0 or less to mean that nothing is attached. They
 * then parse the stored lines, without going back to disk. Parameter readers report the outcome
 * through the list's `status`, while the model-type readers take a const list and return their
 * value directly.
 */
#include "channel/nodes/parameter_files.h"

#include <string>
#include <vector>

#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// Reads a text file's lines; false when it cannot be opened.
bool load_lines(const std::string& name, std::vector<std::string>& lines) {
  // A failed read returns false as well as a failed open, and `lines` is replaced only after the
  // whole text has been read.
  BinaryFile f;
  if (!f.open_existing(name)) return false;
  const std::int64_t size = f.size();
  std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0 && !f.read_at(0, text.data(), text.size())) return false;
  lines = split_text_lines(text);
  return true;
}

// The items of one reader: values from line `first` on, each the first item at or after the line
// where the previous one ended (blank lines crossed). False when the lines end first or an item
// does not read as its type.
class LineItems {
 public:
  // `first` counts from 1 and `next_` from 0, hence the subtraction.
  LineItems(const std::vector<std::string>& lines, size_t first) : lines_(lines), next_(first - 1) {}
  template <typename T>
  bool read(T& v) {
    while (next_ < lines_.size() && is_blank(lines_[next_])) ++next_;
    if (next_ >= lines_.size()) return false;
    std::string item;
    size_t pos = 0;
    // The position moves on before the item is parsed, so one line yields at most one value and
    // the rest of it is ignored.
    const std::string& line = lines_[next_++];
    if (!next_list_item(line, pos, item)) return false;
    if constexpr (std::is_integral_v<T>)
      return parse_list_int(item, v);
    else
      return parse_list_real(item, v);
  }

 private:
  // A reference, not a copy: the list's lines must stay unchanged while the reader is in use.
  const std::vector<std::string>& lines_;
  size_t next_;
};

// The three coefficients of one regression from the parameter file.
void read_coefficients(CHANNELNODELIST_TYPE& list, size_t firstLine, const char* routine, const char* label,
                       const char* readFailure, float& c1, float& c2, float& c3) {
  // Failure is the state from the start, so each early return below leaves it in place.
  list.status = -1;
  c1 = c2 = c3 = -1.0f;
  if (list.param_unit <= 0) {
    report_now(1000, {.routine = routine, .message = "Parameter file unit number not set"});
    return;
  }
  LineItems items(list.parameterLines, firstLine);
  // Read into a local array first, so that a failure at the second or third value still leaves all
  // three results at -1.
  float v[3];
  // The || runs from left to right and stops at the first failure, which keeps the values in line
  // order.
  if (!items.read(v[0]) || !items.read(v[1]) || !items.read(v[2])) {
    report_now(1000, {.routine = routine, .fileName = list.parameterFileName, .message = readFailure});
    return;
  }
  c1 = v[0];
  c2 = v[1];
  c3 = v[2];
  console().free_line(std::string(label) + free_real(c1) + " " + free_real(c2) + " " + free_real(c3));
  list.status = 0;
}

// The list is const, so failure shows only in the returned -1 and the report. `routine` names the
// caller when no file is attached, `failureRoutine` when the value cannot be read.
std::int32_t read_method(const CHANNELNODELIST_TYPE& list, size_t line, const char* routine,
                         const char* failureRoutine, const char* readFailure) {
  if (list.instr_unit <= 0) {
    report_now(1000, {.routine = routine, .message = "Instruction file unit number not set"});
    return -1;
  }
  LineItems items(list.instructionLines, line);
  std::int32_t v = -1;
  if (!items.read(v)) {
    report_now(1000, {.routine = failureRoutine, .message = readFailure});
    return -1;
  }
  return v;
}

}  // namespace

void SetParameterFile(CHANNELNODELIST_TYPE& list, std::string_view instructionFile,
                      std::string_view parameterFile) {
  constexpr const char* kRoutine = "SetParameterFile in ChannelNode_Module";
  list.status = -1;
  const std::string instr(trim_right(instructionFile));
  std::vector<std::string> lines;
  // Loaded before a unit is acquired, so a file that cannot be read takes no unit number.
  if (!load_lines(instr, lines)) {
    report_now(1, {.routine = kRoutine, .fileName = instr});
    return;
  }
  list.instr_unit = file_units().acquire(instr);
  list.instructionLines = std::move(lines);
  const std::string param(trim_right(parameterFile));
  // On failure here `status` stays -1, but the instruction file attached above remains, and the
  // model-type readers can use it.
  if (!load_lines(param, lines)) {
    report_now(1, {.routine = kRoutine, .fileName = param});
    return;
  }
  list.param_unit = file_units().acquire(param);
  list.parameterLines = std::move(lines);
  // Kept for the reports of the coefficient readers.
  list.parameterFileName = param;
  list.status = 0;
}

void DepthParameters(CHANNELNODELIST_TYPE& list, float& c1, float& c2, float& c3) {
  read_coefficients(list, 27, "DepthParameters in ChannelNode_Module",
                    "Depth coefficients: ", "Error reading regression equation coefficients", c1, c2, c3);
}

void WidthParameters(CHANNELNODELIST_TYPE& list, float& c1, float& c2, float& c3) {
  read_coefficients(list, 24, "WidthParameters in ChannelNode_Module",
                    "Width coefficients: ", "Error reading regression equation coefficients", c1, c2, c3);
}

void FlowCoefficients(CHANNELNODELIST_TYPE& list, float& c1, float& c2, float& c3) {
  read_coefficients(list, 42, "FlowCoefficients in ChannelNode_Module", "Flow coefficients: ",
                    "Error reading regression equation coefficients from parameters file", c1, c2, c3);
}

void GetGradientParameters(CHANNELNODELIST_TYPE& list, double& xgradMin, double& xgradMax, float& sgradMin,
                           float& sgradMax, std::int32_t& order) {
  constexpr const char* kRoutine = "GetGradientParameters in ChannelNode_Module";
  list.status = -1;
  xgradMin = -1.0;
  sgradMin = -1.0f;
  sgradMax = -1.0f;
  order = -1;
  if (list.param_unit <= 0) {
    report_now(1000, {.routine = kRoutine, .message = "Parameter file unit number is not set"});
    return;
  }
  // Without blank lines, 18 and 19 give the x limits, 20 and 21 the s limits and 22 the order,
  // which must parse as an integer.
  LineItems items(list.parameterLines, 18);
  // The five values are collected in locals and handed out together once the last one has been
  // read.
  double x0 = 0.0, x1 = 0.0;
  float s0 = 0.0f, s1 = 0.0f;
  std::int32_t o = 0;
  if (!items.read(x0) || !items.read(x1) || !items.read(s0) || !items.read(s1) || !items.read(o)) {
    report_now(1000, {.routine = kRoutine, .message = "Error reading parameter file"});
    return;
  }
  xgradMin = x0;
  xgradMax = x1;
  sgradMin = s0;
  sgradMax = s1;
  order = o;
  console().free_line("Gradient coefficients:");
  console().free_line("XgradMin: " + free_real(xgradMin));
  console().free_line("XgradMax: " + free_real(xgradMax));
  console().free_line("SgradMin: " + free_real(sgradMin));
  console().free_line("SgradMax: " + free_real(sgradMax));
  console().free_line("Polyfit order: " + free_int(order));
  list.status = 0;
}

std::int32_t DepthMethod(const CHANNELNODELIST_TYPE& list) {
  return read_method(list, 9, "DepthMethod in ChannelNode_Module", "DepthMethod in ChannelNode_Module",
                     "Error reading depth model type from instruction file");
}

std::int32_t WidthMethod(const CHANNELNODELIST_TYPE& list) {
  return read_method(list, 8, "WidthMethod in ChannelNode_Module", "WidthMethod in ChannelNode_Module",
                     "Error reading width model type from instruction file");
}

std::int32_t FlowMethod(const CHANNELNODELIST_TYPE& list) {
  return read_method(list, 10, "FlowMethod in ChannelNode_Module", "flowMethod in ChannelNode_Module",
                     "Error reading flow method in instruction file");
}

}  // namespace kestrand
