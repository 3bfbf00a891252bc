/*
 * Turns the loaded keyword file into one YieldSettings. Reader walks the file keyword by keyword,
 * and dispatch hands each one to a handler; the list handlers read on through the lines of their
 * own list, refilling the shared keyword_ and arguments_. Order in the file matters: a severity
 * list sets nSeverity, and the recovery, WEPP and output-severity lists are sized and checked
 * against it, so they have to come later. After the last keyword the summary is printed and the
 * set of inputs is tested for completeness. Failures go through stop_run, which does not return.
 */
#include "halbrune/yield_input.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "grid/map_units.h"
#include "grid/raster_header.h"
#include "grid/raster_reader.h"
#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/run_stop.h"
#include "platform/sorting.h"
#include "platform/text.h"
#include "variants/sediment/arguments.h"

namespace kestrand::halbrune {

namespace {

constexpr const char* kFlameList = "FLAME HEIGHT RASTER LIST";
constexpr const char* kClassList = "FLAME HEIGHT SEVERITY LIST";
constexpr const char* kRecoveryList = "RECOVERY WINDOW LIST";
constexpr const char* kWeppList = "INPUT WEPP CSV LIST";
// Used only to build messages: dispatch spells out the four accepted forms itself, so a message
// made from this name shows this form whichever one the file used.
constexpr const char* kSeverityList = "FIRE PROBABILITY BY SEVERITY RASTER LIST";
constexpr const char* kOutSeverityList = "OUTPUT PROBABILITY BY SEVERITY RASTER LIST";

// A plain substring search, so "END LIST" is also found in a keyword that has other words around
// it.
bool contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

// The value part of an argument (the text after its operator, or the whole argument).
std::string value_of(const std::string& argument, std::string* op = nullptr) {
  std::string name, value;
  // The argument's name is dropped here; handlers that care about names call SplitArgument
  // themselves.
  sediment::SplitArgument(argument, name, value, op);
  return value;
}

// A free-form integer or real read from a text; false when it holds none.
bool free_int(std::string_view text, std::int64_t& v) {
  return read_list_int(text, v);
}
bool free_real(std::string_view text, double& v) {
  return read_list_real(text, v);
}

// The fixed two-column integer read of a list's level: the first two characters, blanks ignored
// (two blanks read 0); false when they are not a number.
bool fixed_i2(std::string_view keyword, std::int64_t& v) {
  // Only the first two characters count: "12 high" gives 12 and "3 low" gives 3.
  std::string two(trim(keyword.substr(0, std::min<size_t>(2, keyword.size()))));
  std::string digits;
  for (char c : two)
    if (c != ' ') digits += c;
  // The zero matters to wepp_list, where a blank keyword thus names level 0, the unburned table;
  // in the class list a 0 is below the range and check_range refuses it.
  if (digits.empty()) {
    v = 0;
    return true;
  }
  return parse_list_int(digits, v);
}

// A level or entry number must name a place of its list: the arrays are sized from the list.
void check_range(std::int64_t number, std::int64_t least, std::int64_t greatest, const char* list,
                 ErrorList& errors) {
  // Has to run before the number is used, since the handlers index their arrays with it without
  // another test. When `greatest` is 0, as nSeverity is before a severity list has been read, no
  // number from 1 up can pass.
  if (number < least || number > greatest) stop_run(errors, std::string(list) + " number out of range");
}

// Lines of the lists that take their first argument must have one.
const std::string& first_argument(const std::vector<std::string>& arguments, const char* list,
                                  ErrorList& errors) {
  // stop_run does not return, so front() is reached only with at least one argument.
  if (arguments.empty()) stop_run(errors, std::string("Missing argument in ") + list);
  // A reference into the caller's vector. For Reader that is arguments_, which the next line read
  // refills, so the value has to be used or copied before then.
  return arguments.front();
}

// Holds references to the caller's file, settings, error list and console, and owns only the
// current line. Whatever must outlive the next GetLine has to be copied out of that line first.
class Reader {
 public:
  Reader(INPUTFILETYPE& f, YieldSettings& s, ErrorList& e, Console& c) : f_(f), s_(s), e_(e), c_(c) {}

