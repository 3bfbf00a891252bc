// The station picker's switches: "size" (width and height of the main window), "state", "DataDir",
// "WndTitle", "OutFile" (each with one value) and "EnInterpolation" (no value), in any order and
// letter case, marked by '-' or '/'. The record is filled once at start-up and only read afterwards.
// Parsing never fails: a bad or missing value leaves its field at the default or gives what C's
// atoi gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrand::solvaire {

class CPickerCommandLineInfo {
 public:
  // One argument, without its leading '-' or '/' when `flag` is set. A pending switch takes it as
  // its value whatever it looks like; otherwise a flag names a switch (case ignored) and anything
  // else is ignored. `last` is not used.
  void ParseParam(std::string_view param, bool flag, bool last);

  // True while the switch just read still waits for a value.
  bool awaiting_value() const { return pending_ != 0; }

  std::string m_strWndTitle;  // window title; empty means "Solvaire"
  std::string m_strDataDir;   // folder of the data files; empty means "."
  std::string m_strState;     // state the map starts on; empty means none
  std::string m_strOutFile;   // station file; empty means "WeppClimate.txt"
  int m_nWndWidth = -1;       // main window size, applied only when both are above 0
  int m_nWndHeight = -1;
  int m_bEnInterpolation = 0;  // 1: the Climate Station dialog offers interpolation

 private:
  // 0 none, 1 "size", 2 "state", 3 "DataDir", 4 "WndTitle", 5 "OutFile".
  int pending_ = 0;
  // Of "size": 0 the width comes next, 1 the height.
  int sizeHalf_ = 0;
};

// Hands each argument after the program name to `ParseParam`: an argument beginning with '-' loses
// that character and is a flag; one beginning with '/' is a flag without it too, except while a
// switch waits for its value, when it is kept whole (an absolute path such as /data).
void ParseCommandLine(const std::vector<std::string>& args, CPickerCommandLineInfo& info);

// C's atoi: blanks skipped, an optional sign, decimal digits up to the first other character; no
// digits give 0. Values beyond the int range give the nearest int.
int atoi_text(std::string_view text);

}  // namespace kestrand::solvaire
