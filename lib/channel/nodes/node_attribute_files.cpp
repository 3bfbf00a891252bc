#include "channel/nodes/node_attribute_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "inputfile/error_list.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kSetAttributeListRoutine = "SetAttributeList in ChannelNodeModule";
constexpr const char* kAddAttributeRoutine = "AddAttribute in ChannelNode_Module";
constexpr const char* kReadAttributeRoutine = "ReadAttribute in ChannelNode_Module";
constexpr const char* kUnknownType = "UNKNWN";

bool begins_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// A column type as held; an unset type reads "UNKNWN".
std::string type_of(const std::string& t) {
  const std::string_view v = trim(t);
  return v.empty() ? std::string(kUnknownType) : std::string(v);
}

bool is_valley_column(std::string_view n) {
  return is_one_of(n, {"VALLEY WIDTH", "VALLEY_WIDTH", "VALWIDTH_M", "VAL_WIDTH"}) ||
         begins_with(n, "VALWID") || begins_with(n, "POLYWID");
}
bool is_sinuosity(std::string_view n) {
  return is_one_of(n, {"SINUOSITY", "Sinuosity", "sinuosity"});
}

std::string base_name(const CHANNELNODELIST_TYPE& list) {
  return std::string(trim(list.path)) + std::string(kNodeAttributesPrefix) + std::string(trim(list.data_id));
}

// The text after the first "=" (left-adjusted), or the whole text without one.
std::string after_equals(std::string_view arg) {
  const size_t e = arg.find('=');
  return std::string(trim(e == std::string_view::npos ? arg : arg.substr(e + 1)));
}

// The raw bytes of a value given as text in a column type (4 for INT4 and REAL4, 8 for REAL8).
bool value_bytes(const std::string& type, const std::string& text, std::vector<std::uint8_t>& bytes) {
  if (type == "INT4") {
    std::int32_t v = 0;
    if (!parse_list_int(text, v)) return false;
    bytes.resize(4);
    put_le<std::int32_t>(bytes.data(), v);
    return true;
  }
  if (type == "REAL4") {
    float v = 0.0f;
    if (!parse_list_real(text, v)) return false;
    bytes.resize(4);
    put_le<float>(bytes.data(), v);
    return true;
  }
  double v = 0.0;
  if (!parse_list_real(text, v)) return false;
  bytes.resize(8);
  put_le<double>(bytes.data(), v);
  return true;
}

// Compares a stored value `h` (the header's bytes) with the record `rec` of the data file read in
// the same type. `registration` chooses the tolerances of the registration check (relative to h)
// over those of the column read (relative to the file's value d). False on a mismatch, also when
// the record cannot be read.
bool record_matches(const BinaryFile& file, std::int64_t rec, const std::string& type,
                    const std::vector<std::uint8_t>& h, bool registration) {
  const size_t width = (type == "REAL8" || type == "INT8") ? 8 : 4;
  if (h.size() < width || rec < 1 || rec - 1 > file.size() / 4) return false;
  unsigned char d[8];
  if (!file.read_at(4 * (rec - 1), d, width)) return false;
  if (type == "INT4") return get_le<std::int32_t>(d) == get_le<std::int32_t>(h.data());
  if (type == "INT8") return get_le<std::int64_t>(d) == get_le<std::int64_t>(h.data());
  const bool r4 = type == "REAL4";
  const double dv = r4 ? get_le<float>(d) : get_le<double>(d);
  const double hv = r4 ? get_le<float>(h.data()) : get_le<double>(h.data());
  if (registration) {
    const double rel = r4 ? 1e-6 : 1e-8;
    const double zero = r4 ? 1e-7 : 1e-9;
    return hv != 0.0 ? !(std::fabs((hv - dv) / hv) > rel) : !(std::fabs(dv) > zero);
  }
  const double tol = r4 ? 1e-6 : 1e-9;
  return dv != 0.0 ? !(std::fabs((dv - hv) / dv) > tol) : !(std::fabs(hv) > tol);
}

// Frees typed node values tied to attribute columns (the columns are about to be replaced).
void release_ties(CHANNELNODE_TYPE& nd) {
  for (NodeValueLink* l :
       {&nd.gradient, &nd.fit_elev, &nd.precip, &nd.flow, &nd.width, &nd.depth, &nd.sinuosity})
    if (l->column() > 0) l->release();
}

// The (first record, last record) of a header line's arguments, as the counting pass reads them.
struct LineRecords {
  bool ok = false;
  std::int64_t first = 0;
  std::int64_t last = 0;
};
LineRecords line_records(const std::vector<std::string>& args) {
  LineRecords r;
  if (args.size() < 4) return r;
  if (!parse_list_int(after_equals(args[3]), r.last)) return r;
  const std::string& a0 = args[0];
  const bool keyed = a0.find("FirstRecord") != std::string::npos;
  if (keyed && a0.find('=') == std::string::npos) return r;
  if (!parse_list_int(keyed ? after_equals(a0) : std::string(trim(a0)), r.first)) return r;
  r.ok = true;
  return r;
}

}  // namespace

std::string attribute_file_date() {
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const LocalDateTime t = now_local();
  const int m = std::clamp(t.month, 1, 12);
  return std::string(kMonths[m - 1]) + " " + format_i(t.day, 2) + ", " + format_i(t.year, 4);
}

