// The dBASE III table file (.dbf, no memo) of every shapefile: the layout shared by the writer
// (`DATATABLETYPE::writeDBFfile`, defined in dbase_file.cpp) and the reader (`ReadDBFrecords`, with
// the descriptor rules that NewDataTable uses). All numbers little-endian; offsets 0-based bytes.
// The writer reports and leaves `status` -1 on failure; unreadable values are non-fatal lines.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datatable/data_table.h"

namespace kestrand {

inline constexpr int kDbfHeaderBytes = 32;      // file header
inline constexpr int kDbfDescriptorBytes = 32;  // one field descriptor
inline constexpr unsigned char kDbfHeaderEnd = 0x0D;
inline constexpr unsigned char kDbfFileEnd = 0x1A;
inline constexpr int kDbfMaxFields = 1022;       // header length 33 + 32 n must fit a signed 16-bit number
inline constexpr int kDbfMaxFieldBytes = 32766;  // record length 1 + widths must fit a signed 16-bit number
inline constexpr int kDbfMaxFieldWidth = 254;    // widest field other dBASE readers accept

// The bytes a table's header needs for its field descriptors: the file header, one descriptor for
// each 32 bytes up to the header's end byte (or the end of `head`), and that byte. `head` holds the
// file's first bytes: all of them, or at least kDbfHeadBytes. A header length below it would start
// the records inside the descriptors.
inline constexpr std::int64_t kDbfHeadBytes = 65536 + kDbfHeaderBytes + 1;
std::int64_t dbf_header_bytes_needed(std::span<const unsigned char> head);
// "Header length <n> is below the <needed> bytes its field descriptors need", or empty when the
// header length is long enough.
std::string dbf_header_length_fault(std::int64_t headerLength, std::span<const unsigned char> head);

// The 10 name bytes of a descriptor: the first 10 characters of `name`, blanks become zero bytes,
// and zero bytes before the last remaining character become "_" ("MEAN PREC" -> "MEAN_PREC\0").
std::array<unsigned char, 10> dbf_descriptor_name(std::string_view name);

// The descriptor names of a table's output fields (`names` in field order): dbf_descriptor_name of
// each, made unique. Where two of them are the same ignoring letter case, the first keeps it and
// each later one ends in "_1", "_2", ... within 10 characters (the first number whose name no
// other field has or takes), with one console line naming both fields and the new name.
std::vector<std::array<unsigned char, 10>> dbf_unique_descriptor_names(const std::vector<std::string>& names);

// The field type a descriptor's letter, length and decimal count give on reading: "R4", "R8",
// "I4", "I8", "C ", or the letter itself (an unknown type) for any other letter.
std::string dbf_field_type(char letter, int length, int decCnt);

// Fills every "I4", "I8", "R4", "R8" and text field of `table` from the .dbf image in `dbfBytes`,
// starting at the record whose deletion flag is at `recordStart` (1-based) and stepping by
// `recordLength`; reads never leave the image. Numeric fields: all zero bytes give 0, a blank or
// all-asterisk field keeps the nodata value, anything else unreadable keeps it and writes the line
// "NonFatal ERROR dbf record ".
void ReadDBFrecords(DATATABLETYPE& table);

}  // namespace kestrand
