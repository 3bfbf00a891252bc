/*
 * Turns input bytes into files in one folder per process and keeps one input's state from reaching
 * the next. The first call of work_folder() creates that folder and points the drive variables at
 * it, and the file helpers build their paths on it. FuzzScope makes that call before it resets the
 * modules' state and swaps the console streams and cell budget. Files outlive a scope, so a
 * harness overwrites or drops those it depends on.
 */
#include "fuzz_support.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "datatable/data_table.h"
#include "datatable/shapefile_reader.h"
#include "dem/dem.h"
#include "inputfile/attribute_list.h"
#include "inputfile/utilities.h"
#include "platform/cell_budget.h"
#include "platform/console.h"
#include "platform/file_units.h"

namespace kestrand::fuzz {

namespace {

// A folder of its own under TMPDIR, or /dev/shm (memory-backed, so each input costs no disk I/O),
// or /tmp; removed when the process ends.
struct WorkFolder {
  std::string path;
  WorkFolder() {
    std::string base;
    if (const char* t = std::getenv("TMPDIR"); t != nullptr && *t != '\0') {
      base = t;
    } else if (std::filesystem::is_directory("/dev/shm")) {
      base = "/dev/shm";
    } else {
      base = "/tmp";
    }
    std::string pattern = base + "/kestrand_fuzz_XXXXXX";
    // mkdtemp fills in the X's inside pattern itself, so path is copied only after it succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
    // All 26 letters lead to the same folder, so c: and d: name the same files; the final 1
    // replaces values already set.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      ::setenv((std::string("KESTRAND_DRIVE_") + letter).c_str(), path.c_str(), 1);
  }
  ~WorkFolder() {
    // With an error_code a failed removal is ignored instead of throwing from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// A stream that drops what is written to it.
class NullBuffer : public std::streambuf {
 protected:
  // Returning EOF would signal failure and set the stream's badbit, so EOF is answered with 0.
  int overflow(int c) override { return c == EOF ? 0 : c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// buffer comes before out because out is constructed on its address.
struct Quiet {
  NullBuffer buffer;
  std::ostream out{&buffer};
  std::istringstream in;
};

Quiet& quiet() {
  static Quiet q;
  return q;
}

// A single slot, so scopes must not nest: an inner one would overwrite the outer one's saved
// value.
std::optional<std::int64_t> g_savedBudget;

}  // namespace

const std::string& work_folder() {
  static WorkFolder folder;
  return folder.path;
}

std::string work_file(std::string_view name) {
  return work_folder() + "/" + std::string(name);
}

void put_file(std::string_view name, std::string_view bytes) {
  std::ofstream out(work_file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void drop_file(std::string_view name) {
  std::error_code ec;
  std::filesystem::remove(work_file(name), ec);
}

void put_small_dem(std::string_view id) {
  constexpr int kCols = 8;
  constexpr int kRows = 6;
  const std::string header =
      "NCOLS " + std::to_string(kCols) + "\nNROWS " + std::to_string(kRows) +
      "\nXLLCORNER 0.0\nYLLCORNER 0.0\nCELLSIZE 10.0\nNODATA_VALUE -9999.0\nBYTEORDER LSBFIRST\n";
  std::vector<float> elev;
  std::vector<float> angle;
  std::vector<float> area;
  for (int r = 0; r < kRows; ++r) {  // north row first, as the files hold them
    // Rows 0 to 5 give 2, 1, 0, 0, 1, 2, so rows 2 and 3 form the valley floor.
    const float acrossValley =
        r < kRows / 2 ? static_cast<float>(kRows / 2 - 1 - r) : static_cast<float>(r - kRows / 2);
    for (int c = 0; c < kCols; ++c) {
      elev.push_back(100.0f + 2.0f * static_cast<float>(c) + 3.0f * acrossValley);
      // Radians counterclockwise from east: the floor flows west, the north side south and the
      // south side north, each down the slope of elev.
      const bool valley = r == kRows / 2 - 1 || r == kRows / 2;
      angle.push_back(valley ? 3.14159265f : (r < kRows / 2 ? 4.71238898f : 1.57079633f));
      // On the floor column 7 gets 300 and column 0 gets 2400; the two outlet cells together make
      // 4800, the area of all 48 cells.
      area.push_back(valley ? 100.0f * static_cast<float>((kCols - c) * kRows / 2) : 100.0f);
    }
  }
  const auto bytes = [](const std::vector<float>& v) {
    return std::string_view(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
  };
  const std::string name(id);
  for (const std::string_view prefix : {"elev_", "ang_", "accum_"})
    put_file(std::string(prefix) + name + ".hdr", header);
  put_file("elev_" + name + ".flt", bytes(elev));
  put_file("ang_" + name + ".flt", bytes(angle));
  put_file("accum_" + name + ".flt", bytes(area));
}

bool names_stay_inside(std::string_view input) {
  if (input.find("..") != std::string_view::npos || input.find('/') != std::string_view::npos) return false;
  // The character before each backslash decides: c:\a\b passes, while a leading, doubled or
  // space-preceded backslash fails.
  for (std::size_t k = input.find('\\'); k != std::string_view::npos; k = input.find('\\', k + 1)) {
    if (k == 0) return false;
    const unsigned char before = static_cast<unsigned char>(input[k - 1]);
    if (!(std::isalnum(before) || before == '_' || before == ':')) return false;
  }
  return true;
}

InWorkFolder::InWorkFolder() {
  std::error_code ec;
  previous_ = std::filesystem::current_path(ec).string();
  std::filesystem::current_path(work_folder(), ec);
}

InWorkFolder::~InWorkFolder() {
  std::error_code ec;
  if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
}

std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size, std::size_t maxParts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  // Stops one short of maxParts so the remainder, later separators included, becomes the last
  // part. The result therefore has at least one element, even for empty input, and its views point
  // into data.
  while (parts.size() + 1 < maxParts) {
    const std::size_t k = rest.find(kPartSeparator);
    if (k == std::string_view::npos) break;
    parts.push_back(rest.substr(0, k));
    rest.remove_prefix(k + kPartSeparator.size());
  }
  parts.push_back(rest);
  return parts;
}

FuzzScope::FuzzScope() {
  work_folder();
  utilities_state().reset();  // no scratch folder: a grid that does not fit in memory is refused
  dem_module_state().reset();
  file_units().reset();
  shapefile_reader_state().reset();
  read_list_settings().reset();
  datatable_state().reset();
  g_savedBudget = cell_budget();
  set_cell_budget(kCellBudget);
  Quiet& q = quiet();
  // The streams are shared by all scopes, so old error flags are cleared; an empty in makes
  // console reads meet end of input at once.
  q.out.clear();
  q.in.str("");
  q.in.clear();
  // KESTRAND_FUZZ_VERBOSE=1 keeps the readers' console lines, to look into one input.
  static const bool verbose = std::getenv("KESTRAND_FUZZ_VERBOSE") != nullptr;
  if (!verbose) console().set_output(&q.out);
  console().set_input(&q.in);
}

FuzzScope::~FuzzScope() {
  console().set_output(nullptr);
  console().set_input(nullptr);
  set_cell_budget(g_savedBudget);
  file_units().reset();
}

}  // namespace kestrand::fuzz
