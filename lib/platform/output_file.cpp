#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/input_identity.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// The part of a temporary's name after its final file's name: ".part", then the process ID.
constexpr std::string_view kTempMark = ".part";

// A temporary name in the folder of the Linux path `final_native`: hidden, and unlike any final
// name the suite writes, so no reader finds it by name or by letter case.
std::string temp_name(const std::string& final_native, unsigned serial) {
  const size_t slash = final_native.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : final_native.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? final_native : final_native.substr(slash + 1);
  return dir + "." + file + std::string(kTempMark) + std::to_string(::getpid()) + "_" +
         std::to_string(serial);
}

// The final names whose folders this run has cleared of stale temporaries (each once a run).
std::set<std::string>& swept_names() {
  static std::set<std::string> names;
  return names;
}
[[maybe_unused]] const bool kSweptNamesResetRegistered =
    register_run_state_reset([] { swept_names().clear(); });

// The process ID in the temporary's name `entry` of final file `file` (".<file>.part<pid>_<serial>"),
// or 0 when `entry` is not such a name.
pid_t temp_owner(std::string_view entry, std::string_view file) {
  if (entry.size() <= file.size() + 1 + kTempMark.size() || entry.front() != '.') return 0;
  if (entry.substr(1, file.size()) != file || entry.substr(1 + file.size(), kTempMark.size()) != kTempMark)
    return 0;
  const std::string_view rest = entry.substr(1 + file.size() + kTempMark.size());
  const size_t bar = rest.find('_');
  if (bar == 0 || bar == std::string_view::npos || bar + 1 == rest.size() || bar > 9) return 0;
  for (size_t i = 0; i < rest.size(); ++i)
    if (i != bar && (rest[i] < '0' || rest[i] > '9')) return 0;
  return static_cast<pid_t>(std::stol(std::string(rest.substr(0, bar))));
}

// Removes the temporary at `path` when no process holds it: its maker (process `owner`) is gone and
// no open file holds its lock (a maker that still writes it holds the lock, whatever its process ID
// looks like from here).
void remove_if_stale(const std::string& path, pid_t owner) {
  if (owner == ::getpid()) return;
  if (::kill(owner, 0) == 0 || errno != ESRCH) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
    ::unlink(path.c_str());
  ::close(fd);
}

// Removes, once a run, the temporaries of the final file `final_native` that earlier runs left in
// its folder when they were killed before finishing it. Only names of the form this file gives its
// temporaries are looked at, so no other file of the folder is touched.
void remove_stale_temporaries(const std::string& final_native) {
  if (!swept_names().insert(final_native).second) return;
  const size_t slash = final_native.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : final_native.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? final_native : final_native.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::pair<std::string, pid_t>> stale;
  while (const dirent* e = ::readdir(d)) {
    const pid_t owner = temp_owner(e->d_name, file);
    if (owner > 0) stale.emplace_back(e->d_name, owner);
  }
  ::closedir(d);
  for (const auto& [name, owner] : stale)
    remove_if_stale((slash == std::string::npos ? "" : dir) + name, owner);
}

// The process ID in `entry` when it is a name `<prefix><pid>_<digits and underscores><suffix>`, else 0.
pid_t process_file_owner(std::string_view entry, std::string_view prefix, std::string_view suffix) {
  if (entry.size() <= prefix.size() + suffix.size() || entry.substr(0, prefix.size()) != prefix ||
      entry.substr(entry.size() - suffix.size()) != suffix)
    return 0;
  const std::string_view rest = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  const size_t bar = rest.find('_');
  if (bar == 0 || bar == std::string_view::npos || bar + 1 == rest.size() || bar > 9) return 0;
  for (char c : rest)
    if (c != '_' && (c < '0' || c > '9')) return 0;
  return static_cast<pid_t>(std::stol(std::string(rest.substr(0, bar))));
}