std::int32_t FindAttribute(const CHANNELNODELIST_TYPE& list, std::string_view name) {
  const std::string target(trim(cut(trim_left(name), 120)));
  for (size_t c = 0; c < list.att_list.size(); ++c) {
    const ATTRIBUTETYPE& a = list.att_list[c];
    std::string n(trim(a.name));
    if (begins_with(n, "VALWID")) n = "VALLEY WIDTH";
    bool match;
    if (n == "MEAN ANNUAL PRECIP" || n == "MEANPREC_M") {
      match = is_one_of(target, {"MEAN ANNUAL PRECIP", "MEANPREC_M", "MEAN ANNUAL PREC", "PRECIP_M"});
    } else if (n == "MEAN ANNUAL FLOW" || n == "MEANFLWCMS") {
      match = is_one_of(target, {"MEAN ANNUAL FLOW", "MEANFLWCMS"});
    } else if (is_one_of(n, {"VALLEY WIDTH", "VALLEY_WIDTH", "VALWIDTH_M", "VAL_WIDTH"})) {
      match = target == "VALLEY WIDTH" || begins_with(target, "VALWID") || begins_with(target, "POLYWID");
    } else if (n == "IP") {
      match = a.argument.size() >= 2 && begins_with(target, "IP") &&
              target == cut("IP" + std::string(trim(a.argument[1])), 20);
    } else {
      match = target == n;
    }
    if (match) return static_cast<std::int32_t>(c + 1);
  }
  return 0;
}

std::int32_t FindAttribute(const CHANNELNODELIST_TYPE& list, std::initializer_list<std::string_view> names) {
  if (list.att_list.empty()) return 0;
  for (std::string_view n : names)
    if (const std::int32_t c = FindAttribute(list, n); c > 0) return c;
  return 0;
}

bool nodes_reach_column(const CHANNELNODELIST_TYPE& list, std::int32_t column) {
  if (column < 1) return false;
  for (const CHANNELNODE_TYPE& nd : list.node)
    if (nd.att_values.size() < static_cast<size_t>(column)) return false;
  return true;
}

bool IsAttributeSet(const CHANNELNODELIST_TYPE& list, std::string_view name) {
  if (list.att_list.empty()) return false;
  const std::int32_t c = FindAttribute(list, name);
  return c > 0 && list.att_list[static_cast<size_t>(c - 1)].firstRecord > 0;
}

float GetAttributeValue(const CHANNELNODELIST_TYPE& list, std::int64_t node, std::int32_t column) {
  if (!list.in_range(node)) return -1.0f;
  const auto& v = list.node[node].att_values;
  if (column < 1 || static_cast<size_t>(column) > v.size()) return -1.0f;
  return v[static_cast<size_t>(column - 1)];
}

float GetAttributeByName(const CHANNELNODELIST_TYPE& list, std::int64_t node,
                         std::optional<std::int32_t> column, std::optional<std::string> name,
                         std::optional<float> height) {
  (void)height;
  if (list.att_list.empty() || !list.in_range(node)) return -1.0f;
  std::int32_t c = 0;
  if (name) {
    const std::string_view n = trim(*name);
    if (is_one_of(n, {"AREA", "Area", "CONTRIBUTING AREA", "DRAINAGE AREA"}))
      return list.GetNodeAreaKm2(node);
    if (is_one_of(n, {"ELEV", "Elev", "ELEVATION", "Elevation"})) return list.GetNodeElevation(node);
    if (is_one_of(n, {"ToOutletKm", "ToOutlet"})) return static_cast<float>(list.node[node].to_outlet);
    if (is_one_of(n, {"ToSourceKm", "ToSource"})) return static_cast<float>(list.node[node].to_source);
    c = FindAttribute(list, n);
  } else if (column) {
    c = *column;
  } else {
    return -1.0f;
  }
  const auto& v = list.node[node].att_values;
  if (c < 1 || static_cast<size_t>(c) > list.att_list.size() || static_cast<size_t>(c) > v.size())
    return -1.0f;
  return v[static_cast<size_t>(c - 1)];
}

