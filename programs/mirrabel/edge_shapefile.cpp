/*
 * Decodes table headers, one record's ID and shape records straight from file bytes. The two table
 * functions open the file anew on each call, while EdgeShapeReader keeps its file open and carries
 * the offset IREC from one next to the following one. EdgeShape::vertex decodes points on demand
 * from the bytes that next stored, so it relies on the checks made there.
 */
#include "mirrabel/edge_shapefile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "datatable/dbase_file.h"

#include "platform/endian.h"

namespace kestrand::mirrabel {

namespace {

// Shape types read with the line and polygon layout: polyline and polygon, with Z and with M.
bool line_or_polygon(std::int32_t type) {
  switch (type) {
    case 3:
    case 5:
    case 13:
    case 15:
    case 23:
    case 25:
      return true;
    default:
      return false;
  }
}

}  // namespace

DbfCount read_dbf_record_count(const std::string& user_path, std::int32_t& NPOLY, std::string* fault) {
  BinaryFile f;
  if (!f.open_existing(user_path)) return DbfCount::cannot_open;
  const std::int64_t size = f.size();
  if (size < 12) return DbfCount::cannot_read;
  // The header's first bytes, enough to find the end of its field descriptors.
  std::vector<unsigned char> head(static_cast<std::size_t>(std::min<std::int64_t>(size, kDbfHeadBytes)));
  if (!f.read_at(0, head.data(), head.size())) return DbfCount::cannot_read;
  // Checked before NPOLY is assigned, so a damaged header leaves the caller's count untouched.
  if (const std::string why = dbf_header_length_fault(get_le<std::uint16_t>(head.data() + 8), head);
      !why.empty()) {
    if (fault != nullptr) *fault = why;
    return DbfCount::cannot_read;
  }
  NPOLY = get_le<std::int32_t>(head.data() + 4);
  return DbfCount::ok;
}

bool read_dbf_feature_id(const std::string& user_path, std::int32_t record, std::string& field,
                         std::string& value) {
  BinaryFile f;
  if (record < 1 || !f.open_existing(user_path)) return false;
  unsigned char head[12];
  if (!f.read_at(0, head, sizeof head)) return false;
  const std::int64_t count = get_le<std::int32_t>(head + 4);
  const std::int64_t header_length = get_le<std::uint16_t>(head + 8);
  const std::int64_t record_length = get_le<std::uint16_t>(head + 10);
  // The fixed header takes 32 bytes; at least one more keeps the buffer size below positive.
  if (record > count || header_length < 33) return false;
  std::vector<unsigned char> fields(static_cast<std::size_t>(header_length - 32));
  if (!f.read_at(32, fields.data(), fields.size())) return false;
  auto upper = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
  };
  std::int64_t offset = 1, at = -1, length = 0;  // after the deletion flag
  // Descriptors are 32 bytes each and end at 0x0D; byte 16 holds the field's length, which moves
  // the offset to the next field.
  for (std::size_t d = 0; d + 32 <= fields.size() && fields[d] != 0x0D; d += 32) {
    const auto* name_bytes = reinterpret_cast<const char*>(fields.data() + d);
    const std::string name(name_bytes, strnlen(name_bytes, 11));
    const std::string key = upper(name);
    const bool exact = key == "ID", ends = key.size() >= 2 && key.compare(key.size() - 2, 2, "ID") == 0;
    // The first name ending in "ID" is kept provisionally and an exact "ID" later replaces it.
    // With CHANID (10 bytes), LEN (8) and ID (5), offset 1 is taken first, then 19.
    if (exact || (ends && at < 0)) {
      field = name;
      at = offset;
      length = fields[d + 16];
      if (exact) break;
    }
    offset += fields[d + 16];
  }
  // From here on a false result can leave `field` set, but `value` is still unchanged.
  if (at < 0 || at + length > record_length) return false;
  std::string text(static_cast<std::size_t>(length), ' ');
  // With a header of 97 bytes, records of 20 and a field at 1, record 3 is read at 97 + 40 + 1 =
  // 138.
  if (length > 0 && !f.read_at(header_length + (record - 1) * record_length + at,
                               reinterpret_cast<unsigned char*>(text.data()), text.size()))
    return false;
  value.clear();
  for (char c : text)
    if (c != ' ' && c != '\0') value += c;
  return true;
}

