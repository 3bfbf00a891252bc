/*
 * Turns a list of attribute requests into filled node columns, one entry at a time.
 * `GetAttributes` registers the columns if the list has none, sorts the entries and hands them to
 * a `Driver`, whose `entry` picks a handler by name; most handlers first try the stored column and
 * otherwise call a calculator. The list's `status` is the shared return channel: a handler must
 * look at it straight after a call and then put it back to -1, because 0 is meant to appear only
 * when the whole run has ended well. A handler that returns false stops the run, so the entries
 * after it are not evaluated.
 */
#include "channel/attributes/get_attributes.h"

#include <memory>
#include <span>
#include <string>

#include "channel/attributes/flow_direction.h"
#include "channel/attributes/gradient_fit.h"
#include "channel/attributes/hydraulic_geometry.h"
#include "channel/attributes/index_curves.h"
#include "channel/attributes/junction_effects.h"
#include "channel/attributes/mean_annual_precip.h"
#include "channel/attributes/network_attributes.h"
#include "channel/attributes/sinuosity.h"
#include "channel/nodes/node_attribute_files.h"
#include "channel/nodes/parameter_files.h"
#include "channel/valley/calc_val_width.h"
#include "grid/raster_header.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// `substr` clamps its length, so a text shorter than the prefix compares unequal instead of
// throwing.
bool begins_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// The left-adjusted text after the first "=", without trailing blanks (the whole text without one).
std::string after_equals(std::string_view arg) {
  // Only the first "=" splits, so "FILE=a=b" yields "a=b".
  const size_t e = arg.find('=');
  return std::string(trim(e == std::string_view::npos ? arg : arg.substr(e + 1)));
}

void line(std::string_view text) {
  console().free_line(text);
}

// A report of the driver that ends its call.
bool fail(CHANNELNODELIST_TYPE& list, const std::string& message) {
  // Reports at once, then returns false so that a handler can end with `return fail(...)` and stop
  // the run in one statement.
  report_now(1000, {.routine = kGetAttributesRoutine, .message = message});
  list.status = -1;
  return false;
}

// The priority groups of the processing order, in their order.
constexpr std::string_view kPrecipNames[] = {"MEAN ANNUAL PRECIPITATION", "MEAN ANNUAL PRECIP",
                                             "MEAN ANNUAL PREC", "MEANANPREC", "MEANPREC_M"};
// These tables serve both the processing order and, for precipitation, flow, width and depth, the
// dispatch in `entry`. A name added here therefore changes both.
constexpr std::string_view kFlowNames[] = {"MEAN ANNUAL FLOW", "MEANANFLOW", "MEANFLOWCMS", "MEANFLWCMS"};
constexpr std::string_view kWidthNames[] = {"CHANNEL WIDTH", "WIDTH", "WIDTH_M"};
constexpr std::string_view kDepthNames[] = {"CHANNEL DEPTH", "DEPTH", "DEPTH_M"};
constexpr std::string_view kGradientNames[] = {"GRADIENT", "CHANNEL GRADIENT"};
constexpr std::string_view kValleyNames[] = {"VALWID", "VALLEY WIDTH", "VALLEY FLOOR MASK"};

// Exact, case-sensitive comparison; callers pass a trimmed name.
bool one_of(std::string_view name, std::span<const std::string_view> names) {
  for (std::string_view n : names)
    if (name == n) return true;
  return false;
}

// Both flags are required; an entry with only one of them gets no place in the processing order.
bool evaluated(const ATTRIBUTETYPE& a) {
  return a.calcFlag && a.nodeFlag;
}