namespace {

// What the counting pass finds in the header: its attribute lines, the largest last record, and
// whether an ordinary column's record range does not span the nodes.
struct HeaderCount {
  int nlines = 0;
  std::int64_t largest = 0;
  bool stale = false;
};

// Counting pass: the attribute lines, the largest last record, and the ordinary columns whose
// record range does not span the nodes (one WARNING for the first). False after an error line
// when a line's record locations cannot be read.
bool count_header_columns(INPUTFILETYPE& header, const CHANNELNODELIST_TYPE& list, HeaderCount& count) {
  std::string keyword;
  std::vector<std::string> args;
  header.currentLine = 1;
  for (header.GetLine(&keyword, &args); header.status == 0; header.GetLine(&keyword, &args)) {
    const LineRecords r = line_records(args);
    if (args.empty() || !r.ok) {
      console().free_line("ERROR reading " + header.fileName);
      return false;
    }
    ++count.nlines;
    count.largest = std::max(count.largest, r.last);
    // Record numbers come from the header: the span is taken without overflow.
    const std::int64_t span = wrap_add(wrap_sub(r.last, r.first), std::int64_t{1});
    if (!count.stale && !is_valley_column(trim(keyword)) && !is_sinuosity(trim(keyword)) &&
        span != list.nnodes) {
      count.stale = true;
      console().free_line("WARNING: SetAttributeList; column " + std::string(trim(keyword)) + " holds " +
                          free_int(span) + " records for " + free_int(list.nnodes) + " nodes; rebuild it");
    }
  }
  return true;
}

// Whether the attribute files start anew: no header lines, no data file, a data file whose length
// does not match the header, or a stale column. A new header is cleared and given its title lines
// and saved. True when the files start anew.
bool start_anew_if_needed(INPUTFILETYPE& header, const HeaderCount& count, const CHANNELNODELIST_TYPE& list,
                          const std::string& base, const std::string& datName) {
  bool isNew = count.nlines == 0;
  if (!isNew) {
    if (!file_exists(datName)) {
      isNew = true;
    } else if (const std::int64_t size = file_size(datName); size % 4 != 0 || size / 4 != count.largest) {
      console().free_line(base + " is incorrect length; rebuild it");
      isNew = true;
    } else if (count.stale) {
      isNew = true;
    }
    if (isNew) header.ClearLines();
  }
  if (isNew) {
    const std::string title = cut(
        "NodeAttribute_" + std::string(trim(list.data_id)) + ".hdr, initiated on " + attribute_file_date(),
        120);
    header.PutLine(std::nullopt, std::nullopt, title);
    header.PutLine(std::nullopt, std::nullopt, std::string(67, '='));
    header.PutLine(std::nullopt, std::nullopt,
                   "Attribute name:, first record location in binary file, # comment");
    header.PutLine(std::nullopt, std::nullopt, std::string(67, '-'));
    header.Save();
  }
  return isNew;
}

// The request that a stored column `K` answers, or null: the same name, FitElev when a gradient is
// asked for, the older names of precipitation, valley width and flow (a matched precipitation or
// flow request takes the stored name), or an IP request with the column's suffix.
ATTRIBUTETYPE* request_for_column(const std::string& K, std::vector<ATTRIBUTETYPE>& requested,
                                  bool gradientRequest) {
  for (ATTRIBUTETYPE& a : requested) {
    const std::string n(trim(a.name));
    bool ok = n == K || (K == "FitElev" && gradientRequest);
    if (!ok && K == "MEAN ANNUAL PRECIP" && (n == "MEAN ANNUAL PREC" || n == "MEANPREC_M")) {
      a.name = "MEAN ANNUAL PRECIP";
      ok = true;
    }
    if (!ok && K == "VALLEY WIDTH" && begins_with(n, "VALWID")) ok = true;
    if (!ok && K == "MEAN ANNUAL FLOW" && (n == "MEANFLWCMS" || n == "MEANFLOWCMS")) {
      a.name = "MEAN ANNUAL FLOW";
      ok = true;
    }
    if (!ok && n == "IP") {
      for (const std::string& arg : a.argument) {
        if (arg.find("SUFFIX") == std::string::npos) continue;
        ok = K == "IP" + after_equals(arg);
        break;
      }
    }
    if (ok) return &a;
  }
  return nullptr;
}

// One stored column's header line read into `col`: its first record location and the keyed
// arguments (last record, first and last types and values). False after a report when a
// location, type or value cannot be read.
bool read_column_line(const std::string& K, const std::vector<std::string>& args, ATTRIBUTETYPE& col) {
  const std::string& a0 = args[0];
  const bool keyed = a0.find("FirstRecord") != std::string::npos;
  if ((keyed && a0.find('=') == std::string::npos) ||
      !parse_list_int(keyed ? after_equals(a0) : std::string(trim(a0)), col.firstRecord)) {
    report_now(1000,
               {.routine = kSetAttributeListRoutine, .message = "cannot read 1st-record location for " + K});
    return false;
  }
  for (size_t i = 1; i < args.size(); ++i) {
    const size_t e = args[i].find('=');
    if (e == std::string::npos) continue;
    const std::string key(trim(std::string_view(args[i]).substr(0, e)));
    const std::string value = after_equals(args[i]);
    if (key == "LastRecord") {
      if (!parse_list_int(value, col.lastRecord)) col.lastRecord = 0;
    } else if (key == "FirstType") {
      col.firstType = cut(value, 6);
    } else if (key == "LastType") {
      col.lastType = cut(value, 6);
    } else if (key == "FirstValue" || key == "LastValue") {
      const bool first = key == "FirstValue";
      const std::string t = type_of(first ? col.firstType : col.lastType);
      const bool known = t == "INT4" || t == "REAL4" || t == "REAL8";
      if (t == kUnknownType || !known) {
        const std::string msg =
            t == kUnknownType ? "must specify attribute type prior to value" : "unknown data type " + value;
        if (first)
          console().free_line("ERROR SetAttributeList; " + msg);
        else
          report_now(1000, {.routine = kSetAttributeListRoutine, .message = msg});
        return false;
      }
      if (!value_bytes(t, value, first ? col.firstValue : col.lastValue)) {
        report_now(1000, {.routine = kSetAttributeListRoutine,
                          .message = std::string(first ? "Error reading first value for "
                                                       : "Error reading last value for ") +
                                     K});
        return false;
      }
    } else {
      console().free_line("WARNING SetAttributeList; unknown argument " + value);
    }
  }
  return true;
}

// Matching pass: the stored columns that a request asks for, in header order, appended to
// `columns` with their header line and record locations. False after a report.
bool match_stored_columns(INPUTFILETYPE& header, std::vector<ATTRIBUTETYPE>& requested,
                          std::vector<ATTRIBUTETYPE>& columns) {
  bool gradientRequest = false;
  for (const ATTRIBUTETYPE& a : requested)
    if (a.nodeFlag && trim(a.name) == "GRADIENT") gradientRequest = true;
  std::string keyword;
  std::vector<std::string> args;
  header.currentLine = 1;
  int lineNo = 0;
  for (header.GetLine(&keyword, &args, &lineNo); header.status == 0;
       header.GetLine(&keyword, &args, &lineNo)) {
    const std::string K(trim(keyword));
    const ATTRIBUTETYPE* match = request_for_column(K, requested, gradientRequest);
    if (match == nullptr) continue;
    ATTRIBUTETYPE col = *match;
    col.name = K;
    col.hdrLine = lineNo;
    col.firstType = kUnknownType;
    col.lastType = kUnknownType;
    col.firstValue.clear();
    col.lastValue.clear();
    col.lastRecord = 0;
    if (!read_column_line(K, args, col)) return false;
    columns.push_back(std::move(col));
  }
  return true;
}

// New columns for requested node attributes that are not among the first `matched` (stored)
// columns: one VALLEY WIDTH column for all valley-width requests, IP columns named by their
// suffix, and FitElev beside a new GRADIENT unless asked for itself. False after a report when an
// IP request has no suffix.
bool add_new_columns(const std::vector<ATTRIBUTETYPE>& requested, size_t matched,
                     std::vector<ATTRIBUTETYPE>& columns) {
  bool valleyAdded = false;
  for (const ATTRIBUTETYPE& a : requested) {
    const std::string n(trim(a.name));
    std::string colName = n;
    if (n == "IP") {
      std::string suffix;
      bool found = false;
      for (const std::string& arg : a.argument) {
        if (arg.find("SUFFIX") == std::string::npos) continue;
        suffix = after_equals(arg);
        found = true;
        break;
      }
      if (!found) {
        report_now(1000,
                   {.routine = kSetAttributeListRoutine, .message = "Cannot determine suffix for IP model"});
        return false;
      }
      colName = "IP" + suffix;
    } else if (begins_with(n, "VALWID")) {
      colName = "VALLEY WIDTH";
    }
    if (!a.nodeFlag) continue;
    bool stored = false;
    for (size_t c = 0; c < matched && !stored; ++c) stored = trim(columns[c].name) == colName;
    if (stored) continue;
    if (colName == "VALLEY WIDTH") {
      if (valleyAdded) continue;
      valleyAdded = true;
    }
    ATTRIBUTETYPE col;
    col.name = colName;
    col.outFlag = a.outFlag;
    col.argument = a.argument;
    col.nodeFlag = a.nodeFlag;
    col.firstType = kUnknownType;
    col.lastType = kUnknownType;
    columns.push_back(col);
    if (colName == "GRADIENT") {
      bool fitRequested = false;
      for (const ATTRIBUTETYPE& b : requested) fitRequested = fitRequested || trim(b.name) == "FitElev";
      if (!fitRequested) {
        ATTRIBUTETYPE fit;
        fit.name = "FitElev";
        fit.firstType = kUnknownType;
        fit.lastType = kUnknownType;
        columns.push_back(fit);
      }
    }
  }
  return true;
}

// The data file, kept open on the list's unit: created empty when the files start anew, else
// opened for update with its size noted. False after an error line.
bool open_data_file(CHANNELNODELIST_TYPE& list, const std::string& datName, bool isNew) {
  if (list.att_unit > 0) file_units().release(list.att_unit);
  list.att_unit = file_units().acquire(datName);
  list.attributeFile = std::make_shared<BinaryFile>();
  BinaryFile& file = *list.attributeFile;
  if (isNew) {
    if (!file.create(datName)) {
      console().free_line("ERROR in SetAttributeFile, unable to open new file " + datName);
      return false;
    }
    list.attributeFileSize = 0;
    return true;
  }
  if (!file_exists(datName)) {
    console().free_line("ERROR in SetAttributeFile, cannot find " + datName);
    return false;
  }
  if (!file.open_existing(datName, true)) {
    console().free_line("ERROR in SetAttributeFile, unable to open existing file " + datName);
    return false;
  }
  list.attributeFileSize = file.size();
  return true;
}

// The first `matched` (stored) columns checked against the data file: a first or last value the
// header gives must be the value held at that record. False after a report on a mismatch.
bool check_stored_values(const CHANNELNODELIST_TYPE& list, size_t matched) {
  const BinaryFile& file = *list.attributeFile;
  for (size_t c = 0; c < matched; ++c) {
    const ATTRIBUTETYPE& col = list.att_list[c];
    const std::string ft = type_of(col.firstType);
    if (!col.firstValue.empty()) {
      if (ft == "INT4" || ft == "REAL4" || ft == "INT8" || ft == "REAL8") {
        if (!record_matches(file, col.firstRecord, ft, col.firstValue, true)) {
          report_now(1000, {.routine = kSetAttributeListRoutine,
                            .message = "First record does not match for " + std::string(trim(col.name)),
                            .message2 = "May need to delete and regenerate the nodeAttribute_ID.dat file"});
          return false;
        }
      } else if (ft != kUnknownType) {
        console().free_line("WARNING SetAttribute List; unknown data type " + ft);
      }
    }
    const std::string lt = type_of(col.lastType);
    if (col.lastRecord >= 1 && !col.lastValue.empty()) {
      if (lt == "INT4" || lt == "REAL4" || lt == "INT8" || lt == "REAL8") {
        if (!record_matches(file, col.lastRecord, lt, col.lastValue, true)) {
          report_now(1000, {.routine = kSetAttributeListRoutine,
                            .message = "Last record does not match for " + std::string(trim(col.name)),
                            .message2 = "May need to delete and regenerate the nodeAttribute_ID.dat file"});
          return false;
        }
      } else if (lt == kUnknownType) {
        console().free_line("WARNING SetAttributeList; data type not set");
      } else {
        console().free_line("WARNING SetAttributeList; unknown data type " + lt);
      }
    }
  }
  return true;
}

// The fitted elevations are loaded at once into every node and tied to their column.
void load_fitted_elevations(CHANNELNODELIST_TYPE& list) {
  const BinaryFile& file = *list.attributeFile;
  const std::int32_t fit = FindAttribute(list, "FitElev");
  if (fit > 0 && list.att_list[static_cast<size_t>(fit - 1)].firstRecord >= 1 &&
      list.att_list[static_cast<size_t>(fit - 1)].firstRecord - 1 <= file.size() / 4) {
    const std::int64_t first = list.att_list[static_cast<size_t>(fit - 1)].firstRecord;
    const std::int64_t n = std::min(list.nnodes, list.node.size());
    std::vector<unsigned char> buf(static_cast<size_t>(std::max<std::int64_t>(n, 0)) * 4);
    if (n > 0 && file.read_at(4 * (first - 1), buf.data(), buf.size())) {
      for (std::int64_t i = 1; i <= n; ++i) {
        CHANNELNODE_TYPE& nd = list.node[i];
        nd.att_values[static_cast<size_t>(fit - 1)] = get_le<float>(buf.data() + 4 * (i - 1));
        nd.fit_elev.tie(fit);
      }
    }
  }
}

}  // namespace