// The folders and name forms swept of stale process files in this run.
std::set<std::string>& swept_process_forms() {
  static std::set<std::string> forms;
  return forms;
}
[[maybe_unused]] const bool kSweptFormsResetRegistered =
    register_run_state_reset([] { swept_process_forms().clear(); });

// A text output's block size.
constexpr size_t kTextBlockBytes = 1 << 20;

// Removes the final-named file of `user_path`, spelled as the letter-case rule finds it.
void remove_final(const std::string& user_path) {
  if (!file_exists(user_path)) return;
  const std::string native = resolve_path(user_path);
  ::unlink(native.c_str());
  forget_input(native);
}

}  // namespace

void remove_stale_process_files(const std::string& folder_native, std::string_view prefix,
                                std::string_view suffix) {
  std::string dir = folder_native.empty() ? std::string("./") : folder_native;
  if (dir.back() != '/') dir += '/';
  if (!swept_process_forms().insert(dir + "\n" + std::string(prefix) + "\n" + std::string(suffix)).second)
    return;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::pair<std::string, pid_t>> stale;
  while (const dirent* e = ::readdir(d)) {
    const pid_t owner = process_file_owner(e->d_name, prefix, suffix);
    if (owner > 0) stale.emplace_back(e->d_name, owner);
  }
  ::closedir(d);
  for (const auto& [name, owner] : stale) remove_if_stale(dir + name, owner);
}

OutputFile::~OutputFile() {
  remove_temp();
}