// The DEM of one calculation: the caller's, or one prepared from the list's DEM file for the
// calculation and released after it.
class CalculationDem {
 public:
  // Stores only references and the caller's pointer; nothing is read until `get` is called, so
  // entries that need no DEM cost no header read.
  CalculationDem(CHANNELNODELIST_TYPE& list, DEM_TYPE* given) : list_(list), given_(given) {}
  ~CalculationDem() { release(); }
  // The DEM; with `listUnits` a prepared DEM takes the list's length unit, else metres. A DEM file
  // whose header cannot be read ends the run.
  DEM_TYPE& get(bool listUnits) {
    // The caller's DEM is handed out as it is, and `listUnits` has no effect on it.
    if (given_ != nullptr) return *given_;
    // At most one prepared DEM exists at a time. A reference from an earlier `get` is dead after
    // this line.
    release();
    temporary_ = std::make_unique<DEM_TYPE>();
    if (!read_checked_header(*temporary_, trim(list_.dem_file), nullptr)) {
      ErrorList errors;
      // The `stop` flag ends the run here, so the lines below can count on a header that was read.
      ReportError(errors, 1000,
                  {.routine = kGetAttributesRoutine,
                   .message = "readheader failed for " + std::string(trim(list_.dem_file)),
                   .stop = true});
    }
    const std::string path(trim(list_.path));
    const std::string id(trim(list_.data_id));
    temporary_->path = path;
    temporary_->DEMID = id;
    // No separator is inserted, so the list's path must bring its own: path "basin/" and id "x1"
    // give "basin/elev_x1". The result is held to 240 characters.
    temporary_->DEMfile = cut(path + "elev_" + id, 240);
    temporary_->units = listUnits ? list_.units : 'm';
    return *temporary_;
  }
  // Does nothing for a caller's DEM, since `temporary_` stays null then. It may be called
  // repeatedly, and the destructor calls it again for handlers that left early.
  void release() {
    if (temporary_) DestroyDEM(*temporary_);
    temporary_.reset();
  }

 private:
  CHANNELNODELIST_TYPE& list_;
  DEM_TYPE* given_;
  std::unique_ptr<DEM_TYPE> temporary_;
};

// The valley file counts as complete when its first record holds two counts of at least 1, the
// second not below the first.
bool valley_file_valid(const CHANNELNODELIST_TYPE& list) {
  // Reads the first 16 bytes as two little-endian 64-bit integers. Counts 5 and 9 pass, 9 and 5
  // fail, and a file that is absent or shorter than 16 bytes fails too.
  BinaryFile file;
  if (!file.open_existing(valley_file_name(list))) return false;
  unsigned char record[16];
  if (!file.read_at(0, record, sizeof record)) return false;
  const auto first = get_le<std::int64_t>(record);
  const auto second = get_le<std::int64_t>(record + 8);
  return first >= 1 && second >= 1 && second >= first;
}

// One object serves all entries of a call. `replace_` belongs to the current entry, while the DEM
// holder and the barrier count carry over from entry to entry.
class Driver {
 public:
  Driver(CHANNELNODELIST_TYPE& list, DEM_TYPE* dem, bool releaseValleyD8)
      : list_(list), dem_(list, dem), releaseValleyD8_(releaseValleyD8) {}

