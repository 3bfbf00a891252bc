// Mirrabel's control values: the drive letter and control folder, the control file "input.txt" with
// its five values (data folder, grid ID, reach shapefile, fuel-model and flame-length grids) and the
// fire-severity matrix "fuels.txt" of the data folder, both read with free-format reads. Failures
// write their message and the stop line, read one console line and throw RunStopped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mirrabel/program_data.h"

namespace kestrand::mirrabel {

// Free-format (list-directed) reads over the lines of a text file. Each read starts at the next
// unread line; a value ends at a blank, a comma or the line's end unless it is quoted; lines without
// a value are passed over and a read that needs more values goes on to the next lines; an unquoted
// slash ends the read, leaving its other values unread; what a line holds after the read's last
// value is ignored. Values are never cut.
class ListReader {
 public:
  explicit ListReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  // One read of `count` values: items[i] is value i, or nullopt when the read left it unread (a
  // slash, or a null value between two commas). False when the lines end first.
  bool read(std::size_t count, std::vector<std::optional<std::string>>& items);

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;  // the next unread line
};

// The lines of an existing text file (letter-case rule; LF or CR LF); false when it cannot be read.
bool read_text_lines(std::string_view user_path, std::vector<std::string>& lines);

// The drive letter: the first character of argument 1, else 'c'.
char drive_letter(const std::vector<std::string>& args);

// CTLPATH: the drive letter followed by ":\work\Kestrand\WEPP\".
std::string control_folder(char drive);

// Reads DATAPATH, GRIDID, SHAPEFILE, FUELFILE and FLAMEFILE from TRIM(CTLPATH) + "input.txt".
// A read that fails stops with "Error reading <file>" (line 1) or "Error reading line <n> in <file>".
void read_control_file(MirrabelData& d);

// The six echo lines of the control values.
void echo_control_values(const MirrabelData& d);

// Reads TRIM(DATAPATH) + "fuels.txt" into d.matrix and allocates VEGCNT(-1..NFUEL). A missing file
// stops with "Error opening <file>"; a count, limit or row that cannot be read (or a negative count)
// stops with "Error reading <what> in <file>".
void read_severity_matrix(MirrabelData& d);

}  // namespace kestrand::mirrabel
