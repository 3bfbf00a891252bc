// The 2013 writers' dBASE part. The header and descriptor layout and the name rule of the line and
// polygon writers are the shared dBASE file's (lib/datatable/dbase_file.h); what is this build's
// own: widths above 127 (or 25) stored in two bytes, numbers left-aligned without a cut, and the
// nodata replacement of all-nines values. Peak memory: the image, one record at a time in place.
#include "variants/build2013/dbase_image.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "datatable/dbase_file.h"
#include "inputfile/utilities.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand::build2013 {

namespace {

using Kind = FieldKind;

// The 10 name bytes of the point writer: blanks become 0 bytes and stay so.
std::array<unsigned char, 10> zero_blank_name(std::string_view name) {
  std::array<unsigned char, 10> b{};
  const std::string n = fixed_width(name, 10);
  for (size_t i = 0; i < 10; ++i) b[i] = n[i] == ' ' ? 0 : static_cast<unsigned char>(n[i]);
  return b;
}

// The real's text as the field keeps it: up to the point and `decCnt` digits after it.
std::string_view cut_after_decimals(std::string_view text, std::int32_t decCnt) {
  const size_t point = text.find('.');
  if (point == std::string_view::npos) return text;
  const size_t end = point + 1 + static_cast<size_t>(std::max(decCnt, 0));
  return text.substr(0, std::min(end, text.size()));
}

// One field while the records are built.
struct FieldWork {
  DbfField f;
  Kind kind = Kind::Other;
  std::string outName;
  bool warned = false;
};

// Places a number left-aligned in its field (the rest stays blank). A number wider than the field
// fills it with asterisks: one WARNING per field and call, never its leftmost digits.
void put_number(unsigned char* dst, std::string_view text, FieldWork& w, const DbfStyle& style) {
  const auto width = static_cast<size_t>(w.f.width);
  if (text.size() <= width) {
    std::memcpy(dst, text.data(), text.size());
    return;
  }
  std::memset(dst, '*', width);
  if (!w.warned) {
    w.warned = true;
    console().free_line(std::string("WARNING: ") + style.warningName + ": values too wide for field " +
                        w.outName + " are written as asterisks");
  }
}

}  // namespace

bool plan_dbf(const DATATABLETYPE& table, const char* routine, DbfLayout& layout) {
  layout = DbfLayout();
  const std::vector<std::int32_t> widths = table.FieldWidths();
  std::int64_t fieldBytes = 0;
  for (std::int32_t i = 1; i <= table.nfields; ++i) {
    const DATAFIELDTYPE& f = table.field(i);
    if (!f.outFlag) continue;
    DbfField d;
    d.number = i;
    d.width = std::max(widths[static_cast<size_t>(i - 1)], 0);
    d.decCnt = f.decCnt;
    d.start = static_cast<std::int32_t>(1 + std::min<std::int64_t>(fieldBytes, kDbfMaxFieldBytes + 1));
    fieldBytes += d.width;
    layout.fields.push_back(d);
  }
  const auto nout = static_cast<std::int64_t>(layout.fields.size());
  if (nout > kDbfMaxFields) {
    report_message(routine, "Too many output fields for a dBASE file: " + std::to_string(nout),
                   "At most " + std::to_string(kDbfMaxFields) + " fields can be written");
    return false;
  }
  if (fieldBytes > kDbfMaxFieldBytes) {
    report_message(routine, "Record too long for a dBASE file: " + std::to_string(fieldBytes + 1) + " bytes",
                   "The output field widths may add up to at most " + std::to_string(kDbfMaxFieldBytes));
    return false;
  }
  layout.headerLength = kDbfHeaderBytes + kDbfDescriptorBytes * static_cast<std::int32_t>(nout) + 1;
  layout.recordLength = 1 + static_cast<std::int32_t>(fieldBytes);
  return true;
}

std::int64_t dbf_bytes(const DbfLayout& layout, std::int64_t records) {
  return layout.headerLength + records * layout.recordLength + 1;
}

