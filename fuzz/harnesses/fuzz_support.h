// What every fuzz harness shares: a private working folder (drive c: maps to it), a quiet console
// that never waits for input, the run-wide state of every module reset before each input, a cell
// budget that stands for a small machine, and the split of one input into the files it stands for.
// Harness bodies return 0 for every input; a crash, a sanitizer report, an exception other than
// the run-end one, a hang or a runaway allocation is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrand::fuzz {

// The separator between the files of one input (for harnesses that read several files).
inline constexpr std::string_view kPartSeparator = "\n#~~#\n";

// Most cells one grid may hold in memory during a harness (16 MiB of real32 cells).
inline constexpr std::int64_t kCellBudget = std::int64_t{1} << 22;

// Set up for one input and undone at the end of the scope: state reset, console silenced, cell
// budget set, no scratch folder. Not re-entrant. With KESTRAND_FUZZ_VERBOSE set in the
// environment the console is left as it is, to look into one input.
class FuzzScope {
 public:
  FuzzScope();
  ~FuzzScope();
  FuzzScope(const FuzzScope&) = delete;
  FuzzScope& operator=(const FuzzScope&) = delete;
};

// The process's working folder for harness files (created once, removed at exit), without a
// trailing slash; every drive letter (c: and the others) stands for it.
const std::string& work_folder();

// work_folder() + "/" + name
std::string work_file(std::string_view name);

// Writes `bytes` to work_file(name), replacing it.
void put_file(std::string_view name, std::string_view bytes);

// Removes work_file(name) if it exists.
void drop_file(std::string_view name);

// Writes the small DEM a program harness runs on, under drive c: (the work folder): the elevation
// "elev_<id>", the flow angles "ang_<id>" and the contributing area "accum_<id>" (.flt with .hdr),
// 8 x 6 cells of 10 m from (0, 0): a valley along the middle rows that drains west out of the grid.
void put_small_dem(std::string_view id);

// For harnesses of runs that write files or probe folders named in the input: true when every name
// in `input` stays inside the work folder, so long as names without a drive are taken from it
// (InWorkFolder): no "..", no "/" and no backslash that starts a name (one that follows a drive's ":",
// a letter, a digit or "_" continues a name). Other inputs are passed over.
bool names_stay_inside(std::string_view input);

// Makes the work folder the current folder for the scope (names without a drive are found there)
// and restores the previous one.
class InWorkFolder {
 public:
  InWorkFolder();
  ~InWorkFolder();
  InWorkFolder(const InWorkFolder&) = delete;
  InWorkFolder& operator=(const InWorkFolder&) = delete;

 private:
  std::string previous_;
};

// The input cut at each kPartSeparator into at most `maxParts` parts (the last one takes the rest).
std::vector<std::string_view> split_parts(const std::uint8_t* data, std::size_t size, std::size_t maxParts);

}  // namespace kestrand::fuzz
