// Filling a data table (`NewDataTable`, TabularDataModule): from a .dbf file, from the header line
// and column formats of a CSV file, from an attribute list (fields of nodata values), or empty.
// The outcome is the table's `status` (0 success, -1 failure); reports are printed at once under
// "NewDataTable in TabularDataModule".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datatable/data_table.h"
#include "inputfile/attribute_list.h"

namespace kestrand {

// The form follows the arguments present: a file name (ending in "dbf" or "csv") reads the file
// and ignores the others; else an attribute list makes one field per entry with `nrecords`
// records; else the table is emptied (no fields, `nrecords` records, or 0).
void NewDataTable(DATATABLETYPE& table, std::optional<std::string> fileName = std::nullopt,
                  std::optional<std::vector<ATTRIBUTETYPE>> attributeList = std::nullopt,
                  std::optional<std::int64_t> nrecords = std::nullopt);

}  // namespace kestrand
