// Bounds-checked byte-level reading of the shapefile's main and index files and the attribute
// table: every value is taken from its absolute byte offset (from 0) and put together in the
// file's byte order (big-endian shapefile integers, little-endian dBASE and shape values).
// A value that does not lie wholly inside the file is a `false` result, never a read beyond it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_units.h"

namespace kestrand::brisemont {

class ByteFile {
 public:
  // Opens an existing file (letter-case rule) for reading; `name()` keeps the user's text.
  bool open(std::string_view user_path);
  bool is_open() const { return file_.is_open(); }
  const std::string& name() const { return name_; }
  // The file's size in bytes, taken at the open.
  std::int64_t size() const { return size_; }
  // True when bytes offset .. offset + n - 1 all lie in the file.
  bool holds(std::int64_t offset, std::int64_t n) const {
    return offset >= 0 && n >= 0 && offset <= size_ && n <= size_ - offset;
  }

  // Copies n bytes from `offset`; false when they do not all lie in the file or the read fails.
  bool read(std::int64_t offset, void* out, size_t n);
  bool be_i32(std::int64_t offset, std::int32_t& v);
  bool le_i32(std::int64_t offset, std::int32_t& v);
  bool le_u16(std::int64_t offset, std::uint16_t& v);
  bool le_f64(std::int64_t offset, double& v);
  bool byte(std::int64_t offset, std::uint8_t& v) { return read(offset, &v, 1); }

 private:
  // The file is read through one block of this size, so neighbouring values cost one read.
  static constexpr std::int64_t kBlockBytes = 64 * 1024;

  BinaryFile file_;
  std::string name_;
  std::int64_t size_ = 0;
  std::vector<unsigned char> block_;
  std::int64_t block_start_ = 0;
};

}  // namespace kestrand::brisemont