// The phases in order: the header's counting pass, starting anew where the files do not agree,
// the matching pass over stored columns, new columns for the rest, the nodes' value arrays, the
// data file, the check of stored values and the fitted elevations.
void SetAttributeList(CHANNELNODELIST_TYPE& list, std::vector<ATTRIBUTETYPE>& requested,
                      std::optional<bool> addFlag) {
  list.status = -1;
  console().free_line("Setting Attributes");
  bool add = addFlag.value_or(true);
  if (is_blank(list.path) || is_blank(list.data_id)) {
    console().free_line("ERROR in SetAttributeList; path and data ID not specified");
    return;
  }
  const std::string base = base_name(list);
  const std::string hdrName = base + ".hdr";
  const std::string datName = base + ".dat";

  INPUTFILETYPE header;
  if (file_exists(hdrName)) header = NewInputFile(hdrName);
  if (header.status != 0 || !file_exists(hdrName)) header = NewInputFile(hdrName, true);

  HeaderCount count;
  if (!count_header_columns(header, list, count)) return;
  const bool isNew = start_anew_if_needed(header, count, list, base, datName);
  if (isNew) add = true;

  std::vector<ATTRIBUTETYPE> columns;
  if (!isNew && !match_stored_columns(header, requested, columns)) return;
  const size_t matched = columns.size();
  if (add && !add_new_columns(requested, matched, columns)) return;
  if (columns.empty()) {
    console().free_line("Warning in SetAttributeList; no attributes specified");
    list.status = 0;
    return;
  }

  list.att_list = std::move(columns);
  list.attributeHeader = std::move(header);
  const size_t ncol = list.att_list.size();
  try {
    for (CHANNELNODE_TYPE& nd : list.node) {
      release_ties(nd);
      nd.att_values.assign(ncol, -1.0f);
    }
  } catch (const std::bad_alloc&) {
    console().free_line("ERROR in SetAttributeList; unable to allocate memory for node-attribute data");
    return;
  }

  if (!open_data_file(list, datName, isNew)) return;
  if (isNew) {
    list.status = 0;
    return;
  }
  if (!check_stored_values(list, matched)) return;
  load_fitted_elevations(list);
  list.grad_column = FindAttribute(list, "GRADIENT");
  list.status = 0;
}

