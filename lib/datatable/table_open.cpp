/*
 * Fills a data table from a .dbf file, from the header and column formats of a CSV file, from a
 * caller's attribute list, or with no fields. NewDataTable picks the branch by which arguments are
 * present; for a file or a list it sets status to -1 first, so a failing step can report and
 * return with that value standing. These three branches gather ATTRIBUTETYPE entries and pass them
 * to AddField, then test the status it leaves. The .dbf and list branches settle nrecords before
 * that call, because the field arrays are made for that many records.
 */
#include "datatable/table_open.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "datatable/dbase_file.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "NewDataTable in TabularDataModule";

// The .dbf form (the step named InitDBFfileFromDisk in its warnings).
void init_dbf_from_disk(DATATABLETYPE& t, const std::string& name) {
  const std::int64_t size = fsize(name);
  if (size < 1) {
    report_message(kRoutine, "fsize returned zero file length for " + name);
    return;
  }
  try {
    assign_zero_bytes(t.dbfBytes, size);
  } catch (const std::exception&) {
    report_allocation(kRoutine, "dbf file array");
    return;
  }
  {
    // This block bounds the lifetime of hold and file, so both are gone before the bytes are
    // decoded; t.unit keeps the number.
    UnitHold hold(name);
    t.unit = hold.unit();
    BinaryFile file;
    if (!file.open_existing(name)) {
      report_now(1, {.routine = kRoutine, .fileName = name});
      t.dbfBytes.clear();
      return;
    }
    // A file shorter than its 32-byte header cannot be a dBASE table.
    if (!file.read_at(0, t.dbfBytes.data(), t.dbfBytes.size()) || size < kDbfHeaderBytes) {
      report_now(3, {.routine = kRoutine, .fileName = name});
      t.dbfBytes.clear();
      t.dbfBytes.shrink_to_fit();
      return;
    }
    file.close();
  }

  const unsigned char* b = t.dbfBytes.data();
  t.nrecords = get_le<std::uint32_t>(b + 4);
  const std::int32_t headerLength = get_le<std::int16_t>(b + 8);
  const std::int32_t recordLength = get_le<std::int16_t>(b + 10);
  // 33 is the 32-byte header plus the end byte: a header length of 129 gives (129 - 33) / 32 = 3
  // descriptors. The max turns a too short header into 0 instead of a negative count.
  const std::int32_t ndescriptors = std::max((headerLength - 33) / 32, 0);

  // The descriptors run up to the header's end byte; a header length short of them would start the
  // records inside the descriptors, so such a file is refused.
  if (const std::string fault = dbf_header_length_fault(headerLength, t.dbfBytes); !fault.empty()) {
    report_now(1000, {.routine = kRoutine, .fileName = name, .message = fault});
    t.dbfBytes.clear();
    t.dbfBytes.shrink_to_fit();
    return;
  }

  // This has to come before the division below; it also stops a length that the signed 16-bit read
  // made negative.
  if (recordLength < 1) {
    console().free_line("WARNING InitDBFfileFromDisk: input file has zero record length");
    t.dbfBytes.clear();
    t.dbfBytes.shrink_to_fit();
    return;
  }
  t.recordLength = recordLength;
  // Whole records after the header: 1000 bytes with a header of 129 and records of 50 hold 871 /
  // 50 = 17, the odd bytes at the end being dropped. A header longer than the file gives 0.
  const std::int64_t held = std::max<std::int64_t>(size - headerLength, 0) / recordLength;
  // A header count of 0 takes the count the file holds, and one that is too large is cut to it; a
  // smaller count stands.
  if (t.nrecords == 0) {
    t.nrecords = held;
    if (t.nrecords == 0) console().free_line("WARNING InitDBFfileFromDisk: input file has no records");
  } else if (t.nrecords > held) {
    console().free_line("WARNING InitDBFfileFromDisk: header gives " + std::to_string(t.nrecords) +
                        " records, the file holds " + std::to_string(held));
    console().free_line("  Reading the " + std::to_string(held) + " records in " + name);
    t.nrecords = held;
  }

  // Descriptors, up to the header's end byte and within the file.
  std::vector<ATTRIBUTETYPE> list;
  try {
    list.reserve(static_cast<size_t>(ndescriptors));
  } catch (const std::exception&) {
    report_allocation(kRoutine, "list");
    return;
  }
  for (std::int32_t i = 0; i < ndescriptors; ++i) {
    const std::int64_t at = kDbfHeaderBytes + static_cast<std::int64_t>(kDbfDescriptorBytes) * i;
    // The size test comes first so that b[at] is not read beyond the buffer.
    if (at + kDbfDescriptorBytes > size || b[at] == kDbfHeaderEnd) break;
    const unsigned char* d = b + at;
    ATTRIBUTETYPE e;
    e.name.assign(reinterpret_cast<const char*>(d), 10);
    int length = static_cast<signed char>(d[16]);
    int decCnt = static_cast<signed char>(d[17]);
    // A length byte above 127 is taken with the next byte as one 16-bit length without decimals:
    // bytes 200 and 0 give 200, where the signed read gave -56.
    if (d[16] >= 128) {
      length = get_le<std::uint16_t>(d + 16);
      decCnt = 0;
    }
    e.length = length;
    e.decCnt = decCnt;
    e.type = dbf_field_type(static_cast<char>(d[11]), length, decCnt);
    list.push_back(std::move(e));
  }
  t.recordStart = static_cast<std::int64_t>(headerLength) + 1;

  t.AddField(list);
  if (t.status != 0) {  // the value arrays could not be made
    t.dbfBytes.clear();
    t.dbfBytes.shrink_to_fit();
    return;
  }
  ReadDBFrecords(t);
  t.dbfBytes.clear();
  t.dbfBytes.shrink_to_fit();
  t.status = 0;
}

