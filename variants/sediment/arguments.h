// Keyword-argument routines of the sediment build: `SplitArgument` cuts "name op value" arguments
// ("FLAME HEIGHT <= 2", "FILE = x.flt") into name, value and comparison operator; `ArgumentFileName`
// and `StringIsTrue` behave as the shared library's forms and are those routines. `PromptInputFile`
// asks for an input file in the default folder and reads its data path and DEM ID. Texts are
// unpadded std::string; positions in comments count from 1. Failures are printed reports.
#pragma once

#include <string>
#include <string_view>

#include "inputfile/utilities.h"
#include "variants/sediment/error_report.h"

namespace kestrand::sediment {

inline constexpr size_t kArgumentWidth = 120;

// The name is the text before the operator as it stands (leading blanks kept), the value the text
// after it without leading and trailing blanks (cut at 120 characters); the operator is found by
// its first character, "<" or ">" when the argument holds one, else "=", and runs to the first "="
// (cut at 2). An argument without an operator, or with one in its first position, has a blank name
// and is all value; `op`, when given, is left unchanged for an argument without any operator.
void SplitArgument(std::string_view argument, std::string& name, std::string& value,
                   std::string* op = nullptr);

// The value after the first "=" (the whole text without one), left-adjusted, with a three-letter
// extension cut ("FILE = a.b.shp" gives "a.b", "name.ab" stays).
using kestrand::ArgumentFileName;
// True when the first character, or the second after a ".", is "Y", "y", "T" or "t"; a text that is
// blank or only "." is false.
using kestrand::StringIsTrue;

// Writes where the input file is looked for, prompts "Input file name: ", reads one name from the
// console and opens "c:\work\Kestrand\" and that name; its first record gives the data path (a
// "\" appended when it does not end in one), the next the DEM identifier. Failures are reported
// into `errors` and written at once; `dataPath` and `demId` keep what was read before the failure.
void PromptInputFile(std::string& dataPath, std::string& demId, ErrorList& errors);

}  // namespace kestrand::sediment
