// Brisemont's basin attribute table layout and per-record ID field reads.
#include "brisemont/basin_table.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "datatable/dbase_file.h"
#include "platform/console_stop.h"
#include "platform/text.h"

namespace kestrand::brisemont {

namespace {

constexpr std::int64_t kDescriptorBytes = 32;
constexpr size_t kNameBytes = 10;
constexpr std::int64_t kWidthOffset = 16;

bool is_basin_id_name(std::string_view name) {
  return name.find("BASIN_ID") != std::string_view::npos || name.find("Basin_ID") != std::string_view::npos;
}

}  // namespace

std::string table_file_name(const ControlValues& control) {
  return control.SHAPE_BASE + ".dbf";
}

void ReadTableLayout(const ControlValues& control, ByteFile& table, TableLayout& layout, Console& console) {
  const std::string name = table_file_name(control);
  if (!table.open(name)) stop_with_line(console, " Unable to open file " + name);
  layout = TableLayout();

  // The header length is unsigned: equal to the signed reading for every header below 32 KiB,
  // and right for wider tables.
  std::uint16_t header_length = 0;
  if (!table.le_u16(8, header_length)) stop_with_line(console, " Unable to read " + name);
  layout.HEADER_LENGTH = header_length;
  // A header length short of the field descriptors would start every record inside them: the table
  // is refused, as the suite's table reader refuses it, before any record is read.
  std::vector<unsigned char> head(static_cast<size_t>(std::min(table.size(), kDbfHeadBytes)));
  if (!table.read(0, head.data(), head.size())) stop_with_line(console, " Unable to read " + name);
  if (const std::string fault = dbf_header_length_fault(header_length, head); !fault.empty())
    stop_with_line(console, " Unable to read " + name + ": " + fault);
  layout.N_FIELDS = layout.HEADER_LENGTH >= 33 ? (layout.HEADER_LENGTH - 33) / 32 : 0;
  layout.FIELD_NAME.resize(static_cast<size_t>(layout.N_FIELDS));
  layout.FIELD_WIDTH.resize(static_cast<size_t>(layout.N_FIELDS));

  for (std::int32_t i = 1; i <= layout.N_FIELDS; ++i) {
    const std::int64_t at = kDescriptorBytes * i;
    std::string field_name(kNameBytes, '\0');
    std::uint8_t width = 0;
    if (!table.read(at, field_name.data(), kNameBytes) || !table.byte(at + kWidthOffset, width))
      stop_with_line(console, " Unable to read " + name);
    layout.FIELD_NAME[static_cast<size_t>(i - 1)] = field_name;
    layout.FIELD_WIDTH[static_cast<size_t>(i - 1)] = width;
    if (is_basin_id_name(field_name) && layout.ID_FIELD == 0) {
      layout.ID_FIELD = i;
      layout.ID_BYTES.assign(width, ' ');
    } else {
      if (is_basin_id_name(field_name)) {
        const std::string first(trim_right_btn(layout.FIELD_NAME[static_cast<size_t>(layout.ID_FIELD - 1)]));
        console.free_line(" WARNING: basin ID field " + std::string(trim_right_btn(field_name)) + " of " +
                          name + " not used; " + first + " holds the basin IDs");
      }
      (layout.ID_FIELD == 0 ? layout.WIDTH_BEFORE : layout.WIDTH_AFTER) += width;
    }
  }
  if (layout.ID_FIELD == 0) stop_with_line(console, " No basin ID field in " + name);
  // The header and the deletion flag of record 1 count as passed.
  layout.DBF_POS = static_cast<std::int64_t>(layout.HEADER_LENGTH) + 1;
}

bool read_record_id_field(ByteFile& table, TableLayout& layout) {
  layout.DBF_POS += layout.WIDTH_BEFORE;
  if (!table.read(layout.DBF_POS, layout.ID_BYTES.data(), layout.ID_BYTES.size())) return false;
  layout.DBF_POS += static_cast<std::int64_t>(layout.ID_BYTES.size()) + layout.WIDTH_AFTER + 1;
  return true;
}

}  // namespace kestrand::brisemont
