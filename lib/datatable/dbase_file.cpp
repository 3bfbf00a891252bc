#include "datatable/dbase_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <stdexcept>
#include <vector>

#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/error_code_text.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kWriteRoutine = "writeDBFfile in DataTableModule";
// GetRealValue writes at most 19 decimals; wider decimal counts are written with 19.
constexpr int kMaxDecimals = 19;

using Kind = FieldKind;

// One output field of the writer: its number, kind, start within the record and written width.
struct OutField {
  std::int32_t number = 0;
  Kind kind = Kind::Other;
  std::int32_t start = 0;  // 0-based offset within the record (the deletion flag is at 0)
  std::int32_t width = 0;
  std::int32_t decCnt = 0;
  double zeroBelow = 0.0;  // real magnitudes below it are dust, written as 0 (WrittenFormats)
  bool overflowReported = false;
};

// Places `text` left-aligned in a field of `width` bytes (the rest stays blank). A number wider
// than its field becomes a field of asterisks, with one WARNING per field and call.
void put_number(unsigned char* dst, std::string_view text, OutField& f, const DATATABLETYPE& t) {
  const auto w = static_cast<size_t>(f.width);
  if (text.size() <= w) {
    std::memcpy(dst, text.data(), text.size());
    return;
  }
  std::memset(dst, '*', w);
  if (!f.overflowReported) {
    f.overflowReported = true;
    console().free_line("WARNING: writeDBFfile: values too wide for field " +
                        std::string(trim_right(t.OutputNames()[static_cast<size_t>(f.number - 1)])) +
                        " are written as asterisks");
  }
}

std::string_view int_text(std::int64_t v, char (&buf)[32]) {
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string_view(buf, static_cast<size_t>(r.ptr - buf));
}

}  // namespace

std::int64_t dbf_header_bytes_needed(std::span<const unsigned char> head) {
  const std::int64_t size = static_cast<std::int64_t>(head.size());
  std::int64_t described = 0;
  while (kDbfHeaderBytes + kDbfDescriptorBytes * described < size &&
         head[static_cast<size_t>(kDbfHeaderBytes + kDbfDescriptorBytes * described)] != kDbfHeaderEnd)
    ++described;
  return kDbfHeaderBytes + kDbfDescriptorBytes * described + 1;
}

std::string dbf_header_length_fault(std::int64_t headerLength, std::span<const unsigned char> head) {
  const std::int64_t needed = dbf_header_bytes_needed(head);
  if (headerLength >= needed) return {};
  return "Header length " + std::to_string(headerLength) + " is below the " + std::to_string(needed) +
         " bytes its field descriptors need";
}

std::array<unsigned char, 10> dbf_descriptor_name(std::string_view name) {
  std::array<unsigned char, 10> b{};
  std::string n = fixed_width(name, 10);
  int last = -1;
  for (int i = 0; i < 10; ++i) {
    const char c = n[static_cast<size_t>(i)];
    b[static_cast<size_t>(i)] = (c == ' ') ? 0 : static_cast<unsigned char>(c);
    if (b[static_cast<size_t>(i)] != 0) last = i;
  }
  for (int i = 0; i < last; ++i)
    if (b[static_cast<size_t>(i)] == 0) b[static_cast<size_t>(i)] = '_';
  return b;
}

namespace {

// A descriptor name as text (up to its first zero byte), and in upper case: names a GIS takes as one.
std::string name_text(const std::array<unsigned char, 10>& name) {
  std::string t;
  for (unsigned char c : name) {
    if (c == 0) break;
    t += static_cast<char>(c);
  }
  return t;
}
std::string name_key(const std::array<unsigned char, 10>& name) {
  return to_upper(name_text(name));
}

}  // namespace

std::vector<std::array<unsigned char, 10>> dbf_unique_descriptor_names(
    const std::vector<std::string>& names) {
  std::vector<std::array<unsigned char, 10>> out(names.size());
  // Every cut name stays reserved for the first field that has it, so a suffixed name never takes
  // the name a later field has of its own.
  std::map<std::string, size_t> firstHolder;
  for (size_t j = 0; j < names.size(); ++j) {
    out[j] = dbf_descriptor_name(names[j]);
    firstHolder.emplace(name_key(out[j]), j);
  }
  std::set<std::string> taken;
  for (size_t j = 0; j < names.size(); ++j) {
    const std::string key = name_key(out[j]);
    if (firstHolder.at(key) == j) continue;
    const std::string base = name_text(out[j]);
    for (int n = 1;; ++n) {
      const std::string suffix = "_" + std::to_string(n);
      const std::string candidate = base.substr(0, 10 - suffix.size()) + suffix;
      const std::string k = to_upper(candidate);
      if (firstHolder.count(k) != 0 || taken.count(k) != 0) continue;
      taken.insert(k);
      out[j] = dbf_descriptor_name(candidate);
      console().free_line("dBASE field name " + base + " of " + std::string(trim_right(names[j])) +
                          " is taken by " + std::string(trim_right(names[firstHolder.at(key)])) +
                          ": written as " + candidate);
      break;
    }
  }
  return out;
}

