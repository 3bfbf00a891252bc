/*
 * Turns one ATTRIBUTE LIST line at a time into entries of the shared list, putting entries an
 * attribute depends on in front of it. ReadList hands a rules object to the shared read_lists, and
 * attribute_line is its entry point. That method tries the table of known names first and falls
 * back to the line's own options for other names. Presence marks in the work object, shared by all
 * these methods, record which entries are already there, so a dependency is not appended twice. A
 * failure is reported at once and travels up as false.
 */
#include "variants/sediment/attribute_reader.h"

#include <fstream>
#include <initializer_list>
#include <string>

#include "inputfile/field_entry.h"
#include "platform/fortran_format.h"
#include "platform/text.h"
#include "variants/sediment/arguments.h"
#include "variants/sediment/attribute_rules.h"
#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

namespace detail {

namespace {

constexpr const char* kRoutine = "ReadList in Utilities";

// One row of the attribute table: the spellings, the stored name, the field format, whether the
// entry is on nodes and whether it needs the node list.
struct TableRow {
  std::initializer_list<std::string_view> spellings;
  const char* name;  // nullptr: the name as written
  const char* type;
  int length, decCnt;
  bool nodeFlag;
  // Raises work_->nodeListFlag for the whole list when the row is used.
  bool needsNodes;
};

}  // namespace

// Only `text` is trimmed, and case counts: "WIDTH  " matches "WIDTH", but "Width" does not.
// Spellings in a list must therefore carry no trailing blanks.
bool is_one_of(std::string_view text, std::initializer_list<std::string_view> names) {
  const std::string_view t = trim_right(text);
  for (std::string_view n : names)
    if (t == n) return true;
  return false;
}

Split split(std::string_view argument) {
  Split s;
  SplitArgument(argument, s.name, s.value);
  // The trimmed text is copied into a new string before it replaces the member, so the old buffer
  // is not overwritten while it is being read.
  s.name = std::string(trim_right(s.name));
  s.value = std::string(trim_right(s.value));
  return s;
}

// field_entry fills in the name and format; the three flags are then raised whatever it set them
// to.
ATTRIBUTETYPE node_entry(std::string_view name, const char* type, int length, int decCnt) {
  ATTRIBUTETYPE e = field_entry(name, type, length, decCnt);
  e.calcFlag = true;
  e.nodeFlag = true;
  e.outFlag = true;
  return e;
}

// The constant false result lets a rule report and give up in one statement, `return fail(...)`.
// An empty second message leaves the optional unset instead of passing on an empty text.
bool SedimentRules::fail(const std::string& message, const std::string& message2) {
  ErrorReport r{.routine = kRoutine, .message1 = message};
  if (!message2.empty()) r.message2 = message2;
  report_now(1000, r);
  return false;
}

// The mark makes a second call do nothing. It is also set when the list names the attribute
// itself, so a later dependant adds no hidden copy. The opposite order is not filtered: a listed
// attribute is still added after a hidden one.
void SedimentRules::need_flow() {
  if (work_->marks.flow) return;
  work_->append_hidden("MEAN ANNUAL FLOW");
  work_->marks.flow = true;
}

void SedimentRules::need_width() {
  if (work_->marks.width) return;
  work_->append_hidden("WIDTH");
  work_->marks.width = true;
}

void SedimentRules::need_depth(bool flowRule) {
  if (work_->marks.depth) return;
  // Flow has to be appended before DEPTH to stand in front of it. The model type is tested last,
  // so the instruction file is read only when the answer matters.
  if (flowRule && !work_->marks.flow && depth_model_type() == 1) need_flow();
  work_->append_hidden("DEPTH");
  work_->marks.depth = true;
}

void SedimentRules::need_gradient() {
  if (work_->marks.gradient) return;
  work_->append_hidden("GRADIENT");
  work_->marks.gradient = true;
}

void SedimentRules::need_area() {
  if (work_->marks.area) return;
  work_->append_hidden("AREA_KM2");
  work_->marks.area = true;
  // The hidden entry bypasses the table rule that would have asked for the node list, so the flag
  // is raised here.
  work_->nodeListFlag = true;
}

void SedimentRules::need_valley_width(const std::string& argument) {
  if (work_->marks.valleyWidth) return;
  const int pos = work_->append_hidden("VALWID");
  // append_hidden answers a 1-based position, hence the subtraction: position 5 is list[4]. The
  // given text becomes the entry's only argument.
  work_->list[static_cast<size_t>(pos - 1)].argument = {argument};
  work_->marks.valleyWidth = true;
}

int SedimentRules::depth_model_type() {
  std::ifstream* in = work_->instructionFile.get();
  if (in == nullptr) return 0;
  // An earlier read may have run to the end of the file, and seekg does nothing while the fail bit
  // is set, so the state is cleared before rewinding.
  in->clear();
  in->seekg(0);
  std::string line;
  // Each pass overwrites `line`, so after the loop it holds the ninth record.
  for (int record = 1; record <= 9; ++record) {
    if (!std::getline(*in, line)) return 0;
  }
  std::int32_t type = 0;
  return read_list_int(line, type) ? type : 0;
}

// Options are applied in the order written, so a repeated one overrides the earlier value, and an
// unknown option name is passed over. The first unreadable number ends the line with a report.
bool SedimentRules::other_name(ATTRIBUTETYPE& entry) {
  for (const std::string& a : entry.argument) {
    const Split o = split(a);
    if (is_one_of(o.name, {"TYPE", "Type", "type"})) {
      // The type is compared at a width of two characters, so "c" becomes "c " and is stored as "C
      // ".
      const std::string v = fixed_width(o.value, 2);
      entry.type = v == "c " ? "C " : v;
    } else if (is_one_of(o.name, {"LENGTH", "LEN", "Length", "Len", "len"})) {
      if (!read_list_int(o.value, entry.length)) return fail("Error reading field length for " + entry.name);
    } else if (is_one_of(o.name, {"DECCNT", "DecCnt", "deccnt"})) {
      if (!read_list_int(o.value, entry.decCnt)) return fail("Error reading field deccnt for " + entry.name);
    } else if (is_one_of(o.name, {"NODEFLAG", "NodeFlag", "nodeflag"})) {
      entry.nodeFlag = StringIsTrue(o.value);
    } else if (is_one_of(o.name, {"OUTFLAG", "OutFlag", "outflag"})) {
      entry.outFlag = StringIsTrue(o.value);
    } else if (is_one_of(o.name, {"CALCFLAG", "CalcFlag", "calcflag"})) {
      entry.calcFlag = StringIsTrue(o.value);
    }
  }
  return true;
}

// The result and `handled` answer different questions. False means a failure already reported;
// true with `handled` false means the name is unknown here and `entry` is unchanged; true with
// `handled` true means the line is finished.
bool SedimentRules::table_rule(ATTRIBUTETYPE& entry, bool& handled) {
  handled = true;
  // A copy, because apply replaces entry.name while the spelling is still being looked at.
  const std::string kw = entry.name;
  ReadListMarks& m = work_->marks;
  // Rows whose entries need nothing in front of them.
  static const TableRow kPlain[] = {
      {{"REACH ID", "REACHID"}, "REACH_ID", "I4", 12, 0, true, false},
      {{"CHANNEL ID", "CHANNELID"}, "CHANNEL_ID", "I4", 12, 0, true, true},
      {{"DOWNID", "DOWN ID", "DOWN REACH ID"}, "DOWNID", "I4", 12, 0, true, false},
      {{"STREAM ORDER", "ORDER", "CHANNEL ORDER", "STRAHLER ORDER"}, "STRM_ORDER", "I4", 12, 0, true, false},
      {{"ELEVATION"}, "ELEV_M", "R4", 12, 3, true, true},
      {{"REACH LENGTH", "LENGTH"}, "LENGTH_M", "R4", 12, 3, true, false},
      {{"ToMouth_m", "DISTANCE TO MOUTH"}, "ToMouth_km", "R8", 12, 5, true, true},
      {{"ToSource_m", "DISTANCE TO SOURCE"}, "ToSourceKm", "R8", 12, 5, true, true},
      {{"ELEVATION DIFFERENCE"}, "ELEVATION DIFFERENCE", "R4", 12, 3, true, true},
      {{"FLOW DIRECTION", "FLOW_DIR", "AZIMUTH"}, "FLOW_DIR", "R4", 12, 3, true, false},
      {{"DOWNSTREAM SUM", "DOWNSTREAM MEAN", "UPSTREAM SUM", "UPSTREAM MEAN"},
       nullptr,
       "R4",
       12,
       3,
       false,
       false},
      {{"CHANNEL MEAN"}, nullptr, "R4", 12, 3, true, true},
      {{"CUMULATIVE UPSTREAM CHANNEL LENGTH"}, "UPCHANLEN", "R4", 12, 3, true, true},
      {{"BARRIER POINT SHAPEFILE", "BARRIERS", "BARRIER"}, "BARRIER", "I4", 12, 3, true, true},
      {{"WATERMASK AREA"}, "WM_AREA", "R4", 12, 3, true, true},
      {{"WATERMASK EDGE LENGTH"}, "WM_EDGE", "R4", 12, 3, true, true},
      {{"BASIN ID", "POLYGON ID"}, "BASIN", "R4", 12, 3, true, true},
      {{"TYPE N", "TYPEN", "CHANNEL CLASS"}, "ChanType", "I4", 2, 3, true, true},
  };
  auto apply = [&](const char* name, const char* type, int length, int decCnt, bool nodeFlag,
                   bool needsNodes) {
    if (name != nullptr) entry.name = name;
    entry.type = type;
    entry.length = length;
    entry.decCnt = decCnt;
    entry.nodeFlag = nodeFlag;
    // The flag is only ever raised, so a row without the need cannot undo an earlier request.
    if (needsNodes) work_->nodeListFlag = true;
  };
  for (const TableRow& row : kPlain) {
    if (is_one_of(kw, row.spellings)) {
      apply(row.name, row.type, row.length, row.decCnt, row.nodeFlag, row.needsNodes);
      // The entry is moved from here; the immediate return with `handled` still true keeps the
      // caller from using it again.
      add(std::move(entry));
      return true;
    }
  }
  if (is_one_of(kw, {"DOWNSTREAM X", "DOWNSTREAM Y", "UPSTREAM X", "UPSTREAM Y"})) {
    // The match above ignored trailing blanks, so the comparisons below need the trimmed text too;
    // whatever fails the first three must be UPSTREAM Y.
    const std::string_view t = trim_right(kw);
    apply(t == "DOWNSTREAM X"   ? "DOWN_X"
          : t == "DOWNSTREAM Y" ? "DOWN_Y"
          : t == "UPSTREAM X"   ? "UP_X"
                                : "UP_Y",
          "R8", 12, 3, true, true);
  } else if (is_one_of(kw, {"MEAN ANNUAL PRECIPITATION", "MEAN ANNUAL PREC", "MEAN ANNUAL PRECIP", "MEANPREC",
                            "MEANPREC_M"})) {
    // The defaults go in first, so precipitation works on a filled entry; on success the shared
    // add at the end stores it.
    apply("MEAN ANNUAL PRECIP", "R4", 12, 3, true, true);
    if (!precipitation(entry)) return false;
  } else if (is_one_of(kw, {"MEANFLOWCMS", "MEAN ANNUAL FLOW"})) {
    apply("MEAN ANNUAL FLOW", "R4", 12, 3, true, true);
    m.flow = true;
  } else if (is_one_of(kw, {"WIDTH", "WIDTH_M", "ACW_M", "CHANWIDTH", "CHAN_WIDTH", "CHANNEL WIDTH"})) {
    // Must be read before need_flow sets the mark. WIDTH gets 4 decimals when this line brought
    // the flow entry in, and 3 when flow was already present.
    const bool flowInFront = !m.flow;
    need_flow();
    apply("WIDTH", "R4", 12, flowInFront ? 4 : 3, true, true);
    m.width = true;
  } else if (is_one_of(kw, {"DEPTH", "CHANNEL DEPTH"})) {
    apply("DEPTH", "R4", 12, 3, true, true);
    m.depth = true;
  } else if (is_one_of(kw, {"VALLEY WIDTH", "VAL_WIDTH", "VALLEY_WIDTH"})) {
    // With no marks set and depth model type 1 the list grows by MEAN ANNUAL FLOW, DEPTH, WIDTH,
    // GRADIENT and then VALWID; with another type the flow entry is left out.
    need_depth(true);
    need_width();
    need_gradient();
    apply("VALWID", "R4", 12, 3, true, true);
    m.valleyWidth = true;
  } else if (is_one_of(kw, {"VALLEYFLOORMASK", "VALLEY FLOOR MASK"})) {
    // Returns the rule's own result, so the shared add at the end is not reached from here or from
    // the other branches that return a rule directly.
    return valley_floor_mask(entry);
  } else if (is_one_of(kw, {"CONTRIBUTING AREA", "DRAINAGE AREA", "AREA_KM2"})) {
    apply("AREA_KM2", "R8", 15, 4, true, true);
    m.area = true;
  } else if (is_one_of(kw,
                       {older_ ? "ToOutlet_m" : "ToOutletKm", "DISTANCE TO OUTLET", "DISTANCE TO OCEAN"})) {
    // The two forms accept a different first spelling but store the same name.
    apply("ToOutletKm", "R8", 12, 5, true, true);
  } else if (is_one_of(kw, {"SLK_INDEX", "SLK INDEX"})) {
    if (!older_ && !m.sourceElevation) {
      // Goes in front of SLK_INDEX with its two arguments already set, as if the list had named
      // it.
      ATTRIBUTETYPE e = node_entry("ELEVATION DIFFERENCE");
      e.argument = {"TO SOURCE", "FROM MIDPOINT"};
      add(std::move(e));
    }
    apply("SLK_INDEX", "R4", 12, 3, true, true);
  } else if (is_one_of(kw, {"GRADIENT", "CHANNEL GRADIENT"})) {
    apply("GRADIENT", "R4", 12, 5, true, true);
    m.gradient = true;
  } else if (is_one_of(kw, {"MAXDOWNGRAD", "MAXIMUM DOWNSTREAM GRADIENT"})) {
    apply("MAXDWNGRAD", "R4", 12, 5, true, true);
    m.maxGradient = true;
  } else if (kw == "SINUOSITY") {
    need_width();
    apply("SINUOSITY", "R4", 12, 3, true, true);
  } else if (kw == "IP") {
    return index_curves(entry);
  } else if (kw == "ROAD DENSITY") {
    return road_density(entry);
  } else if (is_one_of(kw, {"LAKE MASK", "LAKE ID"})) {
    apply("LAKE", "R4", 12, 3, true, true);
    m.lake = true;
  } else if (is_one_of(kw, {"POSITION", "LAND_POS", "LANDSCAPE POSITION"})) {
    return land_position(entry);
  } else if (older_) {
    handled = false;  // the older form knows none of the names below
    return true;
  } else if (kw == "CHANNEL DENSITY") {
    if (!m.channelLength) {
      work_->append_hidden("UPCHANLEN");
      m.channelLength = true;
    }
    apply("CHAN_DEN", "R4", 12, 3, true, true);
  } else if (is_one_of(kw, {"CONFLUENCE DENSITY", "JUNCTION DENSITY"})) {
    apply("CONF_DEN", "R4", 12, 3, true, true);
  } else if (is_one_of(kw, {"TRIBUTARY EFFECTS", "JUNCTION EFFECTS", "JUNCTION PROBABILITY",
                            "JUNCTION EFFECTS PROBABILITY"})) {
    return junction_effects(entry);
  } else if (is_one_of(kw, {"VWI", "VALLEY WIDTH INDEX"})) {
    return valley_index(entry, false);
  } else if (kw == "VALLEY CONSTRAINT") {
    return valley_index(entry, true);
  } else if (is_one_of(kw, {"WOOD ACCUMULATION TYPE", "WOOD ACCUMULATION TYPES"})) {
    return wood_types(entry);
  } else if (kw == "LOCAL CONTRIBUTING AREA") {
    // Unlike the other branches that call apply, this one is not on nodes and does not ask for the
    // node list.
    apply("AREA_ADJ", "R4", 12, 3, false, false);
  } else {
    handled = false;
    return true;
  }
  // Dependencies were appended inside the branches, so the attribute itself lands behind them.
  add(std::move(entry));
  return true;
}

bool SedimentRules::attribute_line(ReadListWork& work, ReadListSettings& settings, ATTRIBUTETYPE entry) {
  // Both pointers must be set before any rule runs, since the helpers reach the list and the marks
  // through work_.
  work_ = &work;
  settings_ = &settings;
  bool handled = false;
  if (!table_rule(entry, handled)) return false;
  if (handled) return true;
  // Other names keep the name as written; the older form reads none of their options.
  if (!older_ && !other_name(entry)) return false;
  add(std::move(entry));
  return true;
}

}  // namespace detail

void ReadList(INPUTFILETYPE& inputFile, std::vector<ATTRIBUTETYPE>& attributeList, ReadListState& state,
              std::vector<RASTERTYPE>* rasterList, bool* needsNodes, bool older) {
  // The rules object lives only for this call, which is enough because read_lists takes a plain
  // pointer to it.
  detail::SedimentRules rules(older);
  read_lists(inputFile, attributeList, rasterList, needsNodes, state, &rules);
}

}  // namespace kestrand::sediment