  // One entry; false when it ended the call.
  bool entry(const ATTRIBUTETYPE& a) {
    // Must be cleared for each entry: the previous one may have set it by its argument or through
    // a failed read, and it would force this column to be recomputed.
    replace_ = false;
    for (const std::string& arg : a.argument) {
      // Trailing blanks are ignored, but case and leading blanks count.
      if (trim_right(arg) == "REPLACE") {
        replace_ = true;
        break;
      }
    }
    const std::string name(trim(a.name));
    const auto& args = a.argument;
    // A prefix test, unlike the exact comparisons below, so names with a suffix after VALWID or
    // POLYWID come here as well.
    if (begins_with(name, "VALWID") || begins_with(name, "POLYWID"))
      return valley(begins_with(name, "POLYWID"));
    if (name == "GRADIENT") return gradient();
    if (name == "MAXDWNGRAD") return network(max_downstream_gradient(list_));
    if (one_of(name, kPrecipNames)) return precipitation(args);
    if (one_of(name, kFlowNames)) return flow();
    if (one_of(name, kWidthNames)) return width();
    if (one_of(name, kDepthNames)) return depth();
    if (name == "SINUOSITY") return sinuosity(args);
    if (name == "IP") return index_curve(args);
    if (is_one_of(name, {"FLOW DIRECTION", "FLOW_DIR"})) return flow_direction(name, args);
    if (is_one_of(name, {"DOWNSTREAM MEAN", "DOWNSTREAM SUM"}))
      return network(downstream_sum(list_, name, args));
    if (name == "UPCHANLEN") return network(upstream_channel_length(list_, name));
    // Incremented before the call, so the first BARRIER entry processed gets 1 and the second 2.
    if (name == "BARRIER") return network(barriers(list_, args, ++barrierNumber_));
    if (is_one_of(name, {"LAKE", "LAKE MASK", "LAKE ID"})) {
      // The result is kept in a variable so that the DEM can be released before returning, on
      // success and on failure alike.
      const bool ok = lake_ids(list_, args, dem_.get(true));
      dem_.release();
      return network(ok);
    }
    if (is_one_of(name, {"BASINID", "BASIN MASK", "BASIN ID", "POLYGON ID", "BASIN"})) {
      const bool ok = basin_ids(list_, args, dem_.get(true));
      dem_.release();
      return network(ok);
    }
    if (is_one_of(name, {"JUNCTION EFFECTS", "JunctEff"})) return junction_effects(args);
    // Returning true lets the run go on with the next entry; a name that matches nothing is not an
    // error here.
    return true;  // not an attribute of this driver
  }

 private:
  // Adapts the calculators that report through a bool. Their result alone decides, and `status` is
  // reset whatever they left in it.
  bool network(bool ok) {
    list_.status = -1;
    if (!ok) return false;
    return true;
  }

  // Reads a stored column unless the entry asks for a replacement; a failed read writes
  // `errorLine` and sets the replace flag. True when the column was read.
  bool read_stored(std::string_view column, std::string_view readingLine, std::string_view errorLine,
                   bool stored) {
    // False has two meanings: no read was tried, with `replace_` unchanged, or the read failed,
    // with `replace_` now true. In the second case the handler goes on to compute, and the raised
    // flag tells the later store to replace the column that could not be read.
    if (replace_ || !stored) return false;
    line(readingLine);
    ReadAttribute(list_, column);
    if (list_.status != 0) {
      if (!errorLine.empty()) line(errorLine);
      replace_ = true;
      list_.status = -1;
      return false;
    }
    list_.status = -1;
    return true;
  }
  // Looks for the stored column under the name it will read. Precipitation uses the longer form
  // because its column may be registered under either of two names.
  bool read_stored(std::string_view column, std::string_view readingLine, std::string_view errorLine) {
    return read_stored(column, readingLine, errorLine, IsAttributeSet(list_, column));
  }

  bool valley(bool polywid) {
    // A POLYWID entry relies on the valley file as well as the column, so an incomplete file
    // forces the computation even when the column is stored.
    if (polywid && !replace_ && !valley_file_valid(list_)) replace_ = true;
    const bool read = read_stored("VALLEY WIDTH", "GetAttributes: Reading node valley widths",
                                  "  ERROR reading valley width");
    // A VALWID entry that was not read must be computed, whether the column was absent or
    // unreadable.
    if (!read && !polywid) replace_ = true;
    // From here `replace_` means "compute". It is still false after a successful read, and also
    // for a POLYWID entry whose valley file is complete but whose column is not stored; both end
    // here.
    if (!replace_) return true;
    line("GetAttributes: Delineating valley floor");
    ErrorList errors;
    DEM_TYPE& dem = dem_.get(true);
    const ValleyWidthOptions options{.releaseMadeD8 = releaseValleyD8_};
    // The fourth argument is given a value only when the list names a water mask file.
    if (!is_blank(list_.waterMaskFile))
      CalcValWidth(list_, dem, errors, true, options);
    else
      CalcValWidth(list_, dem, errors, std::nullopt, options);
    dem_.release();
    // Collected errors are printed even when the calculation succeeded; only `status` decides
    // whether the call fails.
    if (ErrorsPresent(errors)) PrintErrors(errors);
    if (list_.status != 0) return fail(list_, "CalcValWidth failed");
    AddAttribute(list_, polywid ? "POLYWID" : "VALLEY WIDTH", std::nullopt, replace_);
    // A failed store ends the run here, as it does for sinuosity and the named columns. Gradient,
    // precipitation, depth and junction effects only write a line and carry on.
    if (list_.status != 0) return fail(list_, "AddAttribute failed for VALLEY WIDTH");
    list_.status = -1;
    return true;
  }

