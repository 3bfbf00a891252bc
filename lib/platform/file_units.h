// File units and binary files. The unit table numbers open files as the original's units did
// (the lowest free number from 11 upward); `BinaryFile` is one descriptor with positioned reads
// and writes, used for scratch grids, rasters and record files. Failures are `false` results.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kestrand {

class FileUnits {
 public:
  static constexpr int kFirstUnit = 11;
  // The lowest unit number from 11 upward that is not open.
  int free_unit() const;
  // Marks the lowest free unit open for `name` (the user's path text) and returns it.
  int acquire(std::string_view name);
  // Marks a unit closed; unknown units are ignored.
  void release(int unit);
  bool is_open(int unit) const { return open_.count(unit) != 0; }
  // The unit on which `name` is open, if any.
  std::optional<int> unit_of(std::string_view name) const;
  void reset() { open_.clear(); }

 private:
  std::map<int, std::string> open_;
};

// The run-wide unit table.
FileUnits& file_units();

// A unit held for the lifetime of a scope.
class UnitHold {
 public:
  explicit UnitHold(std::string_view name) : unit_(file_units().acquire(name)) {}
  ~UnitHold() { file_units().release(unit_); }
  UnitHold(const UnitHold&) = delete;
  UnitHold& operator=(const UnitHold&) = delete;
  int unit() const { return unit_; }

 private:
  int unit_;
};

class BinaryFile {
 public:
  BinaryFile() = default;
  ~BinaryFile();
  BinaryFile(BinaryFile&& o) noexcept;
  BinaryFile& operator=(BinaryFile&& o) noexcept;
  BinaryFile(const BinaryFile&) = delete;
  BinaryFile& operator=(const BinaryFile&) = delete;

  // Opens an existing file (letter-case rule) for reading, or for reading and writing.
  bool open_existing(std::string_view user_path, bool writable = false);
  // Creates a file, replacing one of that name; with `exclusive`, fails when it exists.
  bool create(std::string_view user_path, bool exclusive = false);
  // Creates a new file at the Linux path `linux_path` exactly as given; fails when it exists.
  bool create_new(const std::string& linux_path);

  bool is_open() const { return fd_ >= 0; }
  // Reads exactly n bytes at `offset`; false on a short read or an error.
  bool read_at(std::int64_t offset, void* buf, size_t n) const;
  // Writes exactly n bytes at `offset`.
  bool write_at(std::int64_t offset, const void* buf, size_t n);
  // Appends at the current end of what this object wrote sequentially.
  bool write(const void* buf, size_t n);
  std::int64_t size() const;
  bool flush();
  // Takes an advisory exclusive lock on the open file without waiting (held until the file is
  // closed or the process ends); false when another open file holds it.
  bool try_lock();
  // Closes; false when the close reported an error.
  bool close();
  const std::string& path() const { return path_; }
  // The open file's descriptor (-1 when closed), for mapping its pages.
  int descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  std::int64_t append_pos_ = 0;
  std::string path_;
};

}  // namespace kestrand