void AddAttribute(CHANNELNODELIST_TYPE& list, std::string_view name, std::optional<std::string> dataType,
                  std::optional<bool> replace) {
  list.status = -1;
  if (list.att_list.empty()) {
    report_now(1000, {.routine = kAddAttributeRoutine, .message = "attributes have not been defined"});
    return;
  }
  const std::int32_t c = FindAttribute(list, name);
  if (c == 0) {
    report_now(
        1000, {.routine = kAddAttributeRoutine, .message = "Undefined attribute " + std::string(trim(name))});
    return;
  }
  ATTRIBUTETYPE& col = list.att_list[static_cast<size_t>(c - 1)];
  const std::string type(trim(dataType.value_or("REAL4")));
  if (!(type == "REAL4" || type == "INT4" || type == "REAL8" || type == "INT8"))
    console().free_line("ERROR AddAttribute; unknown data type " + type);
  const bool appended = col.firstRecord < 1;
  if (!appended && !replace.value_or(false)) {
    report_now(1000, {.routine = kAddAttributeRoutine,
                      .message = "attribute already exists " + std::string(trim(name))});
    return;
  }
  std::string given(trim(trim_left(name)));
  const bool valley =
      is_one_of(given, {"VALLEY WIDTH", "Valley Width", "Valley width", "valley width", "VAL_WIDTH"}) ||
      (given.size() > 5 && (begins_with(given, "VALWID") || begins_with(given, "POLYWID")));
  if (valley) {
    console().free_line("Adding Valley Width to NodeAttribute file");
    if (list.step_heights.empty()) {
      // Nothing is written and the column keeps no record range, so it does not count as stored.
      console().free_line("ERROR in AddAttribute; valley width not yet calculated");
      return;
    }
  }
  if (!list.attributeFile || !list.attributeFile->is_open()) {
    report_now(4, {.routine = kAddAttributeRoutine, .message = "The node-attribute data file is not open"});
    return;
  }
  if (appended) col.firstRecord = list.attributeFileSize / 4 + 1;
  col.firstValue.clear();
  col.lastValue.clear();

  // The column's records, one buffered block.
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  std::vector<unsigned char> rec;
  auto put_i = [&](std::int32_t v) {
    rec.resize(rec.size() + 4);
    put_le<std::int32_t>(rec.data() + rec.size() - 4, v);
  };
  auto put_f = [&](float v) {
    rec.resize(rec.size() + 4);
    put_le<float>(rec.data() + rec.size() - 4, v);
  };
  std::string firstText, lastText;
  if (valley) {
    const std::int32_t m = static_cast<std::int32_t>(list.step_heights.size());
    rec.reserve(static_cast<size_t>(4 * (1 + m + 2 * m * std::max<std::int64_t>(n, 0))));
    put_i(m);
    for (float h : list.step_heights) put_f(h);
    float last = -1.0f;
    for (std::int64_t i = 1; i <= n; ++i) {
      const CHANNELNODE_TYPE& nd = list.node[i];
      for (std::int32_t j = 0; j < m; ++j) {
        const bool has = !nd.area_fp.empty();
        put_f(has && static_cast<size_t>(j) < nd.valley_width.size() ? nd.valley_width[static_cast<size_t>(j)]
                                                                     : -1.0f);
        put_f(has && static_cast<size_t>(j) < nd.area_fp.size() ? nd.area_fp[static_cast<size_t>(j)] : -1.0f);
      }
      last = nd.area_fp.size() >= static_cast<size_t>(m) && m > 0 ? nd.area_fp[static_cast<size_t>(m - 1)]
                                                                  : -1.0f;
    }
    col.firstType = "INT4";
    col.lastType = "REAL4";
    value_bytes("INT4", free_int(m), col.firstValue);
    value_bytes("REAL4", free_real(last), col.lastValue);
    firstText = format_i(m, 2);
    lastText = free_real(last);
  } else if (given == "SINUOSITY") {
    console().free_line("Adding Sinuosity to NodeAttribute file");
    put_i(list.sinuosityMethod);
    put_f(list.sinuosityLength);
    for (std::int64_t i = 1; i <= n; ++i) put_f(GetAttributeByName(list, i, c));
    const float last = list.GetNodeSinuosity(n);
    col.firstType = "INT4";
    col.lastType = "REAL4";
    value_bytes("INT4", free_int(list.sinuosityMethod), col.firstValue);
    value_bytes("REAL4", free_real(last), col.lastValue);
    firstText = format_i(list.sinuosityMethod, 1);
    lastText = free_real(last);
  } else {
    console().free_line("Adding " + std::string(trim(col.name)) + " to NodeAttribute file");
    rec.reserve(static_cast<size_t>(4 * std::max<std::int64_t>(n, 0)));
    for (std::int64_t i = 1; i <= n; ++i) put_f(GetAttributeByName(list, i, c));
    const float first = n >= 1 ? GetAttributeByName(list, 1, c) : -1.0f;
    const float last = n >= 1 ? GetAttributeByName(list, n, c) : -1.0f;
    col.firstType = type;
    col.lastType = type;
    // A 32-bit real's bytes in the type's width.
    const size_t width = (type == "REAL8" || type == "INT8") ? 8 : 4;
    col.firstValue.assign(width, 0);
    col.lastValue.assign(width, 0);
    put_le<float>(col.firstValue.data(), first);
    put_le<float>(col.lastValue.data(), last);
    firstText = free_real(first);
    lastText = free_real(last);
  }
  const std::int64_t records = static_cast<std::int64_t>(rec.size() / 4);
  if (!list.attributeFile->write_at(4 * (col.firstRecord - 1), rec.data(), rec.size())) {
    report_now(4, {.routine = kAddAttributeRoutine, .fileName = list.attributeFile->path()});
    return;
  }
  col.lastRecord = col.firstRecord + records - 1;

  const std::vector<std::string> args{"FirstRecord=" + free_int(col.firstRecord),
                                      "FirstType=" + col.firstType,
                                      "FirstValue=" + std::string(trim(firstText)),
                                      "LastRecord=" + free_int(col.lastRecord),
                                      "LastType=" + col.lastType,
                                      "LastValue=" + std::string(trim(lastText))};
  INPUTFILETYPE& header = list.attributeHeader;
  if (appended) {
    header.PutLine(given, args, "CREATED on " + attribute_file_date());
    col.hdrLine = header.nLines;
    list.attributeFileSize = std::max(list.attributeFileSize, 4 * col.lastRecord);
  } else {
    header.PutLine(given, args, "REPLACED on " + attribute_file_date(), col.hdrLine);
  }
  header.Save();
  list.status = header.status;
}