void init_csv_from_disk(DATATABLETYPE& t, const std::string& name) {
  INPUTFILETYPE input = NewInputFile(name);
  if (input.status != 0) {
    report_message(kRoutine, "NewInputFile failed for " + name);
    return;
  }
  std::vector<std::string> items;
  input.GetLine(nullptr, &items);
  if (input.status != 0) {
    report_message(kRoutine, "NewInputFile unable to read header line for " + name);
    return;
  }
  std::vector<int> length;
  std::vector<std::string> type;
  std::vector<int> decCnt;
  input.findFormats(length, type, decCnt);
  if (input.status != 0) {
    report_message(kRoutine, "NewInputFile%findFormats failed for " + name);
    return;
  }
  // The header line decides the number of fields. A column for which findFormats gave no entry
  // gets length 0, type "U " and no decimals.
  std::vector<ATTRIBUTETYPE> list(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    ATTRIBUTETYPE& e = list[i];
    e.name = items[i].substr(0, DATAFIELDTYPE::kTextWidth);
    e.length = i < length.size() ? length[i] : 0;
    e.type = i < type.size() ? type[i] : "U ";
    e.decCnt = i < decCnt.size() ? decCnt[i] : 0;
  }
  t.AddField(list);
  if (t.status != 0) return;  // the value arrays could not be made
  t.status = 0;
}

}  // namespace

void NewDataTable(DATATABLETYPE& table, std::optional<std::string> fileName,
                  std::optional<std::vector<ATTRIBUTETYPE>> attributeList,
                  std::optional<std::int64_t> nrecords) {
  if (fileName) {
    table.status = -1;
    const std::string name(trim(*fileName));
    // The comparison is on the last three characters and case counts: "roads.DBF" is reported as
    // unknown type "DBF".
    const std::string ext = name.size() >= 3 ? name.substr(name.size() - 3) : name;
    if (ext == "dbf") {
      init_dbf_from_disk(table, name);
    } else if (ext == "csv") {
      init_csv_from_disk(table, name);
    } else {
      report_message(kRoutine, "Unknown file type: " + ext);
    }
    return;
  }
  if (attributeList) {
    table.status = -1;
    if (attributeList->empty()) {
      report_message(kRoutine, "Attribute list has zero entries");
      return;
    }
    // Without the argument the table's present record count is used.
    if (nrecords) table.nrecords = *nrecords;
    table.AddField(*attributeList);
    if (table.status != 0) return;  // the value arrays could not be made
    table.status = 0;
    return;
  }
  table.nfields = 0;
  table.tableCode = "mm";
  table.nrecords = nrecords.value_or(0);
  table.recordStart = 0;
  table.status = 0;
}

}  // namespace kestrand