bool OutputFile::create(std::string_view user_path) {
  remove_temp();
  name_ = std::string(user_path);
  // A folder that has the name cannot be replaced by the file: refused here, as an open would be.
  if (directory_exists(resolve_path(user_path))) {
    errno = EISDIR;
    return false;
  }
  output_folder_locks().lock_folder_of(user_path);
  const std::string final_native = native_path(user_path);
  remove_stale_temporaries(final_native);
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = temp_name(final_native, ++serial);
    if (file_.create_new(candidate)) {
      temp_ = candidate;
      // Held while the temporary is written: a later run never takes it for a killed run's.
      file_.try_lock();
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool OutputFile::rename_to_final() {
  // The final name takes the spelling of an existing file that matches it ignoring case, so the
  // older file is replaced and not left beside the new one to be read by its exact name.
  return rename_to(resolve_path(name_));
}

bool OutputFile::rename_to(const std::string& final_path) {
  if (temp_.empty()) return false;
  file_.close();
  if (std::rename(temp_.c_str(), final_path.c_str()) != 0) return false;
  temp_.clear();
  // The run replaced that file itself: a later read of it is of this output.
  forget_input(final_path);
  return true;
}

void OutputFile::remove_temp() {
  file_.close();
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

OutputSet::~OutputSet() {
  // A run that stops because an input changed under it replaces nothing more: its unfinished
  // outputs leave the older files of their names as they were.
  if (inputs_changed()) cancel();
  if (!done_) abandon();
}

OutputFile& OutputSet::add(std::string_view user_path, bool header) {
  if (label_.empty()) label_ = std::string(user_path);
  files_.emplace_back();
  if (header) header_ = files_.size() - 1;
  try {
    files_.back().create(user_path);
  } catch (const RunStopped&) {
    // The folder is another run's (its lock was never had): nothing of that folder is touched.
    cancel();
    throw;
  }
  return files_.back();
}

bool OutputSet::commit() {
  if (done_) return false;
  // The inputs are still the files the run read, or the run stops here and this output replaces
  // nothing (its temporaries go).
  try {
    check_inputs();
  } catch (const RunStopped&) {
    cancel();
    throw;
  }
  for (OutputFile& f : files_) {
    if (f.temp_path().empty() || !f.close()) {
      failed_file_ = f.name();
      abandon();
      return false;
    }
  }
  // The older header goes first, so that between the renames no header describes a data file it
  // was not written for.
  std::string header_final;
  if (header_ < files_.size()) {
    const std::string& h = files_[header_].name();
    header_final = resolve_path(h);
    if (file_exists(h) && ::unlink(header_final.c_str()) != 0) {
      failed_file_ = h;
      abandon();
      return false;
    }
    forget_input(header_final);
  }
  for (size_t i = 0; i < files_.size(); ++i) {
    if (i == header_) continue;
    if (!files_[i].rename_to_final()) {
      failed_file_ = files_[i].name();
      abandon();
      return false;
    }
  }
  if (header_ < files_.size() && !files_[header_].rename_to(header_final)) {
    failed_file_ = files_[header_].name();
    abandon();
    return false;
  }
  done_ = true;
  return true;
}

void OutputSet::finish_files() {
  for (OutputFile& f : files_) f.remove_temp();
  done_ = true;
}

void OutputSet::abandon() {
  if (done_) return;
  finish_files();
  // Headers first: a data file without its header is not read as a raster or a shapefile.
  for (const std::string& name : covered_) remove_final(name);
  if (header_ < files_.size()) remove_final(files_[header_].name());
  for (size_t i = 0; i < files_.size(); ++i)
    if (i != header_) remove_final(files_[i].name());
  if (!label_.empty()) failed_outputs().record(label_);
}

void OutputSet::cancel() {
  if (done_) return;
  finish_files();
}

bool write_output_text(std::string_view user_path, std::string_view text) {
  OutputSet set;
  OutputFile& f = set.add(user_path);
  if (!f.is_open() || !f.write(text)) {
    set.abandon();
    return false;
  }
  return set.commit();
}

OutputText::~OutputText() {
  if (set_) set_->cancel();
}

bool OutputText::open(std::string_view user_path) {
  if (set_) set_->cancel();
  set_ = std::make_unique<OutputSet>();
  name_ = std::string(user_path);
  buffer_.clear();
  error_ = 0;
  file_ = &set_->add(user_path);
  if (file_->is_open()) return true;
  error_ = errno;
  // Nothing was written: the older file of that name stays, and the caller reports the failed open.
  set_->cancel();
  set_.reset();
  errno = error_;
  return false;
}

bool OutputText::flush() {
  if (buffer_.empty()) return true;
  errno = 0;
  const bool written = file_->write(buffer_.data(), buffer_.size());
  buffer_.clear();
  if (written) return true;
  error_ = errno;
  abandon();
  errno = error_;
  return false;
}

bool OutputText::append(std::string_view text) {
  if (!set_) return false;
  buffer_.append(text);
  return buffer_.size() < kTextBlockBytes || flush();
}

bool OutputText::commit() {
  if (!set_) return false;
  if (!flush()) return false;
  errno = 0;
  if (!file_->close()) {
    error_ = errno;
    abandon();
    errno = error_;
    return false;
  }
  if (!set_->commit()) {
    error_ = errno;
    set_.reset();
    errno = error_;
    return false;
  }
  set_.reset();
  return true;
}

void OutputText::abandon() {
  if (!set_) return;
  set_->abandon();
  set_.reset();
  buffer_.clear();
}

namespace {

enum class LockTry { kTaken, kBusy, kNone };

// The hidden process files of the suite other than the outputs' temporaries, by name form
// (`<prefix><pid>_<digits and underscores><suffix>`): Ulvenar's spilled cells.
constexpr std::pair<std::string_view, std::string_view> kHiddenProcessForms[] = {{".ulvenar_spill_", ""}};

// The process ID in `entry` when it is the name of an output's temporary, whatever its final
// file's name (".<file>.part<pid>_<serial>"), else 0.
pid_t any_temp_owner(std::string_view entry) {
  const size_t mark = entry.rfind(kTempMark);
  if (mark == std::string_view::npos || mark < 2) return 0;
  return temp_owner(entry, entry.substr(1, mark - 1));
}

// Removes the suite's hidden files in the Linux folder `dir` (ending in '/') that processes now
// gone left: the temporaries of every output, whatever its final name, and the hidden process
// files of the forms above; each by the rule of `remove_if_stale`.
void sweep_stale_hidden_files(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::pair<std::string, pid_t>> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view entry = e->d_name;
    if (entry.empty() || entry.front() != '.') continue;
    pid_t owner = any_temp_owner(entry);
    for (const auto& [prefix, suffix] : kHiddenProcessForms)
      if (owner == 0) owner = process_file_owner(entry, prefix, suffix);
    if (owner > 0) stale.emplace_back(e->d_name, owner);
  }
  ::closedir(d);
  for (const auto& [name, owner] : stale) remove_if_stale(dir + name, owner);
}

// One try at the lock file `path`: opened (made when missing) and locked without waiting. A file
// its last holder removed between the open and the lock is no lock: the try starts again on the
// file now of that name. `why` is the errno of a try that locks nothing.
LockTry try_lock_file(const std::string& path, int& fd, int& why) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    fd = open_lock_file(path);
    if (fd < 0) {
      why = errno;
      return LockTry::kNone;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      why = errno;
      ::close(fd);
      fd = -1;
      return why == EWOULDBLOCK ? LockTry::kBusy : LockTry::kNone;
    }
    struct stat held;
    struct stat named;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
      return LockTry::kTaken;
    ::close(fd);
    fd = -1;
  }
  why = EAGAIN;
  return LockTry::kNone;
}

// The environment setting of the lock wait, in seconds (a whole number above 0), or 0 when unset.
int wait_seconds_setting() {
  const char* text = std::getenv(OutputFolderLocks::kWaitSetting);
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < 1 || v > 1000000) return 0;
  return static_cast<int>(v);
}

}  // namespace