  void read_all() {
    {
      KeywordReading reading(f_);
      // The keywords this reader takes, so that one written without its colon is named.
      reading.knows({kFlameList, kClassList, "ANNUAL FIRE PROBABILITY RASTER",
                     "FIRE PROBABILITY BY SEVERITY GRID LIST", "FIRE PROBABILITY BY SEVERITY RASTER LIST",
                     "INPUT DEM FILE", "INPUT FIRE PROBABILITY BY SEVERITY GRID LIST",
                     "INPUT FIRE PROBABILITY BY SEVERITY RASTER LIST", "INPUT WING ID POLYGON SHAPEFILE",
                     "INPUT WING ID RASTER", "OUTPUT PROBABILITY BY SEVERITY GRID LIST", "OUTPUT QUANTILES",
                     "OUTPUT REACH CSV FILE", "OUTPUT WING CSV FILE", "OUTPUT WING POLYGON SHAPEFILE",
                     "OUTPUT WING SHAPEFILE", "REFERENCE FLT RASTER"});
      while (reading.next(keyword_, arguments_)) {
        // A copy rather than a view, because a list handler overwrites keyword_ while dispatch
        // still holds `key` by reference. Trailing blanks go so that the exact comparisons in
        // dispatch can match.
        const std::string key(trim_right(keyword_));
        dispatch(key);
      }
    }
    // This reader is the keyword file's only one: its unknown keywords are named before the checks.
    ReportUnknownKeywords(f_.fileName);
    // The order of these two calls matters: summary sets writeWingShapefile. Swapped, a run that
    // asks only for an output shapefile would fail the check for a CSV name, because the flag
    // would still be false.
    summary();
    check_inputs();
  }

 private:
  // Compares whole keywords and runs one branch; several spellings may lead to the same one. A
  // keyword that sets a single name, such as a raster or CSV file, keeps the later value when it
  // is given twice.
  void dispatch(const std::string& key) {
    if (key == "ANNUAL FIRE PROBABILITY RASTER") {
      if (arguments_.empty()) stop_run(e_, "Input file, missing argument for keyword " + key);
      s_.annualFireProbFile = ArgumentFileName(value_of(arguments_.front()));
      if (!FltFileExists(s_.annualFireProbFile)) stop_run(e_, "Cannot find " + s_.annualFireProbFile);
    } else if (key == kFlameList) {
      flame_raster_list();
    } else if (key == kClassList) {
      flame_class_list();
    } else if (is_one_of(key, {"INPUT FIRE PROBABILITY BY SEVERITY RASTER LIST",
                               "FIRE PROBABILITY BY SEVERITY RASTER LIST",
                               "INPUT FIRE PROBABILITY BY SEVERITY GRID LIST",
                               "FIRE PROBABILITY BY SEVERITY GRID LIST"})) {
      severity_raster_list();
    } else if (key == kRecoveryList) {
      recovery_list();
    } else if (key == kWeppList) {
      wepp_list();
    } else if (key == "INPUT WING ID RASTER") {
      need_argument(key);
      s_.wingIDRasterFile = ArgumentFileName(value_of(arguments_.front()));
      if (!FltFileExists(s_.wingIDRasterFile))
        stop_run(e_, "Cannot find INPUT WING ID RASTER " + s_.wingIDRasterFile);
    } else if (key == "INPUT WING ID POLYGON SHAPEFILE") {
      wing_polygons(key);
    } else if (key == "INPUT DEM FILE" || key == "REFERENCE FLT RASTER") {
      need_argument(key);
      const std::string name = value_of(arguments_.front());
      // The run's grids are made from this frame: a header that cannot frame them is refused here.
      if (!read_checked_header(s_.referenceHeader, name, nullptr))
        stop_run(e_, "Error reading INPUT DEM hdr file " + name + ".hdr");
      check_dem_map_units(name, s_.referenceHeader);
      // Remembers that a frame was given: check_inputs insists on one when no wing ID raster is
      // named.
      s_.referenceRead = true;
    } else if (key == "OUTPUT QUANTILES") {
      output_quantiles(key);
    } else if (key == "OUTPUT WING CSV FILE") {
      need_argument(key);
      // The extension is added here and not later, so a keyword that never came leaves the name
      // blank, and is_blank can tell the two cases apart.
      s_.outWingCsvFile = ArgumentFileName(value_of(arguments_.front())) + ".csv";
    } else if (key == "OUTPUT REACH CSV FILE") {
      need_argument(key);
      s_.outReachCsvFile = ArgumentFileName(value_of(arguments_.front())) + ".csv";
    } else if (key == "OUTPUT WING POLYGON SHAPEFILE" || key == "OUTPUT WING SHAPEFILE") {
      need_argument(key);
      s_.outWingShapefile = ArgumentFileName(value_of(arguments_.front()));
    } else if (key == kOutSeverityList || key == "OUTPUT PROBABILITY BY SEVERITY GRID LIST") {
      output_severity_list();
    } else if (!contains(key, "END LIST")) {
      // The end line of a list read by its count comes back here and is passed over as the list's.
      f_.PassOverLine();
    }
  }