  bool gradient() {
    // Gradient comes with a second column, `FitElev`, which is read and stored alongside it. If
    // only `FitElev` cannot be read, that is reported but the gradients are kept and the entry
    // still succeeds.
    if (read_stored("GRADIENT", "GetAttributes: Reading node channel gradients",
                    "  ERROR reading gradient")) {
      ReadAttribute(list_, "FitElev");
      if (list_.status != 0) report_now(1000, {.message = "unable to load FitElev values"});
      list_.status = -1;
      return true;
    }
    line("GetAttributes: Calculating node channel gradients");
    double xgradMin = 0.0, xgradMax = 0.0;
    float sgradMin = 0.0f, sgradMax = 0.0f;
    std::int32_t order = 0;
    GetGradientParameters(list_, xgradMin, xgradMax, sgradMin, sgradMax, order);
    if (list_.status != 0)
      return fail(list_, "Unable to retrieve gradient model parameters from parameter file");
    PolyGrad(list_, xgradMin, xgradMax, sgradMin, sgradMax, order);
    if (list_.status != 0) return fail(list_, "PolyGrad failed");
    AddAttribute(list_, "GRADIENT", std::nullopt, replace_);
    // Stored only if GRADIENT was, so the single check below catches a failure of either one.
    if (list_.status == 0) AddAttribute(list_, "FitElev", std::nullopt, replace_);
    if (list_.status != 0) line("Unable to addAttribute GRADIENT (FitElev)");
    list_.status = -1;
    return true;
  }

  bool precipitation(const std::vector<std::string>& args) {
    if (read_stored("MEAN ANNUAL PRECIP", "GetAttributes: Reading node mean annual precipitation",
                    "  Error reading mean annual precipitation",
                    IsAttributeSet(list_, "MEAN ANNUAL PRECIP") || IsAttributeSet(list_, "MEANPREC_M")))
      return true;
    line("GetAttributes: Getting node mean annual precipitation");
    // A negative factor stands for "not given"; it is tested after the arguments have been read.
    list_.precip_factor = -9999.0f;
    for (const std::string& a : args) {
      // The whole argument is searched, not just the part before "=", so the order of these tests
      // matters: one containing "FILE" is taken as the file even if "UNITS" also occurs in it.
      // Arguments apply in sequence, so "FACTOR=0.5" followed by "UNITS=mm" leaves 0.001.
      if (contains(a, "FILE")) {
        list_.precip_file = cut(after_equals(a), 240);
      } else if (contains(a, "FACTOR")) {
        if (!read_list_real(after_equals(a), list_.precip_factor))
          return fail(list_, "Unable to read precip factor");
      } else if (contains(a, "UNITS")) {
        const size_t e = a.find('=');
        size_t pos = 0;
        std::string word;
        if (!next_list_item(e == std::string::npos ? std::string_view(a) : std::string_view(a).substr(e + 1),
                            pos, word))
          return fail(list_, "Problem reading INPUT UNITS for MEAN ANNUAL PRECIPITATION");
        // Only the first two characters count, so "inches" is matched as "in". The factors are
        // metres per unit: 0.0254 for an inch, 0.3048 for a foot.
        const std::string units(trim(cut(word, 2)));
        if (units == "mm" || units == "MM")
          list_.precip_factor = 0.001f;
        else if (units == "m" || units == "M")
          list_.precip_factor = 1.0f;
        else if (units == "in" || units == "IN")
          list_.precip_factor = 0.0254f;
        else if (units == "f" || units == "F")
          list_.precip_factor = 0.3048f;
        else
          return fail(list_, "Unknown precipitation units: " + units);
      }
    }
    // Without a FILE argument the name already in the list is used; the call fails only if that is
    // blank too.
    if (is_blank(list_.precip_file)) return fail(list_, "Precipitation Grid File not specified");
    // Catches a negative factor from an argument as well as the initial -9999; zero passes
    // unchanged.
    if (list_.precip_factor < 0.0f) {
      line("Precipitation raster units assumed to be millimeters");
      list_.precip_factor = 0.001f;
    }
    MeanAnnPrec(list_, dem_.get(false));
    dem_.release();
    if (list_.status != 0) return fail(list_, "MeanAnnPrec failed");
    AddAttribute(list_, "MEAN ANNUAL PRECIP", std::nullopt, replace_);
    if (list_.status != 0) line("GetAttributes: Unable to AddAttribute MEAN ANNUAL PRECIP");
    list_.status = -1;
    return true;
  }

