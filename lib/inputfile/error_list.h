// The error list through which every routine reports: `ReportError` adds an "ERROR: " line with
// the routine, the text of a numeric code, a "FILE: " line and message lines, and then prints,
// keeps or clears them, or ends the run (`StopOnErrors` throws RunStopped). Lines are 80 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrand {

class ErrorList {
 public:
  static constexpr size_t kLineWidth = 80;
  bool messagesPresent = false;
  // The lines in the order added, each cut or padded to 80 characters.
  std::vector<std::string> lines;
};

// The optional parts of a report, in the order `ReportError` takes them.
struct ErrorReport {
  std::optional<std::string> routine = std::nullopt;
  std::optional<std::string> fileName = std::nullopt;
  std::optional<std::string> objectName = std::nullopt;
  std::optional<std::string> message = std::nullopt;
  std::optional<std::string> message2 = std::nullopt;
  std::optional<std::string> message3 = std::nullopt;
  std::optional<bool> stop = std::nullopt;
  std::optional<bool> print = std::nullopt;
  std::optional<bool> clear = std::nullopt;
  std::optional<bool> fatal = std::nullopt;
};

// The line of an error code ("" for 1000, which adds no line).
std::string_view ErrorCodeText(int code);

void ReportError(ErrorList& errorList, int code, const ErrorReport& report = {});
// The two halves of every report, shared by the reduced `ReportError` above and the fuller form of
// the sediment build. `AddReportLines` adds, in order: "ERROR: " (or "WARNING: " with `warning`)
// and the routine, the code line, "FILE: " and the file name, the message lines, "LINE: " and
// `lineNumber` when given, the object name. `ActOnReportFlags` then stops the run (stop, then
// fatal) or prints, keeps or clears the list as the print and clear flags say.
void AddReportLines(ErrorList& errorList, int code, const ErrorReport& report, bool warning = false,
                    std::optional<int> lineNumber = std::nullopt);
void ActOnReportFlags(ErrorList& errorList, const ErrorReport& report);
// Reports at once through a list of its own (printed, then emptied): the usual form of a routine's
// report, which leaves nothing in any caller's list.
void report_now(int code, const ErrorReport& report = {});
void AddErrorLine(std::string_view text, ErrorList& errorList);
bool ErrorsPresent(const ErrorList& errorList);
void PrintErrors(ErrorList& errorList);
void ClearErrors(ErrorList& errorList);
// Joins the lines into `text` (bounded by `width` characters) with the line end of `system`
// (its first four characters without trailing blanks, compared exactly: "UNIX" LF, "MAC" CR, "PC"
// and anything else CR LF).
void JoinErrorLines(const ErrorList& errorList, std::string& text, size_t width,
                    std::string_view system = "PC");
// Writes an empty line and the joined lines (256 characters, with the line end of `system` as
// `JoinErrorLines` takes it; CR LF by default) and ends the run.
[[noreturn]] void StopOnErrors(ErrorList& errorList, std::string_view system = "PC");
// Ends the run on a bad input or failed set-up: a report of code 1000 (no code line) with one or two
// message lines, printed through StopOnErrors, which throws RunStopped. The one form of the
// programs' "stop with this message" helpers.
[[noreturn]] void stop_run(ErrorList& errorList, const std::string& message,
                           std::optional<std::string> message2 = std::nullopt);

}  // namespace kestrand
