// Sarnuvo's CSV column append (`AppendCsvFile`): every column of a user's CSV table becomes a new
// field of the reach table, and each data row is joined to the reach whose ID equals the row's
// ID item. Column numbers are 1-based from the left; record numbers 1-based. Fatal failures end the
// run (code 1000 or 3 lines, then RunStopped); refused writes and skipped rows are printed and the
// append goes on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "channel/network/channel_network.h"
#include "inputfile/attribute_list.h"
#include "inputfile/input_file.h"
#include "platform/console.h"

namespace kestrand::sarnuvo {

// A CSV table loaded for the append, positioned after its header line.
struct AppendCsvTable {
  INPUTFILETYPE file;
  std::vector<std::string> header;  // the column names, NUL characters replaced by blanks
  std::int32_t idColumn = 0;        // 1-based column of the ID field
};

// Loads `fileName` (a name without a directory lies in the working directory), reads its header
// and finds the first column named `idField` (exact, case-sensitive, trailing blanks ignored).
// Ends the run with "NewInputFile failed for ", "Error in reading file" or "Cannot match IDfield ".
// Shared by the keyword reader's check and the append, so both find the same column.
AppendCsvTable OpenAppendCsvTable(const std::string& fileName, const std::string& idField);

// The column numbers of each value type, in increasing order. A list that could not be made is
// absent (`made` false) and no value is written through it.
struct ColumnList {
  std::vector<std::int32_t> columns;
  bool made = false;
};
struct ColumnOrders {
  ColumnList I4Order, I8Order, R4Order, R8Order, cOrder;
};
// Builds the five lists from the entries' types ("I4", "I8", "R4", "R8", "C "); entries of any
// other type ("U ") belong to none. An allocation failure is printed under
// "GetIndices in DataTableModule" with the list's name.
ColumnOrders GetIndices(const std::vector<ATTRIBUTETYPE>& entries);

// Joins the columns of the CSV file `fileName` onto `reach` on the ID column `idField`.
// `argument` is the name shown in the first progress line.
void AppendCsvFile(CHANNELNETWORK_TYPE& reach, const std::string& fileName, const std::string& idField,
                   std::string_view argument, Console& console);

}  // namespace kestrand::sarnuvo
