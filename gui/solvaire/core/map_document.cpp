#include "solvaire/core/map_document.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>

#include "platform/file_units.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "solvaire/core/map_files.h"

namespace kestrand::solvaire {

namespace {

constexpr const char* kBadData = "bad data";
constexpr const char* kNoMemory = "not enough memory";

// A data error's text followed by where it lies, so that a user can find the fault: the file and,
// where there is one, the line or the byte position of the block header.
std::string bad_data_at(const std::string& path, const std::string& where = std::string()) {
  std::string text = std::string(kBadData) + "\n" + path;
  if (!where.empty()) text += ", " + where;
  return text;
}

// "Can't open file <name>" followed by the folder it was looked for in, and a word when that
// folder does not exist at all (a mistyped DataDir is the usual cause).
std::string cannot_open_in(const char* fileName, std::string_view dataDir) {
  const std::string folder(dataDir.empty() ? std::string_view(".") : dataDir);
  std::string text = std::string("Can't open file ") + fileName + "\nin the folder " + folder;
  if (!directory_exists(folder)) text += " (no such folder)";
  return text;
}

enum class ReadResult { Ok, CannotOpen, ReadError };

// The lines of a text file, each without its line feed and a carriage return before it.
ReadResult read_text_lines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  if (!file_exists(path)) return ReadResult::CannotOpen;
  std::ifstream in(resolve_path(path), std::ios::binary);
  if (!in) return ReadResult::CannotOpen;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return ReadResult::ReadError;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    size_t stop = end == std::string::npos ? text.size() : end;
    size_t n = stop - start;
    if (n > 0 && text[start + n - 1] == '\r') --n;
    lines.emplace_back(text, start, n);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return ReadResult::Ok;
}

// Sequential reading of header lines and coordinate records from a seekable binary file.
class BlockReader {
 public:
  // Header lines longer than this are cut, as input lines are.
  static constexpr std::int64_t kMaxLine = 2048;

  explicit BlockReader(const BinaryFile& file) : file_(file), size_(file.size()) {
    if (size_ < 0) error_ = true;
  }

  void seek(std::int64_t offset) { pos_ = offset; }
  std::int64_t position() const { return pos_; }
  bool failed() const { return error_; }

  // The next line with its line feed (the last line of the file may lack one); false at the end
  // of the file or on a read error.
  bool read_line(std::string& line) {
    line.clear();
    if (error_ || pos_ >= size_) return false;
    const std::int64_t n = std::min(kMaxLine, size_ - pos_);
    line.resize(static_cast<size_t>(n));
    if (!file_.read_at(pos_, line.data(), line.size())) {
      error_ = true;
      line.clear();
      return false;
    }
    size_t lf = line.find('\n');
    if (lf != std::string::npos) line.resize(lf + 1);
    pos_ += static_cast<std::int64_t>(line.size());
    return true;
  }

  // `count` records; false when the file holds fewer after the current position.
  bool read_records(std::int64_t count, std::vector<CoordinateRecord>& out) {
    out.clear();
    if (error_ || count < 0 || pos_ > size_ || count > (size_ - pos_) / kCoordinateRecordBytes) return false;
    std::vector<unsigned char> bytes(static_cast<size_t>(count) * kCoordinateRecordBytes);
    if (!bytes.empty() && !file_.read_at(pos_, bytes.data(), bytes.size())) {
      error_ = true;
      return false;
    }
    pos_ += static_cast<std::int64_t>(bytes.size());
    out = decode_records(bytes.data(), static_cast<size_t>(count));
    return true;
  }

 private:
  const BinaryFile& file_;
  std::int64_t size_;
  std::int64_t pos_ = 0;
  bool error_ = false;
};

bool open_binary(const std::string& path, BinaryFile& file) {
  return file_exists(path) && file.open_existing(path);
}

class WaitScope {
 public:
  explicit WaitScope(WaitCursorService* wait) : wait_(wait) {
    if (wait_ != nullptr) wait_->begin_wait();
  }
  ~WaitScope() {
    if (wait_ != nullptr) wait_->end_wait();
  }
  WaitScope(const WaitScope&) = delete;
  WaitScope& operator=(const WaitScope&) = delete;

 private:
  WaitCursorService* wait_;
};

// Reads the outline parts of one state: the block at its offset, then every following block whose
// header names the state's code ignoring case. False on damaged data, with `where` naming the
// byte position of the header at fault.
bool load_outlines(BlockReader& states, const IndexEntry& entry, CStateRecord& record,
                   const CSolvaireView* view, std::string& where) {
  states.seek(entry.outlineOffset);
  std::string line;
  OutlineHeader header;
  std::int64_t header_at = states.position();
  where = "block at byte " + std::to_string(header_at) + " (state " + record.GetCode() + ")";
  // The first block is taken whatever code its header names, but it must be a block.
  if (!states.read_line(line) || !scan_outline_header(line, header)) return false;
  std::vector<CoordinateRecord> records;
  for (;;) {
    where = "block at byte " + std::to_string(header_at) + " (state " + record.GetCode() + ")";
    const std::int64_t n =
        std::abs(static_cast<std::int64_t>(header.count));  // a negative count stands for its size
    if (!states.read_records(n, records)) return false;
    record.AddOutlinePart(records.data(), static_cast<int>(n), 0, view);
    header_at = states.position();
    if (!states.read_line(line)) break;
    if (!scan_outline_header(line, header) || !iequals(header.code, record.GetCode())) break;
  }
  return !states.failed();
}

// Reads the counties of one state: blocks from its offset for as long as the code field begins
// with the state's county code (case matters). False on damaged data, with `where` naming the
// byte position of the header at fault.
bool load_counties(BlockReader& counties, const IndexEntry& entry, CStateRecord& record,
                   const CSolvaireView* view, MessageBoxService& boxes, std::string& where) {
  counties.seek(entry.countyOffset);
  std::string line;
  std::int64_t header_at = counties.position();
  where = "block at byte " + std::to_string(header_at) + " (state " + record.GetCode() + ")";
  if (!counties.read_line(line)) return !counties.failed();  // at or past the end: no counties
  std::vector<CoordinateRecord> records;
  const std::string_view county_code = std::string_view(record.county_code()).substr(0, 2);
  for (;;) {
    CountyHeader header = split_county_header(line);
    if (std::string_view(header.code).substr(0, 2) != county_code) break;
    where = "block at byte " + std::to_string(header_at) + " (county " + header.code + ")";
    if (header.countTooLarge || !counties.read_records(header.count, records)) return false;
    record.AddCounty(std::move(header.name), std::move(header.code), records.data(),
                     static_cast<int>(header.count), view, &boxes);
    header_at = counties.position();
    where = "block at byte " + std::to_string(header_at) + " (state " + record.GetCode() + ")";
    if (!counties.read_line(line)) break;
  }
  return !counties.failed();
}

}  // namespace