  void need_argument(const std::string& key) {
    if (arguments_.empty()) stop_run(e_, "Input file, missing argument for " + key);
  }

  // Takes the next line of a list; `atEnd` tells whether it is the list's end line.
  bool next_line(const std::string& failure) {
    // The end line is consumed here too, so a list read through next_line leaves nothing of itself
    // for dispatch.
    f_.GetLine(&keyword_, &arguments_);
    if (f_.status != 0) stop_run(e_, failure);
    return contains(keyword_, "END LIST");
  }

  int count_list(const std::string& failure) {
    // Handlers count first and read afterwards, so that the arrays have their size before an entry
    // number is tested or used as an index.
    int n = 0;
    f_.countItemsInList(n);
    if (f_.status != 0) stop_run(e_, failure);
    return n;
  }

  // The flame-height lists and the severity raster list are two ways to the same levels: whichever
  // comes second stops the run, so the levels never mix (a flame-height list after the severity
  // rasters would leave levels without class bounds).
  [[noreturn]] void refuse_both() {
    stop_run(e_, "Specify either fire-probability and flame-height grids, or severity, not both");
  }

  void flame_raster_list() {
    if (s_.severityRasterListRead) refuse_both();
    const int n = count_list(std::string("countItemsInList failed for ") + kFlameList);
    s_.flameHeightGrid.assign(static_cast<size_t>(n), FLAMEHEIGHTRASTER_TYPE{});
    s_.flameHeightListRead = true;
    std::int64_t number = 0;
    while (!next_line(std::string("countItemsInList failed for ") + kFlameList)) {
      if (is_blank(keyword_)) {
        // A line without a number follows on from the line before: after an entry numbered 3 a
        // blank one becomes 4, and a blank first line becomes 1 because `number` starts at 0.
        ++number;
      } else if (!free_int(keyword_, number)) {
        stop_run(e_, std::string("Error reading keyword number for ") + kFlameList);
      }
      check_range(number, 1, n, kFlameList, e_);
      first_argument(arguments_, kFlameList, e_);
      FLAMEHEIGHTRASTER_TYPE& entry = s_.flameHeightGrid[static_cast<size_t>(number - 1)];
      // Arguments may come in any order, and an unnamed one is taken as the file. The existence
      // test therefore waits until the loop has seen them all.
      for (const std::string& argument : arguments_) {
        std::string name, value, op;
        sediment::SplitArgument(argument, name, value, &op);
        const std::string_view nm = trim_right(name);
        if (nm.empty() || is_one_of(nm, {"FILE", "File", "file"})) {
          entry.file = ArgumentFileName(value);
        } else if (is_one_of(nm, {"FLAME HEIGHT", "Flame Height", "FlameHeight"})) {
          // "=" and "<=" both store the height as written. ">" marks the open upper class: 9999.0
          // is stored and the number written after it is not read.
          if (op == "=" || op == "<=") {
            float h = 0.0f;
            if (!read_list_real(value, h))
              stop_run(e_, std::string("Error reading FLAME HEIGHT in ") + kFlameList);
            entry.flameHeight = h;
          } else if (op == ">") {
            entry.flameHeight = 9999.0f;
          } else {
            stop_run(e_, "Error reading FLAME HEIGHT for file " + entry.file);
          }
        }
      }
      if (!FltFileExists(entry.file)) stop_run(e_, "Cannot find flame height raster " + entry.file);
    }
  }

