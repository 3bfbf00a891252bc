/*
 * Turns one attribute line, a keyword with its arguments, into entries of the read list. A keyword
 * from the fixed table only gives the line's entry preset settings; other keywords go to a branch
 * or method that checks arguments and first adds the hidden entries the attribute is computed
 * from. Presence marks in the shared work state record what is already listed, so a later line
 * skips an input whose mark is set. File names and suffixes go to settings that outlast the line,
 * so line order matters. A line's own entry is appended last, after the entries it depends on.
 */
#include "inputfile/attribute_entries.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand {

namespace {

namespace an = attribute_name;

// An attribute whose line only gives its entry fixed settings.
struct FixedAttribute {
  std::array<std::string_view, 5> keywords;  // the spellings; unused places are empty
  std::string_view name;                     // empty: the keyword itself
  std::string_view type;                     // empty: kept ("R4")
  int length;                                // 0: kept (12)
  int decCnt;                                // -1: kept (3)
  bool nodeFlag;
  bool setsNodeList;
  bool ReadListMarks::*mark;  // the presence mark the entry sets, if any
};

// Rows are searched from the top and spellings compared exactly, case included. A row with an
// empty name serves several attributes with the same settings: DOWNSTREAM SUM and UPSTREAM MEAN
// share one row, yet each entry is named by its own keyword.
constexpr FixedAttribute kFixed[] = {
    {{"REACH ID", "REACHID"}, an::kReachId, "I4", 0, 0, true, false, nullptr},
    {{"CHANNEL ID", "CHANNELID"}, an::kChannelId, "I4", 0, 0, true, true, nullptr},
    {{"DOWNID", "DOWN ID", "DOWN REACH ID"}, an::kDownId, "I4", 0, 0, true, false, nullptr},
    {{"STREAM ORDER", "ORDER", "CHANNEL ORDER", "STRAHLER ORDER"},
     an::kStreamOrder,
     "I4",
     0,
     0,
     true,
     false,
     nullptr},
    {{"CONTRIBUTING AREA", "DRAINAGE AREA", "AREA_KM2"},
     an::kAreaKm2,
     "R8",
     15,
     4,
     true,
     true,
     &ReadListMarks::area},
    {{"ELEVATION"}, an::kElevation, "R4", 0, -1, true, true, nullptr},
    {{"REACH LENGTH", "LENGTH"}, an::kLength, "", 0, -1, true, false, nullptr},
    {{"ToOutletKm", "DISTANCE TO OUTLET", "DISTANCE TO OCEAN"},
     an::kToOutlet,
     "R8",
     12,
     5,
     true,
     true,
     nullptr},
    {{"ToMouth_m", "DISTANCE TO MOUTH"}, an::kToMouth, "R8", 12, 5, true, true, nullptr},
    {{"ToSource_m", "DISTANCE TO SOURCE"}, an::kToSource, "R8", 12, 5, true, true, nullptr},
    {{"ELEVATION DIFFERENCE"}, an::kElevationDifference, "R4", 0, -1, true, true, nullptr},
    {{"GRADIENT", "CHANNEL GRADIENT"}, an::kGradient, "", 0, 5, true, true, &ReadListMarks::gradient},
    {{"MAXDOWNGRAD", "MAXIMUM DOWNSTREAM GRADIENT"},
     an::kMaxDownstreamGradient,
     "",
     0,
     5,
     true,
     true,
     &ReadListMarks::maxGradient},
    {{"FLOW DIRECTION", "FLOW_DIR", "AZIMUTH"}, an::kFlowDirection, "", 0, -1, true, false, nullptr},
    {{"DOWNSTREAM SUM", "DOWNSTREAM MEAN", "UPSTREAM SUM", "UPSTREAM MEAN"},
     "",
     "",
     0,
     -1,
     false,
     false,
     nullptr},
    {{"CHANNEL MEAN"}, an::kChannelMean, "", 0, -1, true, true, nullptr},
    {{"CUMULATIVE UPSTREAM CHANNEL LENGTH"},
     an::kUpstreamChannelLength,
     "",
     0,
     -1,
     true,
     true,
     &ReadListMarks::channelLength},
    {{"CONFLUENCE DENSITY", "JUNCTION DENSITY"}, an::kConfluenceDensity, "", 0, -1, true, true, nullptr},
    {{"BARRIER POINT SHAPEFILE", "BARRIERS", "BARRIER"}, an::kBarrier, "I4", 0, -1, true, true, nullptr},
    {{"WATERMASK AREA"}, an::kWaterMaskArea, "", 0, -1, true, true, nullptr},
    {{"WATERMASK EDGE LENGTH"}, an::kWaterMaskEdge, "", 0, -1, true, true, nullptr},
    {{"LAKE MASK", "LAKE ID"}, an::kLake, "", 0, -1, true, true, &ReadListMarks::lake},
    {{"BASIN ID", "POLYGON ID"}, an::kBasin, "", 0, -1, true, true, nullptr},
    {{"DOWNSTREAM X"}, an::kDownstreamX, "R8", 0, -1, true, true, nullptr},
    {{"DOWNSTREAM Y"}, an::kDownstreamY, "R8", 0, -1, true, true, nullptr},
    {{"UPSTREAM X"}, an::kUpstreamX, "R8", 0, -1, true, true, nullptr},
    {{"UPSTREAM Y"}, an::kUpstreamY, "R8", 0, -1, true, true, nullptr},
    {{"TYPE N", "TYPEN", "CHANNEL CLASS"}, an::kChannelType, "I4", 2, -1, true, true, nullptr},
    {{"LOCAL CONTRIBUTING AREA"}, an::kLocalArea, "", 0, -1, true, true, nullptr},
};

// Finds the row for a keyword, or null when the keyword needs code of its own. The result points
// into the constant table, so it stays valid.
const FixedAttribute* fixed_attribute(std::string_view keyword) {
  for (const FixedAttribute& f : kFixed) {
    for (std::string_view k : f.keywords) {
      // Without the emptiness test an empty keyword would match the first row that has an unused
      // spelling place.
      if (!k.empty() && keyword == k) return &f;
    }
  }
  return nullptr;
}

// The criterion of the valley-width entry of a VWI or VALLEY CONSTRAINT line.
std::string valley_criterion(float channelDepths, float elevation) {
  // A positive elevation wins over the channel depths. With elevation 2.5 the result is "ELEVATION
  // = 2.50"; with elevation 0 and 5 depths it is "CHANNEL DEPTHS = 5.00". A zero or negative
  // elevation therefore counts as not given.
  if (elevation > 0.0f) return "ELEVATION = " + std::string(trim(format_f(elevation, 6, 2)));
  return "CHANNEL DEPTHS = " + std::string(trim(format_f(channelDepths, 6, 2)));
}

// The entries of one attribute line. Hidden entries go to the work list as they are inserted;
// `current_` is the line's own entry until the line is done and appended last.
class LineReader {
 public:
  // The entry must already hold the line's arguments, because they are copied here for the further
  // entries the line may start.
  LineReader(std::string_view keyword, ATTRIBUTETYPE& entry, ReadListWork& work)
      : keyword_(keyword),
        arguments_(entry.argument),
        current_(entry),
        work_(work),
        marks_(work.marks),
        settings_(read_list_settings()) {}

