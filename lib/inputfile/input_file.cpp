#include "inputfile/input_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <set>

#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/input_identity.h"
#include "platform/output_file.h"
#include "platform/paths.h"
#include "platform/run_state.h"
#include "platform/run_stop.h"
#include "platform/text.h"
#include "platform/text_marks.h"

namespace kestrand {

namespace {

constexpr const char* kNewInputFileRoutine = "NewInputFile in InputFileModule";
constexpr const char* kFindFormatsRoutine = "FindFormats in InputFileModule";
// Where a bare input-file name is looked for.
constexpr const char* kDefaultDirectory = "c:\\work\\Kestrand\\";

// Splits the text of a file into lines: LF and CR LF line ends alike, a last line without a line
// end kept, each line cut at the line width.
std::vector<std::string> split_file_lines(const std::string& text) {
  return split_text_lines(text, INPUTFILETYPE::kLineWidth);
}

// The directory and full name of an input file named `name`: both separators count (a Linux path
// names its directory too); a bare name is looked for in the default directory.
struct InputFileName {
  std::string directory;
  std::string fullName;
};
InputFileName input_file_name(std::string_view name) {
  InputFileName n;
  std::string given(trim_right(name));
  n.directory = directory_part(given);
  n.fullName = given;
  if (n.directory.empty()) {
    n.directory = kDefaultDirectory;
    n.fullName = n.directory + given;
  }
  return n;
}

// The keyword of a line as GetLine splits it (blank for a line without a keyword separator).
std::string line_keyword(std::string_view line, char separator) {
  line = trim_left(line);
  const size_t p = line.find(separator);
  if (p == std::string_view::npos) return {};
  return std::string(trim_right(line.substr(0, std::min(p, INPUTFILETYPE::kArgumentWidth))));
}

// What the readers of this run did with each keyword file's lines, by full file name: the lines
// some reader took, and the keywords of lines passed over by a reader and taken by none.
struct KeywordTally {
  std::set<int> taken;
  std::map<int, std::string> passed;
  std::map<int, std::string> colonless;  // known keywords on lines without a separator
};
struct KeywordTallyState {
  std::map<std::string, KeywordTally> files;
  void reset() { files.clear(); }
};
KeywordTallyState& keyword_tally_state() {
  static KeywordTallyState s;
  return s;
}
// reset_run_state() returns the tally to its start.
[[maybe_unused]] const bool kRunStateResetRegistered =
    register_run_state_reset([] { keyword_tally_state().reset(); });

}  // namespace

INPUTFILETYPE NewInputFile(std::string_view name, std::optional<bool> newFile) {
  INPUTFILETYPE f;
  f.status = -1;
  auto [directory, fullName] = input_file_name(name);

  const bool wantNew = newFile.value_or(false);
  const bool exists = file_exists(fullName);
  if (exists && wantNew) {
    console().free_line("NewInputFile WARNING: input file already exists");
    console().free_line(fullName);
  } else if (!exists && !wantNew) {
    // A folder of that name exists: say so rather than that nothing was found.
    const std::string why = directory_exists(fullName) ? " is a folder, not a file" : "";
    report_now(1000, {.routine = kNewInputFileRoutine,
                      .message = why.empty() ? "Cannot find " + fullName : fullName + why});
    return f;
  }
  f.fileName = fullName;

  if (wantNew) {
    f.nLines = 0;
    f.currentLine = 0;
    f.lines.clear();
  } else {
    std::string text;
    {
      UnitHold hold(fullName);
      f.unit = hold.unit();
      note_input_file(fullName);
      std::ifstream in(resolve_path(fullName), std::ios::binary);
      if (!in) {
        console().free_line("ERROR NewInputFile, Cannot open " + fullName);
        return f;
      }
      try {
        in.seekg(0, std::ios::end);
        std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size > 0) {
          text.resize(static_cast<size_t>(size));
          in.read(text.data(), size);
        }
        if (size < 0 || (size > 0 && in.gcount() != size)) {
          console().free_line("ERROR NewInputFile, Cannot open " + fullName);
          return f;
        }
        // A UTF-8 mark is no part of the first keyword; UTF-16 text is refused, naming its encoding.
        if (const std::string refusal = drop_byte_order_mark(text, fullName); !refusal.empty()) {
          console().free_line("ERROR NewInputFile, " + refusal);
          return f;
        }
        f.lines = split_file_lines(text);
      } catch (const std::bad_alloc&) {
        console().free_line("ERROR NewInputFile; cannot allocate memory to hold file contents");
        return f;
      }
    }
    f.nLines = static_cast<int>(f.lines.size());
    f.unit = 0;
    f.currentLine = 1;
  }
  f.directory = directory;
  f.status = 0;
  return f;
}

