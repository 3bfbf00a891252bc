/*
 * Converts the base-node file's counts, frame and node records to and from fixed byte offsets, and
 * writes them at computed positions in an open file. Each write helper encodes into a local buffer
 * and makes positioned writes, so the offsets, not the call order, decide where bytes land. The
 * whole-file writer chains these helpers on a temporary output and commits it only when every step
 * succeeded. The capacity function works the layout backwards, from a file size to a number of
 * nodes.
 */
#include "dem/base_node_file.h"

#include <algorithm>
#include <vector>

#include "platform/endian.h"
#include "platform/output_file.h"

namespace kestrand {

std::int64_t base_node_capacity(std::int64_t recordLength, std::int64_t fileBytes) {
  const std::int64_t stride = std::max(recordLength, kBaseNodeRecordLength);
  // Node k takes bytes (4 + k) x stride to (4 + k) x stride + 28; the division keeps clear of overflow.
  if (fileBytes < kBaseNodeRecordLength || stride > fileBytes / 5) return 0;
  const std::int64_t beforeFirst = 5 * stride;
  if (fileBytes - beforeFirst < kBaseNodeRecordLength) return 0;
  // The last node needs only its 28 bytes, not a full stride, hence the separate + 1. With a
  // stride of 28, 196 bytes give (196 - 140 - 28) / 28 + 1 = 2 nodes, and 195 bytes give 1.
  return (fileBytes - beforeFirst - kBaseNodeRecordLength) / stride + 1;
}

void encode_base_node_counts(unsigned char* p, const BaseNodeCounts& c) {
  put_le<std::int64_t>(p, c.recordLength);
  put_le<std::int64_t>(p + 8, c.nodeCount);
}

BaseNodeCounts decode_base_node_counts(const unsigned char* p) {
  return {get_le<std::int64_t>(p), get_le<std::int64_t>(p + 8)};
}

void encode_base_node_frame(unsigned char* p, const BaseNodeFrame& f) {
  put_le<double>(p, f.xmin);
  put_le<double>(p + 8, f.xmax);
  put_le<std::int32_t>(p + 16, f.ncols);
  put_le<double>(p + 20, 0.0);
  put_le<double>(p + 28, f.ymin);
  put_le<double>(p + 36, f.ymax);
  put_le<std::int32_t>(p + 44, f.nrows);
  put_le<double>(p + 48, 0.0);
}

// Bytes 20 to 27 and 48 to 55, the reserved reals, are skipped, so their content has no effect on
// the result.
BaseNodeFrame decode_base_node_frame(const unsigned char* p) {
  BaseNodeFrame f;
  f.xmin = get_le<double>(p);
  f.xmax = get_le<double>(p + 8);
  f.ncols = get_le<std::int32_t>(p + 16);
  f.ymin = get_le<double>(p + 28);
  f.ymax = get_le<double>(p + 36);
  f.nrows = get_le<std::int32_t>(p + 44);
  return f;
}

void encode_base_node_record(unsigned char* p, const BaseNodeRecord& r) {
  put_le<double>(p, r.x);
  put_le<double>(p + 8, r.y);
  put_le<std::int32_t>(p + 16, r.d8);
  put_le<float>(p + 20, r.elevation);
  put_le<float>(p + 24, r.area);
}

BaseNodeRecord decode_base_node_record(const unsigned char* p) {
  BaseNodeRecord r;
  r.x = get_le<double>(p);
  r.y = get_le<double>(p + 8);
  r.d8 = get_le<std::int32_t>(p + 16);
  r.elevation = get_le<float>(p + 20);
  r.area = get_le<float>(p + 24);
  return r;
}

bool write_base_node_records(BinaryFile& file, std::int64_t first, const BaseNodeRecord* records,
                             std::int64_t n) {
  // In blocks of 64 Ki records: one positioned write per block.
  constexpr std::int64_t kBlock = 65536;
  // Sized for the largest block and reused by each one; with n = 0 it is empty, the loop does not
  // run and the call succeeds.
  std::vector<unsigned char> buf(static_cast<size_t>(std::min(n, kBlock) * kBaseNodeRecordLength));
  for (std::int64_t done = 0; done < n;) {
    const std::int64_t m = std::min(kBlock, n - done);
    for (std::int64_t i = 0; i < m; ++i)
      encode_base_node_record(buf.data() + i * kBaseNodeRecordLength, records[done + i]);
    if (!file.write_at(base_node_record_offset(kBaseNodeRecordLength, first + done), buf.data(),
                       static_cast<size_t>(m * kBaseNodeRecordLength)))
      return false;
    done += m;
  }
  return true;
}

bool write_base_node_frame(BinaryFile& file, const BaseNodeFrame& frame) {
  unsigned char b[56];
  encode_base_node_frame(b, frame);
  // Covers bytes 84 to 139, so it ends exactly where node 1 starts at byte 140.
  return file.write_at(base_node_frame_offset(kBaseNodeRecordLength), b, sizeof b);
}

bool write_base_node_counts(BinaryFile& file, std::int64_t nodeCount) {
  unsigned char b[kBaseNodeCountBytes];
  encode_base_node_counts(b, {kBaseNodeRecordLength, nodeCount});
  return file.write_at(0, b, sizeof b);
}

bool write_base_node_file(std::string_view path, const BaseNodeFrame& frame, const BaseNodeRecord* records,
                          std::int64_t n) {
  // Written whole under a temporary name; a failed write leaves no file of this name.
  OutputSet output;
  OutputFile& out = output.add(path);
  if (!out.is_open()) {
    output.abandon();
    return false;
  }
  BinaryFile& file = out.file();
  // Records 1 to 3 hold only the counts; the rest of them stays zero.
  const std::vector<unsigned char> zeros(static_cast<size_t>(base_node_frame_offset(kBaseNodeRecordLength)),
                                         0);
  bool ok = file.write_at(0, zeros.data(), zeros.size());
  ok = ok && write_base_node_records(file, 1, records, n);
  ok = ok && write_base_node_frame(file, frame);
  // Written last: until this step the zeros at the start of the file still give a node count of 0.
  ok = ok && write_base_node_counts(file, n);
  if (!ok) output.abandon();
  // After a failure the short circuit keeps commit from running on the abandoned set.
  return ok && output.commit();
}

}  // namespace kestrand