std::string dbf_field_type(char letter, int length, int decCnt) {
  switch (letter) {
    case 'F':
    case 'O':
      return length <= 8 ? "R4" : "R8";
    case 'N':
      if (decCnt != 0) return length <= 8 ? "R4" : "R8";
      return length <= 9 ? "I4" : "I8";
    case 'C':
    case 'D':
      return "C ";
    default:
      return std::string(1, letter);
  }
}

// ---- Writing ------------------------------------------------------------------------------------

namespace {

// The records to write, in order: with `allRecords` every record 1..nrecords, else those listed.
struct ChosenRecords {
  std::vector<std::int64_t> list;
  bool allRecords = false;
  std::int64_t count = 0;
};

// The records to write: the flagged ones, the indexed ones (each checked against the table) or
// all. False after a report.
bool choose_records(const DATATABLETYPE& t, bool flagged,
                    std::optional<std::span<const std::int64_t>> recIndex, ChosenRecords& chosen) {
  if (flagged) {
    for (std::int64_t r = 1; r <= t.nrecords; ++r)
      if (t.record_flag(r)) chosen.list.push_back(r);
  } else if (recIndex) {
    for (std::int64_t r : *recIndex) {
      if (r < 1 || r > t.nrecords) {
        report_message(kWriteRoutine, "Record index out of range: " + std::to_string(r),
                       "Number of records: " + std::to_string(t.nrecords));
        return false;
      }
    }
    chosen.list.assign(recIndex->begin(), recIndex->end());
  } else {
    chosen.allRecords = true;
  }
  chosen.count = chosen.allRecords ? std::max<std::int64_t>(t.nrecords, 0)
                                   : static_cast<std::int64_t>(chosen.list.size());
  return true;
}

// The output fields, their starts and widths, checked against the dBASE limits on the field count
// and the record length. False after a report.
bool lay_out_fields(const DATATABLETYPE& t, std::vector<OutField>& out, std::int64_t& fieldBytes) {
  // Real fields whose decimals would write a non-zero value as 0 take more (WrittenFormats).
  const std::vector<DATATABLETYPE::WrittenFormat> formats = t.WrittenFormats();
  fieldBytes = 0;
  for (std::int32_t i = 1; i <= t.nfields; ++i) {
    const DATAFIELDTYPE& f = t.field(i);
    if (!f.outFlag) continue;
    OutField o;
    o.number = i;
    o.kind = kind_of(f.type);
    o.width = std::clamp(formats[static_cast<size_t>(i - 1)].width, 0, kDbfMaxFieldWidth);
    o.decCnt = formats[static_cast<size_t>(i - 1)].decCnt;
    o.zeroBelow = formats[static_cast<size_t>(i - 1)].zeroBelow;
    o.start = static_cast<std::int32_t>(1 + std::min<std::int64_t>(fieldBytes, kDbfMaxFieldBytes + 1));
    fieldBytes += o.width;
    out.push_back(o);
  }
  if (static_cast<std::int64_t>(out.size()) > kDbfMaxFields) {
    report_message(kWriteRoutine, "Too many output fields for a dBASE file: " + std::to_string(out.size()),
                   "At most " + std::to_string(kDbfMaxFields) + " fields can be written");
    return false;
  }
  if (fieldBytes > kDbfMaxFieldBytes) {
    report_message(kWriteRoutine,
                   "Record too long for a dBASE file: " + std::to_string(fieldBytes + 1) + " bytes",
                   "The output field widths may add up to at most " + std::to_string(kDbfMaxFieldBytes));
    return false;
  }
  return true;
}

// How the file image is written: k records of L bytes, L = q(S / k), q(x) = x + (x mod 4), for a
// file of S bytes.
struct TransferLayout {
  std::int64_t fileSize = 0;
  std::int64_t k = 1;
  std::int64_t L = 0;
  std::int64_t imageSize = 0;
};

// The transfer layout of a file of `fileSize` bytes, and the console lines that report it.
TransferLayout transfer_layout(std::int64_t fileSize) {
  TransferLayout t;
  t.fileSize = fileSize;
  auto q = [](std::int64_t x) { return x + x % 4; };
  t.L = q(fileSize);
  while (t.L >= 2147483647LL) {
    ++t.k;
    t.L = q(fileSize / t.k);
  }
  if (t.k * t.L < fileSize) ++t.k;
  t.imageSize = t.k * t.L;

  console().empty_line();
  console().free_line("dbfSize      : " + free_int(t.fileSize));
  console().free_line("dbfRecordSize: " + free_int(t.L));
  console().free_line("ndbfRecords  : " + free_int(t.k));
  console().free_line("dbfFileSize  : " + free_int(t.imageSize));
  console().empty_line();
  return t;
}

// The header and the field descriptors, then the header's end byte, at the start of `p`.
void put_header(unsigned char* p, const DATATABLETYPE& t, const std::vector<OutField>& out,
                std::int64_t nwrite, std::int32_t headerLength, std::int32_t recordLen) {
  const LocalDateTime today = now_local();
  p[0] = 3;
  p[1] = static_cast<unsigned char>(today.year - 1900);
  p[2] = static_cast<unsigned char>(today.month);
  p[3] = static_cast<unsigned char>(today.day);
  put_le<std::uint32_t>(p + 4, static_cast<std::uint32_t>(nwrite));
  put_le<std::int16_t>(p + 8, static_cast<std::int16_t>(headerLength));
  put_le<std::int16_t>(p + 10, static_cast<std::int16_t>(recordLen));

  const std::vector<std::string> names = t.OutputNames();
  std::vector<std::string> outNames;
  for (const OutField& o : out) outNames.push_back(names[static_cast<size_t>(o.number - 1)]);
  const std::vector<std::array<unsigned char, 10>> descriptorNames = dbf_unique_descriptor_names(outNames);
  for (size_t j = 0; j < out.size(); ++j) {
    unsigned char* d = p + kDbfHeaderBytes + kDbfDescriptorBytes * j;
    const OutField& o = out[j];
    const auto& nm = descriptorNames[j];
    std::memcpy(d, nm.data(), nm.size());
    const bool text = is_text_type(t.field(o.number).type);
    d[11] = text ? 'C' : 'N';
    if (o.width <= 127) {
      d[16] = static_cast<unsigned char>(o.width);
      d[17] = text ? 0 : static_cast<unsigned char>(o.decCnt & 0xFF);
    } else {
      put_le<std::uint16_t>(d + 16, static_cast<std::uint16_t>(o.width));
    }
  }
  p[kDbfHeaderBytes + kDbfDescriptorBytes * out.size()] = kDbfHeaderEnd;
}

// The records, each from its deletion flag on, at `records`; numbers equal to the table's nines
// nodata are written as `nodata` when one is given.
void put_records(unsigned char* records, const DATATABLETYPE& t, std::vector<OutField>& out,
                 const ChosenRecords& chosen, std::int32_t recordLen, std::optional<std::int32_t> nodata) {
  std::string real;
  std::string textValue;
  char buf[32];
  for (std::int64_t n = 0; n < chosen.count; ++n) {
    const std::int64_t r = chosen.allRecords ? n + 1 : chosen.list[static_cast<size_t>(n)];
    unsigned char* rec = records + n * recordLen;
    std::memset(rec, ' ', static_cast<size_t>(recordLen));
    for (OutField& o : out) {
      unsigned char* dst = rec + o.start;
      const int dec = std::clamp(o.decCnt, 0, kMaxDecimals);
      switch (o.kind) {
        case Kind::I4:
        case Kind::I8: {
          std::int64_t v = DATATABLETYPE::kMissing;
          if (o.kind == Kind::I4) {
            std::int32_t v4 = DATATABLETYPE::kMissing;
            t.ReadI4Value(o.number, r, v4);
            v = v4;
          } else {
            t.ReadI8Value(o.number, r, v);
          }
          if (nodata && is_nines_nodata(v)) v = *nodata;
          put_number(dst, int_text(v, buf), o, t);
          break;
        }
        case Kind::R4:
        case Kind::R8: {
          double v = DATATABLETYPE::kMissing;
          if (o.kind == Kind::R4) {
            float v4 = static_cast<float>(DATATABLETYPE::kMissing);
            t.ReadR4Value(o.number, r, v4);
            if (nodata && is_nines_nodata(static_cast<double>(v4)))
              GetRealValue(static_cast<double>(*nodata), dec, real);
            else
              GetRealValue_sp(std::fabs(v4) < o.zeroBelow ? 0.0f : v4, dec, real);
          } else {
            t.ReadR8Value(o.number, r, v);
            if (nodata && is_nines_nodata(v))
              GetRealValue(static_cast<double>(*nodata), dec, real);
            else
              GetRealValue(std::fabs(v) < o.zeroBelow ? 0.0 : v, dec, real);
          }
          put_number(dst, trim_left(real), o, t);
          break;
        }
        case Kind::Text: {
          textValue.clear();
          t.ReadCharValue(o.number, r, textValue);
          const size_t nbytes =
              std::min({textValue.size(), static_cast<size_t>(o.width), DATAFIELDTYPE::kTextWidth});
          std::memcpy(dst, textValue.data(), nbytes);
          break;
        }
        case Kind::Other:
          break;
      }
    }
  }
}

// Writes the image to `fileName` in the layout's records, as one output of `output` or, without
// one, as an output of its own that is committed here. False after a report.
bool transfer_image(const std::string& fileName, const std::vector<unsigned char>& image,
                    const TransferLayout& layout, OutputSet* output) {
  UnitHold unit(fileName);
  // On its own, the table is one output; an uncommitted one is abandoned as this routine returns.
  OutputSet own;
  OutputSet& set = output != nullptr ? *output : own;
  OutputFile& file = set.add(fileName);
  if (!file.is_open()) {
    const int err = errno;
    report_now(2, {.routine = kWriteRoutine, .fileName = fileName});
    console().free_line(error_code_line(err, fileName));
    console().free_line("dbfFileSize: " + free_int(layout.imageSize));
    console().free_line("dbfRecordSize: " + free_int(layout.L));
    return false;
  }
  bool written = true;
  for (std::int64_t j = 0; j < layout.k && written; ++j)
    written = file.write_at(j * layout.L, image.data() + j * layout.L, static_cast<size_t>(layout.L));
  const bool closed = file.close();
  if (!written || !closed) {
    report_now(written ? 6 : 4, {.routine = kWriteRoutine, .fileName = fileName});
    return false;
  }
  if (output == nullptr && !own.commit()) {
    report_now(4, {.routine = kWriteRoutine, .fileName = fileName});
    return false;
  }
  return true;
}

}  // namespace