void INPUTFILETYPE::GetLine(std::string* keyword, std::vector<std::string>* arguments, int* lineNumber,
                            size_t keywordWidth) {
  status = -1;
  if (nLines <= 0 || lines.empty()) return;
  if (keyword != nullptr) keyword->clear();
  if (arguments != nullptr) arguments->clear();

  const int held = std::min(nLines, static_cast<int>(lines.size()));
  std::string_view line;
  for (;;) {
    if (currentLine > held) {
      currentLine = held;
      return;
    }
    // A cursor taken below 1 by BackUpLine reads line 1.
    int index = std::max(currentLine, 1);
    if (lineNumber != nullptr) *lineNumber = index;
    currentLine = index + 1;
    line = trim_left(lines[static_cast<size_t>(index - 1)]);
    if (!line.empty() && line.front() != commentCharacter) {
      if (recording_) {
        lastLine_ = index;
        if (lineMarks_.size() < static_cast<size_t>(index)) lineMarks_.resize(static_cast<size_t>(index), 0);
        std::uint8_t& mark = lineMarks_[static_cast<size_t>(index - 1)];
        if (mark == 0) mark = 1;
      }
      break;
    }
  }

  // The keyword is the text before the first separator; without one the whole line is arguments.
  size_t p = line.find(keywordSeparator);
  std::string_view rest = line;
  if (p != std::string_view::npos) {
    if (keyword != nullptr) *keyword = std::string(trim_right(line.substr(0, std::min(p, keywordWidth))));
    rest = line.substr(p + 1);
  }

  std::vector<std::string> found;
  bool afterSeparator = false;
  for (;;) {
    size_t lead = 0;
    while (lead < rest.size() && is_blank_tab_nul(rest[lead])) ++lead;
    rest.remove_prefix(lead);
    if (rest.empty()) {
      if (afterSeparator) found.emplace_back();
      break;
    }
    if (rest.front() == commentCharacter) break;

    size_t hash = rest.find(commentCharacter);
    size_t c = (hash != std::string_view::npos) ? hash : trim_right_btn(rest).size();
    size_t s = rest.find(argumentSeparator);
    // A double quote before the separator protects separators up to its closing quote.
    size_t q = rest.find('"');
    if (s != std::string_view::npos && q != std::string_view::npos && q < s) {
      size_t close = rest.find('"', q + 1);
      if (close != std::string_view::npos) s = rest.find(argumentSeparator, close + 1);
    }

    bool last = (s == std::string_view::npos) || (hash != std::string_view::npos && hash < s);
    std::string_view arg = rest.substr(0, last ? c : s);
    size_t n = arg.size();
    while (n > 0 && (is_blank_tab_nul(arg[n - 1]) || arg[n - 1] == commentCharacter)) --n;
    found.emplace_back(arg.substr(0, std::min(n, kArgumentWidth)));
    if (last) break;
    rest.remove_prefix(s + 1);
    afterSeparator = true;
  }
  if (arguments != nullptr) *arguments = std::move(found);
  status = 0;
}

void INPUTFILETYPE::PutLine(const std::optional<std::string>& keyword,
                            const std::optional<std::vector<std::string>>& arguments,
                            const std::optional<std::string>& comment, std::optional<int> lineNumber) {
  status = -1;
  // A line number outside the lines held changes nothing.
  if (lineNumber && (*lineNumber < 1 || *lineNumber > nLines || *lineNumber > static_cast<int>(lines.size())))
    return;
  std::string l;
  if (keyword) {
    l = std::string(trim_right(*keyword));
    l += keywordSeparator;
  }
  if (arguments && !arguments->empty()) {
    for (size_t i = 0; i < arguments->size(); ++i) {
      l.resize(trim_right(l).size());
      l += ' ';
      l += trim_right((*arguments)[i]);
      if (i + 1 < arguments->size()) l += argumentSeparator;
    }
  }
  if (comment) {
    l.resize(trim_right(l).size());
    l += " # ";
    l += trim_right(*comment);
  }
  if (l.size() > kLineWidth) l.resize(kLineWidth);
  if (lineNumber) {
    lines[static_cast<size_t>(*lineNumber - 1)] = std::move(l);
  } else {
    lines.resize(static_cast<size_t>(nLines));
    lines.push_back(std::move(l));
    nLines = static_cast<int>(lines.size());
    currentLine = nLines;
  }
  status = 0;
}

