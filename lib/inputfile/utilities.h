// Utilities shared by the keyword readers, table writers and main procedures: yes/no values,
// name = value arguments, file names, reals compared and written with a chosen count of decimals,
// the run timer, free file units, file existence and size, and scratch files. Failures are printed
// reports with the results the routines give (-1, blank text, unit -1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_units.h"

namespace kestrand {

bool StringIsTrue(std::string_view text);
// How SplitArgument finds the end of the name: at a comparison operator ("<", ">", "<=", ">=") or
// "=" (the usual form), or at the first "=" alone (Jessamor's form: "AREA > 5" is all value).
enum class SplitForm { WithOperators, EqualsOnly };
void SplitArgument(std::string_view argument, std::string& name, std::string& value,
                   SplitForm form = SplitForm::WithOperators);
// The two parts that SplitArgument gives, as one value.
struct ArgumentParts {
  std::string name;
  std::string value;
};
ArgumentParts split_argument(std::string_view argument, SplitForm form = SplitForm::WithOperators);
std::string ArgumentFileName(std::string_view argument);
void StripExtension(std::string& text);
bool RealsEqual(double a, double b);
// True when two 4-byte reals differ by less than the smallest normal 4-byte real (1.1754944e-37).
bool Reals4Equal(float a, float b);
// The decimal counts GetRealValue takes: 0 to 19 (the usual form), or 0 to 15 (Jessamor's form,
// whose refusal says "Currently handles up to 15 decimal places"). A refused count gives a blank text.
enum class DecimalRange { UpTo19, UpTo15 };
void GetRealValue(double value, int decimals, std::string& text, DecimalRange range = DecimalRange::UpTo19);
void GetRealValue_sp(float value, int decimals, std::string& text, DecimalRange range = DecimalRange::UpTo19);
// The clock lines of the run timer. Standard: hours 0..11 AM and 12..23 PM (12 PM at noon),
// minutes with two digits ("9:05 AM"), the "Done" line's hour keeping its leading blank.
// NoonAM (Jessamor's form): hours 0..12 written as they are with AM (noon is "12 AM"), 13..23 less
// 12 with PM; minutes, like seconds, right-aligned in two places without a leading zero
// ("9: 5 AM"); the "Done" line's hour without its leading blank, as in the start lines.
enum class TimerForm { Standard, NoonAM };
void Timer(std::optional<bool> start = std::nullopt, std::optional<bool> finish = std::nullopt,
           TimerForm form = TimerForm::Standard);

// One name read from a console line: a quoted item whole, else the text up to the first blank,
// comma or tab. (A list-directed read would also end it at a slash, which here separates folders.)
std::string read_name_item(std::string_view line);
// A program's input-file path: the first command-line argument when it is given and at most
// `maxLength` characters long, else one name read with `read_name_item` after the console prompt
// (by default "Input file (full path): ").
std::string input_file_path(const std::vector<std::string>& args, size_t maxLength = 120,
                            std::string_view prompt = "Input file (full path): ");

int FreeUnit();
bool ShapefileExists(std::string_view name);
bool FltFileExists(std::string_view name);
std::int64_t fsize(std::string_view fileName);

// With `scratchPath` alone: sets and tests the run's scratch directory (with a uniquely named
// probe file). With `unit` and `recordLength`: creates a new scratch file there, exclusively
// ("Scratch" and the first free number from 0; a name taken meanwhile moves on to the next), holds
// a unit for it in file_units() (the caller releases it and deletes the file when done) and, when
// `file` is given, hands over the open descriptor (read and write). `status` is 0 on success and
// non-zero on failure (then `unit` is -1 and the failure is printed); `fileName` is set on success.
void OpenBinaryScratchFile(int& status, int* unit = nullptr, std::string* fileName = nullptr,
                           std::optional<int> recordLength = std::nullopt,
                           std::optional<std::string> scratchPath = std::nullopt, BinaryFile* file = nullptr);

// Whether the run's scratch directory can take a file of `bytes` bytes: false without a scratch
// directory or when its file system has less free space (an unknown free space does not refuse).
bool scratch_can_hold(std::int64_t bytes);

// Run-wide state of this module (the timer and the scratch path); `reset()` returns it to the
// state at program start, so tests can run programs in-process one after another.
struct UtilitiesState {
  bool timerStarted = false;
  int startYear = 0, startMonth = 0, startDay = 0;
  std::string startLongTime;
  std::string scratchPath;
  bool scratchPathSet = false;
  void reset() { *this = UtilitiesState(); }
};
UtilitiesState& utilities_state();

}  // namespace kestrand
