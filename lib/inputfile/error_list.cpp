/*
 * Gathers report lines in a caller's list and then prints, keeps or clears them, or ends the run
 * by throwing. A report passes through two steps: `AddReportLines` appends its lines, then
 * `ActOnReportFlags` decides what becomes of the whole list, earlier reports included. The line
 * vector and `messagesPresent` must change together, because clearing trusts the flag alone.
 */
#include "inputfile/error_list.h"

#include <utility>

#include "platform/console.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand {

std::string_view ErrorCodeText(int code) {
  switch (code) {
    case 0:
      return "No errors";
    case 1:
      return "File could not be opened for read-access";
    case 2:
      return "File could not be opened for write-access";
    case 3:
      return "Error in reading file";
    case 4:
      return "Error in writing to file";
    case 5:
      return "Error in reading file: EOR or EOF encountered";
    case 6:
      return "File open for write-access could not be closed";
    case 7:
      return "File open for read-access could not be closed";
    case 100:
      return "Matrix apparently singular";
    case 101:
      return "Matrix not positive definite";
    case 102:
      return "Attempted division by zero";
    case 103:
      return "Attempted logarithm of non-positive number";
    case 104:
      return "Argument to exp function too large";
    case 105:
      return "Attempted square root of negative number";
    case 200:
      return "Unable to allocate memory for object";
    case 201:
      return "Unable to deallocate memory for object";
    case 300:
      return "Non-square matrix encountered; square expected";
    case 301:
      return "Dimensions of matrix arguments not conformable";
    case 1000:
      return "";
    default:
      return "Unknown error code.";
  }
}

void AddErrorLine(std::string_view text, ErrorList& errorList) {
  // The cut applies to the finished line, prefix included: after "ERROR: " (7 characters) a
  // routine name has 73 left.
  errorList.lines.push_back(fixed_width(text, ErrorList::kLineWidth));
  errorList.messagesPresent = true;
}

bool ErrorsPresent(const ErrorList& errorList) {
  return errorList.messagesPresent;
}

void ClearErrors(ErrorList& errorList) {
  // Lines pushed into the list without setting the flag would survive this call.
  if (!errorList.messagesPresent) return;
  errorList.lines.clear();
  errorList.messagesPresent = false;
}

void PrintErrors(ErrorList& errorList) {
  console().empty_line();
  for (const std::string& line : errorList.lines) console().free_line(trim_right(line));
  ClearErrors(errorList);
}

void AddReportLines(ErrorList& errorList, int code, const ErrorReport& r, bool warning,
                    std::optional<int> lineNumber) {
  if (r.routine)
    AddErrorLine((warning ? "WARNING: " : "ERROR: ") + std::string(trim_right(*r.routine)), errorList);
  // Code 1000 is skipped because its empty text would still be padded into a blank line; code 0
  // does add "No errors".
  if (code != 1000) AddErrorLine(ErrorCodeText(code), errorList);
  if (r.fileName) AddErrorLine("FILE: " + std::string(trim_right(*r.fileName)), errorList);
  if (r.message) AddErrorLine(*r.message, errorList);
  if (r.message2) AddErrorLine(*r.message2, errorList);
  if (r.message3) AddErrorLine(*r.message3, errorList);
  if (lineNumber) AddErrorLine("LINE: " + std::to_string(*lineNumber), errorList);
  if (r.objectName) AddErrorLine(trim_right(*r.objectName), errorList);
}

void ActOnReportFlags(ErrorList& errorList, const ErrorReport& r) {
  // This throws, so the print and clear flags below count only for reports that let the run go on.
  if (r.stop.value_or(false) || r.fatal.value_or(false)) StopOnErrors(errorList);
  // A given print flag decides alone: with print false the lines are kept even if clear is true.
  // With neither flag given, the list is printed and emptied.
  if (r.print) {
    if (*r.print) PrintErrors(errorList);
  } else if (r.clear) {
    if (*r.clear) ClearErrors(errorList);
  } else {
    PrintErrors(errorList);
  }
}

void ReportError(ErrorList& errorList, int code, const ErrorReport& r) {
  AddReportLines(errorList, code, r);
  ActOnReportFlags(errorList, r);
}

void stop_run(ErrorList& errorList, const std::string& message, std::optional<std::string> message2) {
  ReportError(errorList, 1000, {.message = message, .message2 = std::move(message2), .fatal = true});
  throw RunStopped(message);  // not reached: the fatal report ends the run first
}

void JoinErrorLines(const ErrorList& errorList, std::string& text, size_t width, std::string_view system) {
  // The system name is held in four characters and compared exactly.
  const std::string_view name = trim_right(system.substr(0, 4));
  std::string eol = name == "UNIX" ? "\n" : name == "MAC" ? "\r" : "\r\n";
  text.clear();
  bool first = true;
  for (const std::string& raw : errorList.lines) {
    size_t b = trim_right(text).size();
    // Goes on only while a two-character line end and at least one character of the next line
    // still fit.
    if (b + 3 >= width) break;
    std::string_view line = trim_right(raw);
    if (first) {
      text = std::string(line);
      first = false;
    } else {
      text.resize(b);
      text += eol;
      text += line;
    }
    // The last line may be cut short. With width 256 and CR LF, three full 80-character lines take
    // 244, so a fourth keeps its first 10 characters.
    if (text.size() > width) text.resize(width);
  }
}

void StopOnErrors(ErrorList& errorList, std::string_view system) {
  std::string text;
  JoinErrorLines(errorList, text, 256, system);
  console().empty_line();
  console().write_line(trim_right(text));
  // The exception carries its own copy of the joined text, so it outlives a list local to
  // `report_now`.
  throw RunStopped(std::string(trim_right(text)));
}

void report_now(int code, const ErrorReport& report) {
  ErrorList list;
  ReportError(list, code, report);
}

}  // namespace kestrand