namespace {

// The first and last values the header gives for column `col` checked against the data file
// (an unset or unknown type is a WARNING and passes). False after an ERROR line on a mismatch.
bool check_column_ends(const BinaryFile& file, const ATTRIBUTETYPE& col) {
  const std::string colName(trim(col.name));
  auto check = [&](bool first) {
    const std::vector<std::uint8_t>& h = first ? col.firstValue : col.lastValue;
    if (h.empty()) return true;
    const std::string t = type_of(first ? col.firstType : col.lastType);
    if (t == kUnknownType) {
      console().free_line(first ? "WARNING ReadAttribute; first record data type not set"
                                : "WARNING ReadAttribute; last record data type not set");
      return true;
    }
    if (!(t == "INT4" || t == "REAL4" || t == "INT8" || t == "REAL8")) {
      console().free_line(std::string(first ? "WARNING ReadAttributes; unknown first record data type "
                                            : "WARNING ReadAttributes; unknown last record data type ") +
                          t);
      return true;
    }
    if (record_matches(file, first ? col.firstRecord : col.lastRecord, t, h, false)) return true;
    console().free_line(std::string(first ? "ERROR ReadAttributes; first data record does not match for "
                                          : "ERROR ReadAttributes; last data record does not match for ") +
                        colName);
    return false;
  };
  return check(true) && check(false);
}

// Blocks of 4-byte records of the data file read into `buf`.
struct RecordBlock {
  explicit RecordBlock(const BinaryFile& f) : file(f), records(f.size() / 4) {}
  const BinaryFile& file;
  std::int64_t records;  // the records the file holds
  std::vector<unsigned char> buf;
  // The records from `first` on, as one block; false when the file cannot give them all, found from
  // its size before the block is sized (a count from the file may be far beyond it).
  bool read(std::int64_t first, std::int64_t count) {
    if (count <= 0) return true;
    if (first < 1 || first > records || count > records - (first - 1)) return false;
    buf.resize(static_cast<size_t>(count) * 4);
    return file.read_at(4 * (first - 1), buf.data(), buf.size());
  }
};

// The valley-width column: the step count and heights (kept on the list), then for each of the
// first `n` nodes a width and a floor area per step. False after an ERROR line or report.
bool read_valley_widths(CHANNELNODELIST_TYPE& list, const ATTRIBUTETYPE& col, RecordBlock& block,
                        std::int64_t n) {
  if (!block.read(col.firstRecord, 1)) {
    console().free_line("ERROR in ReadAttribute; error reading valley widths");
    return false;
  }
  const std::int32_t m = get_le<std::int32_t>(block.buf.data());
  if (m < 0 || !block.read(col.firstRecord + 1, m)) {
    if (m > 0)
      report_now(
          1000, {.routine = kReadAttributeRoutine,
                 .fileName = block.file.path(),
                 .message = "The file gives " + free_int(m) + " valley-floor steps; it holds fewer records"});
    console().free_line("ERROR in ReadAttribute; error reading valley widths");
    return false;
  }
  if (list.step_heights.size() != static_cast<size_t>(m))
    list.step_heights.assign(static_cast<size_t>(m), 0.0f);
  for (std::int32_t j = 0; j < m; ++j)
    list.step_heights[static_cast<size_t>(j)] = get_le<float>(block.buf.data() + 4 * j);
  const std::int64_t start = col.firstRecord + 1 + m;
  const bool whole = block.read(start, 2 * static_cast<std::int64_t>(m) * n);
  std::int64_t avail = whole ? 2 * static_cast<std::int64_t>(m) * n
                             : (start >= 1 && start <= block.records ? block.records - (start - 1) : 0);
  if (!whole && !block.read(start, avail)) avail = 0;
  std::int64_t r = 0;
  for (std::int64_t i = 1; i <= n; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    if (nd.valley_width.empty()) nd.valley_width.assign(static_cast<size_t>(m), 0.0f);
    if (nd.area_fp.empty()) nd.area_fp.assign(static_cast<size_t>(m), 0.0f);
    for (std::int32_t j = 0; j < m; ++j) {
      if (r >= avail) {
        console().free_line("ERROR in ReadAttribute; error reading valley widths");
        return false;
      }
      const float w = get_le<float>(block.buf.data() + 4 * r++);
      if (static_cast<size_t>(j) < nd.valley_width.size()) nd.valley_width[static_cast<size_t>(j)] = w;
      if (r >= avail) {
        console().free_line("ERROR in ReadAttribute; error reading valley-floor area");
        return false;
      }
      const float a = get_le<float>(block.buf.data() + 4 * r++);
      if (static_cast<size_t>(j) < nd.area_fp.size()) nd.area_fp[static_cast<size_t>(j)] = a;
    }
  }
  return true;
}

// The sinuosity column's method and length (its first two records), kept on the list and checked
// against the caller's `sinuosity` arguments when it gives two. False after a report or a line.
bool read_sinuosity_settings(CHANNELNODELIST_TYPE& list, const ATTRIBUTETYPE& col, RecordBlock& block,
                             const std::vector<std::string>* sinuosity) {
  if (!block.read(col.firstRecord, 2)) {
    report_now(3, {.routine = kReadAttributeRoutine, .fileName = block.file.path()});
    return false;
  }
  list.sinuosityMethod = get_le<std::int32_t>(block.buf.data());
  list.sinuosityLength = get_le<float>(block.buf.data() + 4);
  if (sinuosity != nullptr && sinuosity->size() == 2) {
    std::int32_t method = 0;
    float length = 0.0f;
    if (!parse_list_int(trim((*sinuosity)[0]), method) || !parse_list_real(trim((*sinuosity)[1]), length)) {
      console().free_line("ERROR ReadAttribute; reading arguments for sinuosity");
      return false;
    }
    if (method != list.sinuosityMethod) {
      console().free_line("Specified sinuosity method does not match that for data in NodeAttribute file");
      return false;
    }
    if (length != list.sinuosityLength) {
      console().free_line("Specified sinuosity length does not match that for data in NodeAttribute file");
      return false;
    }
  }
  return true;
}

// How an ordinary column is read: where its node values start, the node value tied to it, and
// whether missing values are refused (flow) or warned of (precipitation).
struct ColumnReading {
  std::int64_t first = 0;
  NodeValueLink CHANNELNODE_TYPE::*tie = nullptr;
  bool isFlow = false;
  bool isPrecip = false;
};

// The whole column in one read into column `c` of the first `n` nodes, each tied to it; a column
// cut by the end of the file fills the nodes it holds. False after a report (a missing flow value,
// or a short column).
bool read_column_values(CHANNELNODELIST_TYPE& list, std::int32_t c, const ColumnReading& how,
                        RecordBlock& block, std::int64_t n) {
  const std::int64_t first = how.first;
  std::int64_t avail = n;
  if (!block.read(first, n)) {
    // The records the file holds from `first` on (none when `first` lies outside it).
    avail = first >= 1 && first <= block.records ? std::min(n, block.records - (first - 1)) : 0;
    if (!block.read(first, avail)) avail = 0;
  }
  for (std::int64_t i = 1; i <= avail; ++i) {
    CHANNELNODE_TYPE& nd = list.node[i];
    const float v = get_le<float>(block.buf.data() + 4 * (i - 1));
    if (nd.att_values.size() >= static_cast<size_t>(c)) nd.att_values[static_cast<size_t>(c - 1)] = v;
    if (how.tie) (nd.*how.tie).tie(c);
    if (v <= 0.0f && nd.down >= 0) {
      if (how.isFlow) {
        report_now(1000, {.routine = kReadAttributeRoutine, .message = "Missing flow value"});
        return false;
      }
      if (how.isPrecip) console().free_line("WARNING, zero precip read for node " + free_int(i));
    }
  }
  if (avail < n) {
    report_now(5, {.routine = kReadAttributeRoutine, .fileName = block.file.path()});
    return false;
  }
  return true;
}

}  // namespace