// The whole file is built in memory (header, descriptors, records, end byte) and then written in
// the transfer layout's records.
void DATATABLETYPE::writeDBFfile(std::string_view baseName, std::optional<bool> isFlag,
                                 std::optional<std::int32_t> nodata,
                                 std::optional<std::span<const std::int64_t>> recIndex, OutputSet* output) {
  status = -1;
  const bool flagged = isFlag.value_or(false);
  if (flagged && recIndex) {
    report_message(kWriteRoutine, "Incompatible arguments: isFlag = TRUE and recIndex");
    return;
  }
  if (flagged && !has_record_flags()) {
    report_message(kWriteRoutine, "Unknown shapefile type");
    return;
  }

  ChosenRecords chosen;
  if (!choose_records(*this, flagged, recIndex, chosen)) return;
  std::vector<OutField> out;
  std::int64_t fieldBytes = 0;
  if (!lay_out_fields(*this, out, fieldBytes)) return;
  const std::int32_t headerLength = 33 + 32 * static_cast<std::int32_t>(out.size());
  const std::int32_t recordLen = 1 + static_cast<std::int32_t>(fieldBytes);

  const TransferLayout layout = transfer_layout(chosen.count * recordLen + headerLength + 1);
  std::vector<unsigned char> image;
  try {
    assign_zero_bytes(image, layout.imageSize);
  } catch (const std::exception&) {
    report_allocation(kWriteRoutine, "dbf");
    console().free_line("dbfFileSize: " + free_int(layout.imageSize));
    return;
  }

  unsigned char* p = image.data();
  put_header(p, *this, out, chosen.count, headerLength, recordLen);
  put_records(p + headerLength, *this, out, chosen, recordLen, nodata);
  p[headerLength + chosen.count * recordLen] = kDbfFileEnd;

  const std::string fileName = std::string(trim_right(baseName)) + ".dbf";
  if (!transfer_image(fileName, image, layout, output)) return;
  status = 0;
}

