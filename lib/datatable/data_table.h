// The data table (`DATATABLETYPE`): named, typed fields (columns) over numbered records, as a
// dBASE file holds them, with its bound operations. Field numbers (1..nfields) and record numbers
// (1..nrecords) are 1-based at every interface. Operations that can fail set `status` -1 on entry
// and 0 on success and print their reports at once; readers return -9999 on failure.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "inputfile/attribute_list.h"
#include "platform/output_file.h"

namespace kestrand {

// One field (a column). Only the value array that matches `type` is filled; it has `nrecords`
// entries once made. Texts (`name`, `outName`, the text values) are kept without padding and
// compared without trailing blanks; they are at most 120 characters.
struct DATAFIELDTYPE {
  static constexpr size_t kTextWidth = 120;

  std::string type = std::string(2, '\0');  // "I4", "I8", "R4", "R8" or "C " (two characters)
  std::string name;                         // field name
  std::string outName;                      // output name; blank: `name` is used on output
  std::int32_t outWidth = 0;                // output width (= width when the field is made)
  std::int32_t width = 0;                   // max(length, decCnt + 5): width in written .dbf records
  std::int32_t length = 0;                  // length given when the field was made
  std::int32_t decCnt = 0;                  // number of decimals
  bool outFlag = true;                      // written to output files
  std::int32_t tag = 0;                     // the module's saved tag when the field was made
  std::vector<std::int32_t> I4;
  std::vector<std::int64_t> I8;
  std::vector<float> R4;
  std::vector<double> R8;
  std::vector<std::string> chars;  // the `char` array of a text field (each text cut at 120)
};

// Run-wide settings of the data-table module: the tag that AddField gives new fields.
struct DataTableModuleState {
  std::int32_t savedTag = 0;
  void reset() { *this = DataTableModuleState(); }
};
DataTableModuleState& datatable_state();

class DATATABLETYPE {
 public:
  static constexpr std::int32_t kMissing = -9999;

  DATATABLETYPE() = default;
  DATATABLETYPE(const DATATABLETYPE&) = default;
  DATATABLETYPE& operator=(const DATATABLETYPE&) = default;
  DATATABLETYPE(DATATABLETYPE&&) = default;
  DATATABLETYPE& operator=(DATATABLETYPE&&) = default;
  virtual ~DATATABLETYPE() = default;

  std::int32_t status = 0;
  std::int32_t IDfield = 0;  // number of the ID field; 0: none
  std::int32_t nfields = 0;
  bool diskAccess = false;
  // The fields 1..nfields are fields[0..nfields-1]; records beyond `nfields` (left by the empty
  // form of NewDataTable) do not count.
  std::vector<DATAFIELDTYPE> fields;
  std::int64_t nrecords = 0;
  std::vector<unsigned char> dbfBytes;  // the whole .dbf while NewDataTable reads it
  std::int32_t unit = 0;
  std::int32_t recordLength = 0;
  std::int64_t recordStart = 0;  // 1-based position in dbfBytes of the record being read
  std::string tableCode = "mm";
  std::string fileType = "dbf";
  char keySeparator = ':';
  char commentMark = '#';
  char argSeparator = ',';
  std::string fileSpec;
  std::vector<std::string> lines;
  std::vector<std::string> strings;

  // ---- Table-level queries (no status change) --------------------------------------------------
  virtual std::int64_t RecordCount() const { return nrecords; }
  std::int32_t FieldCount() const { return nfields; }
  // Name of field n; blank ("") out of range.
  std::string GetFieldName(std::int32_t n) const;
  // First field whose name or output name equals `name` (leading and trailing blanks dropped);
  // with `outputOnly` present only fields written to output count. 0 when none.
  std::int32_t fieldNumber(std::string_view name, std::optional<bool> outputOnly = std::nullopt) const;
  // Type code (two characters) of field `n`, or of the field named `name`; "U " after a report.
  std::string FieldType(std::optional<std::int32_t> n = std::nullopt,
                        std::optional<std::string> name = std::nullopt) const;
  std::int32_t FieldLength(std::string_view name) const;
  std::int32_t FieldDecCnt(std::string_view name) const;
  std::vector<std::int32_t> FieldWidths() const;
  // How the dBASE and CSV writers write each field (index n - 1 for field n): its width in .dbf
  // records (FieldWidths) and its decimals, except that a real field whose decimals would write a
  // non-zero value of the table as 0 takes the decimals that show its smallest non-zero magnitude
  // to three significant digits, widened by the decimals it gained up to dBASE's 19 characters (a
  // field already wider keeps its width). A value is never written as 0 unless it is 0, or unless
  // its magnitude lies below `zeroBelow` (the column's largest magnitude times 2^-24, nines nodata
  // left out): such floating-point dust (a direction of 3e-15 degrees) counts as 0 for the rule
  // and is written as 0.
  struct WrittenFormat {
    std::int32_t width = 0;
    std::int32_t decCnt = 0;
    double zeroBelow = 0.0;
    // The value as the column writes it: dust becomes 0.
    double shown(double v) const { return std::fabs(v) < zeroBelow ? 0.0 : v; }
  };
  std::vector<WrittenFormat> WrittenFormats() const;
  std::vector<std::string> OutputNames() const;
  // Type and number of the first field whose `name` equals `name`; "U " and 0 when none.
  void FindField(std::string_view name, std::string& type, std::int32_t& number) const;
  // One attribute entry per field (replaces what `list` held).
  void GetAttributeList(std::vector<ATTRIBUTETYPE>& list) const;