// The phases in order: the column found and the data file checked at its ends, then the
// valley-width column, or an ordinary column (the sinuosity settings first for sinuosity) with
// the node value it ties.
void ReadAttribute(CHANNELNODELIST_TYPE& list, std::string_view name,
                   const std::vector<std::string>* sinuosity) {
  list.status = -1;
  if (list.att_list.empty()) {
    console().free_line("ERROR in ReadAttribute; attribute list has not been built");
    return;
  }
  const std::int32_t c = FindAttribute(list, name);
  if (c == 0) {
    console().free_line("ReadAttribute: Unrecognized attribute: " + std::string(trim(name)));
    return;
  }
  if (!list.attributeFile || !list.attributeFile->is_open()) {
    report_now(1, {.routine = kReadAttributeRoutine, .message = "The node-attribute data file is not open"});
    return;
  }
  const BinaryFile& file = *list.attributeFile;
  const ATTRIBUTETYPE& col = list.att_list[static_cast<size_t>(c - 1)];
  if (!check_column_ends(file, col)) return;

  const std::string given(trim(trim_left(name)));
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  RecordBlock block(file);
  if (is_one_of(given, {"VALLEY WIDTH", "VALLEY_WIDTH", "VALWIDTH_M", "VAL_WIDTH"})) {
    if (!read_valley_widths(list, col, block, n)) return;
    list.status = 0;
    return;
  }
  ColumnReading how;
  how.first = col.firstRecord;
  how.isFlow = is_one_of(given, {"MEAN ANNUAL FLOW", "MEANFLOWCMS", "MEANFLWCMS"});
  how.isPrecip =
      is_one_of(given, {"MEAN ANNUAL PRECIP", "MEAN ANNUAL PREC", "Mean annual precip", "MEANPREC_M"});
  if (is_sinuosity(given)) {
    if (!read_sinuosity_settings(list, col, block, sinuosity)) return;
    how.first = col.firstRecord + 2;
    how.tie = &CHANNELNODE_TYPE::sinuosity;
  } else if (how.isFlow) {
    how.tie = &CHANNELNODE_TYPE::flow;
  } else if (how.isPrecip) {
    how.tie = &CHANNELNODE_TYPE::precip;
  } else if (is_one_of(given, {"WIDTH", "Width", "width"})) {
    how.tie = &CHANNELNODE_TYPE::width;
  } else if (is_one_of(given, {"DEPTH", "Depth", "depth"})) {
    how.tie = &CHANNELNODE_TYPE::depth;
  } else if (is_one_of(given, {"GRADIENT", "Gradient", "gradient"})) {
    how.tie = &CHANNELNODE_TYPE::gradient;
    list.grad_column = c;
  }
  if (!read_column_values(list, c, how, block, n)) return;
  list.status = 0;
}

}  // namespace kestrand