void EdgeShape::vertex(std::int32_t i, double& x, double& y) const {
  // A point is two 8-byte doubles. With one part the points start at 48, so vertex 2 lies at 64.
  // The index is not checked here.
  const unsigned char* p = bytes.data() + points_at + 16 * static_cast<std::size_t>(i - 1);
  x = get_le<double>(p);
  y = get_le<double>(p + 8);
}

bool EdgeShapeReader::open(const std::string& user_path) {
  if (!file_.open_existing(user_path)) return false;
  size_ = file_.size();
  IREC = 100;
  return size_ >= 0;
}

bool EdgeShapeReader::next(EdgeShape& shape) {
  // Cleared first so that a reused shape shows no parts after a null or unreadable record.
  shape.NUMPARTS = 0;
  shape.NUMPNTS = 0;
  shape.PARTS.clear();
  unsigned char head[8];
  if (IREC + 8 > size_ || !file_.read_at(IREC, head, sizeof head)) return false;
  // The length is big-endian and counts 16-bit words, unlike the little-endian content: 64 words
  // are 128 bytes, enough for one part and five points. Widening before doubling prevents
  // overflow.
  const std::int64_t content = 2 * static_cast<std::int64_t>(get_be<std::int32_t>(head + 4));
  // Testing against the file size before the resize keeps a damaged length from asking for more
  // memory than the file holds.
  if (content < 4 || IREC + 8 + content > size_) return false;
  shape.bytes.resize(static_cast<std::size_t>(content));
  if (!file_.read_at(IREC + 8, shape.bytes.data(), shape.bytes.size())) return false;
  // The offset moves on before the content is checked, so a record rejected below has already been
  // passed.
  IREC += 8 + content;

  const unsigned char* b = shape.bytes.data();
  const std::int32_t type = get_le<std::int32_t>(b);
  if (type == 0) return true;  // a null record has no parts
  if (!line_or_polygon(type) || content < 44) return false;
  const std::int32_t nparts = get_le<std::int32_t>(b + 36);
  const std::int32_t npoints = get_le<std::int32_t>(b + 40);
  if (nparts < 1) return true;  // no parts: nothing more of the record is used
  if (npoints < 1) return false;
  // Computed in 64 bits, as large counts would overflow 32. Content may be longer than this,
  // because Z and M values follow the points.
  const std::int64_t need =
      44 + 4 * static_cast<std::int64_t>(nparts) + 16 * static_cast<std::int64_t>(npoints);
  if (need > content) return false;
  shape.PARTS.resize(static_cast<std::size_t>(nparts) + 1);
  for (std::int32_t p = 0; p < nparts; ++p) {
    const std::int32_t first = get_le<std::int32_t>(b + 44 + 4 * static_cast<std::size_t>(p));
    // Parts start at point 0 and every part holds at least one point.
    if (first < 0 || first >= npoints || (p == 0 && first != 0) ||
        (p > 0 && first <= shape.PARTS[static_cast<std::size_t>(p - 1)] - 1))
      return false;
    shape.PARTS[static_cast<std::size_t>(p)] = first + 1;
  }
  // The extra entry lets a part's end be read as the next part's start less one. Starts 0 and 5
  // with 9 points give 1, 6, 10: vertices 1 to 5 and 6 to 9.
  shape.PARTS[static_cast<std::size_t>(nparts)] = npoints + 1;
  // The counts are set after the last check, so a false result leaves them at 0 even if PARTS is
  // partly filled.
  shape.NUMPARTS = nparts;
  shape.NUMPNTS = npoints;
  shape.points_at = 44 + 4 * static_cast<std::size_t>(nparts);
  return true;
}

}  // namespace kestrand::mirrabel
