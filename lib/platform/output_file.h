// New output files, written whole or not at all. Each file of an output is written under a
// temporary name in its final file's own folder and renamed over the final name only when the whole
// output is complete; a failed output removes its temporaries and its older final-named files, so
// no cut or mismatched set is ever read as a result; temporaries left by killed runs are removed by
// the next run that writes the same output or takes the lock of their folder. Failures are `false` results,
// and every failed output is recorded run-wide (`failed_outputs`) so the run can end with exit status 1
// naming it. The folders a run writes are locked for the run (`OutputFolderLocks`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_units.h"

namespace kestrand {

// One file of an output: its final name (the user's path text) and its temporary file.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Creates the temporary file beside the final name `user_path`; false (errno kept) when that
  // folder cannot take a new file or a folder has the final name (EISDIR). The temporary stays
  // locked while it is open. Once a run, the temporaries of this final name that killed runs left
  // in its folder are removed first: only names of this temporary form, and only when their process
  // is gone and no open file holds their lock.
  bool create(std::string_view user_path);
  bool is_open() const { return file_.is_open(); }
  // Sequential and positioned writes into the temporary file.
  bool write(const void* buf, size_t n) { return file_.write(buf, n); }
  bool write(std::string_view text) { return file_.write(text.data(), text.size()); }
  bool write_at(std::int64_t offset, const void* buf, size_t n) { return file_.write_at(offset, buf, n); }
  bool read_at(std::int64_t offset, void* buf, size_t n) const { return file_.read_at(offset, buf, n); }
  std::int64_t size() const { return file_.size(); }
  // Closes the temporary file; false when the close reported an error.
  bool close() { return file_.close(); }
  BinaryFile& file() { return file_; }
  // The user's path text of the final name.
  const std::string& name() const { return name_; }
  // The Linux path of the temporary file ("" before `create`).
  const std::string& temp_path() const { return temp_; }

  // Renames the closed temporary over the final name (spelled as an existing file that matches it
  // ignoring case); false when the rename failed.
  bool rename_to_final();
  // Renames the closed temporary to the Linux path `final_path`.
  bool rename_to(const std::string& final_path);
  // Removes the temporary file, if any.
  void remove_temp();

 private:
  BinaryFile file_;
  std::string name_;
  std::string temp_;
};

// The files of one output, renamed together when all are complete. The header (a raster's ".hdr",
// a shapefile's ".shp") is renamed last, after the older header of that name has been removed, so
// a reader never meets a new data file beside an old header or the reverse.
class OutputSet {
 public:
  // `label` names the output in failure lines; "" names it after its first file.
  explicit OutputSet(std::string label = {}) : label_(std::move(label)) {}
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  // An output neither committed nor cancelled has failed: see `abandon`.
  ~OutputSet();

  // Adds a file and creates its temporary; check `is_open()` of the result (errno kept on failure).
  // A run that stops waiting for another run's folder lock (RunStopped) cancels the set first.
  // Data files are renamed in the order they were added, the one header after them.
  OutputFile& add(std::string_view user_path, bool header = false);
  // Names a file of this output that is added later (a header written after its data): a failed
  // output removes the older file of that name too, even when it fails before the file is added.
  void covers(std::string_view user_path) { covered_.emplace_back(user_path); }
  // Renames every file over its final name (older header removed first, header last). False after
  // a failed rename, and then the output is abandoned.
  bool commit();
  // The output failed: closes and removes every temporary, removes the final-named files of the set
  // (header first) and records the output as failed. Called at most once; later calls do nothing.
  void abandon();
  // The output is not written and not counted as failed (its temporaries are removed).
  void cancel();
  const std::string& label() const { return label_; }
  // The user's path of the file whose rename (or older header's removal) made `commit` fail.
  const std::string& failed_file() const { return failed_file_; }

 private:
  void finish_files();
  std::deque<OutputFile> files_;
  std::vector<std::string> covered_;
  size_t header_ = static_cast<size_t>(-1);
  std::string label_;
  std::string failed_file_;
  bool done_ = false;
};

// A text output written whole or not at all (a table written line by line over a whole run): the
// text goes in blocks of about 1 MiB into the temporary file, which `commit` renames over the final
// name. Until then an older file of that name stays as it was. A failed write, close or rename
// abandons the output (see `OutputSet::abandon`); one never committed (a run that stops for another
// reason) is cancelled, leaving the older file in place, as a killed run does.
class OutputText {
 public:
  OutputText() = default;
  OutputText(const OutputText&) = delete;
  OutputText& operator=(const OutputText&) = delete;
  ~OutputText();

  // Starts the output `user_path` (an output still open is cancelled first); false (errno kept)
  // when its temporary cannot be created.
  bool open(std::string_view user_path);
  bool is_open() const { return set_ != nullptr; }
  // Appends `text`; false when a block could not be written, and then the output is abandoned and
  // `error()` holds the errno of the failed write.
  bool append(std::string_view text);
  // Writes what is buffered, closes the file and renames it into place; false when that failed,
  // and then the output is abandoned.
  bool commit();
  // The output failed: its temporary and any older file of its name are removed, and the output is
  // recorded as failed. Does nothing when no output is open.
  void abandon();
  // The user's path text of the final name.
  const std::string& name() const { return name_; }
  // The errno of the last failure (0 when none).
  int error() const { return error_; }

