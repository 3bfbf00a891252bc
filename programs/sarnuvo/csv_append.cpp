// The CSV column append: the table's header and ID column, the column entries with the formats
// FindFormats finds, the new fields, the reach-ID index and the row-by-row join.
#include "sarnuvo/csv_append.h"

#include <algorithm>
#include <limits>
#include <new>

#include "channel/network/id_index.h"
#include "datatable/data_table.h"
#include "inputfile/error_list.h"
#include "inputfile/stop_run.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "sarnuvo/fatal.h"

namespace kestrand::sarnuvo {

namespace {

// Turns the columns of a CSV table into fields of the reach table and fills them record by record.
// The append opens the table, takes types and widths from its values, adds the fields, groups the
// column numbers by type and indexes the reaches by ID, and only then reads the rows. The type
// groups decide how an item is parsed and stored, so a column outside them gets a field but no
// values. The ID column is appended like the others.
constexpr const char* kGetIndicesRoutine = "GetIndices in DataTableModule";
constexpr int kMaxDecimals = 15;

// Writes one item of column `c` into `field` of record `rec` as the column's type. An item that
// does not read as that type (an empty or missing item included) stores nothing.
void write_item(CHANNELNETWORK_TYPE& reach, char kind, std::int32_t field, std::int64_t rec,
                std::string_view item) {
  // An empty item leaves the field as it is, so when two rows carry the same ID the later one
  // replaces only the values it has.
  if (trim(item).empty()) return;
  switch (kind) {
    case '4': {
      std::int32_t v = 0;
      if (parse_list_int(item, v)) reach.WriteI4Value(field, rec, v);
      break;
    }
    case '8': {
      std::int64_t v = 0;
      if (parse_list_int(item, v)) reach.WriteI8Value(field, rec, v);
      break;
    }
    case 'r': {
      float v = 0.0f;
      if (parse_list_real(item, v)) reach.WriteR4Value(field, rec, v);
      break;
    }
    case 'd': {
      double v = 0.0;
      if (parse_list_real(item, v)) reach.WriteR8Value(field, rec, v);
      break;
    }
    default:
      // Text goes in with its surrounding blanks, cut to the text width.
      reach.WriteCharValue(field, rec, item.substr(0, DATAFIELDTYPE::kTextWidth));
  }
}

}  // namespace

AppendCsvTable OpenAppendCsvTable(const std::string& fileName, const std::string& idField) {
  AppendCsvTable t;
  // A name without a directory is the working directory's file, as the existence test took it.
  const std::string loadName = directory_part(fileName).empty() ? "./" + fileName : fileName;
  t.file = NewInputFile(loadName);
  // The message gives the name as the caller passed it, without the added "./".
  if (t.file.status != 0) stop_run("NewInputFile failed for " + fileName);
  t.file.GetLine(nullptr, &t.header);
  if (t.file.status != 0) fatal_read(fileName);
  const std::string_view wanted = trim_right(idField);
  // The loop goes on after a match because every name later becomes a field name and needs its NUL
  // characters replaced. An idColumn of 0 means not found yet, which keeps the first match: the
  // header Len,ID,ID with idField "ID" gives 2.
  for (size_t i = 0; i < t.header.size(); ++i) {
    std::replace(t.header[i].begin(), t.header[i].end(), '\0', ' ');
    if (t.idColumn == 0 && trim_right(t.header[i]) == wanted) t.idColumn = static_cast<std::int32_t>(i + 1);
  }
  if (t.idColumn == 0) {
    stop_run("Cannot match IDfield " + std::string(wanted) + " in " + std::string(trim_right(fileName)));
  }
  return t;
}

ColumnOrders GetIndices(const std::vector<ATTRIBUTETYPE>& entries) {
  ColumnOrders o;
  const struct {
    ColumnList* list;
    const char* type;
    const char* name;
  } kinds[] = {{&o.I4Order, "I4", "I4Order"},
               {&o.I8Order, "I8", "I8Order"},
               {&o.R4Order, "R4", "R4Order"},
               {&o.R8Order, "R8", "R8Order"},
               {&o.cOrder, "C ", "cOrder"}};
  // Types I4, R4, I4 give I4Order the columns 1 and 3 and R4Order the column 2; the other lists
  // stay empty with made false.
  for (const auto& k : kinds) {
    const auto count = std::count_if(entries.begin(), entries.end(),
                                     [&](const ATTRIBUTETYPE& e) { return same_type(e.type, k.type); });
    if (count == 0) continue;
    try {
      k.list->columns.reserve(static_cast<size_t>(count));
      for (size_t c = 0; c < entries.size(); ++c)
        if (same_type(entries[c].type, k.type)) k.list->columns.push_back(static_cast<std::int32_t>(c + 1));
      // Set last, so a failed allocation leaves this list unmade while the remaining types are
      // still handled.
      k.list->made = true;
    } catch (const std::bad_alloc&) {
      k.list->columns.clear();
      report_now(200, {.routine = kGetIndicesRoutine, .objectName = k.name});
    }
  }
  return o;
}

void AppendCsvFile(CHANNELNETWORK_TYPE& reach, const std::string& fileName, const std::string& idField,
                   std::string_view argument, Console& console) {
  console.free_line("Appending data from " + std::string(argument) + " to reach dbf file");
  // Must be taken before AddField, since it is the offset from a CSV column to its new field.
  const std::int32_t fieldsBefore = reach.FieldCount();
  const std::string name(trim_right(fileName));
  AppendCsvTable table = OpenAppendCsvTable(name, idField);
  const auto n = static_cast<std::int32_t>(table.header.size());

  // One entry per column, with the width, type and decimals its values show.
  std::vector<ATTRIBUTETYPE> entries(static_cast<size_t>(n));
  for (std::int32_t c = 1; c <= n; ++c) entries[c - 1].name = table.header[c - 1];
  std::vector<int> length, decCnt;
  std::vector<std::string> dataType;
  table.file.findFormats(length, dataType, decCnt);
  if (table.file.status == 0 && static_cast<std::int32_t>(dataType.size()) == n) {
    for (std::int32_t c = 1; c <= n; ++c) {
      ATTRIBUTETYPE& e = entries[c - 1];
      e.length = length[c - 1];
      e.type = dataType[c - 1];
      e.decCnt = std::min(decCnt[c - 1], kMaxDecimals);
    }
  } else {
    // "U " matches none of the five lists, so the fields are still added and the rows still read,
    // but no item is stored.
    for (ATTRIBUTETYPE& e : entries) e.type = "U ";
  }
  reach.AddField(entries);
  const ColumnOrders orders = GetIndices(entries);

  // The reach IDs: of several reaches with one ID the last record is found.
  const std::int64_t nrec = reach.RecordCount();
  std::int64_t least = std::numeric_limits<std::int64_t>::max(),
               greatest = std::numeric_limits<std::int64_t>::min();
  std::vector<std::int32_t> ids(static_cast<size_t>(std::max<std::int64_t>(nrec, 0)));
  for (std::int64_t r = 1; r <= nrec; ++r) {
    // Without an ID field every record gets the missing value as its ID.
    const std::int32_t id = reach.IDfield > 0 ? reach.GetRecordID(r) : DATATABLETYPE::kMissing;
    ids[static_cast<size_t>(r - 1)] = id;
    least = std::min<std::int64_t>(least, id);
    greatest = std::max<std::int64_t>(greatest, id);
  }
  IdIndex reachIndex;
  // The index is set up for the range of IDs, so all of them are gathered first. Records with IDs
  // 12, 7 and 12 give the range 7 to 12, and looking up 12 then yields record 3.
  if (!reachIndex.reset(least, greatest, nrec)) {
    ErrorList errors;
    ReportError(errors, 200, {.objectName = "reachIndex", .stop = true});
  }
  for (std::int64_t r = 1; r <= nrec; ++r) reachIndex.set(ids[static_cast<size_t>(r - 1)], r);

  // The rows, list by list; a row with fewer items than the header has its missing items empty.
  const struct {
    const ColumnList* list;
    char kind;
  } lists[] = {{&orders.I4Order, '4'},
               {&orders.I8Order, '8'},
               {&orders.R4Order, 'r'},
               {&orders.R8Order, 'd'},
               {&orders.cOrder, 'c'}};
  std::vector<std::string> items;
  int line = 0;
  for (;;) {
    table.file.GetLine(nullptr, &items, &line);
    if (table.file.status != 0) break;
    const size_t idAt = static_cast<size_t>(table.idColumn - 1);
    std::int32_t id = 0;
    // The size test comes first because a short row may end before the ID column.
    if (idAt >= items.size() || !parse_list_int(items[idAt], id)) {
      console.free_line("WARNING: ID item is empty or not an integer in " + name + ", line " +
                        std::to_string(line) + "; row skipped");
      continue;
    }
    const std::int64_t rec = reachIndex.get(id);
    // Records count from 1, so 0 means that no reach has this ID; such a row is passed over
    // without a warning.
    if (rec == 0) continue;
    for (const auto& l : lists) {
      if (!l.list->made) continue;
      for (std::int32_t c : l.list->columns) {
        const std::string_view item =
            static_cast<size_t>(c) <= items.size() ? std::string_view(items[c - 1]) : "";
        // With 5 fields before the append, CSV column 2 is written to field 7.
        write_item(reach, l.kind, fieldsBefore + c, rec, item);
      }
    }
  }
  table.file.CloseInputFile();
  // Counts the columns of the header, whether or not values were stored in them.
  console.free_line("Data fields appended: " + std::to_string(n));
}

}  // namespace kestrand::sarnuvo
