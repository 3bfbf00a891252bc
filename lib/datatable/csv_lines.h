// The lines of a CSV table on their way into a new output file, for both CSV writers (the plain one
// and the one with the field-overflow check): each line is trimmed at its right and ended with CR LF,
// and the lines go out in blocks of about 1 MiB.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/output_file.h"

namespace kestrand {

class CsvLines {
 public:
  // `set` holds `file`, opened under its temporary name; `name` is the file's own name for reports.
  CsvLines(OutputSet& set, OutputFile& file, std::string name, const char* routine)
      : set_(set), file_(file), name_(std::move(name)), routine_(routine) {}

  // Ends `line`: `prefix` (a blank where the writer wants one) and the line trimmed at its right.
  void end_line(std::string_view line, std::string_view prefix = {});
  // False once a block could not be written.
  bool ok() const { return ok_; }
  // Writes what is buffered, closes the file and renames it into place: the lines written before a
  // value a writer refuses stay in the file. A failed write or close (code 4, or 6 for the close)
  // or rename (code 4) is reported and leaves no file of that name; false then.
  bool finish();

 private:
  OutputSet& set_;
  OutputFile& file_;
  std::string name_;
  const char* routine_;
  std::string buffer_;
  bool ok_ = true;
};

}  // namespace kestrand