void build_dbf(const DATATABLETYPE& table, const DbfLayout& layout, std::span<const std::int64_t> records,
               const DbfStyle& style, std::vector<unsigned char>& image) {
  const auto nrec = static_cast<std::int64_t>(records.size());
  assign_zero_bytes(image, dbf_bytes(layout, nrec));
  unsigned char* p = image.data();

  // Header: version 3, today's date, the record count and the two lengths.
  const LocalDateTime today = now_local();
  p[0] = 3;
  p[1] = static_cast<unsigned char>(today.year - 1900);
  p[2] = static_cast<unsigned char>(today.month);
  p[3] = static_cast<unsigned char>(today.day);
  put_le<std::uint32_t>(p + 4, static_cast<std::uint32_t>(nrec));
  put_le<std::int16_t>(p + 8, static_cast<std::int16_t>(layout.headerLength));
  put_le<std::int16_t>(p + 10, static_cast<std::int16_t>(layout.recordLength));

  // Descriptors, then the header terminator.
  const std::vector<std::string> names = table.OutputNames();
  std::vector<FieldWork> work;
  work.reserve(layout.fields.size());
  for (size_t j = 0; j < layout.fields.size(); ++j) {
    const DbfField& d = layout.fields[j];
    const DATAFIELDTYPE& f = table.field(d.number);
    const std::string& name = names[static_cast<size_t>(d.number - 1)];
    unsigned char* q = p + kDbfHeaderBytes + kDbfDescriptorBytes * static_cast<std::int64_t>(j);
    const auto nm = style.underscoreNames ? dbf_descriptor_name(name) : zero_blank_name(name);
    std::memcpy(q, nm.data(), nm.size());
    const bool text = is_text_type(f.type);
    q[11] = text ? 'C' : 'N';
    if (d.width > style.twoByteWidthAbove) {
      put_le<std::uint16_t>(q + 16, static_cast<std::uint16_t>(d.width));
    } else {
      q[16] = static_cast<unsigned char>(d.width);
      // A text field has no decimals; other readers take a count there as a malformed field.
      q[17] = text ? 0 : static_cast<unsigned char>(d.decCnt & 0xFF);
    }
    work.push_back({d, kind_of(f.type), std::string(trim_right(name)), false});
  }
  p[kDbfHeaderBytes + kDbfDescriptorBytes * static_cast<std::int64_t>(layout.fields.size())] = kDbfHeaderEnd;

  // The integer fields' nodata text, made once.
  std::string nodataInt;
  if (style.nodata) nodataInt = free_int(*style.nodata);

  std::string real;
  std::string textValue;
  char buf[32];
  for (std::int64_t n = 0; n < nrec; ++n) {
    const std::int64_t r = records[static_cast<size_t>(n)];
    unsigned char* rec = p + layout.headerLength + n * layout.recordLength;
    std::memset(rec, ' ', static_cast<size_t>(layout.recordLength));
    for (FieldWork& w : work) {
      unsigned char* dst = rec + w.f.start;
      switch (w.kind) {
        case Kind::I4:
        case Kind::I8: {
          std::int64_t v = DATATABLETYPE::kMissing;
          if (w.kind == Kind::I4) {
            std::int32_t v4 = DATATABLETYPE::kMissing;
            table.ReadI4Value(w.f.number, r, v4);
            v = v4;
          } else {
            table.ReadI8Value(w.f.number, r, v);
          }
          if (style.nodata && is_nines_nodata(v)) {
            put_number(dst, nodataInt, w, style);
          } else {
            const auto c = std::to_chars(buf, buf + sizeof buf, v);
            put_number(dst, std::string_view(buf, static_cast<size_t>(c.ptr - buf)), w, style);
          }
          break;
        }
        case Kind::R4:
        case Kind::R8: {
          // The nodata value goes through the same fixed form as the values: a free-format real cut
          // after the decimal count gives these digits, and the fixed form never turns to an exponent.
          if (w.kind == Kind::R4) {
            float v = static_cast<float>(DATATABLETYPE::kMissing);
            table.ReadR4Value(w.f.number, r, v);
            if (style.nodata && is_nines_nodata(static_cast<double>(v)))
              GetRealValue_sp(static_cast<float>(*style.nodata), w.f.decCnt, real);
            else
              GetRealValue_sp(v, w.f.decCnt, real);
          } else {
            double v = DATATABLETYPE::kMissing;
            table.ReadR8Value(w.f.number, r, v);
            if (style.nodata && is_nines_nodata(v))
              GetRealValue(static_cast<double>(*style.nodata), w.f.decCnt, real);
            else
              GetRealValue(v, w.f.decCnt, real);
          }
          // A real GetRealValue cannot write leaves the field blank.
          const std::string_view t = trim(real);
          if (!t.empty()) put_number(dst, cut_after_decimals(t, w.f.decCnt), w, style);
          break;
        }
        case Kind::Text: {
          textValue.clear();
          table.ReadCharValue(w.f.number, r, textValue);
          const size_t nbytes =
              std::min({textValue.size(), static_cast<size_t>(w.f.width), DATAFIELDTYPE::kTextWidth});
          std::memcpy(dst, textValue.data(), nbytes);
          break;
        }
        case Kind::Other:
          break;
      }
    }
  }
  p[layout.headerLength + nrec * layout.recordLength] = kDbfFileEnd;
}

}  // namespace kestrand::build2013