 private:
  bool flush();
  std::unique_ptr<OutputSet> set_;
  OutputFile* file_ = nullptr;
  std::string name_;
  std::string buffer_;
  int error_ = 0;
};

// Writes `text` as the whole new file `user_path` through a one-file output set; false (and the
// output recorded as failed) when it could not be written.
bool write_output_text(std::string_view user_path, std::string_view text);

// The locks a run holds on the folders it writes outputs to. While a run is on (`begin_run` to
// `end_run`, which run_main calls around every program's run), a folder is locked by the lock file
// ".kestrand.lock" there, held with an exclusive flock, so that a second run writing the same folder
// meanwhile never mixes its files with this run's. Each program's run names its outputs as soon as
// it has read its keywords (`lock_folders_of`), before it computes, and takes the locks of all their
// folders at once, in one order for every run (by device and inode): when one is busy it lets go of
// those it took, says so on one console line at once and tries them all again until they are all
// its own, at most `wait_seconds`, then stops (RunStopped) naming the busy folder. A run that waits
// holds none of the folders it waits for, so two runs never wait on each other. An output created in
// a folder the run did not name takes that folder's lock at its first file, in the same way. The
// kernel lets go of the lock of a process that ends however it ends, so a killed run's lock file is
// taken over by the next run; the run that takes a folder's lock removes the suite's hidden files
// there whose process is gone (the temporaries of any output, spill files). `end_run` removes each
// lock file and lets go of its lock. Outside a run (library tests) no folder is locked. A folder
// whose lock file can be neither made nor opened (a read-only folder) locks nothing, with one
// WARNING line naming it; the output's own create then reports what is wrong.
class OutputFolderLocks {
 public:
  static constexpr const char* kLockFileName = ".kestrand.lock";
  static constexpr int kDefaultWaitSeconds = 600;
  // The environment variable that sets the wait in seconds for every run (a whole number above 0).
  static constexpr const char* kWaitSetting = "KESTRAND_LOCK_WAIT_SECONDS";

  void begin_run();
  void end_run();
  bool run_on() const { return runOn_; }
  // Takes the locks of the folders of all the outputs `user_paths` (the user's path texts of their
  // files; a text ending in a separator names the folder itself), as the class comment says.
  // Folders that do not exist are passed over (their outputs fail when they are made). `caches`
  // names files the run writes only where it can (files kept for later runs beside their inputs):
  // their folders are locked with the others when this process may write there.
  void lock_folders_of(const std::vector<std::string>& user_paths,
                       const std::vector<std::string>& caches = {});
  // Takes the lock of the folder of the output `user_path` unless the run holds it already.
  void lock_folder_of(std::string_view user_path);
  // How long a run waits for another run's lock before it stops.
  void set_wait_seconds(int seconds) { waitSeconds_ = seconds; }
  int wait_seconds() const { return waitSeconds_; }

 private:
  struct Held {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string lockPath;
    int fd = -1;  // -1: a folder that cannot be locked
  };
  struct Folder {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string dir;    // the Linux path, ending in '/'
    std::string shown;  // the user's folder text
  };
  enum class Outcome { kTaken, kBusy, kUnlockable };
  static bool folder_of(std::string_view user_path, Folder& folder);
  bool holds(const Folder& folder) const;
  Outcome try_folder(const Folder& folder);
  void release_from(size_t first);
  void take_all(const std::vector<Folder>& wanted);
  std::vector<Held> held_;
  bool runOn_ = false;
  int waitSeconds_ = kDefaultWaitSeconds;
};

// Opens (or makes, mode 0666 under the umask) the lock file `path` for a flock: read-write, or
// read-only where read-write is refused (another user's lock file), since a lock needs no write
// access. The open descriptor, or -1 with errno of the read-write open. `opener` stands in for
// open(2) (the path and flags) where a test must refuse what the file's mode would grant.
using LockFileOpener = std::function<int(const std::string& path, int flags)>;
int open_lock_file(const std::string& path, const LockFileOpener& opener = {});

// The run-wide folder locks.
OutputFolderLocks& output_folder_locks();

// The outputs of this run that could not be written, in the order they failed (each once).
class FailedOutputs {
 public:
  void record(std::string_view name);
  const std::vector<std::string>& names() const { return names_; }
  bool empty() const { return names_.empty(); }
  void reset() { names_.clear(); }

 private:
  std::vector<std::string> names_;
};

// Removes, once a run for each folder and name form, the files of the form
// `<prefix><pid>_<digits and underscores><suffix>` in the Linux folder `folder_native` (scratch
// probes, spill files) that runs left when they were killed: by the rule of the outputs'
// temporaries, only when their process is gone and no open file holds their lock.
void remove_stale_process_files(const std::string& folder_native, std::string_view prefix,
                                std::string_view suffix);

// The run-wide list of failed outputs.
FailedOutputs& failed_outputs();

}  // namespace kestrand