int open_lock_file(const std::string& path, const LockFileOpener& opener) {
  const auto open_with = [&](int flags) {
    return opener ? opener(path, flags) : ::open(path.c_str(), flags, 0666);
  };
  const int fd = open_with(O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != EROFS)) return fd;
  // Another user's lock file (or one on a read-only mount): a lock needs no write access.
  const int why = errno;
  const int ro = open_with(O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (ro < 0) errno = why;
  return ro;
}

void OutputFolderLocks::begin_run() {
  end_run();
  runOn_ = true;
  if (const int setting = wait_seconds_setting(); setting > 0) waitSeconds_ = setting;
}

void OutputFolderLocks::end_run() {
  // Removed while still locked, so no run takes a lock on a file that is about to go.
  for (const Held& h : held_) {
    if (h.fd < 0) continue;
    ::unlink(h.lockPath.c_str());
    ::close(h.fd);
  }
  held_.clear();
  runOn_ = false;
}

bool OutputFolderLocks::folder_of(std::string_view user_path, Folder& folder) {
  const std::string final_native = native_path(user_path);
  const size_t slash = final_native.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string("./") : final_native.substr(0, slash + 1);
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  folder.device = static_cast<std::uint64_t>(st.st_dev);
  folder.inode = static_cast<std::uint64_t>(st.st_ino);
  folder.dir = dir;
  folder.shown = directory_part(user_path).empty() ? std::string(".") : directory_part(user_path);
  return true;
}

bool OutputFolderLocks::holds(const Folder& folder) const {
  for (const Held& h : held_)
    if (h.device == folder.device && h.inode == folder.inode) return true;
  return false;
}

OutputFolderLocks::Outcome OutputFolderLocks::try_folder(const Folder& folder) {
  int fd = -1;
  int why = 0;
  const LockTry got = try_lock_file(folder.dir + kLockFileName, fd, why);
  if (got == LockTry::kBusy) return Outcome::kBusy;
  held_.push_back({folder.device, folder.inode, folder.dir + kLockFileName, fd});
  if (got == LockTry::kNone) {
    // Not locked, and not tried again this run: the run goes on with one line naming the folder.
    console().free_line("WARNING: the folder " + folder.shown + " cannot be locked (" + std::strerror(why) +
                        "); another run writing outputs there meanwhile may mix its files with this run's");
    return Outcome::kUnlockable;
  }
  return Outcome::kTaken;
}

