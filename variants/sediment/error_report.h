// The sediment build's fuller error report: `ReportError` with a "WARNING: " first line on request,
// a "LINE: " line with an input-file line number and three message lines, over the shared error
// list and its formatter; `StopOnErrors` joins the lines with the line end of a named system
// ("UNIX" LF, "MAC" CR, "PC" and any other name CR LF), writes them and ends the run (RunStopped).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "inputfile/error_list.h"

namespace kestrand::sediment {

using kestrand::ErrorList;

// The optional arguments of `ReportError`, in the order the routine takes them.
struct ErrorReport {
  std::optional<std::string> routine = std::nullopt;
  std::optional<std::string> fileName = std::nullopt;
  std::optional<bool> warning = std::nullopt;
  std::optional<int> lineNumber = std::nullopt;
  std::optional<std::string> objectName = std::nullopt;
  std::optional<std::string> message1 = std::nullopt;
  std::optional<std::string> message2 = std::nullopt;
  std::optional<std::string> message3 = std::nullopt;
  std::optional<bool> stop = std::nullopt;
  std::optional<bool> print = std::nullopt;
  std::optional<bool> clear = std::nullopt;
  std::optional<bool> fatal = std::nullopt;
};

// Adds the report's lines (first line, code line, file, messages, line number, object name) and
// then stops the run (stop, then fatal), or prints, keeps or clears the list (print, then clear;
// neither flag given: printed at once and emptied).
void ReportError(ErrorList& errors, int code, const ErrorReport& report = {});

// A report into a list of the call's own, written at once: how the sediment routines report.
void report_now(int code, const ErrorReport& report = {});

// Joins every line of the list with the line end of `system` (its first four characters, compared
// exactly: "UNIX" LF, "MAC" CR, "PC", any other name and no name CR LF) into at most 256
// characters, writes an empty line and the text, and ends the run: the shared routine.
using kestrand::StopOnErrors;

}  // namespace kestrand::sediment