std::string data_file_path(std::string_view dataDir, std::string_view fileName) {
  std::string path(dataDir.empty() ? std::string_view(".") : dataDir);
  path += '\\';
  path += fileName;
  return path;
}

CStateRecord* CSolvaireDoc::find_state(std::string_view code) const {
  for (const auto& record : m_stateList) {
    if (iequals(record->GetCode(), code)) return record.get();
  }
  return nullptr;
}

bool CSolvaireDoc::OnNewDocument(std::string_view dataDir, const CSolvaireView* view,
                                 MessageBoxService& boxes, WaitCursorService* wait) {
  m_stationList.clear();
  m_stateList.clear();
  auto fail = [&](const std::string& text, const char* caption, MessageIcon icon) {
    boxes.show_message(text, caption, icon);
    m_stationList.clear();
    m_stateList.clear();
    return false;
  };

  try {
    // The map index: 49 well-formed lines; blank lines do not count.
    std::vector<std::string> lines;
    const std::string index_path = data_file_path(dataDir, kIndexFileName);
    ReadResult rr = read_text_lines(index_path, lines);
    if (rr == ReadResult::CannotOpen)
      return fail(cannot_open_in(kIndexFileName, dataDir), "Error", MessageIcon::None);
    if (rr == ReadResult::ReadError) return fail(bad_data_at(index_path), "Error", MessageIcon::None);
    std::vector<IndexEntry> entries;
    int non_blank = 0;
    int first_malformed = 0;  // line number of the first line that does not scan
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      if (trim_trailing_space(line).empty()) continue;
      const std::string line_no = "line " + std::to_string(i + 1);
      if (++non_blank > kStateCount)
        return fail("too many states\n" + index_path + ", " + line_no, "error", MessageIcon::None);
      IndexEntry e;
      if (scan_index_line(line, e)) {
        entries.push_back(std::move(e));
      } else if (first_malformed == 0) {
        first_malformed = static_cast<int>(i + 1);
      }
    }
    if (first_malformed > 0)
      return fail(bad_data_at(index_path, "line " + std::to_string(first_malformed)), "Error",
                  MessageIcon::None);
    if (static_cast<int>(entries.size()) < kStateCount)
      return fail(bad_data_at(index_path, std::to_string(entries.size()) + " state lines of " +
                                              std::to_string(kStateCount)),
                  "Error", MessageIcon::None);

    WaitScope wait_scope(wait);
    BinaryFile states_file;
    BinaryFile counties_file;
    const std::string states_path = data_file_path(dataDir, kStatesFileName);
    const std::string counties_path = data_file_path(dataDir, kCountiesFileName);
    const std::string stations_path = data_file_path(dataDir, kStationsFileName);
    if (!open_binary(states_path, states_file))
      return fail(cannot_open_in(kStatesFileName, dataDir), "Error", MessageIcon::None);
    if (!open_binary(counties_path, counties_file))
      return fail(cannot_open_in(kCountiesFileName, dataDir), "Error", MessageIcon::None);
    std::vector<std::string> station_lines;
    rr = read_text_lines(stations_path, station_lines);
    if (rr == ReadResult::CannotOpen)
      return fail("Can't open file: '" + stations_path + "'", "Error", MessageIcon::Error);
    if (rr == ReadResult::ReadError) return fail(bad_data_at(stations_path), "Error", MessageIcon::None);

    BlockReader states(states_file);
    BlockReader counties(counties_file);
    m_stateList.reserve(entries.size());
    for (const IndexEntry& entry : entries) {
      auto record = std::make_unique<CStateRecord>(entry.stateCode, entry.countyCode);
      std::string where;
      if (!load_outlines(states, entry, *record, view, where))
        return fail(bad_data_at(states_path, where), "Error", MessageIcon::None);
      if (!load_counties(counties, entry, *record, view, boxes, where))
        return fail(bad_data_at(counties_path, where), "Error", MessageIcon::None);
      m_stateList.push_back(std::move(record));
    }

    // Stations go to the first state whose code equals the last two characters of the name exactly.
    for (const std::string& line : station_lines) {
      StationLine s;
      if (!scan_station_line(line, s)) continue;
      const std::string_view code = last_two(s.name);
      for (const auto& record : m_stateList) {
        if (record->GetCode() == code) {
          record->AddStation(s.latitude, s.longitude, s.number, s.name, &m_stationList, view);
          break;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return fail(kNoMemory, "Error", MessageIcon::None);
  }
  return true;
}

}  // namespace kestrand::solvaire
