#include "platform/file_units.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/input_identity.h"
#include "platform/paths.h"
#include "platform/run_state.h"

namespace kestrand {

FileUnits& file_units() {
  static FileUnits u;
  return u;
}

// reset_run_state() returns this state to its start.
[[maybe_unused]] const bool kRunStateResetRegistered = register_run_state_reset([] { file_units().reset(); });

int FileUnits::free_unit() const {
  int u = kFirstUnit;
  for (const auto& [k, v] : open_) {
    if (k < u) continue;
    if (k == u) {
      ++u;
    } else {
      break;
    }
  }
  return u;
}

int FileUnits::acquire(std::string_view name) {
  int u = free_unit();
  open_[u] = std::string(name);
  return u;
}

void FileUnits::release(int unit) {
  open_.erase(unit);
}

std::optional<int> FileUnits::unit_of(std::string_view name) const {
  for (const auto& [k, v] : open_)
    if (v == name) return k;
  return std::nullopt;
}

BinaryFile::~BinaryFile() {
  if (fd_ >= 0) ::close(fd_);
}

BinaryFile::BinaryFile(BinaryFile&& o) noexcept
    : fd_(o.fd_), append_pos_(o.append_pos_), path_(std::move(o.path_)) {
  o.fd_ = -1;
}

BinaryFile& BinaryFile::operator=(BinaryFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    append_pos_ = o.append_pos_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

bool BinaryFile::open_existing(std::string_view user_path, bool writable) {
  close();
  path_ = resolve_path(user_path);
  fd_ = ::open(path_.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  append_pos_ = 0;
  if (fd_ < 0) return false;
  // Every input file of a run is opened here or noted by its reader: the run checks the file is
  // still the one it read before each output replaces anything.
  if (writable) {
    note_written_in_place(path_);
  } else {
    note_input(fd_, path_, user_path);
  }
  return true;
}

bool BinaryFile::create(std::string_view user_path, bool exclusive) {
  close();
  append_pos_ = 0;
  if (exclusive) {
    // The new file gets the spelling given; "exists" follows the letter-case rule, so a file of
    // this name in another letter case makes the exclusive create fail, as on Windows.
    path_ = native_path(user_path);
    if (resolve_path(user_path) != path_) {
      errno = EEXIST;
      return false;
    }
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_EXCL, 0644);
  } else {
    path_ = resolve_path(user_path);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_TRUNC, 0644);
  }
  if (fd_ >= 0) note_written_in_place(path_);
  return fd_ >= 0;
}

bool BinaryFile::create_new(const std::string& linux_path) {
  close();
  append_pos_ = 0;
  path_ = linux_path;
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_EXCL, 0644);
  return fd_ >= 0;
}

namespace {

// Moves exactly n bytes at `offset` through a positioned call (pread or pwrite), resuming after
// interruptions and partial transfers; false on an error or at the end of the file.
template <typename Byte, typename Transfer>
bool transfer_all(int fd, Byte* p, size_t n, std::int64_t offset, Transfer transfer) {
  if (fd < 0 || offset < 0) return false;
  while (n > 0) {
    ssize_t r = transfer(fd, p, n, offset);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    offset += r;
  }
  return true;
}

}  // namespace

bool BinaryFile::read_at(std::int64_t offset, void* buf, size_t n) const {
  return transfer_all(fd_, static_cast<char*>(buf), n, offset, ::pread);
}

bool BinaryFile::write_at(std::int64_t offset, const void* buf, size_t n) {
  return transfer_all(fd_, static_cast<const char*>(buf), n, offset, ::pwrite);
}

bool BinaryFile::write(const void* buf, size_t n) {
  if (!write_at(append_pos_, buf, n)) return false;
  append_pos_ += static_cast<std::int64_t>(n);
  return true;
}

std::int64_t BinaryFile::size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool BinaryFile::flush() {
  return fd_ >= 0;
}

bool BinaryFile::try_lock() {
  return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

bool BinaryFile::close() {
  if (fd_ < 0) return true;
  int r = ::close(fd_);
  fd_ = -1;
  return r == 0;
}

}  // namespace kestrand
