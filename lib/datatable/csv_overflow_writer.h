// The CSV table writer of the watershed and Jessamor builds (`WriteCSVfile`): the output fields of
// a table in ascending ID order (record order without an ID field), each number fitted to its
// field's length and decimal count, and a 4-byte real that does not fit its field refused instead
// of cut. Records and fields are 1-based. Failures are printed at once under
// "WriteCSV in DataTableModule" and leave the table's `status` -1; lines already written stay.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "datatable/data_table.h"

namespace kestrand::overflow_csv {

// How an overflowing 4-byte real is reported: with the field's name and the advice line (the
// watershed build), or with the one plain line of the Jessamor build.
enum class OverflowReport { fieldAndAdvice, plain };

// Writes `table` to `fileName` (".csv" appended unless the name ends in it, compared exactly): a
// header line of the output names, then one line per record, each line beginning with one blank
// (with the opening quote instead where its first item is quoted) and ending CR LF. With
// `nodata`, integer and real values made of nines only (-9, -99, -9999, ...) are written as
// `nodata`. Integers and 8-byte reals are never cut: a value wider than its field widens it.
void WriteCSVfile(DATATABLETYPE& table, std::string_view fileName,
                  std::optional<std::int32_t> nodata = std::nullopt,
                  OverflowReport report = OverflowReport::fieldAndAdvice);

// The text of a 4-byte real fitted to a field of `length` characters: zeros after the point are
// dropped from the end while the text is too long; a text still too long is cut to `length`
// characters when those read back within 1e-4 of `value`'s magnitude. Empty when the value does
// not fit (the cut would change it, or leaves no number).
std::string fit_r4_text(std::string_view text, float value, std::int32_t length);

}  // namespace kestrand::overflow_csv
