/*
 * Gathers lines in one buffer, writes it out in blocks, and commits the file set only if the
 * writes and the close succeeded.
 */
#include "datatable/csv_lines.h"

#include "inputfile/error_list.h"
#include "platform/text.h"

namespace kestrand {

namespace {
constexpr size_t kFlushBytes = 1 << 20;
}  // namespace

void CsvLines::end_line(std::string_view line, std::string_view prefix) {
  buffer_.append(prefix);
  buffer_.append(trim_right(line));
  buffer_ += "\r\n";
  if (buffer_.size() >= kFlushBytes) {
    // After a failed write `&&` skips the later ones; the buffer is still emptied, so it stays
    // bounded.
    ok_ = ok_ && file_.write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
}

bool CsvLines::finish() {
  if (!buffer_.empty()) ok_ = ok_ && file_.write(buffer_.data(), buffer_.size());
  buffer_.clear();
  const bool closed = file_.close();
  if (!ok_ || !closed) {
    // An earlier write failure outranks a failed close: with both, the code is 4.
    report_now(ok_ ? 6 : 4, {.routine = routine_, .fileName = name_});
    return false;
  }
  if (set_.commit()) return true;
  report_now(4, {.routine = routine_, .fileName = name_});
  return false;
}

}  // namespace kestrand
