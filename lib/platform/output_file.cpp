#include "platform/output_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/paths.h"

namespace kestrand {

namespace {

// A temporary name in the folder of the Linux path `final_native`: hidden, and unlike any final
// name the suite writes, so no reader finds it by name or by letter case.
std::string temp_name(const std::string& final_native, unsigned serial) {
  const size_t slash = final_native.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string() : final_native.substr(0, slash + 1);
  const std::string file = slash == std::string::npos ? final_native : final_native.substr(slash + 1);
  return dir + "." + file + ".part" + std::to_string(::getpid()) + "_" + std::to_string(serial);
}

// Removes the final-named file of `user_path`, spelled as the letter-case rule finds it.
void remove_final(const std::string& user_path) {
  if (file_exists(user_path)) ::unlink(resolve_path(user_path).c_str());
}

}  // namespace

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
  const std::string final_native = native_path(user_path);
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = temp_name(final_native, ++serial);
    if (file_.create_new(candidate)) {
      temp_ = candidate;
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
  if (!done_) abandon();
}

OutputFile& OutputSet::add(std::string_view user_path, bool header) {
  if (label_.empty()) label_ = std::string(user_path);
  files_.emplace_back();
  if (header) header_ = files_.size() - 1;
  files_.back().create(user_path);
  return files_.back();
}

bool OutputSet::commit() {
  if (done_) return false;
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

void FailedOutputs::record(std::string_view name) {
  if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.emplace_back(name);
}

FailedOutputs& failed_outputs() {
  static FailedOutputs f;
  return f;
}

}  // namespace kestrand
