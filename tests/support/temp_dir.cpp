/*
 * Gives a test its scratch folder and the plain file reads and writes around it. The constructor
 * creates the folder, map_drive points a process-wide environment variable at it, and the
 * destructor puts the environment back before deleting the folder. The writers throw
 * std::runtime_error when a file cannot be opened, whereas the readers then return empty content.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrand::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kestrand_test_XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  for (auto& [k, v] : saved_env_) setenv(k.c_str(), v.c_str(), 1);
  for (auto& k : unset_env_) unsetenv(k.c_str());
  // With an error_code, remove_all reports a failed deletion there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void TempDir::map_drive(char letter) {
  std::string var = std::string("KESTRAND_DRIVE_") + static_cast<char>(std::toupper(letter));
  const char* old = std::getenv(var.c_str());
  if (old != nullptr) {
    // Stores a copy of the text, since the setenv below may invalidate the pointer from getenv.
    saved_env_.emplace_back(var, old);
  } else {
    unset_env_.push_back(var);
  }
  setenv(var.c_str(), path_.c_str(), 1);
}

void write_text_file(const std::string& path, std::string_view content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_text_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<unsigned char> read_binary_file(const std::string& path) {
  std::string s = read_text_file(path);
  return std::vector<unsigned char>(s.begin(), s.end());
}

void write_binary_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

void make_dirs(const std::string& path) {
  std::filesystem::create_directories(path);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\n\nb\n" gives "a", "", "b": inner empty lines stay, a final newline adds none, and empty
  // text gives no lines.
  while (start < text.size()) {
    size_t e = text.find('\n', start);
    if (e == std::string_view::npos) e = text.size();
    std::string line(text.substr(start, e - start));
    // The CR must go first, or blanks before it would survive: "a \r" becomes "a".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    start = e + 1;
  }
  return lines;
}

}  // namespace kestrand::testing