  void flame_class_list() {
    if (s_.severityRasterListRead) refuse_both();
    const int n = count_list(std::string("countItemsInList failed for ") + kClassList);
    // A non-zero count set here also makes a later severity raster list stop the run.
    s_.nSeverity = n;
    std::vector<float> rarray(static_cast<size_t>(n), 0.0f);
    std::vector<bool> given(static_cast<size_t>(n), false);
    std::int64_t level = 0;
    while (!next_line(std::string("countItemsInList failed for ") + kClassList)) {
      if (is_blank(keyword_)) {
        ++level;
      } else if (!fixed_i2(keyword_, level)) {
        stop_run(e_, std::string("Error reading keyword for ") + kClassList);
      }
      check_range(level, 1, n, kClassList, e_);
      std::string op;
      const std::string value = value_of(first_argument(arguments_, kClassList, e_), &op);
      // Stays 9999.0 when the operator contains ">", so the open class sorts last as long as the
      // other bounds are lower.
      float bound = 9999.0f;
      if (!contains(op, ">") && !read_list_real(value, bound))
        stop_run(e_, std::string("Error reading flame height for ") + kClassList);
      // Each class once: a level given twice would leave another without its bound.
      if (given[static_cast<size_t>(level - 1)])
        stop_run(e_, std::string(kClassList) + " number given twice");
      given[static_cast<size_t>(level - 1)] = true;
      rarray[static_cast<size_t>(level - 1)] = bound;
    }
    std::vector<std::int32_t> order(static_cast<size_t>(n));
    // `order` holds 1-based positions, hence the - 1 below. Bounds of 4.0, 2.0 and an open class
    // give rarray {4, 2, 9999}, order {2, 1, 3} and flameHeightBound {2, 4, 9999}. The level a
    // bound ends up with is thus its rank in height, not the number it was written under.
    SortIndexR4(rarray, order);
    s_.flameHeightBound.assign(static_cast<size_t>(n), 0.0f);
    for (int k = 0; k < n; ++k)
      s_.flameHeightBound[static_cast<size_t>(k)] = rarray[static_cast<size_t>(order[k] - 1)];
  }

  void severity_raster_list() {
    // nSeverity is non-zero after a class list and also after an earlier severity raster list, so
    // this list can follow neither.
    if (s_.nSeverity != 0) refuse_both();
    const int n = count_list("Error counting items in INPUT FIRE PROBABILITY BY SEVERITY RASTER LIST");
    s_.nSeverity = n;
    s_.severityProb.clear();
    // Clearing before resizing gives fresh grids with none still marked as sized; the test for a
    // repeated level below relies on that.
    s_.severityProb.resize(static_cast<size_t>(n));
    s_.severityProbFile.assign(static_cast<size_t>(n), std::string());
    s_.severityRasterListRead = true;
    for (int place = 1; place <= n; ++place) {
      f_.GetLine(&keyword_, &arguments_);
      // A blank keyword takes the line's own place in the list, not the previous number plus one
      // as in the flame-height lists: after a first line numbered 3, a blank second line is level
      // 2.
      std::int64_t level = place;
      if (!is_blank(keyword_) && !free_int(keyword_, level))
        stop_run(e_, std::string("Error reading keyword number in ") + kSeverityList);
      check_range(level, 1, n, kSeverityList, e_);
      if (arguments_.empty()) stop_run(e_, "Missing argument for keyword " + keyword_);
      const std::string value = value_of(arguments_.front());
      c_.free_line("Reading flt raster " + value);
      R4GRID_TYPE& grid = s_.severityProb[static_cast<size_t>(level - 1)];
      // A grid already read is marked as sized, which shows that its level is taken. The test has
      // to come before ReadGrid fills the grid.
      if (grid.sized) stop_run(e_, std::string(kSeverityList) + " number given twice");
      // The raster is loaded while the keywords are still being read, so a raster that cannot be
      // read stops the run at its list line.
      ReadGrid(grid, ArgumentFileName(value));
      if (grid.status != 0) stop_run(e_, "ReadGrid failed for " + value);
      s_.severityProbFile[static_cast<size_t>(level - 1)] = ArgumentFileName(value);
    }
  }

