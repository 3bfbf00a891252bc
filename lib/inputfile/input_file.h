// The keyword input file held in memory (`INPUTFILETYPE`): numbered lines (1-based) handed to the
// readers one at a time, split into a keyword and arguments, with a cursor readers move back and
// forth. Operations leave `status` -1 on failure and 0 on success; failures are printed reports.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrand {

struct ATTRIBUTETYPE;
struct RASTERTYPE;

class INPUTFILETYPE {
 public:
  static constexpr size_t kLineWidth = 2048;
  static constexpr size_t kArgumentWidth = 120;

  int status = 0;
  int currentLine = 0;
  int nLines = 0;
  int unit = 0;
  char keywordSeparator = ':';
  char commentCharacter = '#';
  char argumentSeparator = ',';
  std::string directory;
  std::string fileName;
  // The lines, line 1 first (without line ends; not padded).
  std::vector<std::string> lines;

  int NumLines() const { return nLines; }
  // Number of keyword lines from the cursor to the end; the cursor is set back.
  void CountEntries(int& count);
  // The next line's keyword (cut at `keywordWidth`) and arguments; status -1 when none is left.
  void GetLine(std::string* keyword = nullptr, std::vector<std::string>* arguments = nullptr,
               int* lineNumber = nullptr, size_t keywordWidth = kArgumentWidth);
  // Replaces line `lineNumber` or appends a line.
  void PutLine(const std::optional<std::string>& keyword = std::nullopt,
               const std::optional<std::vector<std::string>>& arguments = std::nullopt,
               const std::optional<std::string>& comment = std::nullopt,
               std::optional<int> lineNumber = std::nullopt);
  void SetLine(std::optional<int> n = std::nullopt);
  void CloseInputFile(std::optional<bool> save = std::nullopt);
  void ClearLines();
  void Save();
  // Column formats of a comma-separated table held in the object.
  void findFormats(std::vector<int>& length, std::vector<std::string>& dataType, std::vector<int>& decCnt);
  int LineNumber() const { return currentLine; }
  void BackUpLine() { --currentLine; }
  // Reads the ATTRIBUTE LIST and RASTER LIST blocks into the attribute list (entries held on entry
  // are kept first), the raster list and the node-list flag (attribute_list.cpp).
  void ReadList(std::vector<ATTRIBUTETYPE>& attributeList, std::vector<RASTERTYPE>* rasterList = nullptr,
                bool* nodeListFlag = nullptr);
  // Number of keyword lines from the cursor up to the one whose keyword holds "END LIST".
  void countItemsInList(int& count);

  // Keyword judging. Between BeginKeywordReading and EndKeywordReading every line handed out by
  // GetLine counts as taken by the reader, unless the reader calls PassOverLine for it (a keyword
  // that is none of its own; a later read of the line does not take it back) and no TakeLine
  // follows (a keyword one of the reader's passes knows while another passes over it). At the end
  // the reader's record joins the run's tally for this file (`ReportUnknownKeywords`).
  void BeginKeywordReading();
  void PassOverLine();
  void TakeLine();
  void EndKeywordReading();
  // The keywords the recording reader knows, compared without letter case. A line it passes over
  // that has no keyword separator and whose text (up to a comment, trimmed) is one of them is a
  // keyword that lost its colon, and its setting would be lost: `ReportUnknownKeywords` names it.
  void KnowKeywords(std::span<const std::string_view> keywords);
  void KnowKeywords(std::initializer_list<std::string_view> keywords) {
    KnowKeywords(std::span<const std::string_view>(keywords.begin(), keywords.size()));
  }

 private:
  // Per line while a reader records: 0 not read, 1 read, 2 passed over, 3 taken.
  std::vector<std::uint8_t> lineMarks_;
  std::vector<std::string> knownKeywords_;  // upper case, while a reader records
  bool recording_ = false;
  int lastLine_ = 0;
};

// Records one reader's keyword lines for the time the object lives (every exit, errors included).
class KeywordReading {
 public:
  explicit KeywordReading(INPUTFILETYPE& file) : file_(file) { file_.BeginKeywordReading(); }
  ~KeywordReading() { file_.EndKeywordReading(); }

  // The next line as GetLine reads it, into `keyword` and `arguments` (and its line number); false
  // at the end of the file. A reader's loop over its keyword lines is `while (reading.next(k, a))`.
  // The reader's keywords (INPUTFILETYPE::KnowKeywords).
  void knows(std::span<const std::string_view> keywords) { file_.KnowKeywords(keywords); }
  void knows(std::initializer_list<std::string_view> keywords) { file_.KnowKeywords(keywords); }
  bool next(std::string& keyword, std::vector<std::string>& arguments, int* lineNumber = nullptr) {
    file_.GetLine(&keyword, &arguments, lineNumber);
    return file_.status == 0;
  }
  KeywordReading(const KeywordReading&) = delete;
  KeywordReading& operator=(const KeywordReading&) = delete;

 private:
  INPUTFILETYPE& file_;
};

// After every reader of the run has read the keyword file `name` (named as for NewInputFile): one
// console line "WARNING: <file> line <n>: unknown keyword <keyword>; line skipped" for each keyword
// line that a reader passed over and none took, in line order, and "WARNING: <file> line <n>:
// keyword <text> without its colon; line skipped" for each line without a colon whose text a reader
// knows as a keyword (KnowKeywords). The file's tally is then dropped, so
// the file is judged once. Lines no recording reader read are not judged. An unknown keyword that
// begins with OUTPUT (any letter case) asks for an output no reader makes: it is also recorded as an
// unmade request (`record_unmade_request`), which fails the run after its other outputs.
void ReportUnknownKeywords(std::string_view name);

// Loads the keyword file `name` (a bare name is looked for in "c:\work\Kestrand\"), or starts an
// empty one with `newFile`.
INPUTFILETYPE NewInputFile(std::string_view name, std::optional<bool> newFile = std::nullopt);

}  // namespace kestrand
