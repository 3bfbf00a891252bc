#include "inputfile/attribute_list.h"

#include <initializer_list>
#include <optional>
#include <utility>

#include "inputfile/attribute_entries.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/input_identity.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/text.h"

namespace kestrand {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// The first free-format item of a text (a quoted text whole, without its quotes).
bool first_item(std::string_view text, std::string& item) {
  size_t pos = 0;
  return next_list_item(text, pos, item);
}

const std::initializer_list<std::string_view> kEndOfList = {"END LIST", "End List", "END", "End",
                                                            "END ATTRIBUTE LIST"};

// One call of ReadList: the input file, the work state and the call's own error list.
class ListReader {
 public:
  ListReader(INPUTFILETYPE& self, std::vector<RASTERTYPE>* rasterList, ReadListSettings& settings,
             ReadListRules* rules)
      : self_(self),
        rasterList_(rasterList),
        settings_(settings),
        rules_(rules),
        older_(rules && rules->older()) {}

  ReadListWork work;

  bool pass1();
  void open_instruction_file();
  bool pass2();
  bool options_pass();

 private:
  // Reports a message with the routine line (code 1000 unless given) and returns false.
  bool fail(std::optional<std::string> message, int code = 1000,
            std::optional<std::string> fileName = std::nullopt,
            std::optional<std::string> objectName = std::nullopt) {
    report_now(code, {.routine = kReadListRoutine,
                      .fileName = std::move(fileName),
                      .objectName = std::move(objectName),
                      .message = std::move(message)});
    self_.status = -1;
    return false;
  }
  bool missing_argument(std::string_view keyword) {
    return fail("Input file, missing argument for keyword " + std::string(trim_right(keyword)));
  }

  bool next_line() {
    self_.GetLine(&keyword_, &arguments_);
    return self_.status == 0;
  }

  bool pre_scan();
  bool attribute_list();
  bool unknown_attribute(ATTRIBUTETYPE& entry);
  bool raster_block(bool& endOfFile);
  bool raster_entry(RASTERTYPE& raster, bool last, bool& endOfFile);
  bool line_options(RASTERTYPE& raster, const std::vector<std::string>& args, size_t first);
  bool categories(RASTERTYPE& raster, const std::vector<std::string>& args);
  bool include_area(RASTERTYPE& raster, const std::vector<std::string>& args);
  bool end_checks(RASTERTYPE& raster);

  ATTRIBUTETYPE* last_entry() { return work.list.empty() ? nullptr : &work.list.back(); }