  bool flow() {
    if (read_stored("MEAN ANNUAL FLOW", "GetAttributes: Reading node mean annual flow",
                    "  Error reading mean annual flow"))
      return true;
    line("GetAttributes: Getting node mean annual flow");
    // The calculator's recompute switch lasts for the run: it is turned on only when this entry
    // replaces the column.
    GetMeanAnnualFlow(list_, replace_ ? std::optional<bool>(true) : std::nullopt);
    if (list_.status != 0) return fail(list_, "MeanAnnFlow failed");
    list_.status = -1;
    return true;
  }

  bool width() {
    if (read_stored("WIDTH", "GetAttributes: Reading node channel widths", "  ERROR reading channel width"))
      return true;
    line("GetAttributes: Getting node channel width");
    // The replace flag goes to the calculator itself, as with the mean annual flow, and no
    // `AddAttribute` follows in either handler.
    GetChannelWidth(list_, dem_.get(false), replace_);
    dem_.release();
    if (list_.status != 0) return fail(list_, "CalcWidth failed");
    list_.status = -1;
    return true;
  }

  bool depth() {
    if (read_stored("DEPTH", "GetAttributes: Reading node channel depths", "  ERROR reading channel depth"))
      return true;
    line("GetAttributes: Getting node channel depth");
    CalcDepth(list_);
    if (list_.status != 0) return fail(list_, "CalcDepth failed");
    AddAttribute(list_, "DEPTH", std::nullopt, replace_);
    if (list_.status != 0) line("GetAttributes: Unable to add attribute DEPTH");
    list_.status = -1;
    return true;
  }

  bool sinuosity(const std::vector<std::string>& args) {
    if (read_stored("SINUOSITY", "GetAttributes: Reading node sinuosity", "  Error reading sinuosity"))
      return true;
    line("GetAttributes: Getting node sinuosity");
    // Without a usable argument the scale is 40 in channel-width mode.
    float length = 40.0f;
    bool fixedLength = false;
    // Only the first argument is examined, so the length scale has to come before REPLACE. "FIXED
    // LENGTH=100" sets `length` to 100 and `fixedLength` to true.
    const bool parse = !args.empty() && !(args.size() == 1 && trim_right(args[0]) == "REPLACE");
    if (parse && args[0].find('=') != std::string::npos) {
      const std::string& a = args[0];
      const size_t e = a.find('=');
      const std::string mode(trim(std::string_view(a).substr(0, e)));
      if (mode == "CHANNEL WIDTHS")
        fixedLength = false;
      else if (mode == "FIXED LENGTH")
        fixedLength = true;
      else
        report_now(1000, {.routine = kGetAttributesRoutine,
                          .message = "Sinuosity argument " + mode + " not recognized, using default"});
      const std::string value(trim(std::string_view(a).substr(e + 1)));
      // An unknown mode does not end the call, but a value that is not a number does.
      if (!read_list_real(value, length))
        return fail(list_, "Sinuosity length scale " + value + " not recognized");
    }
    CalcSinuosity(list_, length, fixedLength);
    if (list_.status != 0) return fail(list_, "CalcSinuosity failed");
    AddAttribute(list_, "SINUOSITY", std::nullopt, replace_);
    if (list_.status != 0) return fail(list_, "Unable to add SINUOSITY");
    list_.status = -1;
    return true;
  }

