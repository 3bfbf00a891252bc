// Bounds-checked byte-level file reading through one cached block.
#include "brisemont/byte_file.h"

#include <algorithm>
#include <cstring>

#include "platform/endian.h"
#include "platform/paths.h"

namespace kestrand::brisemont {

bool ByteFile::open(std::string_view user_path) {
  name_ = std::string(user_path);
  block_.clear();
  block_start_ = 0;
  size_ = 0;
  if (!file_exists(user_path) || !file_.open_existing(user_path)) return false;
  size_ = file_.size();
  if (size_ < 0) {
    file_.close();
    size_ = 0;
    return false;
  }
  return true;
}

bool ByteFile::read(std::int64_t offset, void* out, size_t n) {
  const auto count = static_cast<std::int64_t>(n);
  if (!is_open() || !holds(offset, count)) return false;
  if (n == 0) return true;
  if (count > kBlockBytes) return file_.read_at(offset, out, n);
  const auto cached = static_cast<std::int64_t>(block_.size());
  if (offset < block_start_ || offset + count > block_start_ + cached) {
    const std::int64_t length = std::min(kBlockBytes, size_ - offset);
    block_.resize(static_cast<size_t>(length));
    if (!file_.read_at(offset, block_.data(), block_.size())) {
      block_.clear();
      return false;
    }
    block_start_ = offset;
  }
  std::memcpy(out, block_.data() + (offset - block_start_), n);
  return true;
}

bool ByteFile::be_i32(std::int64_t offset, std::int32_t& v) {
  unsigned char b[4];
  if (!read(offset, b, 4)) return false;
  v = get_be<std::int32_t>(b);
  return true;
}

bool ByteFile::le_i32(std::int64_t offset, std::int32_t& v) {
  unsigned char b[4];
  if (!read(offset, b, 4)) return false;
  v = get_le<std::int32_t>(b);
  return true;
}

bool ByteFile::le_u16(std::int64_t offset, std::uint16_t& v) {
  unsigned char b[2];
  if (!read(offset, b, 2)) return false;
  v = get_le<std::uint16_t>(b);
  return true;
}

bool ByteFile::le_f64(std::int64_t offset, double& v) {
  unsigned char b[8];
  if (!read(offset, b, 8)) return false;
  v = get_le<double>(b);
  return true;
}

}  // namespace kestrand::brisemont