// ---- Reading ------------------------------------------------------------------------------------

namespace {

// The first item of a numeric field's text: after leading blanks, up to a blank, comma or NUL.
std::string_view first_item(std::string_view text) {
  size_t a = 0;
  while (a < text.size() && text[a] == ' ') ++a;
  size_t b = a;
  while (b < text.size() && text[b] != ' ' && text[b] != ',' && text[b] != '\0') ++b;
  return text.substr(a, b - a);
}

// An integer field's number. A whole number written with a decimal point ("12.", "12.00") counts:
// the writer gives every real field with 0 decimals that form, and such a field comes back typed
// as an integer field, so refusing the point would turn each of its values into nodata.
template <typename T>
bool parse_int(std::string_view item, T& v) {
  if (!item.empty() && item[0] == '+') item.remove_prefix(1);
  if (const size_t dot = item.find('.');
      dot != std::string_view::npos && item.find_first_not_of('0', dot + 1) == std::string_view::npos)
    item = item.substr(0, dot);
  if (item.empty()) return false;
  T x{};
  auto r = std::from_chars(item.data(), item.data() + item.size(), x);
  if (r.ec != std::errc() || r.ptr != item.data() + item.size()) return false;
  v = x;
  return true;
}

template <typename T>
bool parse_real(std::string_view item, T& v) {
  if (item.empty()) return false;
  const char c = item[item[0] == '-' || item[0] == '+' ? (item.size() > 1 ? 1 : 0) : 0];
  if (!(c == '.' || (c >= '0' && c <= '9'))) return false;  // no "inf" or "nan"
  std::string_view s = item[0] == '+' ? item.substr(1) : item;
  T x{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), x);
  if (r.ec == std::errc() && r.ptr == s.data() + s.size()) {
    v = x;
    return true;
  }
  if (!parse_list_real(item, x)) return false;  // other list-directed forms, such as a D exponent
  v = x;
  return true;
}