  KnownAttribute read();

 private:
  // Reports the error at once and returns false, so that a method can end with `return fail(...)`
  // and read() turns that into the failed result.
  bool fail(std::string message, std::optional<std::string> message2 = std::nullopt) {
    report_now(1000,
               {.routine = kReadListRoutine, .message = std::move(message), .message2 = std::move(message2)});
    return false;
  }
  bool missing_argument() {
    return fail("Input file, missing argument for keyword " + std::string(keyword_));
  }

  // The current entry becomes a hidden entry for `name` and sets its mark; the next entry of the
  // line, with the line's arguments, becomes the current entry.
  void insert_hidden(std::string_view name, bool ReadListMarks::*mark) {
    // The hidden entry keeps the type, length and decimals that `current_` had. A call of field()
    // before the insertion thus formats the hidden entry, and one after it formats whatever comes
    // next. Names and flags for the line's own entry must be set after the last insertion, or they
    // would leave with the hidden one.
    ATTRIBUTETYPE hidden = std::move(current_);
    hidden.name = std::string(name);
    hidden.calcFlag = true;
    hidden.nodeFlag = true;
    hidden.outFlag = false;
    // The arguments belong to the line's own entry. A hidden entry that needs a criterion is given
    // one by the caller, through the back of the list, straight after the insertion.
    hidden.argument.clear();
    marks_.*mark = true;
    work_.list.push_back(std::move(hidden));
    // The move above left `current_` without usable contents, so it has to be replaced before
    // anything else touches it.
    current_ = line_entry(true);
  }
  // Appends the current entry as it stands and starts the line's next entry.
  void next_entry(bool withArguments) {
    work_.list.push_back(std::move(current_));
    current_ = line_entry(withArguments);
  }
  // A fresh entry with the list defaults; nothing set on an earlier entry of the line, such as its
  // format or output name, carries over.
  ATTRIBUTETYPE line_entry(bool withArguments) const {
    ATTRIBUTETYPE e = new_list_entry("");
    if (withArguments) e.argument = arguments_;
    return e;
  }
  void field(int length, int decCnt) {
    current_.length = length;
    current_.decCnt = decCnt;
  }
  // The current entry becomes the line's computed, written node entry `name`.
  void node_entry(std::string_view name) {
    // Type, length and decimals stay as they are, so a format set earlier by field() still holds.
    current_.name = std::string(name);
    current_.calcFlag = true;
    current_.nodeFlag = true;
    current_.outFlag = true;
  }
  // Both callers ask this only while no depth entry is marked, since the answer matters only for a
  // depth that is about to be inserted.
  bool depth_model_is_one() { return work_.depth_model_type() == 1; }

  void fixed(const FixedAttribute& f);
  bool precipitation();
  void flow_entries_for_channel_size();
  void valley_entries();
  bool valley_floor_mask();
  bool index_curves();
  bool read_curve_names();
  void curve_entries();
  bool road_density();
  bool landscape_position();
  bool junction_effects();
  bool valley_numbers(float& channelDepths, float& elevation);
  void valley_width_entry(const std::string& criterion);
  bool valley_index(bool constraint);
  bool wood_accumulation();

