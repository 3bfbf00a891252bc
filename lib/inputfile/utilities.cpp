#include "inputfile/utilities.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>

#include "inputfile/error_list.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error_code_text.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kOpenScratchRoutine = "OpenBinaryScratchFile in Utilities";
constexpr const char* kFsizeRoutine = "fsize in Utilities";

}  // namespace

UtilitiesState& utilities_state() {
  static UtilitiesState s;
  return s;
}

// reset_run_state() returns this state to its start.
[[maybe_unused]] const bool kRunStateResetRegistered =
    register_run_state_reset([] { utilities_state().reset(); });

// ---------------------------------------------------------------------------------------------
// Text routines

bool StringIsTrue(std::string_view text) {
  std::string_view t = trim_left(text);
  if (t.empty()) return false;
  char c = t[0];
  if (c == '.') {
    if (t.size() < 2) return false;
    c = t[1];
  }
  return c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

void SplitArgument(std::string_view argument, std::string& name, std::string& value, SplitForm form) {
  // Positions are 1-based here, 0 meaning "not present", as the split rule is written in them.
  size_t k = form == SplitForm::EqualsOnly ? std::string_view::npos : argument.find_first_of("<>");
  size_t a = (k == std::string_view::npos) ? 0 : k + 1;
  k = argument.find('=');
  size_t e = (k == std::string_view::npos) ? 0 : k + 1;
  size_t c = (e != 0) ? e : a;
  if (c <= 1) {
    name.clear();
    value = std::string(trim_right(argument));
    return;
  }
  // The name ends before a comparison operator when there is one (so "AREA >= 5" names AREA).
  size_t nameEnd = (a != 0) ? a - 1 : c - 1;
  name = std::string(trim(argument.substr(0, nameEnd)));
  value = std::string(trim(argument.substr(c)));
}

ArgumentParts split_argument(std::string_view argument, SplitForm form) {
  ArgumentParts parts;
  SplitArgument(argument, parts.name, parts.value, form);
  return parts;
}

void StripExtension(std::string& text) {
  std::string t(trim(text));
  if (t.size() >= 4 && t[t.size() - 4] == '.') t.resize(t.size() - 4);
  text = std::string(trim_right(t));
}

std::string ArgumentFileName(std::string_view argument) {
  size_t k = argument.find('=');
  std::string name(k == std::string_view::npos ? argument : argument.substr(k + 1));
  StripExtension(name);
  return name;
}

bool RealsEqual(double a, double b) {
  return std::fabs(a - b) < 2.2250738585072014e-307;
}

bool Reals4Equal(float a, float b) {
  return std::fabs(a - b) < 1.1754944e-37f;
}

namespace {

// Writes `value` in the minimal fixed form with `decimals` decimals into a 25-character text;
// an unsupported count is reported under `routine`, a value too long gives -9999 in that form.
void real_value_text(double value, int decimals, std::string& text, const char* routine, DecimalRange range) {
  constexpr size_t kWidth = 25;
  text.clear();
  // Twenty decimals are refused too: the fallback text (-9999 with 20 decimals) would not fit.
  const bool upTo15 = range == DecimalRange::UpTo15;
  if (decimals < 0 || decimals > (upTo15 ? 15 : 19)) {
    report_now(1000, {.routine = routine,
                      .message = upTo15 ? "Currently handles up to 15 decimal places"
                                        : "Currently handles up to 20 decimal places"});
    return;
  }
  std::string s = fixed_minimal(value, decimals);
  if (s.size() > kWidth) s = fixed_minimal(-9999.0, decimals);
  text = s;
}

}  // namespace

void GetRealValue(double value, int decimals, std::string& text, DecimalRange range) {
  real_value_text(value, decimals, text, "GetRealValue in Utilities", range);
}

void GetRealValue_sp(float value, int decimals, std::string& text, DecimalRange range) {
  real_value_text(static_cast<double>(value), decimals, text, "GetRealValue_sp in Utilities", range);
}

// ---------------------------------------------------------------------------------------------
// Run timer

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};

const char* month_name(int month) {
  return (month >= 1 && month <= 12) ? kMonthNames[month - 1] : "";
}

