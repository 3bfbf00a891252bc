// The base-node file: the hand-over from the flow accumulation to the channel-node code. One record
// per channel cell (position, D8 code, elevation, contributing area in cells) after a header that
// holds the record length, the node count and the DEM frame. Little-endian, no padding; the header
// and the node records are encoded and decoded here only, for the writer and the reader alike.
// Node numbers are 1-based (node k is record 5 + k of `recordLength` bytes). Encoders and decoders
// never fail; the file helpers return false on a failed read or write and report nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_units.h"

namespace kestrand {

// The prefix the flow accumulation writes and the one the node-list builder reads. Files of either
// spelling are found through the letter-case rule of the platform's file opening.
inline constexpr std::string_view kBaseNodeWritePrefix = "basenode_";
inline constexpr std::string_view kBaseNodeReadPrefix = "BaseNode_";

// The record length the flow accumulation writes, and the size of one node record's fields.
inline constexpr std::int64_t kBaseNodeRecordLength = 28;
// Bytes of the two counts at the start of the file (record length, node count).
inline constexpr std::int64_t kBaseNodeCountBytes = 16;

// The two counts at the start of the file.
struct BaseNodeCounts {
  std::int64_t recordLength = kBaseNodeRecordLength;
  std::int64_t nodeCount = 0;
};

// The DEM frame of records 4 and 5: x of the first and last column, y of the southern and northern
// row (positions of cells, (ncols - 1) and (nrows - 1) cells apart), and the counts.
struct BaseNodeFrame {
  double xmin = 0.0;
  double xmax = 0.0;
  std::int32_t ncols = 0;
  double ymin = 0.0;
  double ymax = 0.0;
  std::int32_t nrows = 0;
};

// One node record.
struct BaseNodeRecord {
  double x = 0.0;
  double y = 0.0;
  std::int32_t d8 = 0;
  float elevation = 0.0f;
  float area = 0.0f;  // contributing area in cells
};

// Byte offsets in a file of `recordLength`-byte records.
inline std::int64_t base_node_frame_offset(std::int64_t recordLength) {
  return 3 * recordLength;
}
inline std::int64_t base_node_record_offset(std::int64_t recordLength, std::int64_t k) {
  return (4 + k) * recordLength;
}

// The most node records a base-node file of `fileBytes` bytes holds whole (the 28 bytes of a node
// read from the start of each `recordLength`-byte record; a length below 28 counts as 28): what a
// node count read from the file is checked against before anything is sized with it. Never negative.
std::int64_t base_node_capacity(std::int64_t recordLength, std::int64_t fileBytes);

// 16 bytes.
void encode_base_node_counts(unsigned char* p, const BaseNodeCounts& c);
BaseNodeCounts decode_base_node_counts(const unsigned char* p);
// 56 bytes: record 4 (x, 28 bytes) then record 5 (y); the reserved reals are written as 0.0.
void encode_base_node_frame(unsigned char* p, const BaseNodeFrame& f);
BaseNodeFrame decode_base_node_frame(const unsigned char* p);
// 28 bytes.
void encode_base_node_record(unsigned char* p, const BaseNodeRecord& r);
BaseNodeRecord decode_base_node_record(const unsigned char* p);

// Writer steps on an open file of 28-byte records, in the order the flow accumulation takes them:
// the node records (any number at a time, from node `first` on), then the frame, then the counts.
bool write_base_node_records(BinaryFile& file, std::int64_t first, const BaseNodeRecord* records,
                             std::int64_t n);
bool write_base_node_frame(BinaryFile& file, const BaseNodeFrame& frame);
bool write_base_node_counts(BinaryFile& file, std::int64_t nodeCount);

// A whole file in one call (tests and tools): creates `path`, writes the records, the frame and
// the counts; false when any step fails.
bool write_base_node_file(std::string_view path, const BaseNodeFrame& frame, const BaseNodeRecord* records,
                          std::int64_t n);

}  // namespace kestrand
