// Test helpers: a fresh temporary folder per test (removed afterwards) that can stand for a
// drive (KESTRAND_DRIVE_X), and small file helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrand::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's Linux path, without a trailing slash.
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(std::string_view name) const;
  // Makes the folder stand for drive `letter` until destruction (restores the old setting).
  void map_drive(char letter);

 private:
  std::string path_;
  std::vector<std::pair<std::string, std::string>> saved_env_;
  std::vector<std::string> unset_env_;
};

void write_text_file(const std::string& path, std::string_view content);
std::string read_text_file(const std::string& path);
std::vector<unsigned char> read_binary_file(const std::string& path);
void write_binary_file(const std::string& path, const std::vector<unsigned char>& bytes);
void make_dirs(const std::string& path);

// Splits text into lines (LF, CR LF removed), trailing blanks of each line stripped.
std::vector<std::string> split_lines(std::string_view text);

}  // namespace kestrand::testing
