// The CSV table writer (`DATATABLETYPE::WriteCSVfile`, defined in csv_writer.cpp): a header line of
// output names, then one line per record (ascending ID when the table has an ID field), each line
// beginning with one blank (with the opening quote instead where its first item is quoted) and
// ending CR LF. Failures are printed reports under
// "WriteCSV in DataTableModule" and leave the table's `status` -1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrand {

// A text value as a CSV item: quoted, with inner quotes doubled, when it holds a comma, a double
// quote or a line end; otherwise as it is. Nothing is ever cut.
std::string csv_item(std::string_view text);

// The text that stands for a nodata value in a real column: the value in fixed notation with
// `significant` significant digits (7 for 4-byte reals, 15 for 8-byte ones), "-9999.000" for
// -9999 and 7.
std::string csv_nodata_real_text(std::int32_t nodata, int significant);

}  // namespace kestrand