  // Shared by IP and flow direction: the column is read when stored, else `compute` fills it and
  // it is added. `compute` receives the column number and returns false after its report.
  template <typename Compute>
  bool named_column(const std::string& column, Compute compute) {
    // The empty error line makes a failed read silent; the computation simply follows.
    if (read_stored(column, "GetAttributes: Reading node " + column, "")) return true;
    line("GetAttributes: Calculating node " + column);
    // Column numbers start at 1, so a smaller result means that the column is not registered. The
    // number is looked up before computing because `compute` has to know which column to fill.
    const std::int32_t k = FindAttribute(list_, column);
    if (k < 1) return fail(list_, "Cannot find field number for " + column);
    // The callback has already reported and set `status` through `fail`, so a second report would
    // only repeat it.
    if (!compute(k)) return false;
    AddAttribute(list_, column, std::nullopt, replace_);
    if (list_.status != 0) {
      report_now(1000, {.message = "AddAttribute failed for " + column});
      list_.status = -1;
      return false;
    }
    list_.status = -1;
    return true;
  }

  bool index_curve(const std::vector<std::string>& args) {
    std::string file, suffix;
    for (const std::string& a : args) {
      if (contains(a, "INDEX") || contains(a, "FILE"))
        file = after_equals(a);
      else if (contains(a, "SUFFIX"))
        suffix = after_equals(a);
    }
    // Checked before the stored column is looked for, so even an entry that would only be read
    // needs both arguments.
    if (is_blank(file) || is_blank(suffix)) return fail(list_, "IP input arguments incomplete");
    // The suffix tells several IP columns apart: "SUFFIX=_a" gives "IP_a". The 20-character limit
    // leaves 18 for the suffix, so suffixes that differ only after that share a column.
    const std::string column = cut("IP" + std::string(trim(suffix)), 20);
    return named_column(column, [&](std::int32_t k) {
      CalcIP(list_, trim(file), std::nullopt, k);
      if (list_.status != 0) return fail(list_, "CalcIP failed for " + column);
      return true;
    });
  }

  bool flow_direction(const std::string& name, const std::vector<std::string>& args) {
    return named_column(name, [&](std::int32_t k) {
      // These defaults hold for each argument that is absent. The arguments are parsed only when
      // the column is computed, so a bad number goes unnoticed while a stored column is read.
      float window = 100.0f;
      std::int32_t order = 2;
      std::int32_t nmax = 10;
      for (const std::string& a : args) {
        // Arguments with other names, REPLACE among them, are passed over.
        const ArgumentParts p = split_argument(a);
        if (p.name == "WINDOW LENGTH") {
          if (!read_list_real(p.value, window))
            return fail(list_, "Error reading WINDOW LENGTH for FLOW DIRECTION");
        } else if (p.name == "POLY ORDER") {
          if (!read_list_int(p.value, order)) return fail(list_, "Error reading ORDER for FLOW DIRECTION");
        } else if (p.name == "NMAX") {
          if (!read_list_int(p.value, nmax)) return fail(list_, "Error reading NMAX for FLOW DIRECTION");
        }
      }
      // The entry's own column, whatever its name (an entry "FLOW DIRECTION" is registered under it).
      CalcFlowDirection(list_, window, nmax, order, false, k);
      if (list_.status != 0) return fail(list_, "CalcFlowDirection failed");
      return true;
    });
  }