void OutputFolderLocks::release_from(size_t first) {
  // A folder that cannot be locked stays noted, so it is warned of once.
  size_t kept = first;
  for (size_t i = first; i < held_.size(); ++i) {
    if (held_[i].fd < 0) {
      held_[kept++] = held_[i];
      continue;
    }
    ::unlink(held_[i].lockPath.c_str());
    ::close(held_[i].fd);
  }
  held_.resize(kept);
}

void OutputFolderLocks::lock_folders_of(const std::vector<std::string>& user_paths,
                                        const std::vector<std::string>& caches) {
  if (!runOn_) return;
  std::vector<Folder> wanted;
  const size_t outputs = user_paths.size();
  for (size_t i = 0; i < outputs + caches.size(); ++i) {
    const std::string& p = i < outputs ? user_paths[i] : caches[i - outputs];
    Folder f;
    // A blank name is no output (the run refuses it or passes over it on its own).
    if (trim(p).empty() || !folder_of(p, f) || holds(f)) continue;
    if (i >= outputs && ::access(f.dir.c_str(), W_OK) != 0) continue;
    bool listed = false;
    for (const Folder& w : wanted) listed = listed || (w.device == f.device && w.inode == f.inode);
    if (!listed) wanted.push_back(std::move(f));
  }
  // One order for every run: no two runs ever hold one folder each while waiting for the other's.
  std::sort(wanted.begin(), wanted.end(), [](const Folder& a, const Folder& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  });
  take_all(wanted);
}

void OutputFolderLocks::take_all(const std::vector<Folder>& wanted) {
  const auto start = std::chrono::steady_clock::now();
  bool said = false;
  for (;;) {
    const size_t before = held_.size();
    const Folder* busy = nullptr;
    for (const Folder& f : wanted) {
      if (!holds(f) && try_folder(f) == Outcome::kBusy) {
        busy = &f;
        break;
      }
    }
    if (busy == nullptr) {
      // This run is now the only writer of each folder it took: what ended processes left there goes.
      for (size_t i = before; i < held_.size(); ++i) {
        const std::string& lock = held_[i].lockPath;
        if (held_[i].fd >= 0)
          sweep_stale_hidden_files(lock.substr(0, lock.size() - std::strlen(kLockFileName)));
      }
      return;
    }
    // All or none: a run that waits holds none of the folders it waits for, so another run that
    // needs one of them never waits on it.
    release_from(before);
    if (!said) {
      console().free_line("Another run is writing outputs to " + busy->shown +
                          "; waiting for it to end (at most " + std::to_string(waitSeconds_) + " seconds)");
      said = true;
    }
    if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(waitSeconds_)) {
      const std::string why = "ERROR: another run has been writing outputs to " + busy->shown + " for " +
                              std::to_string(waitSeconds_) +
                              " seconds; this run stops without writing there (run it again when the other "
                              "has ended, or give it another output folder)";
      console().free_line(why);
      throw RunStopped(why);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void OutputFolderLocks::lock_folder_of(std::string_view user_path) {
  if (!runOn_) return;
  Folder f;
  if (!folder_of(user_path, f) || holds(f)) return;
  // A folder the run did not name before it computed: taken now, waiting as above.
  take_all({f});
}

OutputFolderLocks& output_folder_locks() {
  static OutputFolderLocks locks;
  return locks;
}

void FailedOutputs::record(std::string_view name) {
  if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.emplace_back(name);
}

FailedOutputs& failed_outputs() {
  static FailedOutputs f;
  return f;
}

}  // namespace kestrand
