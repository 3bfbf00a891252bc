/*
 * Cuts keyword arguments into name, operator and value, and asks the user for the file that gives
 * the data path and DEM identifier. The cutting works on the passed text alone. The prompt goes
 * from console to file, reads two records in order, and stops at the first failure with a report.
 */
#include "variants/sediment/arguments.h"

#include <fstream>
#include <string>

#include "platform/console.h"
#include "platform/input_identity.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand::sediment {

namespace {

constexpr const char* kDefaultDirectory = "c:\\work\\Kestrand\\";
constexpr size_t kFileNameWidth = 256;

}  // namespace

void SplitArgument(std::string_view argument, std::string& name, std::string& value, std::string* op) {
  const size_t sk = argument.find_first_of("<>");
  const size_t ek = argument.find('=');
  const size_t s = sk == std::string_view::npos ? 0 : sk + 1;  // 1-based, 0: none
  const size_t e = ek == std::string_view::npos ? 0 : ek + 1;
  // For "FLAME HEIGHT <= 2", s is 14 and e is 15, so v is 15 and n is 14: the name is the first 13
  // characters, the operator "<=" and the value "2".
  const size_t v = e != 0 ? e : s;  // the value starts after position v
  const size_t n = s != 0 ? s : e;  // the name ends before position n
  if (v > 1) {
    name = std::string(argument.substr(0, n - 1));
    value = cut(trim(argument.substr(v)), kArgumentWidth);
  } else {
    name.clear();
    value = cut(argument, kArgumentWidth);
  }
  if (op != nullptr && n >= 1) *op = v < n ? std::string() : cut(argument.substr(n - 1, v - n + 1), 2);
}

void PromptInputFile(std::string& dataPath, std::string& demId, ErrorList& errors) {
  console().free_line(std::string("Input file assumed to be in directory ") + kDefaultDirectory);
  console().write("Input file name: ");
  const std::string answer = read_name_item(console().read_line());
  const std::string fileName =
      cut(std::string(kDefaultDirectory) + std::string(trim_right(answer)), kFileNameWidth);

  note_input_file(fileName);
  std::ifstream in(resolve_path(fileName), std::ios::binary);
  if (!in) {
    sediment::ReportError(errors, 1, {.fileName = fileName});
    return;
  }
  std::string line;
  // A blank first record gives no path: reported like an unreadable one (a blank path would
  // otherwise become the root folder "\").
  std::string path;
  if (std::getline(in, line)) {
    // The file is opened in binary, so a CRLF line end leaves its "\r" on the record.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    path = read_name_item(line);
  }
  if (is_blank(path)) {
    sediment::ReportError(errors, 3, {.fileName = fileName, .message1 = "Error reading path"});
    return;
  }
  if (path.back() != '\\') path += '\\';
  // Stored before the identifier is read, so a missing DEM ID still leaves the new path with the
  // caller.
  dataPath = path;

  std::string id;
  if (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    id = read_name_item(line);
  }
  if (is_blank(id)) {
    sediment::ReportError(errors, 3, {.fileName = fileName, .message1 = "Error reading DEMID"});
    return;
  }
  demId = id;
}

}  // namespace kestrand::sediment