// Hour on the 12-hour dial and its suffix. Standard: 0..11 AM (0 stays 0), 12 PM, 13..23 less 12
// PM. NoonAM: 0..12 AM as they are, 13..23 less 12 PM.
std::pair<int, const char*> clock_hour(int hour, TimerForm form) {
  if (hour < 12 || (hour == 12 && form == TimerForm::NoonAM)) return {hour, " AM"};
  if (hour == 12) return {12, " PM"};
  return {hour - 12, " PM"};
}

// The minute in two places: with a leading zero (Standard), or right-aligned with a blank (NoonAM).
std::string two_place_minute(int minute, TimerForm form) {
  if (form == TimerForm::NoonAM) return format_i(minute, 2);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", minute);
  return buf;
}

// "h:mm AM" with the hour right-aligned in two places.
std::string short_time(const LocalDateTime& t, TimerForm form) {
  auto [h, suffix] = clock_hour(t.hour, form);
  return format_i(h, 2) + ":" + two_place_minute(t.minute, form) + suffix;
}

// "hh:mm:ss:mmm AM", 15 characters; seconds and milliseconds right-aligned with blanks.
std::string long_time(const LocalDateTime& t, TimerForm form) {
  auto [h, suffix] = clock_hour(t.hour, form);
  return format_i(h, 2) + ":" + two_place_minute(t.minute, form) + ":" + format_i(t.second, 2) + ":" +
         format_i(t.millisecond, 3) + suffix;
}

std::string date_text(int year, int month, int day) {
  return std::string(month_name(month)) + " " + std::to_string(day) + ", " + format_i(year, 4);
}

}  // namespace

void Timer(std::optional<bool> start, std::optional<bool> finish, TimerForm form) {
  UtilitiesState& st = utilities_state();
  bool starting;
  if (start.value_or(false) || (!start && !finish)) {
    starting = true;
  } else if (finish.value_or(false) && !start) {
    starting = false;
  } else {
    starting = !st.timerStarted;
  }

  if (starting) {
    LocalDateTime t = now_local();
    console().free_line("Started " + date_text(t.year, t.month, t.day) + " at " +
                        std::string(trim_left(short_time(t, form))));
    console().empty_line();
    st.startYear = t.year;
    st.startMonth = t.month;
    st.startDay = t.day;
    st.startLongTime = long_time(t, form);
    st.timerStarted = true;
    return;
  }

  // Finishing without a start in this run has no start values: only the "Done" line is written.
  if (st.timerStarted) {
    console().free_line("Started " + date_text(st.startYear, st.startMonth, st.startDay) + " at " +
                        std::string(trim_left(st.startLongTime)));
  }
  // The "Done" line writes the long time whole: a one-digit hour keeps its leading blank there
  // (only the two "Started" lines drop it), except in the NoonAM form, which drops it there too.
  LocalDateTime t = now_local();
  const std::string doneTime = long_time(t, form);
  console().free_line("Done    " + date_text(t.year, t.month, t.day) + " at " +
                      (form == TimerForm::NoonAM ? std::string(trim_left(doneTime)) : doneTime));
}

// ---------------------------------------------------------------------------------------------
// Names read from the console

std::string read_name_item(std::string_view line) {
  const std::string_view text = trim_left(line);
  if (!text.empty() && (text.front() == '\'' || text.front() == '"')) {
    std::string item;
    size_t pos = 0;
    next_list_item(text, pos, item);
    return item;
  }
  return std::string(text.substr(0, text.find_first_of(" ,\t")));
}

std::string input_file_path(const std::vector<std::string>& args, size_t maxLength, std::string_view prompt) {
  if (!args.empty() && !args.front().empty() && args.front().size() <= maxLength) return args.front();
  console().write(prompt);
  return read_name_item(console().read_line());
}

// ---------------------------------------------------------------------------------------------
// File routines

int FreeUnit() {
  return file_units().free_unit();
}

bool ShapefileExists(std::string_view name) {
  std::string base(trim(name));
  if (base.size() >= 4) {
    std::string_view tail = std::string_view(base).substr(base.size() - 4);
    if (tail == ".shp" || tail == ".SHP") base.resize(base.size() - 4);
  }
  return file_exists(base + ".shp") && file_exists(base + ".dbf") && file_exists(base + ".shx");
}

bool FltFileExists(std::string_view name) {
  std::string base(trim(name));
  StripExtension(base);
  return file_exists(base + ".flt") && file_exists(base + ".hdr");
}

