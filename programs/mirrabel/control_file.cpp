/*
 * Reads the control file and the fire-severity matrix into MirrabelData and echoes the control
 * values. Both readers take the same path: read_text_lines loads the whole file,
 * drop_byte_order_mark checks its start, and ListReader hands out items that are then stored or
 * parsed. read_control_file has to come first, because the matrix file is looked for in the
 * DATAPATH it sets. Any failure goes to stop_run, and the code after those calls relies on it not
 * returning.
 */
#include "mirrabel/control_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "mirrabel/stop_sequence.h"
#include "platform/fortran_format.h"
#include "platform/input_identity.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/text_marks.h"
#include "platform/trimmed.h"

namespace kestrand::mirrabel {

namespace {

// True when the rest of `line` from `pos` starts, after blanks, with an unquoted slash.
bool slash_next(std::string_view line, std::size_t pos) {
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  return pos < line.size() && line[pos] == '/';
}

}  // namespace

// Each call starts on a fresh line and drops what is left of the last line it used. Asked for 3
// items, the lines "1,2" and "3,4" give 1, 2, 3, and the 4 is lost. False means the lines ran out
// first; a count of 0 succeeds without using a line.
bool ListReader::read(std::size_t count, std::vector<std::optional<std::string>>& items) {
  items.assign(count, std::nullopt);
  std::size_t got = 0;
  while (got < count) {
    if (next_ >= lines_.size()) return false;
    const std::string& line = lines_[next_++];
    std::size_t pos = 0;
    std::string item;
    while (got < count) {
      // A slash ends the whole read successfully, leaving the remaining items unset so that
      // callers keep their defaults.
      if (slash_next(line, pos)) return true;
      if (!next_list_item(line, pos, item)) break;  // the line is used up: go on to the next one
      // An empty item is a null value between commas: it stays unread.
      if (!item.empty()) items[got] = item;
      ++got;
    }
  }
  return true;
}

bool read_text_lines(std::string_view user_path, std::vector<std::string>& lines) {
  // A folder of that name opens as a stream but fails (and throws) when read.
  if (!file_exists(user_path)) return false;
  note_input_file(user_path);
  // Binary mode passes the line ends on unchanged, leaving their handling to split_text_lines.
  // `lines` is assigned only after a complete read, so a failure leaves it as it was.
  std::ifstream in(resolve_path(user_path), std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  lines = split_text_lines(text);
  return true;
}

char drive_letter(const std::vector<std::string>& args) {
  if (args.empty() || args.front().empty()) return 'c';
  return args.front().front();
}

std::string control_folder(char drive) {
  return std::string(1, drive) + ":\\work\\Kestrand\\WEPP\\";
}

void read_control_file(MirrabelData& d) {
  Console& console = *d.console;
  const std::string name = trimmed_right(d.CTLPATH) + "input.txt";
  std::vector<std::string> lines;
  const bool opened = read_text_lines(name, lines);
  if (const std::string refusal = drop_byte_order_mark(lines, name); !refusal.empty())
    stop_run(console, refusal, kReturnToStop);
  ListReader reader(std::move(lines));
  // The order of these pointers is the order of the lines in the file.
  std::string* values[] = {&d.DATAPATH, &d.GRIDID, &d.SHAPEFILE, &d.FUELFILE, &d.FLAMEFILE};
  std::vector<std::optional<std::string>> items;
  for (int line = 1; line <= 5; ++line) {
    if (!opened || !reader.read(1, items)) {
      if (line == 1) stop_run(console, "Error reading " + name, kReturnToStop);
      stop_run(console, "Error reading line " + std::to_string(line) + " in " + name, kReturnToStop);
    }
    // A null item leaves the field with the value it had before the call.
    if (items[0]) *values[line - 1] = *items[0];
  }
}

void echo_control_values(const MirrabelData& d) {
  Console& console = *d.console;
  console.free_line("DataPath: " + trimmed_right(d.DATAPATH));
  console.free_line("Reference grid: elev_" + trimmed_right(d.GRIDID));
  console.free_line("Shapefile: " + d.SHAPEFILE);
  console.free_line("Fuels model grid: " + d.FUELFILE);
  console.free_line("Flame length grid: " + d.FLAMEFILE);
  console.free_line("Fire severity matrix: " + trimmed_right(d.DATAPATH) + "fuels.txt");
}

void read_severity_matrix(MirrabelData& d) {
  Console& console = *d.console;
  const std::string name = trimmed_right(d.DATAPATH) + "fuels.txt";
  std::vector<std::string> lines;
  if (!read_text_lines(name, lines)) stop_run(console, "Error opening " + name, kReturnToStop);
  if (const std::string refusal = drop_byte_order_mark(lines, name); !refusal.empty())
    stop_run(console, refusal, kReturnToStop);
  ListReader reader(std::move(lines));
  std::vector<std::optional<std::string>> items;
  auto fail = [&](const std::string& what) {
    stop_run(console, "Error reading " + what + " in " + name, kReturnToStop);
  };
  // A count: one read of one integer of 0 or more (an unread value keeps 0).
  auto read_count = [&](const std::string& what) {
    std::int32_t n = 0;
    if (!reader.read(1, items) || (items[0] && !parse_list_int(*items[0], n))) fail(what);
    if (n < 0) fail(what);
    return n;
  };

  SeverityMatrix m;
  m.NFLAME = read_count("the number of flame-length limits");
  // Slot 0 is a filler of 0.0, so limit i sits at index i.
  m.FLAMEHEIGHT.assign(1, 0.0f);
  for (std::int32_t i = 1; i <= m.NFLAME; ++i) {
    float limit = 0.0f;
    if (!reader.read(1, items) || (items[0] && !parse_list_real(*items[0], limit)))
      fail("flame-length limit " + std::to_string(i));
    m.FLAMEHEIGHT.push_back(limit);
  }
  m.NFUEL = read_count("the number of fuel models");
  // Columns run 0..NFLAME + 1, but the file supplies only 1..NFLAME + 1. With 3 limits the width
  // is 5 and each fuel model has 4 classes, so model 2, class 3 comes from rows[1 * 4 + 2] =
  // rows[6].
  const auto width = static_cast<std::size_t>(m.NFLAME) + 2;
  std::vector<std::int32_t> rows;  // the fuel rows as read, before the matrix is sized
  for (std::int32_t i = 1; i <= m.NFUEL; ++i) {
    if (!reader.read(width - 1, items)) fail("the severity classes of fuel model " + std::to_string(i));
    for (const auto& item : items) {
      std::int32_t v = 0;
      if (item && !parse_list_int(*item, v)) fail("the severity classes of fuel model " + std::to_string(i));
      rows.push_back(v);
    }
  }
  // Row 0 and column 0 stay 0. Sizing waits until all rows are read, so a fuel count larger than
  // the file can fill stops at the missing row instead of allocating for it.
  m.SEVERITY.assign((static_cast<std::size_t>(m.NFUEL) + 1) * width, 0);
  for (std::int32_t i = 1; i <= m.NFUEL; ++i)
    for (std::int32_t k = 1; k <= m.NFLAME + 1; ++k)
      m.at(i, k) = rows[static_cast<std::size_t>(i - 1) * (width - 1) + static_cast<std::size_t>(k - 1)];
  // Row 0 exists even with no fuel models, so the range is never empty, and its zeros keep
  // NSEVERITY from falling below 0.
  m.NSEVERITY = *std::max_element(m.SEVERITY.begin(), m.SEVERITY.end());
  d.matrix = std::move(m);
  // One slot for each fuel model from -1 to NFUEL. The count is taken from d.matrix because m has
  // just been moved from.
  d.VEGCNT.assign(static_cast<std::size_t>(d.matrix.NFUEL) + 2, 0.0f);
}

}  // namespace kestrand::mirrabel