  // A view of the caller's text, which has to outlive the reader.
  std::string_view keyword_;
  // A copy, because `current_` and the argument list in it are moved away whenever an entry is
  // appended.
  std::vector<std::string> arguments_;
  ATTRIBUTETYPE& current_;  // the caller's entry, untouched until the keyword is known
  ReadListWork& work_;
  ReadListMarks& marks_;
  ReadListSettings& settings_;
};

// Dispatches on the keyword and appends the line's own entry when its method succeeds. Other
// entries of the line were appended on the way, which puts them ahead of it.
KnownAttribute LineReader::read() {
  const std::string_view kw = keyword_;
  bool ok = true;
  if (const FixedAttribute* f = fixed_attribute(kw)) {
    fixed(*f);
  } else if (is_one_of(kw, {"MEAN ANNUAL PRECIPITATION", "MEAN ANNUAL PREC", "MEAN ANNUAL PRECIP", "MEANPREC",
                            "MEANPREC_M"})) {
    ok = precipitation();
  } else if (is_one_of(kw, {"MEANFLOWCMS", "MEAN ANNUAL FLOW"})) {
    // The wider format is set only along with the insertion, and it goes to the flow entry. When
    // precipitation is already marked, the flow entry keeps the format it came with.
    if (!marks_.precipitation) {
      insert_hidden(an::kMeanAnnualPrecip, &ReadListMarks::precipitation);
      field(12, 4);
    }
    node_entry(an::kMeanAnnualFlow);
    marks_.flow = true;
    work_.nodeListFlag = true;
  } else if (is_one_of(kw, {"WIDTH", "WIDTH_M", "ACW_M", "CHANWIDTH", "CHAN_WIDTH", "CHANNEL WIDTH"})) {
    flow_entries_for_channel_size();
    node_entry(an::kWidth);
    marks_.width = true;
    work_.nodeListFlag = true;
  } else if (is_one_of(kw, {"DEPTH", "CHANNEL DEPTH"})) {
    flow_entries_for_channel_size();
    node_entry(an::kDepth);
    marks_.depth = true;
    work_.nodeListFlag = true;
  } else if (kw == "SINUOSITY") {
    // A hidden width takes the caller's entry with it, so the name is set on `current_` only
    // afterwards.
    if (!marks_.width) insert_hidden(an::kWidth, &ReadListMarks::width);
    current_.name = std::string(an::kSinuosity);
    current_.nodeFlag = true;
    work_.nodeListFlag = true;
  } else if (is_one_of(kw, {"SLK_INDEX", "SLK INDEX"})) {
    // Without an elevation difference to the source in the list, a written one is made first
    // (its mark stays unset, so every such line makes its own).
    if (!marks_.sourceElevation) {
      node_entry(an::kElevationDifference);
      current_.type = "R4";
      // This entry has fixed arguments in place of the line's; next_entry(true) then hands the
      // line's own arguments to the index entry.
      current_.argument = {"TO SOURCE", "FROM MIDPOINT"};
      next_entry(true);
    }
    current_.name = std::string(an::kSlkIndex);
    current_.type = "R4";
    current_.nodeFlag = true;
    work_.nodeListFlag = true;
  } else if (is_one_of(kw, {"VALLEY WIDTH", "VAL_WIDTH", "VALLEY_WIDTH"})) {
    valley_entries();
    current_.name = std::string(an::kValleyWidth);
    current_.nodeFlag = true;
    marks_.valleyWidth = true;
    work_.nodeListFlag = true;
  } else if (is_one_of(kw, {"VALLEYFLOORMASK", "VALLEY FLOOR MASK"})) {
    ok = valley_floor_mask();
  } else if (kw == "IP") {
    ok = index_curves();
  } else if (kw == "CHANNEL DENSITY") {
    if (!marks_.channelLength) insert_hidden(an::kUpstreamChannelLength, &ReadListMarks::channelLength);
    node_entry(an::kChannelDensity);
    work_.nodeListFlag = true;
  } else if (kw == "ROAD DENSITY") {
    ok = road_density();
  } else if (is_one_of(kw, {"POSITION", "LAND_POS", "LANDSCAPE POSITION"})) {
    ok = landscape_position();
  } else if (is_one_of(kw, {"TRIBUTARY EFFECTS", "JUNCTION EFFECTS", "JUNCTION PROBABILITY",
                            "JUNCTION EFFECTS PROBABILITY"})) {
    ok = junction_effects();
  } else if (is_one_of(kw, {"VWI", "VALLEY WIDTH INDEX"})) {
    ok = valley_index(false);
  } else if (kw == "VALLEY CONSTRAINT") {
    ok = valley_index(true);
  } else if (is_one_of(kw, {"WOOD ACCUMULATION TYPE", "WOOD ACCUMULATION TYPES"})) {
    ok = wood_accumulation();
  } else {
    // Nothing has been changed at this point: the entry, the list and the marks are as the caller
    // passed them, so the caller can still treat the keyword in another way.
    return KnownAttribute::unknown;
  }
  // The line's own entry is not appended. Hidden entries inserted before the failure stay in the
  // list, and their marks stay set with them.
  if (!ok) return KnownAttribute::failed;
  // The caller's entry is moved from here and must be given new contents before it is used again.
  work_.list.push_back(std::move(current_));
  return KnownAttribute::read;
}

// The sentinels (empty text, length 0, decimals -1) leave the default in place. Decimals of 0 are
// a real setting, hence the test for >= 0: REACH ID gets 0 decimals while ELEVATION keeps 3.
void LineReader::fixed(const FixedAttribute& f) {
  current_.name = std::string(f.name.empty() ? keyword_ : f.name);
  if (!f.type.empty()) current_.type = std::string(f.type);
  if (f.length > 0) current_.length = f.length;
  if (f.decCnt >= 0) current_.decCnt = f.decCnt;
  current_.nodeFlag = f.nodeFlag;
  if (f.setsNodeList) work_.nodeListFlag = true;
  if (f.mark != nullptr) marks_.*f.mark = true;
}

// MEAN ANNUAL PRECIP: the precipitation grid must exist and its units must be known.
bool LineReader::precipitation() {
  // Starts below zero so that a line with neither a factor nor units can be told apart and gets
  // the message about millimetres. If both are given, the later argument decides.
  float factor = -9999.0f;
  for (const std::string& a : arguments_) {
    const ArgumentParts p = split_argument(a);
    if (is_one_of(p.name, {"FILE", "File"})) {
      settings_.precipitationFile = ArgumentFileName(p.value);
      if (!FltFileExists(settings_.precipitationFile)) {
        return fail("Cannot find precipitation file " + std::string(trim(settings_.precipitationFile)));
      }
    } else if (is_one_of(p.name, {"FACTOR", "PRECIP FACTOR"})) {
      if (!read_list_real(p.value, factor)) return fail("Unable to read precip factor");
    } else if (is_one_of(p.name, {"UNIT", "UNITS", "Units"})) {
      // The first two characters decide: "mm/yr" is millimetres, "meters" is unknown.
      const std::string start = fixed_width(p.value, 2);
      if (start == "mm" || start == "MM") {
        factor = 0.001f;
      } else if (start == "m " || start == "M ") {
        factor = 1.0f;
      } else if (start == "i " || start == "in") {
        factor = 0.0254f;
      } else {
        return fail("Unknown precip units");
      }
    }
  }
  // The name is a shared setting, so a line without FILE passes when an earlier line has already
  // supplied one.
  if (is_blank(settings_.precipitationFile)) return fail("Unable to read precipitation file name");
  if (factor < 0.0f) console().free_line("Precipitation grid presumed to be in mm");
  current_.name = std::string(an::kMeanAnnualPrecip);
  current_.nodeFlag = true;
  work_.nodeListFlag = true;
  return true;
}

// The flow and precipitation a channel width or depth is computed from.
void LineReader::flow_entries_for_channel_size() {
  // A marked flow ends the work at once, without a look at precipitation, and the width or depth
  // entry then keeps its own format.
  if (marks_.flow) return;
  insert_hidden(an::kMeanAnnualFlow, &ReadListMarks::flow);
  // Formats the entry that comes next: the hidden precipitation if it is still needed, otherwise
  // the width or depth entry itself.
  field(12, 4);
  if (!marks_.precipitation) {
    insert_hidden(an::kMeanAnnualPrecip, &ReadListMarks::precipitation);
    field(12, 4);
  }
}

// What a valley width is computed from: channel depth (with the mean annual flow the first depth
// model uses), channel width and gradient.
void LineReader::valley_entries() {
  // Appends, in this order and only where the mark is unset, flow, depth, width and gradient. Call
  // it before naming the line's own entry, since each insertion takes the current entry away.
  if (!marks_.depth) {
    if (depth_model_is_one() && !marks_.flow) insert_hidden(an::kMeanAnnualFlow, &ReadListMarks::flow);
    insert_hidden(an::kDepth, &ReadListMarks::depth);
  }
  if (!marks_.width) insert_hidden(an::kWidth, &ReadListMarks::width);
  if (!marks_.gradient) insert_hidden(an::kGradient, &ReadListMarks::gradient);
}

// VALLEY FLOOR MASK: needs a criterion (depths or elevation) and a destination (field or file).
// All checks come before the first insertion, so a refused line leaves the list and marks
// unchanged.
bool LineReader::valley_floor_mask() {
  bool depths = false;
  bool elevation = false;
  bool outputField = false;
  bool outputFile = false;
  bool byChannel = false;
  for (const std::string& a : arguments_) {
    const ArgumentParts p = split_argument(a);
    if (is_one_of(p.name, {"NUMDEPTHS", "CHANNEL DEPTHS", "CHAN DEPTHS", "CHANDEPTHS", "NUM DEPTHS"})) {
      float v = 0.0f;
      // The number is only tested for being readable. Its text stays among the entry's arguments,
      // which is how it travels on.
      if (!read_list_real(p.value, v)) return fail("Error reading number of channel depths for valley width");
      depths = true;
    } else if (is_one_of(p.name, {"ELEVATION", "Elevation"})) {
      float v = 0.0f;
      if (!read_list_real(p.value, v)) return fail("Error reading elevation above channel for valley width");
      elevation = true;
    } else if (p.name == "OUTPUT FIELD") {
      outputField = true;
    } else if (is_one_of(p.name, {"OUTPUT FILE", "OUTFILE"})) {
      outputFile = true;
    } else if (p.name == "OUTPUT") {
      if (is_one_of(p.value, {"CHANNEL", "Channel", "BY CHANNEL"})) {
        byChannel = true;
      } else if (is_one_of(p.value, {"REACH", "Reach", "BY REACH", "REACHID", "REACH ID"})) {
        byChannel = false;
      } else {
        return fail("VALLEY FLOOR MASK, OUTPUT by CHANNEL or by REACH?");
      }
    }
  }
  // A data field and output by channel exclude each other. OUTPUT FILE with OUTPUT = CHANNEL
  // passes, and so does OUTPUT FIELD with OUTPUT = REACH.
  if (outputField && byChannel) {
    return fail("To write valley-mask width to output field, cannot use OUTPUT = CHANNEL ID");
  }
  if (!outputField && !outputFile) {
    return fail("Valley floor mask must specify an output data field name and/or output file name");
  }
  if (!depths && !elevation) {
    return fail("VALLEY FLOOR MASK, need to specify either elevation or number of channel depths");
  }
  valley_entries();
  current_.name = std::string(an::kValleyFloorMask);
  current_.nodeFlag = true;
  // With only an output file the entry is listed but not marked as written to a field.
  current_.outFlag = outputField;
  work_.nodeListFlag = true;
  return true;
}

// IP: the index read off the curves of an index-curve file, after the attributes they need.
bool LineReader::index_curves() {
  bool found = false;
  for (const std::string& a : arguments_) {
    const ArgumentParts p = split_argument(a);
    if (is_one_of(p.name, {"INDEX FILE", "INDEX CURVE FILE"})) {
      settings_.indexCurveFile = p.value;
      if (!file_exists(trim(p.value))) return fail("IP index curve not found: " + std::string(trim(p.value)));
      found = true;
    } else if (p.name == "SUFFIX") {
      // The suffix is a shared setting that this method does not clear, so a line without SUFFIX
      // uses what the setting already holds.
      settings_.fieldSuffix = p.value;
    }
  }
  if (!found) return fail("IP Index file not specified");
  if (!read_curve_names()) return false;
  // The curve names must be read first, because they decide which inputs are inserted, and the
  // entry is named only after those insertions.
  curve_entries();
  node_entry(an::kIndexCurve);
  current_.outputName = "IP" + std::string(trim(settings_.fieldSuffix));
  work_.nodeListFlag = true;
  return true;
}

// Adds the curve names of the index-curve file to the list of the call, in first-seen order.
// The counts are checked against the lines the file holds: a file that ends before its last
// curve or break, or a count that is missing, is refused.
bool LineReader::read_curve_names() {
  // The file opens with an INDEX CURVES line whose first argument is the number of curves. For
  // each curve follows a line with its name as keyword and its number of breaks as first argument,
  // then that many break lines. A count of zero or less is accepted and reads nothing further.
  const std::string fileName(trim(settings_.indexCurveFile));
  INPUTFILETYPE curves = NewInputFile(fileName);
  // Each refusal goes through here so that the file is closed before the error is reported.
  auto refuse = [&](std::string message) {
    curves.CloseInputFile();
    return fail(std::move(message));
  };
  std::string keyword;
  std::vector<std::string> args;
  if (curves.status == 0) curves.GetLine(&keyword, &args);
  if (curves.status != 0 || keyword != "INDEX CURVES")
    return refuse("Error reading IP index curve file " + fileName);
  std::int32_t nCurves = 0;
  if (args.empty() || !read_list_int(args[0], nCurves)) {
    return refuse("IP index file, error reading number of curves");
  }
  for (std::int32_t c = 0; c < nCurves; ++c) {
    curves.GetLine(&keyword, &args);
    if (curves.status != 0) return refuse("IP index file, error reading number of curves");
    std::int32_t nBreaks = 0;
    if (args.empty() || !read_list_int(args[0], nBreaks)) {
      return refuse("IP index file, error reading number of breaks");
    }
    bool listed = false;
    // Names collect over the IP lines of a call, so a second file that also has a WIDTH curve does
    // not list it again.
    for (const std::string& n : work_.curveNames) listed = listed || n == keyword;
    if (!listed) work_.curveNames.push_back(keyword);
    for (std::int32_t b = 0; b < nBreaks; ++b) {
      // Break lines are read only to step over them. With 3 breaks, the fourth line after a
      // curve's heading is the next curve's heading; a wrong count would make a break line pass
      // for a curve name.
      curves.GetLine();
      if (curves.status != 0) return refuse("IP index file, error reading number of breaks");
    }
  }
  curves.CloseInputFile();
  return true;
}

// The entries the curves named so far in this call need, each once.
void LineReader::curve_entries() {
  // The names from earlier IP lines are walked again too; the marks set by their insertions keep
  // that from adding anything twice. A curve name not handled below adds no entry.
  for (const std::string& curve : work_.curveNames) {
    if (is_one_of(curve, {"WIDTH", "WIDTH_M", "ACW_M", "ACW", "CHANNEL WIDTH"})) {
      if (!marks_.width) insert_hidden(an::kWidth, &ReadListMarks::width);
    } else if (curve == "VWI") {
      if (!marks_.width) insert_hidden(an::kWidth, &ReadListMarks::width);
      if (!marks_.valleyWidth) {
        if (!marks_.depth) insert_hidden(an::kDepth, &ReadListMarks::depth);
        if (!marks_.gradient) insert_hidden(an::kGradient, &ReadListMarks::gradient);
        insert_hidden(an::kValleyWidth, &ReadListMarks::valleyWidth);
        // The insertion has just put the valley width at the back of the list with its arguments
        // cleared, so its criterion can be set there.
        work_.list.back().argument = {"CHANNEL DEPTHS = 5"};
        field(12, 3);
      }
    } else if (curve == "GRADIENT") {
      if (!marks_.gradient) {
        // Set before the insertion, so 15 and 5 go to the hidden gradient. The 12 and 5 set after
        // it go to the next entry: with neither mark set, that is the maximum downstream gradient,
        // and the final 15 and 5 fall to the entry after that.
        field(15, 5);
        insert_hidden(an::kGradient, &ReadListMarks::gradient);
        field(12, 5);
      }
      if (!marks_.maxGradient) {
        insert_hidden(an::kMaxDownstreamGradient, &ReadListMarks::maxGradient);
        field(15, 5);
      }
    } else if (curve == "MEANANNCMS") {
      if (!marks_.flow) {
        insert_hidden(an::kMeanAnnualFlow, &ReadListMarks::flow);
        field(12, 4);
      }
    }
  }
}

// ROAD DENSITY: one entry per requested side, after the contributing area the upstream and
// local densities divide by.
bool LineReader::road_density() {
  if (arguments_.empty()) return missing_argument();
  bool byReach = true;
  for (const std::string& a : arguments_) {
    const ArgumentParts p = split_argument(a);
    if (p.name.empty()) {
      byReach = true;
    } else if (is_one_of(p.name, {"BY REACH", "BYREACH", "ByReach", "By Reach"})) {
      byReach = StringIsTrue(p.value);
    }
  }

  std::vector<std::string_view> sides;
  bool needsArea = false;
  for (const std::string& a : arguments_) {
    ArgumentParts p = split_argument(a);
    // A bare word arrives as a value without a name. After the swap "UPSTREAM" and "UPSTREAM =
    // YES" are handled alike.
    if (p.name.empty()) std::swap(p.name, p.value);
    if (is_one_of(p.name, {"ROADX SHAPEFILE", "ROAD SEGMENT SHAPEFILE", "SEGMENT SHAPEFILE"})) {
      settings_.roadShapefile = ArgumentFileName(p.value);
      if (!ShapefileExists(settings_.roadShapefile)) {
        return fail("Cannot find road shapefile " + std::string(trim_right(settings_.roadShapefile)));
      }
      continue;
    }
    std::string_view side;
    if (is_one_of(p.name, {"UPSTREAM", "CONTRIBUTNG AREA"})) {
      side = an::kUpRoadDensity;
    } else if (p.name == "DOWNSTREAM") {
      side = an::kDownRoadDensity;
    } else if (is_one_of(p.name, {"RIGHT SIDE", "RIGHT"})) {
      side = an::kRightRoadDensity;
    } else if (is_one_of(p.name, {"LEFT SIDE", "LEFT"})) {
      side = an::kLeftRoadDensity;
    } else if (is_one_of(p.name, {"LOCAL", "BOTH SIDES"})) {
      side = an::kLocalRoadDensity;
    }
    // A side counts when it has no value or a true one, so "LEFT" requests the left side and "LEFT
    // = NO" does not.
    if (!side.empty() && (is_blank(p.value) || StringIsTrue(p.value))) {
      sides.push_back(side);
      needsArea = needsArea || side == an::kUpRoadDensity || side == an::kLocalRoadDensity;
    }
  }

  // The road shapefile of an earlier line of the call stands; the first line without one takes
  // the default name from the data path and DEM identifier.
  if (is_blank(settings_.roadShapefile)) {
    if (is_blank(settings_.dataPath) || is_blank(settings_.demId))
      return fail("ROADX SHAPEFILE not specified");
    // No separator is added, so the data path has to end with one: "data/" and "elk" give
    // "data/roadX_elk".
    settings_.roadShapefile =
        std::string(trim_right(settings_.dataPath)) + "roadX_" + std::string(trim_right(settings_.demId));
    if (!ShapefileExists(settings_.roadShapefile)) return fail("ROADX SHAPEFILE not specified");
  }

  // Inserted only after all arguments have passed and before any side is named, so the area stands
  // ahead of the densities and a refused line adds nothing.
  if (needsArea && !marks_.area) {
    insert_hidden(an::kAreaKm2, &ReadListMarks::area);
    work_.nodeListFlag = true;
  }
  for (size_t k = 0; k < sides.size(); ++k) {
    // The first side uses the line's current entry; each further one appends its predecessor.
    // Three sides thus append two entries here, and read() appends the third.
    if (k > 0) next_entry(true);
    current_.name = std::string(sides[k]);
    current_.type = "R4";
    field(12, 3);
    current_.calcFlag = true;
    current_.outFlag = true;
    // Densities by reach are not node attributes, so the flag is the reverse of the choice.
    current_.nodeFlag = !byReach;
  }
  return true;
}

// LANDSCAPE POSITION: an input raster is optional, but one that is named must exist before it is
// stored in the settings. With several, the last one stands.
bool LineReader::landscape_position() {
  if (arguments_.empty()) return missing_argument();
  for (const std::string& a : arguments_) {
    const ArgumentParts p = split_argument(a);
    const bool names_raster =
        p.name.find("FILE") != std::string::npos || p.name.find("GRID") != std::string::npos;
    // An argument containing an asterisk is passed over: its value is neither checked as a file
    // nor stored.
    if (names_raster && a.find('*') == std::string::npos) {
      const std::string raster = ArgumentFileName(p.value);
      if (!FltFileExists(raster)) return fail("Error reading input flt raster for LANDSCAPE POSITION");
      settings_.landscapePositionRaster = raster;
    }
  }
  current_.name = std::string(an::kLandscapePosition);
  current_.type = "R4";
  field(8, 5);
  current_.nodeFlag = true;
  work_.nodeListFlag = true;
  return true;
}

// JUNCTION EFFECTS: lists the contributing area first if it is not marked, then sets up the line's
// entry and checks the two valley width limits.
bool LineReader::junction_effects() {
  if (!marks_.area) insert_hidden(an::kAreaKm2, &ReadListMarks::area);
  current_.name = std::string(an::kJunctionEffects);
  current_.type = "R4";
  field(8, 5);
  current_.nodeFlag = true;
  work_.nodeListFlag = true;
  // The valley width indices that divide constrained from unconstrained channels.
  std::int32_t constrained = 6;
  std::int32_t unconstrained = 8;
  for (const std::string& a : arguments_) {
    const ArgumentParts p = split_argument(a);
    if (is_one_of(p.name, {"CONSTRAINED", "CONSTRAINED VWI", "VWI CONSTRAINED"})) {
      if (!read_list_int(p.value, constrained))
        return fail("Error reading VWI value for CONSTRAINED channels");
    } else if (is_one_of(p.name, {"UNCONSTRAINED", "UNCONSTRAINED VWI", "VWI UNCONSTRAINED"})) {
      if (!read_list_int(p.value, unconstrained)) {
        return fail("Error reading VWI value for UNCONSTRAINED channels");
      }
    }
  }
  // Tested after the loop so that a default takes part when only one limit is given: CONSTRAINED =
  // 9 alone is refused against the default 8, while equal limits pass.
  if (unconstrained < constrained) return fail("VWI for unconstrained must be >= that for constrained");
  return true;
}

// The CHANNEL DEPTHS and ELEVATION of a VWI or VALLEY CONSTRAINT line.
bool LineReader::valley_numbers(float& channelDepths, float& elevation) {
  for (const std::string& a : arguments_) {
    const ArgumentParts p = split_argument(a);
    if (is_one_of(p.name, {"CHANNEL DEPTHS", "CHAN DEPTHS"})) {
      if (!read_list_real(p.value, channelDepths)) {
        return fail("Input file, error reading VWI argument for CHANNEL DEPTHS");
      }
    } else if (is_one_of(p.name, {"ELEVATION", "ELEV"})) {
      if (!read_list_real(p.value, elevation))
        return fail("Input file, error reading VWI argument for ELEVATION");
    }
  }
  return true;
}

// The one valley-width entry of the list, with the criterion of the line that inserts it.
void LineReader::valley_width_entry(const std::string& criterion) {
  insert_hidden(an::kValleyWidth, &ReadListMarks::valleyWidth);
  work_.list.back().argument = {criterion};
  // valley_index does not raise this flag itself. If the valley width was already marked, the
  // VALLEY WIDTH, IP or earlier index line that listed it raised the flag.
  work_.nodeListFlag = true;
  field(12, 3);
}

// VWI and VALLEY CONSTRAINT: the valley width against the channel width.
bool LineReader::valley_index(bool constraint) {
  float channelDepths = 5.0f;
  float elevation = 0.0f;
  // Comes before any insertion, so an unreadable number leaves the list as it was.
  if (!valley_numbers(channelDepths, elevation)) return false;
  if (!marks_.width) insert_hidden(an::kWidth, &ReadListMarks::width);
  // The first line to list a valley width fixes its criterion. After a VWI line with CHANNEL
  // DEPTHS = 3, a later one with 5 adds no second valley width, and the stored "CHANNEL DEPTHS =
  // 3.00" stands.
  if (!marks_.valleyWidth) {
    if (!marks_.depth) {
      if (depth_model_is_one() && !marks_.flow) insert_hidden(an::kMeanAnnualFlow, &ReadListMarks::flow);
      insert_hidden(an::kDepth, &ReadListMarks::depth);
    }
    if (constraint && !marks_.gradient) insert_hidden(an::kGradient, &ReadListMarks::gradient);
    valley_width_entry(valley_criterion(channelDepths, elevation));
  }
  if (constraint) {
    node_entry(an::kValleyConstraint);
    current_.outputName = "VALLEY_CON";
    current_.type = "C ";
    current_.length = 13;
  } else {
    node_entry(an::kValleyWidthIndex);
    current_.outputName = "VWI";
    current_.type = "R4";
    current_.length = 9;
  }
  return true;
}

// WOOD ACCUMULATION TYPES: five written entries whose field names share one suffix.
bool LineReader::wood_accumulation() {
  if (!marks_.width) {
    if (!marks_.flow) insert_hidden(an::kMeanAnnualFlow, &ReadListMarks::flow);
    insert_hidden(an::kWidth, &ReadListMarks::width);
  }
  if (arguments_.empty()) return missing_argument();

  // The suffix is shared with the IP lines, so it is emptied here to keep an earlier one from
  // naming these fields.
  settings_.fieldSuffix.clear();
  float treeHeight = 0.0f;
  for (const std::string& a : arguments_) {
    const ArgumentParts p = split_argument(a);
    if (is_one_of(p.name, {"TREE HEIGHT", "CONSTANT TREE HEIGHT"})) {
      if (!read_list_real(p.value, treeHeight))
        return fail("Error reading TREE HEIGHT for WOOD ACCUMULATION TYPES");
      // Written as a negation so that a NaN is refused along with zero and negative heights.
      if (!(treeHeight > 0.0f)) return fail("TREE HEIGHT must be > zero for WOOD ACCUMULATION TYPES");
    } else if (p.name == "TREE HEIGHT SHAPEFILE") {
      settings_.treeHeightFile = ArgumentFileName(p.value);
      if (!ShapefileExists(settings_.treeHeightFile)) {
        return fail("Cannot find TREE HEIGHT SHAPEFILE for WOOD ACCUMULATION TYPES",
                    "File: " + std::string(trim_right(p.value)));
      }
    } else if (is_one_of(p.name, {"TREE HEIGHT SHAPEFILE ID FIELD", "SHAPEFILE ID FIELD"})) {
      settings_.treeHeightIdField = p.value;
    } else if (p.name == "TREE HEIGHT RASTER") {
      if (!FltFileExists(ArgumentFileName(p.value))) {
        return fail("Cannot find TREE HEIGHT RASTER for WOOD ACCUMULATION TYPES",
                    "File: " + std::string(trim_right(p.value)));
      }
    } else if (is_one_of(p.name, {"OUTPUT FIELD SUFFIX", "SUFFIX", "suffix"})) {
      settings_.fieldSuffix = p.value;
    }
  }
  // The shapefile name is a shared setting, so one from an earlier line also counts here: it needs
  // an ID field and rules out a constant height.
  if (!is_blank(settings_.treeHeightFile)) {
    if (is_blank(settings_.treeHeightIdField)) return fail("Need ID field name for TREE HEIGHT SHAPEFILE");
    if (treeHeight > 0.0f)
      return fail("Specify either a constant TREE HEIGHT or a TREE HEIGHT SHAPEFILE, not both");
  }
  if (is_blank(settings_.fieldSuffix)) {
    // The tree height to the metre (halves away from zero) in three places, "VAR" without one.
    std::string text = "VAR";
    if (treeHeight > 0.0f) {
      // A height of 40 gives "40" and then "_40"; 120.5 rounds to "121". From 999.5 the rounded
      // value needs four digits and becomes "***". The size is tested before the conversion to an
      // integer, so a huge height never reaches it.
      const double metres = std::round(static_cast<double>(treeHeight));
      text = metres < 1000.0 ? format_i(static_cast<std::int64_t>(metres), 3) : std::string(3, '*');
    }
    text = std::string(trim(text));
    if (text.size() < 3) text = "_" + text;
    // Only this derived suffix is held to three characters; one given on the line is used at its
    // full length.
    settings_.fieldSuffix = text.substr(0, 3);
  }

  struct Output {
    std::string_view name;
    const char* type;
    int length;
    int decCnt;
  };
  constexpr Output kOutputs[] = {{an::kWoodMargin, "R4", 8, 5},
                                 {an::kWoodPartial, "R4", 8, 5},
                                 {an::kWoodSpan, "R4", 8, 5},
                                 {an::kWoodSingle, "R4", 8, 5},
                                 {an::kWoodType, "C ", 12, 0}};
  const std::string suffix(trim_right(settings_.fieldSuffix));
  for (size_t k = 0; k < std::size(kOutputs); ++k) {
    // The next entries start without arguments, so the line's arguments stay with the first one
    // only. Four entries are appended in this loop and the last by read().
    if (k > 0) next_entry(false);
    const Output& o = kOutputs[k];
    node_entry(o.name);
    current_.type = o.type;
    field(o.length, o.decCnt);
    current_.outputName = std::string(o.name) + suffix;
  }
  work_.nodeListFlag = true;
  return true;
}

}  // namespace

// The entry comes in with the line's arguments filled in. Trailing blanks of the keyword are
// dropped before matching, leading ones are not. On success the results are in the work list, not
// in the entry.
KnownAttribute read_known_attribute(std::string_view keyword, ATTRIBUTETYPE& entry, ReadListWork& work) {
  LineReader line(trim_right(keyword), entry, work);
  return line.read();
}

}  // namespace kestrand
