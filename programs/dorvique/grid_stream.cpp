// Row-by-row float rasters of Dorvique.
#include "dorvique/grid_stream.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "grid/raster_header.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/error_code_text.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand::dorvique {

namespace {

// The routine line of the whole-grid float writer, whose reports a failed stream repeats.
constexpr const char* kWriterRoutine = "WritefltR4 in Grid_Modul";
// Rows are gathered into blocks of about this many bytes before they go to the file.
constexpr size_t kBlockBytes = size_t{1} << 20;

}  // namespace

// Each file name gets its own output with its own failure state, so one file that cannot be opened
// or written doesn't stop the others from receiving rows.
RowStreamR4::RowStreamR4(const GRID_HEADER& frame, const std::vector<std::string>& fileNames) {
  // The header fields a grid created on `frame` takes from it.
  frame_.takeFrame(frame);
  frame_.nodata = frame.nodata;
  // A negative column count becomes 0 here, because the later casts to size_t would turn it into a
  // huge size.
  ncols_ = std::max(frame.ncols, 0);

  outputs_.resize(fileNames.size());
  for (size_t i = 0; i < fileNames.size(); ++i) {
    Output& o = outputs_[i];
    const std::string base(trim_right(fileNames[i]));
    o.dataName = base + ".flt";
    o.hdrName = base + ".hdr";
    o.set = std::make_unique<OutputSet>(o.dataName);
    o.set->covers(o.hdrName);
    if (!(frame.ncols > 0)) {
      fail(o, [] { report_now(1000, {.routine = kWriterRoutine, .message = "Grid does not exist"}); });
      continue;
    }
    OutputFile& file = o.set->add(o.dataName);
    if (!file.is_open()) {
      // errno is copied at once, since later calls may change it and the report that uses it runs
      // only when report() is called.
      const int err = errno;
      const std::string name = o.dataName;
      fail(o, [name, err] {
        report_now(2, {.routine = kWriterRoutine, .fileName = name});
        console().free_line(error_code_line(err, name));
      });
      continue;
    }
    o.data = &file;
    // Room for one block plus one row, as put_row checks the size only after appending, or for the
    // whole grid if that is smaller. With 1000 columns (4000 bytes a row), 200 rows reserve 800000
    // bytes and 1000 rows reserve 1052576.
    o.buffer.reserve(
        std::min(kBlockBytes + static_cast<size_t>(ncols_) * sizeof(float),
                 static_cast<size_t>(ncols_) * sizeof(float) * static_cast<size_t>(frame.nrows)));
  }
}

RowStreamR4::~RowStreamR4() {
  // An output never finished (the run stopped meanwhile) leaves no file behind.
  for (Output& o : outputs_)
    if (!o.failed && !finished_ && o.set) o.set->cancel();
}

// Keeps the first failure only. The messages are stored, not printed, so that they appear at the
// request's turn in the output stage. Closures must capture by value, because they outlive the
// caller's locals.
void RowStreamR4::fail(Output& o, std::function<void()> report) {
  if (o.failed) return;
  o.failed = true;
  o.reports.push_back(std::move(report));
  o.data = nullptr;
  // The swap gives the memory back, which clear() would not do.
  std::vector<unsigned char>().swap(o.buffer);
  o.set->abandon();
}

bool RowStreamR4::flush(Output& o) {
  if (o.buffer.empty()) return true;
  const bool ok = o.data->write(o.buffer.data(), o.buffer.size());
  o.buffer.clear();
  if (!ok) {
    const std::string name = o.dataName;
    fail(o, [name] { report_now(4, {.routine = kWriterRoutine, .fileName = name}); });
  }
  return ok;
}

// Cells carry no position, so rows must arrive in file order, each with ncols_ values. At 1000
// columns the buffer first goes out after row 263, at 1052000 bytes.
void RowStreamR4::put_row(const float* cells) {
  const size_t bytes = static_cast<size_t>(ncols_) * sizeof(float);
  for (Output& o : outputs_) {
    if (o.failed) continue;
    const size_t at = o.buffer.size();
    o.buffer.resize(at + bytes);
    put_le_array(o.buffer.data() + at, cells, static_cast<size_t>(ncols_));
    if (o.buffer.size() >= kBlockBytes) flush(o);
  }
}

// `index` counts cells from 0 along the rows: at 1000 columns, row 2, column 5 is index 2005, byte
// 8020. The buffer is flushed first because the cell may still be waiting in it, so its row must
// already have been put.
void RowStreamR4::patch(std::int64_t index, float value) {
  unsigned char bytes[sizeof(float)];
  put_le<float>(bytes, value);
  for (Output& o : outputs_) {
    if (o.failed || !flush(o)) continue;
    if (!o.data->write_at(index * static_cast<std::int64_t>(sizeof(float)), bytes, sizeof bytes)) {
      const std::string name = o.dataName;
      fail(o, [name] { report_now(4, {.routine = kWriterRoutine, .fileName = name}); });
    }
  }
}

// The data file is flushed and closed before the header is written, and the commit comes last. A
// second call does nothing.
void RowStreamR4::finish() {
  if (finished_) return;
  finished_ = true;
  const std::string header = grid_header_text(frame_);
  for (Output& o : outputs_) {
    if (o.failed || !flush(o)) continue;
    if (!o.data->close()) {
      const std::string name = o.dataName;
      fail(o, [name] { report_now(4, {.routine = kWriterRoutine, .fileName = name}); });
      continue;
    }
    std::vector<unsigned char>().swap(o.buffer);
    const std::string hdrName = o.hdrName;
    auto header_failed = [hdrName](bool opened) {
      return [hdrName, opened] {
        if (opened) {
          report_header_write_failure(hdrName);
        } else {
          report_header_open_failure(hdrName);
        }
        report_now(1000, {.routine = kWriterRoutine, .message = "writeHeader failed"});
      };
    };
    OutputFile& hdr = o.set->add(o.hdrName, /*header=*/true);
    if (!hdr.is_open()) {
      fail(o, header_failed(false));
      continue;
    }
    if (!hdr.write(header)) {
      fail(o, header_failed(true));
      continue;
    }
    if (!o.set->commit()) {
      // A failed commit has abandoned the output already.
      o.failed = true;
      // The file that failed to commit decides whether the data or the header messages are stored.
      if (o.set->failed_file() != o.hdrName) {
        const std::string name = o.dataName;
        o.reports.push_back([name] { report_now(4, {.routine = kWriterRoutine, .fileName = name}); });
      } else {
        o.reports.push_back(header_failed(true));
      }
    }
  }
}

// Stored messages print once, while the result stays the same on later calls. Before finish() it
// is false even without a failure.
bool RowStreamR4::report(size_t i) {
  Output& o = outputs_.at(i);
  for (const std::function<void()>& r : o.reports) r();
  o.reports.clear();
  return finished_ && !o.failed;
}

}  // namespace kestrand::dorvique