bool all_bytes(std::string_view s, char c) {
  return std::all_of(s.begin(), s.end(), [c](char x) { return x == c; });
}

}  // namespace

void ReadDBFrecords(DATATABLETYPE& t) {
  struct InField {
    std::int32_t number;
    std::int64_t start;  // 0-based offset after the deletion flag's position
    std::int64_t length;
  };
  std::vector<InField> lists[5];  // I4, I8, R4, R8, text
  std::int64_t start = 1;
  for (std::int32_t i = 1; i <= t.nfields; ++i) {
    const DATAFIELDTYPE& f = t.field(i);
    const InField in{i, start, std::max<std::int64_t>(f.length, 0)};
    start += std::max<std::int64_t>(f.length, 0);
    if (!field_has_values(f, t.nrecords)) continue;
    const std::string_view c = trim(f.type);
    if (c == "I4")
      lists[0].push_back(in);
    else if (c == "I8")
      lists[1].push_back(in);
    else if (c == "R4")
      lists[2].push_back(in);
    else if (c == "R8")
      lists[3].push_back(in);
    else if (c.find('C') != std::string_view::npos)
      lists[4].push_back(in);
  }

  const auto size = static_cast<std::int64_t>(t.dbfBytes.size());
  const char* bytes = reinterpret_cast<const char*>(t.dbfBytes.data());
  for (std::int64_t k = 1; k <= t.nrecords; ++k) {
    const std::int64_t base = t.recordStart - 1;
    const auto idx = static_cast<size_t>(k - 1);
    for (int list = 0; list < 5; ++list) {
      for (const InField& in : lists[list]) {
        const std::int64_t off = base + in.start;
        if (off < 0 || off >= size) continue;
        const std::string_view raw(bytes + off, static_cast<size_t>(std::min(in.length, size - off)));
        DATAFIELDTYPE& f = t.field(in.number);
        if (list == 4) {
          f.chars[idx] = std::string(trim_right_btn(raw.substr(0, DATAFIELDTYPE::kTextWidth)));
          continue;
        }
        if (all_bytes(raw, '\0')) {
          switch (list) {
            case 0:
              f.I4[idx] = 0;
              break;
            case 1:
              f.I8[idx] = 0;
              break;
            case 2:
              f.R4[idx] = 0.0f;
              break;
            default:
              f.R8[idx] = 0.0;
              break;
          }
          continue;
        }
        const std::string_view text = raw.substr(0, 25);
        const std::string_view body = trim_left(trim_right_btn(text));
        if (body.empty() || all_bytes(body, '*')) continue;  // blank, or a value too wide when written
        const std::string_view item = first_item(text);
        bool ok = false;
        switch (list) {
          case 0:
            ok = parse_int(item, f.I4[idx]);
            break;
          case 1:
            ok = parse_int(item, f.I8[idx]);
            break;
          case 2:
            ok = parse_real(item, f.R4[idx]);
            break;
          default:
            ok = parse_real(item, f.R8[idx]);
            break;
        }
        if (!ok)
          console().free_line("NonFatal ERROR dbf record " + format_i(k, 7) + ", " +
                              std::string(trim_right(f.name)) + ": " + std::string(trim_right_btn(text)));
      }
    }
    t.recordStart += t.recordLength;
  }
}

}  // namespace kestrand
