/*
 * Loads the table and the index whole into memory and walks the polylines in step with them, so
 * that record k of each describes reach k. A scan of the table's field descriptors comes first and
 * fixes the byte offsets at which values are then cut from each record. Each pass of the record
 * loop converts the attributes, turns the points into cells and marks them in NGRID; the network
 * is linked once, after the last reach. A failed check ends in stop_run, which throws, so the
 * checks also guard the reads that follow them.
 */
#include "mirrabel/reach_shapefile.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "datatable/dbase_file.h"
#include "mirrabel/edge_shapefile.h"
#include "mirrabel/reach_network.h"
#include "mirrabel/stop_sequence.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand::mirrabel {

namespace {

// The first `width` characters of a value without its blanks and NULs (a shorter value is as if
// padded with blanks).
std::string compact(std::string_view text, std::size_t width) {
  // The cut to `width` counts blanks, and inner blanks vanish too: "1 2" becomes "12".
  std::string s;
  for (char c : text.substr(0, width))
    if (c != ' ' && c != '\0') s += c;
  return s;
}

// The whole contents of an existing file; false when it cannot be opened or read.
bool read_file_bytes(const std::string& user_path, std::vector<unsigned char>& bytes) {
  BinaryFile f;
  if (!f.open_existing(user_path)) return false;
  const std::int64_t size = f.size();
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  // An empty file succeeds without a read, so callers test the size before they index the buffer.
  return bytes.empty() || f.read_at(0, bytes.data(), bytes.size());
}

bool contains(std::string_view name, std::string_view part) {
  return name.find(part) != std::string_view::npos;
}

// INT(q) for a point's quotient: truncation toward zero, kept inside 32 bits (a value that far off,
// or not a number, lies beyond the border ring whatever it becomes).
std::int64_t truncated(double q) {
  constexpr double limit = 1.0e9;
  // The negated comparison is also true for a NaN, which therefore becomes -1000000000 and never
  // reaches the cast, where it would be undefined. The limit leaves room for the + 1 that
  // point_cell adds within 32 bits.
  if (!(q > -limit)) return -static_cast<std::int64_t>(limit);
  if (!(q < limit)) return static_cast<std::int64_t>(limit);
  return static_cast<std::int64_t>(q);
}

// The field scan; stops on a short header, a missing ID or ACW field or a test two fields pass.
ReachTableLayout scan_fields(const MirrabelData& d, const std::vector<unsigned char>& table,
                             const std::string& dbf) {
  Console& console = *d.console;
  auto unreadable = [&] { stop_run(console, " Unable to read " + dbf, kReturnToStopBlank); };
  auto twice = [&](const char* what) {
    stop_run(console, std::string(" More than one ") + what + " field in " + dbf, kReturnToStopBlank);
  };
  ReachTableLayout t;
  if (table.size() < 32) unreadable();
  t.HEADER_LENGTH = get_le<std::uint16_t>(&table[8]);
  t.RECORD_LENGTH = get_le<std::uint16_t>(&table[10]);
  // A header length short of the field descriptors would start every record inside them.
  if (const std::string fault = dbf_header_length_fault(t.HEADER_LENGTH, table); !fault.empty())
    stop_run(console, " Unable to read " + dbf + ": " + fault, kReturnToStopBlank);
  // The 33 bytes are the 32-byte file header and the terminator after the descriptors: a header
  // length of 161 gives (161 - 33) / 32 = 4 fields.
  t.NUM_FIELDS = std::max((static_cast<std::int32_t>(t.HEADER_LENGTH) - 33) / 32, 0);
  for (std::int32_t i = 1; i <= t.NUM_FIELDS; ++i) {
    // Descriptor i starts at byte 32 * i, since the file header takes the first 32 bytes. The name
    // lies at its start, the field length at byte 16 and the decimal count at byte 17, which is
    // why 18 bytes must be present.
    const std::size_t at = 32 * static_cast<std::size_t>(i);
    if (at + 18 > table.size()) unreadable();
    const std::string name(reinterpret_cast<const char*>(&table[at]), 10);
    t.FIELD_NAME.push_back(name);
    t.FIELD_LENGTH.push_back(table[at + 16]);
    t.DECIMAL_COUNT.push_back(table[at + 17]);
    t.stride += table[at + 16];
    if (contains(name, "LAKE") || contains(name, "lake") || contains(name, "Lake")) {
      if (t.ARELAKES) twice("lake");
      t.ARELAKES = true;
      t.ILAKE = i;
      console.free_line("dbf file includes lake ID field");
    }
    // The third character must end the name, so "ID" passes while "LAKEID", with 'K' there, is
    // taken as a lake field only.
    if (contains(name, "ID") && (name[2] == '\0' || name[2] == ' ')) {
      if (t.IDFIELD != 0) twice("ID");
      t.IDFIELD = i;
    }
    if (contains(name, "ACW")) {
      if (t.CWFIELD != 0) twice("ACW");
      t.CWFIELD = i;
    }
  }
  if (t.IDFIELD == 0) stop_run(console, " No ID field in " + dbf, kReturnToStopBlank);
  if (t.CWFIELD == 0) stop_run(console, " No ACW field in " + dbf, kReturnToStopBlank);
  return t;
}

}  // namespace