  bool junction_effects(const std::vector<std::string>& args) {
    if (read_stored("JunctEff", "GetAttributes: Reading node Junction Effects",
                    "  ERROR reading channel Junction Effects"))
      return true;
    line("GetAttributes: Getting node junction effects");
    // With no arguments the list keeps its climate. Otherwise the first argument decides, and
    // anything without "SEMIARID" in it selects "HUMID".
    if (!args.empty()) list_.climate = contains(args[0], "SEMIARID") ? "SEMIARID" : "HUMID";
    CalcJunctionEffects(list_);
    if (list_.status != 0) return fail(list_, "CalcJunctionEffects failed");
    AddAttribute(list_, "JunctEff", std::nullopt, replace_);
    if (list_.status != 0) line("GetAttributes: Unable to add attribute JunctEff");
    list_.status = -1;
    return true;
  }

  CHANNELNODELIST_TYPE& list_;
  CalculationDem dem_;
  bool releaseValleyD8_ = false;
  // Set by a REPLACE argument, a failed read or the valley rules, and passed to `AddAttribute`
  // with the computed column.
  bool replace_ = false;
  // Not reset in `entry`, because it numbers the BARRIER entries across the whole call.
  std::int32_t barrierNumber_ = 0;
};

}  // namespace

std::vector<size_t> attribute_processing_order(const std::vector<ATTRIBUTETYPE>& attributeList) {
  const std::span<const std::string_view> groups[] = {kPrecipNames, kFlowNames,     kWidthNames,
                                                      kDepthNames,  kGradientNames, kValleyNames};
  // Position 0 is a valid entry, so "none found" needs a value that no index can take.
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t last[6] = {kNone, kNone, kNone, kNone, kNone, kNone};
  // Later matches overwrite earlier ones, so the last entry of a group wins and its earlier
  // duplicates wait for the final pass. With WIDTH, SINUOSITY, GRADIENT, DEPTH, WIDTH_M all
  // flagged, the groups give 4, 3, 2 and the final pass adds 0, 1.
  for (size_t m = 0; m < attributeList.size(); ++m) {
    if (!evaluated(attributeList[m])) continue;
    const std::string_view name = trim(attributeList[m].name);
    for (size_t g = 0; g < 6; ++g)
      if (one_of(name, groups[g])) last[g] = m;
  }
  std::vector<size_t> order;
  std::vector<bool> placed(attributeList.size(), false);
  for (size_t g = 0; g < 6; ++g) {
    // The `placed` test would keep an entry that belonged to two groups from being taken twice;
    // the tables currently share no name.
    if (last[g] == kNone || placed[last[g]]) continue;
    order.push_back(last[g]);
    placed[last[g]] = true;
  }
  // Takes every flagged entry not yet placed, so each one appears exactly once in the result.
  for (size_t m = 0; m < attributeList.size(); ++m)
    if (evaluated(attributeList[m]) && !placed[m]) order.push_back(m);
  return order;
}

void GetAttributes(CHANNELNODELIST_TYPE& list, std::vector<ATTRIBUTETYPE>& attributeList, DEM_TYPE* dem,
                   bool releaseValleyD8) {
  list.status = -1;
  console().empty_line();
  line("Getting Attributes:");
  // Columns are registered only when the list has none, so a list that already has its attributes
  // keeps them.
  if (list.att_list.empty()) {
    SetAttributeList(list, attributeList);
    if (list.status != 0) {
      fail(list, "GetAttributes failed");
      return;
    }
    // Back to "not finished", so that leaving early can't be taken for success.
    list.status = -1;
  }
  const std::vector<size_t> order = attribute_processing_order(attributeList);
  // Created once, outside the loop, so that barrier numbers run on from one entry to the next.
  Driver driver(list, dem, releaseValleyD8);
  for (const size_t m : order)
    if (!driver.entry(attributeList[m])) {
      // Set again here, so a handler that returns false need not have left `status` at -1 itself.
      list.status = -1;
      return;
    }
  // Reached only when no entry stopped the loop; an order with no entries also ends with 0.
  list.status = 0;
}

}  // namespace kestrand
