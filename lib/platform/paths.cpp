/*
 * Turns the user's path texts into Linux paths and answers file-system questions about them.
 * `native_path` works on the text and the drive variables alone; `resolve_path` builds on it and
 * searches the last folder for a case variant of the name. The file queries and `remove_file` go
 * through `resolve_path`, while `directory_exists` and `free_space` use `native_path`, so folder
 * names must match in case. Nothing is cached: the environment and the folder are read again at
 * each call.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "platform/input_identity.h"
#include "platform/text.h"

namespace kestrand {

std::string native_path(std::string_view user_path) {
  std::string p(user_path);
  while (!p.empty() && p.back() == ' ') p.pop_back();
  std::string root;
  // A drive path is always taken from the drive's root, so "c:data\x" gives the same result as
  // "c:\data\x".
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    std::string var = std::string("KESTRAND_DRIVE_") + letter;
    const char* env = std::getenv(var.c_str());
    root = (env != nullptr && env[0] != '\0') ? std::string(env) : std::string();
    p = p.substr(2);
    for (char& c : p)
      if (c == '\\') c = '/';
    if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
    // With KESTRAND_DRIVE_C set to "/home/u/demo/", "c:\data\elev.flt" becomes
    // "/home/u/demo/data/elev.flt"; without this step the join would hold "//". A root of "/"
    // becomes empty, which gives the same path as an unset variable.
    if (!root.empty() && root.back() == '/') root.pop_back();
    return root + p;
  }
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string drive_folders_text(std::string_view message, bool unmappedOnly) {
  std::string letters;
  // Written as `k + 2 < size` because `size - 2` would wrap round for a message shorter than two
  // characters.
  for (size_t k = 0; k + 2 < message.size(); ++k) {
    const unsigned char c = static_cast<unsigned char>(message[k]);
    if (!std::isalpha(c) || message[k + 1] != ':' || (message[k + 2] != '\\' && message[k + 2] != '/'))
      continue;
    // A drive starts a word: neither "abc:\" nor the "c:\" of "d:c:\" is one.
    if (k > 0) {
      const unsigned char before = static_cast<unsigned char>(message[k - 1]);
      if (std::isalnum(before) || before == '_' || before == ':') continue;
    }
    const char letter = static_cast<char>(std::tolower(c));
    if (letters.find(letter) == std::string::npos) letters += letter;
  }
  std::string text;
  for (const char letter : letters) {
    const std::string var = std::string("KESTRAND_DRIVE_") + static_cast<char>(std::toupper(letter));
    const char* env = std::getenv(var.c_str());
    const bool set = env != nullptr && env[0] != '\0';
    if (set && unmappedOnly) continue;
    text += text.empty() ? "Drive " : "; drive ";
    text += std::string(1, letter) + ": is the folder " + (set ? std::string(env) : std::string("/")) + " (" +
            var + (set ? ")" : " is not set)");
  }
  return text;
}

namespace {

bool stat_path(const std::string& p, struct stat& st) {
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

// Only the last part of the path is matched ignoring case; a folder spelled in the wrong case
// makes `opendir` fail and the exact text comes back.
std::string resolve_path(std::string_view user_path) {
  std::string exact = native_path(user_path);
  struct stat st;
  if (exact.empty() || stat_path(exact, st)) return exact;
  size_t slash = exact.find_last_of('/');
  std::string dir = (slash == std::string::npos) ? std::string(".") : exact.substr(0, slash + 1);
  std::string name = (slash == std::string::npos) ? exact : exact.substr(slash + 1);
  if (name.empty()) return exact;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return exact;
  std::string found;
  int matches = 0;
  while (dirent* e = ::readdir(d)) {
    if (iequals(e->d_name, name)) {
      ++matches;
      found = e->d_name;
    }
  }
  ::closedir(d);
  // With both "ELEV.FLT" and "elev.flt" present, a request for "Elev.flt" counts two matches and
  // keeps the exact name, since picking one would depend on the order `readdir` lists them.
  if (matches != 1) return exact;
  return (slash == std::string::npos) ? found : exact.substr(0, slash + 1) + found;
}

bool file_exists(std::string_view user_path) {
  struct stat st;
  return stat_path(resolve_path(user_path), st) && S_ISREG(st.st_mode);
}

bool path_exists(std::string_view user_path) {
  struct stat st;
  return stat_path(resolve_path(user_path), st);
}

bool directory_exists(std::string_view user_path) {
  struct stat st;
  std::string p = native_path(user_path);
  return stat_path(p, st) && S_ISDIR(st.st_mode);
}

std::int64_t file_size(std::string_view user_path) {
  struct stat st;
  if (!stat_path(resolve_path(user_path), st) || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t free_space(std::string_view user_dir) {
  const std::string dir = user_dir.empty() ? std::string(".") : native_path(user_dir);
  struct statvfs fs;
  if (::statvfs(dir.c_str(), &fs) != 0) return -1;
  // The product is formed in floating point because blocks times block size could overflow 64
  // bits; the limit below lies just under INT64_MAX (about 9.22e18), so the cast stays in range.
  const long double bytes = static_cast<long double>(fs.f_bavail) * static_cast<long double>(fs.f_frsize);
  return bytes >= 9.2e18L ? INT64_MAX : static_cast<std::int64_t>(bytes);
}

bool remove_file(std::string_view user_path) {
  // Resolved once, before the unlink: afterwards a case variant could no longer be found, and
  // `forget_input` must get the path that was removed.
  const std::string native = resolve_path(user_path);
  if (::unlink(native.c_str()) != 0) return false;
  // Removed by the run itself: no input of the run has changed.
  forget_input(native);
  return true;
}

std::string directory_part(std::string_view user_path) {
  // `file_part` splits at the same place, so the two parts joined give back the user's text;
  // "c:elev.flt" has no separator and is all file part.
  size_t k = user_path.find_last_of("\\/");
  return k == std::string_view::npos ? std::string() : std::string(user_path.substr(0, k + 1));
}

std::string file_part(std::string_view user_path) {
  size_t k = user_path.find_last_of("\\/");
  return k == std::string_view::npos ? std::string(user_path) : std::string(user_path.substr(k + 1));
}

}  // namespace kestrand
