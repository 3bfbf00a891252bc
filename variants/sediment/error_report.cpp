/*
 * Maps the sediment build's report onto the shared one and lets the shared list code format it and
 * act on its flags.
 */
#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

namespace {

kestrand::ErrorReport shared_form(const ErrorReport& r) {
  kestrand::ErrorReport s;
  s.routine = r.routine;
  s.fileName = r.fileName;
  s.objectName = r.objectName;
  s.message = r.message1;
  s.message2 = r.message2;
  s.message3 = r.message3;
  s.stop = r.stop;
  s.print = r.print;
  s.clear = r.clear;
  s.fatal = r.fatal;
  return s;
}

}  // namespace

void ReportError(ErrorList& errors, int code, const ErrorReport& report) {
  const kestrand::ErrorReport shared = shared_form(report);
  // Warning and line number have no field in the shared form and travel separately. Lines go in
  // before the flags act.
  AddReportLines(errors, code, shared, report.warning.value_or(false), report.lineNumber);
  ActOnReportFlags(errors, shared);
}

void report_now(int code, const ErrorReport& report) {
  ErrorList list;
  ReportError(list, code, report);
}

}  // namespace kestrand::sediment
