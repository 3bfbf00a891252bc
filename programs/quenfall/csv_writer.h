// Quenfall's CSV table writer and its real-number texts: `WriteCSVfile`/`WriteCSV` write the output
// fields of a table as a header line of names and one line per record (ascending ID when the table
// has an ID field), every line beginning with one blank and ending LF, numbers formatted to their
// field's width and decimal count; `GetRealValue` and `GetRealValue_sp` write a real with 0 to 15
// decimals in the least width (at most 25 characters). Failures are printed at once; `WriteCSV`
// stops at its first error, keeping the lines written before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datatable/data_table.h"

namespace kestrand::quenfall {

// The value with `decimals` decimals (0 to 15) in the least width ("7." with 0 decimals). Another
// count is reported ("Currently handles up to 15 decimal places"): `GetRealValue_sp` leaves the text
// blank, `GetRealValue` leaves it as it was. A text longer than 25 characters becomes -9999 with the
// same decimals (`GetRealValue_sp` reports "rvalue exceeds decimal count").
void GetRealValue(double value, int decimals, std::string& text);
void GetRealValue_sp(float value, int decimals, std::string& text);

// Writes `fileName` (".csv" appended unless it ends in ".csv", case sensitive). `recordLength` is
// the sum of the output fields' widths plus one each; a line may exceed it. `nodata` replaces negative
// all-nines values. True when every record was written.
bool WriteCSV(const DATATABLETYPE& table, std::string_view fileName, std::optional<std::int32_t> nodata,
              std::int64_t recordLength);

// The table's operation: status -1, WriteCSV with the record length of the output fields, status 0
// when it completed.
void WriteCSVfile(DATATABLETYPE& table, std::string_view fileName,
                  std::optional<std::int32_t> nodata = std::nullopt);

}  // namespace kestrand::quenfall