  // ---- Adding and merging fields (table_fields.cpp) --------------------------------------------
  void AddField(const std::vector<ATTRIBUTETYPE>& attributes, std::optional<std::int32_t> tag = std::nullopt,
                std::optional<std::int32_t> nodata = std::nullopt,
                std::optional<bool> replace = std::nullopt);
  void Rename(std::int32_t ifield, std::string_view newName,
              std::optional<std::string> newOutName = std::nullopt);
  void UpdateList(std::vector<ATTRIBUTETYPE>& attributeList, std::vector<RASTERTYPE>* rasterList = nullptr,
                  std::optional<bool> flag = std::nullopt);
  void RenameForDbf();
  void SetOutFlags(std::optional<bool> allFields = std::nullopt, std::optional<bool> idField = std::nullopt);
  void SetOutFlag(bool flag, std::optional<std::string> fieldName = std::nullopt,
                  std::optional<std::int32_t> fieldNum = std::nullopt);
  void duplicateCheck();
  void SetOutputName(std::int32_t ifield, std::string_view name);

  // ---- Field and value access (field_access.cpp) -----------------------------------------------
  void ReadI4Field(std::vector<std::int32_t>& data, std::optional<std::int32_t> ifield = std::nullopt,
                   std::optional<std::string> fieldName = std::nullopt) const;
  void ReadI8Field(std::vector<std::int64_t>& data, std::optional<std::int32_t> ifield = std::nullopt,
                   std::optional<std::string> fieldName = std::nullopt) const;
  void ReadR4Field(std::vector<float>& data, std::optional<std::int32_t> ifield = std::nullopt,
                   std::optional<std::string> fieldName = std::nullopt) const;
  void ReadR8Field(std::vector<double>& data, std::optional<std::int32_t> ifield = std::nullopt,
                   std::optional<std::string> fieldName = std::nullopt) const;
  void WriteI4Field(std::span<const std::int32_t> data, std::int32_t ifield);
  void WriteI8Field(std::span<const std::int64_t> data, std::int32_t ifield);
  void WriteR4Field(std::span<const float> data, std::int32_t ifield);
  void WriteR8Field(std::span<const double> data, std::int32_t ifield);
  void WriteCharField(std::span<const std::string> data, std::int32_t ifield);

  void ReadI4Value(std::int32_t ifield, std::int64_t irec, std::int32_t& value) const;
  void ReadI8Value(std::int32_t ifield, std::int64_t irec, std::int64_t& value) const;
  void ReadR4Value(std::int32_t ifield, std::int64_t irec, float& value) const;
  void ReadR8Value(std::int32_t ifield, std::int64_t irec, double& value) const;
  // The text without trailing blanks; left unchanged on failure.
  void ReadCharValue(std::int32_t ifield, std::int64_t irec, std::string& value) const;
  void WriteI4Value(std::int32_t ifield, std::int64_t irec, std::int32_t value);
  void WriteI8Value(std::int32_t ifield, std::int64_t irec, std::int64_t value);
  void WriteR4Value(std::int32_t ifield, std::int64_t irec, float value);
  void WriteR8Value(std::int32_t ifield, std::int64_t irec, double value);
  void WriteCharValue(std::int32_t ifield, std::int64_t irec, std::string_view value);