std::int64_t ReachTableLayout::value_offset(std::int32_t field) const {
  // Starts at 1 to step over the deletion flag. With field lengths 10 and 8, field 3 begins at 1 +
  // 10 + 8 = 19.
  std::int64_t offset = 1;
  for (std::int32_t i = 1; i < field; ++i) offset += FIELD_LENGTH[static_cast<std::size_t>(i - 1)];
  return offset;
}

bool dbf_integer(std::string_view text, std::int32_t& v) {
  const std::string s = compact(text, 12);
  if (s.empty()) {
    v = 0;
    return true;
  }
  return parse_list_int(s, v);
}

bool dbf_width(std::string_view text, float& v) {
  const std::string s = compact(text, 7);
  if (s.empty()) {
    v = 0.0f;
    return true;
  }
  std::size_t i = 0;
  std::string sign, whole, fraction, exponent;
  // A plus sign is dropped because std::from_chars accepts no leading plus.
  if (s[i] == '+' || s[i] == '-') sign = s[i++] == '-' ? "-" : "";
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') whole += s[i++];
  const bool point = i < s.size() && s[i] == '.';
  if (point) {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') fraction += s[i++];
  }
  // Refuses a lone sign or point. It also ensures that `whole` has a digit when there is no point,
  // which the split of its last digit below relies on.
  if (whole.empty() && fraction.empty()) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exponent += s[i++];
    const std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') exponent += s[i++];
    if (i == digits) return false;
  }
  if (i != s.size()) return false;
  // Without a point the last digit is the tenths.
  if (!point) {
    // "125" becomes 12.5 and "5" becomes 0.5; with an exponent, "125E1" becomes 12.5e1 = 125.
    fraction = whole.substr(whole.size() - 1);
    whole.pop_back();
  }
  std::string number = sign + (whole.empty() ? "0" : whole) + "." + (fraction.empty() ? "0" : fraction);
  // Writes every exponent letter as "e", since std::from_chars does not know the D form.
  if (!exponent.empty()) number += "e" + exponent;
  // A value outside the float range, such as "1E99", gives an error code here and so returns
  // false.
  const auto r = std::from_chars(number.data(), number.data() + number.size(), v);
  return r.ec == std::errc() && r.ptr == number.data() + number.size();
}

void point_cell(const MirrabelData& d, double x, double y, std::int32_t& col, std::int32_t& row) {
  const double cs = static_cast<double>(d.CELLSIZE);
  // With CELLSIZE 10 and NROWS 100, a point 25 east and 25 north of the lower left corner gets
  // column 2 + 1 = 3 and row 100 - 2 = 98. Rows are subtracted because y grows northward while row
  // 1 is the northern row.
  col = static_cast<std::int32_t>(truncated((x - d.XLL) / cs) + 1);
  row = static_cast<std::int32_t>(static_cast<std::int64_t>(d.NROWS) - truncated((y - d.YLL) / cs));
}

