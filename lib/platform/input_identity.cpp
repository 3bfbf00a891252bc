#include "platform/input_identity.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/run_stop.h"

namespace kestrand {

namespace {

// What tells one version of a file from another without reading it: a file rewritten in place
// gets a new modification time (and mostly a new size), one replaced by a rename a new inode.
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeSeconds = 0;
  std::int64_t mtimeNanoseconds = 0;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

struct Noted {
  std::string native;
  std::string user;
  Identity identity;
};

// Readers on several threads may note inputs at once: every use of the notes holds `mutex`.
struct InputNotes {
  std::mutex mutex;
  bool runOn = false;
  bool changed = false;
  std::vector<Noted> inputs;             // in the order they were first read
  std::map<std::string, size_t> byPath;  // index into `inputs`
  std::set<std::string> writtenInPlace;  // files the run opened to write
  void clear() {
    changed = false;
    inputs.clear();
    byPath.clear();
    writtenInPlace.clear();
  }
};

InputNotes& notes() {
  static InputNotes n;
  return n;
}

std::vector<std::string (*)()>& loss_checks() {
  static std::vector<std::string (*)()> checks;
  return checks;
}

// Not called with the notes' mutex held.
[[noreturn]] void stop_for_changed(const std::string& user) {
  {
    std::lock_guard lock(notes().mutex);
    notes().changed = true;
  }
  const std::string why = "ERROR: input " + user +
                          " was changed by another program during this run; the run ends here, before its "
                          "next output replaces any file";
  console().free_line(why);
  throw RunStopped(why);
}

void note(const Identity& id, const std::string& native, std::string_view user_path) {
  InputNotes& n = notes();
  std::string changed;
  {
    std::lock_guard lock(n.mutex);
    if (n.writtenInPlace.count(native) != 0) return;
    const auto at = n.byPath.find(native);
    if (at == n.byPath.end()) {
      n.byPath.emplace(native, n.inputs.size());
      n.inputs.push_back({native, std::string(user_path), id});
      return;
    }
    // Read again: the run has used the version it noted first, so another one now is a change.
    if (n.inputs[at->second].identity == id) return;
    changed = n.inputs[at->second].user;
  }
  stop_for_changed(changed);
}

void forget_locked(InputNotes& n, const std::string& native) {
  const auto at = n.byPath.find(native);
  if (at == n.byPath.end()) return;
  const size_t index = at->second;
  n.inputs.erase(n.inputs.begin() + static_cast<std::ptrdiff_t>(index));
  n.byPath.erase(at);
  for (auto& entry : n.byPath)
    if (entry.second > index) --entry.second;
}

}  // namespace

void begin_input_run() {
  std::lock_guard lock(notes().mutex);
  notes().clear();
  notes().runOn = true;
}

void end_input_run() {
  std::lock_guard lock(notes().mutex);
  notes().clear();
  notes().runOn = false;
}

void note_input(int fd, const std::string& native, std::string_view user_path) {
  if (fd < 0) return;
  {
    std::lock_guard lock(notes().mutex);
    if (!notes().runOn) return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  note(identity_of(st), native, user_path);
}

void note_input_file(std::string_view user_path) {
  {
    std::lock_guard lock(notes().mutex);
    if (!notes().runOn) return;
  }
  const std::string native = resolve_path(user_path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  note(identity_of(st), native, user_path);
}

void note_written_in_place(const std::string& native) {
  InputNotes& n = notes();
  std::lock_guard lock(n.mutex);
  if (!n.runOn) return;
  forget_locked(n, native);
  n.writtenInPlace.insert(native);
}

void forget_input(const std::string& native) {
  InputNotes& n = notes();
  std::lock_guard lock(n.mutex);
  forget_locked(n, native);
}

void check_inputs() {
  InputNotes& n = notes();
  std::string changed;
  {
    std::lock_guard lock(n.mutex);
    if (!n.runOn) return;
    for (const auto lost : loss_checks()) {
      changed = lost();
      if (!changed.empty()) break;
    }
    for (size_t i = 0; changed.empty() && i < n.inputs.size(); ++i) {
      struct stat st;
      if (::stat(n.inputs[i].native.c_str(), &st) != 0 || !(identity_of(st) == n.inputs[i].identity))
        changed = n.inputs[i].user;
    }
  }
  if (!changed.empty()) stop_for_changed(changed);
}

bool register_input_loss_check(std::string (*lost)()) {
  loss_checks().push_back(lost);
  return true;
}

bool inputs_changed() {
  std::lock_guard lock(notes().mutex);
  return notes().changed;
}

}  // namespace kestrand