  // ID of record `irec` through ReadI4Value; -9999 without an ID field.
  std::int32_t GetRecordID(std::int64_t irec) const;
  double Minimum(std::optional<std::int32_t> ifield = std::nullopt,
                 std::optional<std::string> fieldName = std::nullopt,
                 std::optional<float> floor = std::nullopt) const;
  double Maximum(std::optional<std::int32_t> ifield = std::nullopt,
                 std::optional<std::string> fieldName = std::nullopt) const;

  // ---- Files -----------------------------------------------------------------------------------
  // CSV table (csv_writer.cpp): ".csv" is appended unless the name ends in it.
  void WriteCSVfile(std::string_view fileName, std::optional<std::int32_t> nodata = std::nullopt);
  // dBASE table (dbase_file.cpp): `baseName` + ".dbf"; all records, the records `recIndex` names,
  // or (isFlag) the records whose geometry flag is set. A new output file (output_file.h): with
  // `output` it joins that set (a shapefile's) and its caller commits; without, it is renamed into
  // place when whole.
  void writeDBFfile(std::string_view baseName, std::optional<bool> isFlag = std::nullopt,
                    std::optional<std::int32_t> nodata = std::nullopt,
                    std::optional<std::span<const std::int64_t>> recIndex = std::nullopt,
                    OutputSet* output = nullptr);

  // ---- Release ---------------------------------------------------------------------------------
  // Releases the attribute part: every field with its value array, the field array, the record
  // texts (`strings`) and the raw .dbf image; then the field count, the record count and the ID
  // field number are 0. Geometry of the point, line and polygon tables is left to their
  // destroyers; `status` and the other members are left as they are. On an empty table it changes
  // nothing but the three counts.
  void ReleaseFields();

  // ---- Record flags of the point, line and polygon tables --------------------------------------
  // A plain table has no geometry records: an in-range record gets the report "Unknown type".
  virtual void setRecordFlag(std::int64_t irec, bool flag);
  // True for the tables whose records carry a geometry flag (point, line and polygon tables).
  virtual bool has_record_flags() const { return false; }
  // The geometry flag of record `irec` (1..nrecords) of such a table.
  virtual bool record_flag(std::int64_t irec) const {
    (void)irec;
    return false;
  }

  // Field `n` (1-based, asserted in range).
  DATAFIELDTYPE& field(std::int32_t n) { return fields[static_cast<size_t>(n - 1)]; }
  const DATAFIELDTYPE& field(std::int32_t n) const { return fields[static_cast<size_t>(n - 1)]; }
};

// The width and decimals a column of real values is written with when its own form is `width`
// and `decCnt`: the rule of `DATATABLETYPE::WrittenFormats`, for writers that keep their numbers
// outside a table, so that every table the suite writes shows a non-zero value as non-zero.
DATATABLETYPE::WrittenFormat written_real_format(std::int32_t width, std::int32_t decCnt,
                                                 std::span<const double> values);

// ---- Helpers shared by the table files --------------------------------------------------------

// Type codes compared without trailing blanks ("C" and "C " are the same code).
bool same_type(std::string_view code, std::string_view wanted);
// True for a text field: a type code whose first character is "C".
inline bool is_text_type(std::string_view code) {
  return !code.empty() && code[0] == 'C';
}
// The value kind of a field's type code, for writers that lay out each kind differently: the four
// numeric codes compared without surrounding blanks, a text code by its first character.
enum class FieldKind { I4, I8, R4, R8, Text, Other };
FieldKind kind_of(std::string_view type);
// True when a value array of the field's type holds `nrecords` values.
bool field_has_values(const DATAFIELDTYPE& f, std::int64_t nrecords);
// Makes `bytes` hold `n` zero bytes, asking for huge pages first when the buffer is large (a file
// image of tens of megabytes otherwise costs one page fault per 4 KiB page). Throws like
// `std::vector::assign` when the bytes cannot be had.
void assign_zero_bytes(std::vector<unsigned char>& bytes, std::int64_t n);
// Prints a report of code 1000 (no code text) under `routine` with up to three message lines.
void report_message(std::string_view routine, std::string_view message, std::string_view message2 = {},
                    std::string_view message3 = {});
// Prints a report of code 200 ("Unable to allocate memory for object") naming `object`.
void report_allocation(std::string_view routine, std::string_view object);
// True for a negative value whose magnitude is made of nines only (-9, -99, -999, ...): the
// values that the table writers replace with a given nodata value.
bool is_nines_nodata(std::int64_t v);
bool is_nines_nodata(double v);

}  // namespace kestrand