std::int64_t fsize(std::string_view fileName) {
  std::string name(trim_right(fileName));
  BinaryFile f;
  UnitHold unit(name);
  // Only a regular file has a size here (a directory opens but is no file).
  if (!file_exists(name) || !f.open_existing(name)) {
    report_now(1000, {.routine = kFsizeRoutine, .message = "Error opening file " + name});
    return -1;
  }
  std::int64_t size = f.size();
  f.close();
  if (size <= 0) {
    report_now(1000, {.routine = kFsizeRoutine, .message = "Error reading file " + name});
    return -1;
  }
  return size;
}

namespace {

// A probe name that no user file is expected to carry; a taken name moves on to the next.
std::string probe_name(const std::string& dir, unsigned attempt) {
  static std::atomic<unsigned> serial{0};
  return dir + "KestrandProbe_" + std::to_string(static_cast<long>(::getpid())) + "_" +
         std::to_string(serial.fetch_add(1)) + "_" + std::to_string(attempt) + ".tmp";
}

// Creates a file exclusively and reports the outcome as an open status (0, or the system's
// non-zero error number).
int create_exclusive(BinaryFile& f, const std::string& name) {
  errno = 0;
  if (f.create(name, /*exclusive=*/true)) return 0;
  return errno != 0 ? errno : 1;
}

}  // namespace

bool scratch_can_hold(std::int64_t bytes) {
  const UtilitiesState& st = utilities_state();
  if (!st.scratchPathSet) return false;
  // Scratch files are the scratch path followed by their names: the folder is that text's.
  const std::int64_t free = free_space(directory_part(st.scratchPath + "Scratch"));
  return free < 0 || bytes <= free;
}

void OpenBinaryScratchFile(int& status, int* unit, std::string* fileName, std::optional<int> recordLength,
                           std::optional<std::string> scratchPath, BinaryFile* file) {
  (void)recordLength;  // records are addressed by byte offsets through the descriptor
  UtilitiesState& st = utilities_state();

  if (scratchPath) {
    st.scratchPath = std::string(trim(*scratchPath));
    // Probe the directory with a uniquely named file, so that no user file is replaced.
    BinaryFile probe;
    std::string probeName;
    // Probes that killed runs left in that folder go first, by the rule of the outputs' temporaries.
    remove_stale_process_files(native_path(directory_part(st.scratchPath + "Scratch")), "KestrandProbe_",
                               ".tmp");
    status = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && status == EEXIST; ++attempt) {
      probeName = probe_name(st.scratchPath, attempt);
      status = create_exclusive(probe, probeName);
    }
    if (status != 0) {
      // A folder that is missing is not found; one that is there but refuses a file (read-only,
      // another user's, a full disk) is named with the system's reason.
      if (status == ENOENT || status == ENOTDIR)
        report_now(1000,
                   {.routine = kOpenScratchRoutine, .message = "ScratchPath not found: " + st.scratchPath});
      else
        report_now(1000, {.routine = kOpenScratchRoutine,
                          .message = "Cannot write in the scratch folder " + st.scratchPath,
                          .message2 = error_code_line(status, st.scratchPath)});
      return;
    }
    probe.close();
    remove_file(probeName);
    st.scratchPathSet = true;
    if (unit == nullptr && file == nullptr) return;
  }

  if (!st.scratchPathSet) {
    report_now(1000,
               {.routine = kOpenScratchRoutine, .message = "Scratch-file path has not been initialized"});
    status = -1;
    if (unit != nullptr) *unit = -1;
    return;
  }

  // The first free number from 0 on each call; a name taken between the test and the exclusive
  // create moves on to the next number. The numbers go on past 9999.
  std::string name;
  BinaryFile f;
  int n = 0;
  for (;; ++n) {
    name = st.scratchPath + "Scratch" + std::to_string(n);
    if (path_exists(name)) continue;
    if (unit == nullptr && file == nullptr) break;  // only the name was asked for
    status = create_exclusive(f, name);
    if (status == EEXIST) continue;
    break;
  }

  if (unit != nullptr || file != nullptr) {
    if (status != 0) {
      report_now(2, {.routine = kOpenScratchRoutine, .fileName = name});
      if (unit != nullptr) *unit = -1;
      return;
    }
    if (unit != nullptr) *unit = file_units().acquire(name);
    if (file != nullptr) {
      *file = std::move(f);
    } else {
      f.close();
    }
  }
  status = 0;
  if (fileName != nullptr) *fileName = name;
}

}  // namespace kestrand