  void recovery_list() {
    // The number of levels has to be known to size the array; either kind of severity list
    // provides it.
    if (s_.nSeverity == 0) stop_run(e_, "Enter FLAME HEIGHT SEVERITY LIST prior to RECOVERY WINDOW LIST");
    // Levels the list does not name keep a window of 1.
    s_.recoveryWindow.assign(static_cast<size_t>(s_.nSeverity), 1.0f);
    while (true) {
      f_.GetLine(&keyword_, &arguments_);
      if (f_.status != 0) stop_run(e_, "Error reading RECOVERY WINDOW LIST number");
      if (contains(keyword_, "END LIST")) break;
      std::int64_t level = 0;
      // A line here needs its number, unlike in the flame-height lists: a blank keyword holds none
      // and stops the run.
      if (!free_int(keyword_, level)) stop_run(e_, "Error reading RECOVERY WINDOW LIST number");
      check_range(level, 1, s_.nSeverity, kRecoveryList, e_);
      float w = 0.0f;
      if (!read_list_real(value_of(first_argument(arguments_, kRecoveryList, e_)), w))
        stop_run(e_, "Error reading RECOVERY WINDOW LIST value");
      s_.recoveryWindow[static_cast<size_t>(level - 1)] = w;
    }
  }

  void wepp_list() {
    const int n = count_list("CountItemsInList failed for INPUT WEPP CSV LIST");
    // One table more than there are severity levels, because level 0 has its own: 3 levels need 4
    // files, numbered 0 to 3.
    if (n - 1 != s_.nSeverity) stop_run(e_, "Need one WEPP output file for each severity level");
    s_.WEPPoutFile.assign(static_cast<size_t>(n), std::string());
    while (!next_line("CountItemsInList failed for INPUT WEPP CSV LIST")) {
      std::int64_t level = 0;
      if (!fixed_i2(keyword_, level)) stop_run(e_, std::string("Error reading level number in ") + kWeppList);
      check_range(level, 0, s_.nSeverity, kWeppList, e_);
      std::string name(trim_right(value_of(first_argument(arguments_, kWeppList, e_))));
      // Looks only for a dot in the fourth place from the end: "hill.csv" and "hill.txt" stay as
      // they are, "hill" becomes "hill.csv" and "hill.text" becomes "hill.text.csv".
      if (name.size() < 4 || name[name.size() - 4] != '.') name += ".csv";
      if (!file_exists(name)) stop_run(e_, "Cannot find WEPP CSV file " + name);
      // Indexed by the level itself, without the - 1 of the other lists, since level 0 has a place
      // here.
      s_.WEPPoutFile[static_cast<size_t>(level)] = name;
    }
    // A level named twice leaves another without its table.
    for (const std::string& name : s_.WEPPoutFile)
      if (name.empty()) stop_run(e_, "Need one WEPP output file for each severity level");
  }