void INPUTFILETYPE::BeginKeywordReading() {
  // A record left open by an earlier reader is handed on first.
  EndKeywordReading();
  lineMarks_.assign(static_cast<size_t>(std::max(nLines, 0)), 0);
  recording_ = true;
  lastLine_ = 0;
}

void INPUTFILETYPE::PassOverLine() {
  if (!recording_ || lastLine_ < 1) return;
  std::uint8_t& mark = lineMarks_[static_cast<size_t>(lastLine_ - 1)];
  if (mark < 2) mark = 2;
}

void INPUTFILETYPE::TakeLine() {
  if (!recording_ || lastLine_ < 1) return;
  lineMarks_[static_cast<size_t>(lastLine_ - 1)] = 3;
}

void INPUTFILETYPE::KnowKeywords(std::span<const std::string_view> keywords) {
  if (!recording_) return;
  for (const std::string_view k : keywords) knownKeywords_.push_back(to_upper(trim(k)));
}

void INPUTFILETYPE::EndKeywordReading() {
  if (!recording_) return;
  recording_ = false;
  KeywordTally& tally = keyword_tally_state().files[input_file_name(fileName).fullName];
  const size_t n = std::min(lineMarks_.size(), lines.size());
  for (size_t i = 0; i < n; ++i) {
    const int line = static_cast<int>(i) + 1;
    if (lineMarks_[i] == 1 || lineMarks_[i] == 3) {
      tally.taken.insert(line);
      tally.passed.erase(line);
      tally.colonless.erase(line);
    } else if (lineMarks_[i] == 2 && tally.taken.count(line) == 0) {
      tally.passed[line] = line_keyword(lines[i], keywordSeparator);
      // A line without a separator whose text is a keyword of this reader lost its colon.
      const std::string_view text = lines[i];
      if (text.find(keywordSeparator) == std::string_view::npos) {
        const std::string word(trim(text.substr(0, text.find(commentCharacter))));
        const std::string upper = to_upper(word);
        if (!word.empty() &&
            std::find(knownKeywords_.begin(), knownKeywords_.end(), upper) != knownKeywords_.end())
          tally.colonless[line] = word;
      }
    }
  }
  lineMarks_.clear();
  lineMarks_.shrink_to_fit();
  knownKeywords_.clear();
  lastLine_ = 0;
}

void ReportUnknownKeywords(std::string_view name) {
  auto& files = keyword_tally_state().files;
  const auto found = files.find(input_file_name(name).fullName);
  if (found == files.end()) return;
  for (const auto& [line, keyword] : found->second.passed) {
    if (keyword.empty()) {
      const auto lost = found->second.colonless.find(line);
      if (lost != found->second.colonless.end())
        console().free_line("WARNING: " + found->first + " line " + std::to_string(line) + ": keyword " +
                            lost->second + " without its colon; line skipped");
      continue;
    }
    const std::string where = found->first + " line " + std::to_string(line);
    console().free_line("WARNING: " + where + ": unknown keyword " + keyword + "; line skipped");
    // A keyword that asks for an output (a misspelt "OUTPUT ..." line) is a request the run cannot
    // make: the run names it again after its other outputs and fails.
    if (to_upper(keyword).rfind("OUTPUT", 0) == 0)
      record_unmade_request(keyword + " (" + where + ": unknown keyword)");
  }
  files.erase(found);
}

void INPUTFILETYPE::SetLine(std::optional<int> n) {
  currentLine = (n && *n >= 1 && *n <= nLines) ? *n : 1;
}

void INPUTFILETYPE::CountEntries(int& count) {
  int remembered = currentLine;
  count = 0;
  std::string keyword;
  std::vector<std::string> args;
  for (;;) {
    GetLine(&keyword, &args);
    if (status != 0) break;
    ++count;
  }
  SetLine(remembered);
}

void INPUTFILETYPE::countItemsInList(int& count) {
  status = -1;
  int remembered = LineNumber();
  count = 0;
  std::string keyword;
  std::vector<std::string> args;
  for (;;) {
    GetLine(&keyword, &args);
    if (status != 0) return;
    if (keyword.find("END LIST") != std::string::npos) {
      SetLine(remembered);
      return;
    }
    ++count;
  }
}

void INPUTFILETYPE::ClearLines() {
  nLines = 0;
  currentLine = 0;
  lines.clear();
  lines.shrink_to_fit();
}