  INPUTFILETYPE& self_;
  std::vector<RASTERTYPE>* rasterList_;
  ReadListSettings& settings_;
  ReadListRules* rules_;
  bool older_;
  std::string keyword_;
  std::vector<std::string> arguments_;
};

// Pass 1: the top-level keywords that set the reader settings, and the pre-scan of each
// attribute list for the presence marks.
bool ListReader::pass1() {
  while (next_line()) {
    self_.status = -1;
    const std::string_view kw = trim_right(keyword_);
    if (kw == "ATTRIBUTE LIST" || kw == "Attribute List") {
      if (!pre_scan()) return false;
      continue;
    }
    std::string* target = nullptr;
    bool demFile = false;
    bool lakeMask = false;
    if (is_one_of(kw, {"PATH", "DATA PATH", "DATA DIRECTORY"})) {
      target = &settings_.dataPath;
    } else if (is_one_of(kw, {"DATA ID", "DEM ID"})) {
      target = &settings_.demId;
    } else if (kw == "DEM FILE" && !older_) {
      demFile = true;
    } else if (kw == "PARAMETER FILE DIRECTORY" || (kw == "PARAMETER FILE PATH" && !older_)) {
      target = &settings_.parameterDirectory;
    } else if (kw == "PARAMETER FILE EXTENSION") {
      target = &settings_.parameterExtension;
    } else if (is_one_of(kw, {"LAKE MASK", "INPUT LAKE MASK FILE", "LAKE MASK FILE", "LAKE FILE"})) {
      lakeMask = true;
    } else {
      continue;
    }
    // A setting of pass 1 is known to the reader though pass 2 passes over it.
    self_.TakeLine();
    if (arguments_.empty()) return missing_argument(kw);
    const std::string value = split_argument(arguments_[0]).value;
    if (target != nullptr) {
      *target = value;
    } else if (lakeMask) {
      settings_.lakeMaskFile = ArgumentFileName(value);
    } else if (demFile) {
      // Up to the last directory separator, "\\" or "/" alike.
      settings_.dataPath = directory_part(value);
      const size_t underscore = value.rfind('_');
      settings_.demId = underscore == std::string::npos ? value : value.substr(underscore + 1);
    }
  }
  return true;
}

// Reads on from an ATTRIBUTE LIST line to the end of the list, setting the presence marks.
// "END" and "End" close a list in pass 2 but not here.
bool ListReader::pre_scan() {
  ReadListMarks& m = work.marks;
  while (true) {
    // The end of the file inside a list is found here, before pass 2 reaches it; the report names
    // the input file so the user knows which file lacks its end line.
    if (!next_line()) {
      return fail("Error reading attribute list", 1000, std::string(trim_right(self_.fileName)));
    }
    self_.status = -1;
    const std::string_view kw = trim_right(keyword_);
    if (is_one_of(kw, {"END ATTRIBUTE LIST", "END LIST", "End List"})) return true;
    if (is_one_of(kw, {"WIDTH", "CHANNEL WIDTH"})) {
      m.width = true;
    } else if (is_one_of(kw, {"DEPTH", "CHANNEL DEPTH"})) {
      m.depth = true;
    } else if (kw == "VALLEY WIDTH") {
      m.valleyWidth = true;
    } else if (kw == "GRADIENT") {
      m.gradient = true;
    } else if (kw == "MAXIMUM DOWNSTREAM GRADIENT") {
      m.maxGradient = true;
    } else if (is_one_of(kw, {"DRAINAGE AREA", "CONTRIBUTING AREA"})) {
      m.area = true;
    } else if (older_) {
      continue;  // the older pre-scan knows only the names above
    } else if (kw == "MEAN ANNUAL FLOW") {
      m.flow = true;
    } else if (is_one_of(kw, {"MEAN ANNUAL PRECIPITATION", "MEAN ANNUAL PREC", "MEAN ANNUAL PRECIP",
                              "MEANPREC", "MEANPREC_M"})) {
      m.precipitation = true;
    } else if (kw == "ELEVATION DIFFERENCE") {
      if (arguments_.empty()) return fail("Input file; missing argument for " + std::string(kw));
      for (const std::string& a : arguments_) {
        const std::string value = split_argument(a).value;
        if (is_one_of(value, {"TO SOURCE", "To Source", "ToSource"})) m.sourceElevation = true;
      }
    } else if (kw == "CUMULATIVE UPSTREAM CHANNEL LENGTH") {
      m.channelLength = true;
    }
  }
}

// Opens the Omberlin instruction file named by the parameter directory and extension, when both
// are given. A file that cannot be opened is reported and the reading goes on without it.
void ListReader::open_instruction_file() {
  if (is_blank(settings_.parameterDirectory) || is_blank(settings_.parameterExtension)) return;
  const std::string name = std::string(trim(settings_.parameterDirectory)) + "omberlin_instructions." +
                           std::string(trim(settings_.parameterExtension));
  auto file = std::make_unique<std::ifstream>();
  if (file_exists(name)) {
    note_input_file(name);
    file->open(resolve_path(name));
  }
  if (!file->is_open()) {
    report_now(1000, {.routine = kReadListRoutine, .message = "Cannot open " + name});
    return;
  }
  work.instructionUnit = file_units().acquire(name);
  work.instructionFile = std::move(file);
}

// Pass 2: the ATTRIBUTE LIST and RASTER LIST blocks in file order.
bool ListReader::pass2() {
  while (next_line()) {
    self_.status = -1;
    const std::string_view kw = trim_right(keyword_);
    if (kw == "ATTRIBUTE LIST" || kw == "Attribute List") {
      if (!attribute_list()) return false;
    } else if (is_one_of(kw, {"RASTER LIST", "Raster List", "RASTERS", "Rasters"})) {
      bool endOfFile = false;
      if (!raster_block(endOfFile)) return false;
      // The block read to the end of the file: a further GetLine would hand back the last line
      // again, so pass 2 ends here.
      if (endOfFile) break;
    } else {
      self_.PassOverLine();
    }
  }
  work.close_instruction_file();
  return true;
}

// The lines of one attribute list, up to its end line; then the closing fix-ups.
bool ListReader::attribute_list() {
  while (true) {
    if (!next_line()) {
      return fail("Error reading attribute list", 1000, std::string(trim_right(self_.fileName)));
    }
    self_.status = -1;
    const std::string_view kw = trim_right(keyword_);
    if (is_one_of(kw, kEndOfList)) break;
    ATTRIBUTETYPE entry = new_list_entry(kw);
    entry.argument = arguments_;
    if (rules_ != nullptr) {
      if (!rules_->attribute_line(work, settings_, std::move(entry))) {
        self_.status = -1;
        return false;
      }
      continue;
    }
    // Attribute names with a treatment of their own are read by that treatment; every other
    // name is taken as it is, with the general field options.
    const KnownAttribute known = read_known_attribute(kw, entry, work);
    if (known == KnownAttribute::failed) {
      self_.status = -1;
      return false;
    }
    if (known == KnownAttribute::unknown) {
      if (!unknown_attribute(entry)) return false;
      work.list.push_back(std::move(entry));
    }
  }
  close_attribute_list(work);
  return true;
}

// The field options of an attribute whose name has no treatment of its own.
bool ListReader::unknown_attribute(ATTRIBUTETYPE& entry) {
  for (const std::string& a : entry.argument) {
    const ArgumentParts o = split_argument(a);
    if (is_one_of(o.name, {"TYPE", "Type", "type"})) {
      const std::string_view v = trim(o.value);
      if (v == "c") {
        entry.type = "C ";
      } else {
        entry.type = fixed_width(v, 2);
      }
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

// A RASTER LIST block: one raster entry per FILE line, their fields appended to the work list.
bool ListReader::raster_block(bool& endOfFile) {
  if (rasterList_ == nullptr) return fail("Missing rasterlist argument");

  // Count the FILE lines up to the end of the block.
  int count = 0;
  int firstLine = 0;
  while (true) {
    int lineNumber = 0;
    self_.GetLine(&keyword_, &arguments_, &lineNumber);
    if (self_.status != 0) {
      endOfFile = true;
      break;
    }
    self_.status = -1;
    if (contains(keyword_, "END LIST") || contains(keyword_, "END RASTER LIST")) break;
    if (contains(keyword_, "FILE")) {
      if (count == 0) firstLine = lineNumber;
      ++count;
    }
  }
  self_.status = -1;
  if (count == 0) return true;

  if (!rasterList_->empty()) {
    return fail(std::nullopt, 200, std::nullopt, std::string("rasterlist"));
  }
  rasterList_->assign(static_cast<size_t>(count), RASTERTYPE());
  self_.SetLine(firstLine);
  endOfFile = false;

  for (int k = 0; k < count; ++k) {
    if (!raster_entry((*rasterList_)[static_cast<size_t>(k)], k == count - 1, endOfFile)) return false;
  }
  work.nodeListFlag = true;
  return true;
}

// One raster: its FILE line and the lines that belong to it, then the end checks.
bool ListReader::raster_entry(RASTERTYPE& raster, bool last, bool& endOfFile) {
  if (!next_line()) {
    return fail("Incorrect RASTER LIST entries", 3, std::string(trim_right(self_.fileName)));
  }
  self_.status = -1;
  if (!contains(keyword_, "FILE")) return fail("FILE keyword must follow the RASTER LIST keyword");
  if (arguments_.empty()) return missing_argument(keyword_);

  raster.file = ArgumentFileName(split_argument(arguments_[0]).value);
  if (!contains(raster.file, "*") && !FltFileExists(raster.file)) {
    return fail("Cannot find flt raster file " + std::string(trim(raster.file)));
  }
  {
    const std::vector<std::string> args = arguments_;
    if (!line_options(raster, args, 1)) return false;
  }

  while (true) {
    if (!next_line()) {
      endOfFile = true;
      break;
    }
    self_.status = -1;
    const std::string kw(trim_right(keyword_));
    const std::vector<std::string> args = arguments_;
    if (kw.empty()) {
      if (!line_options(raster, args, 0)) return false;
    } else if (kw == "CAT LIST") {
      if (!categories(raster, args)) return false;
    } else if (is_one_of(kw, {"FIELDNAME", "FIELD NAME", "OUTPUT FIELD"})) {
      if (args.empty()) return missing_argument(kw);
      const int pos = work.append_field(trim(args[0]));
      raster.fieldIndex.assign(1, pos);
    } else if (kw == "INCLUDE AREA") {
      if (!include_area(raster, args)) return false;
    } else if (contains(kw, "FILE")) {
      self_.BackUpLine();
      break;
    } else if (last && (contains(kw, "END LIST") || contains(kw, "END RASTER LIST"))) {
      break;
    } else if (kw != "END CAT LIST") {
      // None of a raster entry's keywords (the closing line of a counted category list is
      // passed over silently as the entry's own).
      self_.PassOverLine();
    }
  }
  return end_checks(raster);
}

// The options of a FILE line (from its second argument) or of an option line (from its first).
bool ListReader::line_options(RASTERTYPE& raster, const std::vector<std::string>& args, size_t first) {
  for (size_t i = first; i < args.size(); ++i) {
    if (contains(args[i], "CATEGOR")) raster.categorical = true;
  }
  for (size_t i = first; i < args.size(); ++i) {
    const ArgumentParts o = split_argument(args[i]);
    if (o.name.empty()) {
      const std::string_view word = trim(o.value);
      if (contains(word, "CONTRIB")) {
        raster.contrib = true;
        raster.downstream = false;
      } else if (contains(word, "DOWNSTREAM")) {
        raster.downstream = true;
        raster.contrib = false;
        if (contains(word, "MEAN")) {
          raster.downstreamMean = true;
          raster.mean = true;
        }
      } else if (contains(word, "LOCAL")) {
        raster.contrib = false;
      } else if (contains(word, "RIGHT")) {
        raster.right = true;
      } else if (contains(word, "LEFT")) {
        raster.left = true;
      } else if (contains(word, "BOTH")) {
        raster.both = true;
      } else if (word == "MEAN") {
        raster.mean = true;
      } else if (word == "SUM") {
        raster.downstreamMean = false;
      } else if (contains(word, "PROP")) {
        raster.mean = true;
      } else if (contains(word, "NOBUF")) {
        raster.buffer = -1.0f;
      } else if (contains(word, "LAKE RESET")) {
        raster.lakeReset = true;
      } else if (contains(word, "ADD CHANNEL WIDTH")) {
        raster.addChannelWidth = true;
      }
      continue;
    }
    // LENGTH, DECCNT and NODATA apply to the entry appended last; before any entry exists they
    // have nothing to apply to and are passed over (NODATA still gives the raster its value).
    if (is_one_of(o.name, {"BUFFER", "Buffer"})) {
      if (!read_list_real(o.value, raster.buffer)) {
        return fail("Error reading buffer width for " + std::string(trim(raster.file)));
      }
    } else if (is_one_of(o.name, {"LEN", "len", "LENGTH", "Length", "length"})) {
      std::int32_t v = 0;
      if (!read_list_int(o.value, v)) return fail("Error reading field length");
      if (ATTRIBUTETYPE* e = last_entry()) e->length = v;
    } else if (is_one_of(o.name, {"deccnt", "DECCNT", "decCnt", "DecCnt"})) {
      std::int32_t v = 0;
      if (!read_list_int(o.value, v)) return fail("Error reading field decCnt");
      if (ATTRIBUTETYPE* e = last_entry()) e->decCnt = v;
    } else if (is_one_of(o.name, {"NODATA", "NoData", "NO DATA", "NO_DATA", "No Data", "nodata"})) {
      float v = 0.0f;
      if (!read_list_real(o.value, v)) return fail("Error reading field nodata");
      if (ATTRIBUTETYPE* e = last_entry()) e->nodata = v;
      raster.nodata = v;
    } else if (is_one_of(o.name, {"FIELDNAME", "FIELD NAME", "OUTPUT FIELD", "OUTPUT FIELD NAME"})) {
      const int pos = work.append_field(o.value);
      if (raster.fieldIndex.empty()) raster.fieldIndex.resize(1);
      raster.fieldIndex[0] = pos;
    } else if (is_one_of(o.name, {"LAKE RESET", "LAKERESET", "LakeReset"})) {
      raster.lakeReset = StringIsTrue(o.value);
    }
  }
  return true;
}

// A CAT LIST: one field entry per category line.
bool ListReader::categories(RASTERTYPE& raster, const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::int32_t n = 0;
    if (!read_list_int(split_argument(args[0]).value, n) || n < 0) {
      return fail("Error reading number of categories in " + std::string(trim(raster.file)));
    }
    raster.nCat = n;
  }
  if (raster.nCat == 0) {
    // Count the category lines up to END CAT LIST; without that line the list has no end.
    const int kept = self_.LineNumber();
    std::string kw;
    int n = 0;
    while (true) {
      self_.GetLine(&kw);
      if (self_.status != 0) {
        self_.SetLine(kept);
        return fail("Error reading CAT LIST");
      }
      if (trim_right(kw) == "END CAT LIST") break;
      ++n;
    }
    self_.status = -1;
    self_.SetLine(kept);
    raster.nCat = n;
  }

  // The arrays grow line by line: a count beyond the lines the file holds fails at the end of the
  // file instead of reserving memory for that many categories first.
  const std::int32_t nCat = raster.nCat;
  raster.catValue.clear();
  raster.fieldIndex.clear();
  std::vector<std::string> line;
  for (std::int32_t c = 0; c < nCat; ++c) {
    const int pos = work.append_field("");
    raster.fieldIndex.push_back(pos);
    raster.catValue.push_back(0);
    self_.GetLine(nullptr, &line);
    if (self_.status != 0) return fail("Error reading CAT LIST");
    self_.status = -1;
    for (size_t i = 0; i < line.size(); ++i) {
      ATTRIBUTETYPE& field = work.list[static_cast<size_t>(pos - 1)];
      const ArgumentParts o = split_argument(line[i]);
      if ((i == 0 && o.name.empty()) || o.name == "VALUE") {
        if (!read_list_int(o.value, raster.catValue.back())) {
          return fail("Error reading category value for rasterList");
        }
      } else if ((i == 1 && o.name.empty()) ||
                 is_one_of(o.name, {"FIELD NAME", "OUTPUT FIELD", "OUTPUT FIELD NAME"})) {
        if (!first_item(o.value, field.name)) return fail("Error reading field name raster list");
      } else if (is_one_of(o.name, {"len", "LEN", "Len", "LENGTH", "length", "Length"})) {
        if (!read_list_int(o.value, field.length)) return fail("Error reading field length for raster list");
      } else if (is_one_of(o.name, {"deccnt", "decCnt", "DECCNT", "DecCnt"})) {
        if (!read_list_int(o.value, field.decCnt)) return fail("Error reading deccnt for raster list");
      } else if (is_one_of(o.name, {"nodata", "NODATA", "NO DATA", "No Data", "NoData"})) {
        if (!read_list_real(o.value, field.nodata)) return fail("Error reading nodata for raster list");
      } else if (is_one_of(o.name, {"LAKE RESET", "LakeReset", "Lake Reset"})) {
        raster.lakeReset = StringIsTrue(o.value);
      }
    }
  }
  return true;
}

// INCLUDE AREA: the field of the area the raster's statistic covers.
bool ListReader::include_area(RASTERTYPE& raster, const std::vector<std::string>& args) {
  if (args.empty()) return missing_argument("INCLUDE AREA");
  ATTRIBUTETYPE entry = new_list_entry("", /*nodeFlag=*/true);
  for (const std::string& a : args) {
    const ArgumentParts o = split_argument(a);
    if (is_one_of(o.name, {"FIELD NAME", "OUTPUT FIELD", "OUTPUT FIELD NAME"})) {
      entry.name = o.value;
    } else if (is_one_of(o.name, {"len", "LEN", "LENGTH", "length", "Length"})) {
      if (!read_list_int(o.value, entry.length)) return fail("Error reading field length for raster list");
    } else if (is_one_of(o.name, {"deccnt", "decCnt", "DECCNT", "DecCnt"})) {
      if (!read_list_int(o.value, entry.decCnt)) return fail("Error reading deccnt for raster list");
    } else if (is_one_of(o.name, {"nodata", "NoData", "NODATA", "NO DATA", "No Data"})) {
      if (!read_list_real(o.value, entry.nodata)) return fail("Error reading nodata vlaue for raster list");
    }
  }
  work.list.push_back(std::move(entry));
  raster.areaIndex = static_cast<std::int32_t>(work.list.size());
  return true;
}

bool ListReader::end_checks(RASTERTYPE& raster) {
  if (raster.fieldIndex.empty() || raster.fieldIndex[0] <= 0) return fail("Missing rasterList field name");
  if (raster.addChannelWidth && !work.marks.width) {
    work.append_hidden("WIDTH");
    work.marks.width = true;
  }
  if (raster.lakeReset) {
    if (is_blank(settings_.lakeMaskFile)) return fail("Missing lake mask file name");
    if (!work.marks.lake) {
      const int pos = work.append_hidden("LAKE");
      work.list[static_cast<size_t>(pos - 1)].argument = {"FILE = " +
                                                          std::string(trim(settings_.lakeMaskFile))};
      work.marks.lake = true;
    }
  }
  return true;
}

// The options every entry takes, applied last so that they override the attribute treatments.
bool ListReader::options_pass() {
  for (ATTRIBUTETYPE& entry : work.list) {
    for (const std::string& a : entry.argument) {
      const ArgumentParts o = split_argument(a);
      if (o.name.empty()) continue;
      if (older_) {
        // The older form: more spellings of the field name, messages naming the entry.
        const std::string which(trim(is_blank(entry.outputName) ? entry.name : entry.outputName));
        if (is_one_of(o.name, {"LEN", "len", "LENGTH", "Length", "length"})) {
          if (!read_list_int(o.value, entry.length)) return fail("Error reading len for attribute " + which);
        } else if (is_one_of(o.name, {"deccnt", "DECCNT", "decCnt", "DecCnt"})) {
          if (!read_list_int(o.value, entry.decCnt))
            return fail("Error reading decCnt for attribute " + which);
        } else if (is_one_of(o.name, {"NODATA", "NoData", "NO DATA", "NO_DATA", "No Data", "nodata"})) {
          if (!read_list_real(o.value, entry.nodata))
            return fail("Error reading nodata for attribute " + which);
        } else if (is_one_of(o.name, {"FIELDNAME", "FIELD NAME", "OUTPUT FIELD", "OUTPUT FIELD NAME",
                                      "Field Name", "FieldName", "Output Field"})) {
          entry.outputName = o.value;
        }
        continue;
      }
      if (is_one_of(o.name, {"LEN", "len", "LENGTH", "Length", "length"})) {
        if (!read_list_int(o.value, entry.length)) return fail("Error reading field length");
      } else if (is_one_of(o.name, {"deccnt", "DECCNT", "decCnt", "DecCnt"})) {
        if (!read_list_int(o.value, entry.decCnt)) return fail("Error reading field decCnt");
      } else if (is_one_of(o.name, {"NODATA", "NoData", "NO DATA", "NO_DATA", "No Data", "nodata"})) {
        if (!read_list_real(o.value, entry.nodata)) return fail("Error reading field nodata");
      } else if (is_one_of(o.name, {"FIELDNAME", "FIELD NAME", "OUTPUT FIELD", "OUTPUT FIELD NAME"})) {
        entry.outputName = o.value;
      }
    }
  }
  return true;
}

}  // namespace

ATTRIBUTETYPE new_list_entry(std::string_view name, bool nodeFlag) {
  ATTRIBUTETYPE e;
  e.name = std::string(name);
  e.type = "R4";
  e.calcFlag = true;
  e.nodeFlag = nodeFlag;
  e.outFlag = true;
  return e;
}

ReadListSettings& read_list_settings() {
  static ReadListSettings settings;
  return settings;
}

// reset_run_state() returns this state to its start.
[[maybe_unused]] const bool kRunStateResetRegistered =
    register_run_state_reset([] { read_list_settings().reset(); });

int ReadListWork::append_hidden(std::string_view name, int length, int decCnt) {
  ATTRIBUTETYPE e = new_list_entry(name, /*nodeFlag=*/true);
  e.outFlag = false;
  e.length = length;
  e.decCnt = decCnt;
  list.push_back(std::move(e));
  return static_cast<int>(list.size());
}

int ReadListWork::append_field(std::string_view name) {
  list.push_back(new_list_entry(name));
  return static_cast<int>(list.size());
}

std::optional<int> ReadListWork::depth_model_type() {
  if (!instructionFile) return std::nullopt;
  std::ifstream& in = *instructionFile;
  in.clear();
  in.seekg(0);
  std::string line;
  for (int k = 1; k <= 9; ++k) {
    if (!std::getline(in, line)) return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::int32_t type = 0;
  if (!read_list_int(line, type)) return std::nullopt;
  return type;
}

void ReadListWork::close_instruction_file() {
  if (instructionFile) {
    instructionFile->close();
    instructionFile.reset();
  }
  if (instructionUnit >= 0) {
    file_units().release(instructionUnit);
    instructionUnit = -1;
  }
}

void close_attribute_list(ReadListWork& work) {
  ReadListMarks& m = work.marks;
  if (m.maxGradient && !m.gradient) {
    work.append_hidden("GRADIENT", 15, 6);
    m.gradient = true;
  }
  for (const std::string& curve : work.curveNames) {
    const std::string_view name = trim_right(curve);
    bool listed = false;
    for (const ATTRIBUTETYPE& e : work.list) {
      if (trim_right(e.name) == name) {
        listed = true;
        break;
      }
    }
    if (listed) continue;
    if (name == "VWI") {
      if (!m.width) {
        work.append_hidden("WIDTH", 12, 3);
        m.width = true;
        work.nodeListFlag = true;
      }
      if (!m.valleyWidth) {
        if (!m.depth) {
          work.append_hidden("DEPTH", 12, 4);
          m.depth = true;
        }
        const int pos = work.append_hidden("VALWID", 12, 3);
        work.list[static_cast<size_t>(pos - 1)].argument = {"CHANNEL DEPTHS = 5"};
        m.valleyWidth = true;
        work.nodeListFlag = true;
      }
    } else if (name == "GRADIENT") {
      if (!m.gradient) {
        work.append_hidden("GRADIENT", 15, 5);
        m.gradient = true;
      }
      if (!m.maxGradient) {
        work.append_hidden("MAXDWNGRAD", 15, 5);
        m.maxGradient = true;
      }
    } else if (name == "MEANANNCMS") {
      if (!m.flow) {
        work.append_hidden("MEAN ANNUAL FLOW", 12, 4);
        m.flow = true;
      }
    }
  }
}

void INPUTFILETYPE::ReadList(std::vector<ATTRIBUTETYPE>& attributeList, std::vector<RASTERTYPE>* rasterList,
                             bool* nodeListFlag) {
  read_lists(*this, attributeList, rasterList, nodeListFlag, read_list_settings());
}

void read_lists(INPUTFILETYPE& file, std::vector<ATTRIBUTETYPE>& attributeList,
                std::vector<RASTERTYPE>* rasterList, bool* nodeListFlag, ReadListSettings& settings,
                ReadListRules* rules) {
  INPUTFILETYPE& self = file;
  int& status = file.status;
  // The lines this reader takes and passes over join the run's tally of the keyword file.
  KeywordReading reading(self);
  // The lines that open its blocks, so that one written without its colon is named.
  reading.knows({"ATTRIBUTE LIST", "RASTER LIST", "RASTERS"});
  ListReader reader(self, rasterList, settings, rules);
  ReadListWork& work = reader.work;
  // Entries held on entry come first; on failure the caller's list is left empty.
  work.list = std::move(attributeList);
  attributeList.clear();
  settings.reset();
  work.nodeListFlag = nodeListFlag != nullptr && *nodeListFlag;
  status = -1;
  self.SetLine(0);

  bool ok = reader.pass1();
  if (ok) {
    self.SetLine(0);
    reader.open_instruction_file();
    ok = reader.pass2();
  }
  work.close_instruction_file();
  if (ok) ok = reader.options_pass();
  if (!ok) {
    status = -1;
    return;
  }
  attributeList = std::move(work.list);
  if (nodeListFlag != nullptr) *nodeListFlag = work.nodeListFlag;
  status = 0;
}

}  // namespace kestrand