  void wing_polygons(const std::string& key) {
    need_argument(key);
    for (const std::string& argument : arguments_) {
      std::string name, value;
      sediment::SplitArgument(argument, name, value);
      const std::string_view nm = trim(name);
      if (nm == "FILE") {
        s_.wingPolygonFile = ArgumentFileName(value);
      } else if (nm == "ID FIELD" || nm == "ID FIELD NAME") {
        s_.wingIDField = value;
      } else if (nm == "APPEND") {
        s_.appendFlag = StringIsTrue(value);
      } else if (nm == "OVERWRITE") {
        s_.overwriteFlag = true;
      } else if (nm.empty()) {
        // An unnamed argument counts as the file only if its second character is the colon of a
        // drive letter; a path without one needs FILE. This test comes first so that
        // "D:/APPEND/wings" is taken as a file and not as the append flag.
        if (value.size() >= 2 && value[1] == ':') {
          s_.wingPolygonFile = ArgumentFileName(value);
        } else if (contains(value, "APPEND")) {
          s_.appendFlag = true;
        } else if (contains(value, "OVERWRITE")) {
          s_.overwriteFlag = true;
        }
      }
    }
    // Tested after the whole line, since file, field and flags may come in any order.
    if (is_blank(s_.wingPolygonFile)) stop_run(e_, "Need file name for INPUT WING ID POLYGON SHAPEFILE");
    if (is_blank(s_.wingIDField)) stop_run(e_, "Need ID FIELD for wing polygon shapefile");
    if (!ShapefileExists(s_.wingPolygonFile))
      stop_run(e_, "Cannot find INPUT WING ID POLYGON SHAPEFILE " + s_.wingPolygonFile);
  }

  void output_quantiles(const std::string& key) {
    need_argument(key);
    // A repeated keyword replaces the earlier quantiles instead of adding to them.
    s_.outQuant.clear();
    for (const std::string& argument : arguments_) {
      double q = 0.0;
      if (!free_real(value_of(argument), q)) stop_run(e_, "Error reading quantile");
      // A percentage; divided by 100 (not times 0.01) so that 5 gives exactly the 0.05 of "0.05".
      if (q > 1.0) q /= 100.0;
      // Both ways of writing end up as fractions: 50 becomes 0.5, and 0.5 stays. A value of
      // exactly 1 is not above 1.0, so it remains 1.0, meaning 100 percent and not 1 percent.
      s_.outQuant.push_back(q);
    }
  }

  void output_severity_list() {
    s_.outSeverityProbFile.assign(static_cast<size_t>(s_.nSeverity), std::string());
    while (!next_line("Error reading OUTPUT PROBABILITY BY SEVERITY RASTER LIST")) {
      std::int64_t level = 0;
      if (!free_int(keyword_, level))
        stop_run(e_, "Error reading keyword number for OUTPUT PROBABILITY BY SEVERITY RASTER LIST");
      check_range(level, 1, s_.nSeverity, kOutSeverityList, e_);
      s_.outSeverityProbFile[static_cast<size_t>(level - 1)] =
          ArgumentFileName(value_of(first_argument(arguments_, kOutSeverityList, e_)));
    }
  }

  // What the run cannot go without, checked before any raster is read.
  void check_inputs() {
    // Both kinds of severity list set this count, so 0 means that neither gave a level.
    if (s_.nSeverity == 0)
      stop_run(e_, "Need FLAME HEIGHT SEVERITY LIST or INPUT FIRE PROBABILITY BY SEVERITY RASTER LIST");
    // Severity rasters already hold the probability of each level, so the annual raster and the
    // flame-height rasters are required only when the levels come from flame heights.
    if (!s_.severityRasterListRead) {
      if (is_blank(s_.annualFireProbFile))
        stop_run(e_, "Input file, ANNUAL FIRE PROBABILITY RASTER not specified");
      if (!s_.flameHeightListRead) stop_run(e_, "Input file, FLAME HEIGHT RASTER LIST not specified");
    }
    // wepp_list fills every place or stops the run, so an array that is not empty is a complete
    // set of tables.
    if (s_.WEPPoutFile.empty()) stop_run(e_, "Input file, INPUT WEPP CSV LIST not specified");
    if (s_.outQuant.empty()) stop_run(e_, "Input file, OUTPUT QUANTILES not specified");
    if (is_blank(s_.wingIDRasterFile) && !s_.referenceRead)
      stop_run(e_, "Input file, INPUT DEM FILE not specified (the frame for the wing polygons)");
    // The wing table is one of two tables: only when neither has a name is there nothing to write.
    const bool tableMode = !s_.writeWingShapefile && !s_.appendFlag;
    // Yields that go into a shapefile or its added fields need no CSV name. Otherwise one of the
    // two names is enough, and YieldOutputs leaves out the table that has none.
    if (tableMode && is_blank(s_.outWingCsvFile) && is_blank(s_.outReachCsvFile))
      stop_run(e_, "Input file, OUTPUT WING CSV FILE not specified");
  }