void read_reaches(MirrabelData& d) {
  Console& console = *d.console;
  const std::string base = std::string(trim_right(d.DATAPATH)) + std::string(trim_right(d.SHAPEFILE));
  const std::string dbf = base + ".dbf", shp_name = base + ".shp", shx_name = base + ".shx";
  auto unreadable = [&](const std::string& name) {
    stop_run(console, " Unable to read " + name, kReturnToStopBlank);
  };

  std::vector<unsigned char> table;
  if (!read_file_bytes(dbf, table)) stop_run(console, " Unable to open file " + dbf, kReturnToStopBlank);
  if (table.size() < 12) unreadable(dbf);
  const std::uint32_t count = get_le<std::uint32_t>(&table[4]);
  // A larger count would turn negative in the cast below.
  if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) unreadable(dbf);
  d.NREACHES = static_cast<std::int32_t>(count);

  // Must precede the fallback count, which needs the header and record lengths found here.
  const ReachTableLayout t = scan_fields(d, table, dbf);
  // Without a count in the header, the whole records the file holds.
  if (d.NREACHES == 0 && t.RECORD_LENGTH > 0 && table.size() > t.HEADER_LENGTH)
    d.NREACHES = static_cast<std::int32_t>((table.size() - t.HEADER_LENGTH) / t.RECORD_LENGTH);
  console.free_line("Number of reaches: " + free_int(d.NREACHES));

  EdgeShapeReader shp;
  if (!shp.open(shp_name)) stop_run(console, " Error opening " + shp_name, kReturnToStopBlank);
  std::vector<unsigned char> index;
  if (!read_file_bytes(shx_name, index)) stop_run(console, " Error opening " + shx_name, kReturnToStopBlank);
  if (index.size() < 28) unreadable(shx_name);
  const std::int64_t SHX_FILE_LENGTH = get_be<std::int32_t>(&index[24]);
  // The length counts 16-bit words: 50 for the header and 4 per entry, so 62 words mean (62 - 50)
  // / 4 = 3 records.
  const std::int64_t NUM_REC = (SHX_FILE_LENGTH - 50) / 4;
  if (NUM_REC != d.NREACHES)
    stop_run(console,
             {"Shapefile mismatch in " + shx_name + " and " + dbf, "shx num_rec = " + free_int(NUM_REC),
              "dbf nreaches = " + free_int(d.NREACHES)},
             kReturnToStopBlank);

  d.REACH.assign(static_cast<std::size_t>(d.NREACHES), ReachRecord());
  prepare_channel_grid(d);
  // Starting at the largest integer lets the first ID replace it; without reaches it stays there.
  // MAXID starts at 0 and so never falls below 0.
  d.MINID = std::numeric_limits<std::int32_t>::max();
  d.MAXID = 0;
  const std::int64_t id_at = t.value_offset(t.IDFIELD), cw_at = t.value_offset(t.CWFIELD);
  const std::int64_t lake_at = t.ARELAKES ? t.value_offset(t.ILAKE) : 0;
  auto field_text = [&](std::int64_t start, std::int64_t at, std::int32_t field) {
    // The view points into `table` and is not checked here; the loop's test of start + stride
    // against the table size covers every field of the record.
    return std::string_view(reinterpret_cast<const char*>(&table[static_cast<std::size_t>(start + at)]),
                            t.FIELD_LENGTH[static_cast<std::size_t>(field - 1)]);
  };
  EdgeShape shape;
  for (std::int32_t k = 1; k <= d.NREACHES; ++k) {
    ReachRecord& reach = d.REACH[static_cast<std::size_t>(k - 1)];
    // Records are stepped by the summed field lengths plus the flag byte, not by the header's
    // RECORD_LENGTH, so that they agree with value_offset.
    const std::int64_t start = t.HEADER_LENGTH + static_cast<std::int64_t>(k - 1) * t.stride;
    if (start + t.stride > static_cast<std::int64_t>(table.size())) unreadable(dbf);
    auto bad = [&](const char* what) {
      stop_run(console, std::string(" Bad ") + what + " value in record " + free_int(k) + " of " + dbf,
               kReturnToStopBlank);
    };
    if (!dbf_width(field_text(start, cw_at, t.CWFIELD), reach.CW)) bad("ACW");
    if (t.ARELAKES && !dbf_integer(field_text(start, lake_at, t.ILAKE), reach.LAKEID)) bad("lake ID");
    if (!dbf_integer(field_text(start, id_at, t.IDFIELD), reach.ID)) bad("ID");

    const std::size_t entry = 100 + 8 * static_cast<std::size_t>(k - 1);
    if (entry + 8 > index.size()) unreadable(shx_name);
    // Index entries follow a 100-byte header, 8 bytes each, so record 2 has its entry at byte 108.
    // The stored offset counts 16-bit words and is doubled to bytes.
    const std::int64_t OFFSET = 2 * static_cast<std::int64_t>(get_be<std::int32_t>(&index[entry]));
    // A disagreement is only reported; the shapes are still read one after another and the index
    // offset is not used to seek. The comparison comes before next() reads the shape.
    if (shp.IREC != OFFSET) console.free_line(free_int(shp.IREC) + " " + free_int(OFFSET));
    if (!shp.next(shape)) unreadable(shp_name);
    reach.NPOINTS = shape.NUMPNTS;
    reach.COL.resize(static_cast<std::size_t>(reach.NPOINTS));
    reach.ROW.resize(static_cast<std::size_t>(reach.NPOINTS));
    for (std::int32_t j = 1; j <= reach.NPOINTS; ++j) {
      double x = 0.0, y = 0.0;
      shape.vertex(j, x, y);
      point_cell(d, x, y, reach.COL[static_cast<std::size_t>(j - 1)],
                 reach.ROW[static_cast<std::size_t>(j - 1)]);
    }
    // Marking in file order means that where two reaches share a cell, the later record's ID
    // stays.
    mark_channel_cells(d, reach);
    d.MINID = std::min(d.MINID, reach.ID);
    d.MAXID = std::max(d.MAXID, reach.ID);
  }
  // Waits until all reaches are marked, because a reach may drain into one that comes later in the
  // file.
  link_reaches(d);
}

}  // namespace kestrand::mirrabel