void INPUTFILETYPE::Save() {
  status = -1;
  // The unit on which the file is still registered is reused; otherwise a free one is taken.
  std::optional<int> held = file_units().unit_of(fileName);
  bool acquired = false;
  if (unit >= 1 && held && *held == unit) {
    // written through its own unit
  } else {
    unit = file_units().acquire(fileName);
    acquired = true;
  }
  auto release = [&]() {
    if (acquired) file_units().release(unit);
  };

  // Written under a temporary name and renamed over the file when whole: a run that stops half
  // way leaves the earlier file as it was.
  OutputText out;
  if (is_blank(fileName) || !out.open(fileName)) {
    console().free_line("ERROR InputUnit%Save; unable to open file " + fileName);
    release();
    return;
  }
  // Each line is one record of exactly the line width, its trailing blanks written too.
  const int n = std::min(nLines, static_cast<int>(lines.size()));
  bool written = true;
  for (int i = 0; i < n && written; ++i) {
    const std::string& l = lines[static_cast<size_t>(i)];
    std::string record = l.substr(0, std::min(l.size(), kLineWidth));
    record.resize(kLineWidth, ' ');
    record += '\n';
    written = out.append(record);
  }
  written = written && out.commit();
  release();
  if (!written) {
    // A failed write is never reported as success.
    console().free_line("ERROR InputUnit%Save; unable to write file " + fileName);
    return;
  }
  status = 0;
}

void INPUTFILETYPE::CloseInputFile(std::optional<bool> save) {
  // A reader that closes the file ends its record while the lines are still held.
  EndKeywordReading();
  if (save.value_or(false)) Save();
  if (unit > 0) {
    std::optional<int> held = file_units().unit_of(fileName);
    if (held && *held == unit) file_units().release(unit);
  }
  directory.clear();
  fileName.clear();
  lines.clear();
  lines.shrink_to_fit();
}

void INPUTFILETYPE::findFormats(std::vector<int>& length, std::vector<std::string>& dataType,
                                std::vector<int>& decCnt) {
  status = -1;
  int remembered = LineNumber();
  SetLine();

  std::vector<std::string> fields;
  GetLine(nullptr, &fields);
  if (status != 0 || fields.empty()) {
    status = -1;
    return;
  }
  const size_t nFields = fields.size();
  std::vector<std::int64_t> largest, smallest;
  try {
    length.assign(nFields, 0);
    dataType.assign(nFields, "U ");
    decCnt.assign(nFields, 0);
    largest.assign(nFields, 0);
    smallest.assign(nFields, 0);
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kFindFormatsRoutine, .objectName = "length, dataType, decCnt arrays"});
    status = -1;
    return;
  }

  static constexpr std::string_view kNumberCharacters = "-+E1234567890.";
  int lineNo = 0;
  for (;;) {
    GetLine(nullptr, &fields, &lineNo);
    if (status != 0 || fields.empty()) break;
    if (fields.size() != nFields) {
      console().free_line("WARNING Missing fields, line " + std::to_string(lineNo));
      continue;
    }
    for (size_t i = 0; i < nFields; ++i) {
      std::string_view v = trim_right_btn(fields[i]);
      const int w = static_cast<int>(v.size());
      if (w == 0) continue;
      length[i] = std::max(length[i], w);
      if (dataType[i] == "C ") continue;
      if (v.find_first_not_of(kNumberCharacters) != std::string_view::npos) {
        dataType[i] = "C ";
        continue;
      }
      size_t dot = v.find('.');
      if (dot != std::string_view::npos) {
        dataType[i] = (w <= 8) ? "R4" : "R8";
        decCnt[i] = std::max(decCnt[i], static_cast<int>(v.size() - dot - 1));
        continue;
      }
      if (dataType[i][0] == 'R') continue;
      std::int64_t iv = 0;
      if (parse_list_int(v, iv)) {
        dataType[i] = "I4";
        decCnt[i] = 0;
        largest[i] = std::max(largest[i], iv);
        smallest[i] = std::min(smallest[i], iv);
        continue;
      }
      // Made of number characters but no 64-bit integer: a real in exponent form (1E5) or an
      // integer beyond 64 bits is a real column; anything else (a lone E or -) is text.
      double rv = 0.0;
      if (parse_list_real(v, rv)) {
        dataType[i] = (w <= 8) ? "R4" : "R8";
      } else {
        dataType[i] = "C ";
      }
    }
  }

  // Integer columns beyond 32 bits, either way, become 64-bit.
  for (size_t i = 0; i < nFields; ++i) {
    if (dataType[i] == "I4" && (largest[i] > std::numeric_limits<std::int32_t>::max() ||
                                smallest[i] < std::numeric_limits<std::int32_t>::min()))
      dataType[i] = "I8";
  }
  SetLine(remembered);
  status = 0;
}

}  // namespace kestrand