  void numbered(int i, const std::string& rest) { c_.write_line("  " + format_i(i, 2) + ": " + rest); }

  // Decides as well as prints: it stops the run when no wing identification is given or when an
  // output shapefile is asked for without an input one.
  void summary() {
    if (!is_blank(s_.annualFireProbFile))
      c_.free_line("Mean annual fire probability raster: " + s_.annualFireProbFile);
    if (s_.flameHeightListRead) {
      c_.free_line("Flame-height probabliity rasters: ");
      for (size_t i = 0; i < s_.flameHeightGrid.size(); ++i)
        numbered(static_cast<int>(i) + 1, s_.flameHeightGrid[i].file);
      c_.free_line("Flame-height severity levels");
      // The class bounds of FLAME HEIGHT SEVERITY LIST, one a level; none when the severity raster
      // list gives the levels instead.
      const int n = static_cast<int>(s_.flameHeightBound.size());
      // Each class but the last shows its own upper bound; the last shows the bound below it.
      // Bounds {2, 4, 9999} print 2.0 for class 1, 4.0 for class 2 and > 4.0 for class 3.
      for (int i = 1; i < n; ++i)
        numbered(i, format_f(s_.flameHeightBound[static_cast<size_t>(i - 1)], 4, 1));
      // With one class there is no lower bound to show: every flame height falls into it.
      if (n > 1)
        numbered(n, "> " + format_f(s_.flameHeightBound[static_cast<size_t>(n - 2)], 4, 1));
      else if (n == 1)
        numbered(n, "all flame heights");
    }
    if (!s_.recoveryWindow.empty()) {
      c_.free_line("Recovery window by severity level: ");
      for (size_t i = 0; i < s_.recoveryWindow.size(); ++i) {
        // A window no 64-bit whole number holds (or not a number) is shown as too wide for its field.
        const double years = std::round(static_cast<double>(s_.recoveryWindow[i]));
        // The range test guards the cast, since converting a double beyond the 64-bit range to an
        // integer is undefined in C++. The 100 has three digits, one more than the field of 2 can
        // hold.
        const std::int64_t shown = std::fabs(years) < 1e18 ? static_cast<std::int64_t>(years) : 100;
        numbered(static_cast<int>(i) + 1, format_i(shown, 2) + " years");
      }
    }
    c_.free_line("Input drainage wing yield quantile files:");
    for (size_t l = 0; l < s_.WEPPoutFile.size(); ++l) numbered(static_cast<int>(l), s_.WEPPoutFile[l]);
    if (!is_blank(s_.wingIDRasterFile)) {
      c_.free_line("Wing ID flt raster: " + s_.wingIDRasterFile);
    } else if (is_blank(s_.wingPolygonFile)) {
      stop_run(e_, "Error, no wing ID input file specified");
    } else {
      c_.free_line("Wing ID polygon shapefile: " + s_.wingPolygonFile);
    }
    if (is_blank(s_.outWingShapefile)) {
      c_.free_line("Output Wing CDF: " + s_.outWingCsvFile);
    } else if (is_blank(s_.wingPolygonFile)) {
      stop_run(e_, "Sorry, I can only create an output wing shapefile if there is an input shapefile");
    } else {
      c_.free_line("Output Wing polygon shapefile: " + s_.outWingShapefile);
      s_.writeWingShapefile = true;
    }
    c_.free_line("Output Reach CDF: " + s_.outReachCsvFile);
  }

  INPUTFILETYPE& f_;
  YieldSettings& s_;
  ErrorList& e_;
  Console& c_;
  std::string keyword_;
  std::vector<std::string> arguments_;
};

}  // namespace

void ReadYieldInput(INPUTFILETYPE& inputFile, YieldSettings& settings, ErrorList& errors, Console& console) {
  // The Reader is a temporary and keeps nothing after the call. When a stop cuts the reading
  // short, the settings stay partly filled.
  Reader(inputFile, settings, errors, console).read_all();
}

}  // namespace kestrand::halbrune
