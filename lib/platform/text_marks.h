// Byte-order marks at the start of a keyword or control file: a UTF-8 mark (EF BB BF), which
// editors add to text that is otherwise plain, is dropped; a UTF-16 mark (FF FE or FE FF) names
// text of two bytes a character, which no reader here takes. Nothing here prints.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrand {

// Drops a leading UTF-8 byte-order mark from `text`. Returns "" when the text can be read; for a
// text that opens with a UTF-16 mark (either byte order) it returns the one line that refuses the
// file `file_name` and names its encoding, and `text` is left as it was.
std::string drop_byte_order_mark(std::string& text, std::string_view file_name);
// The same for a file's text already split into lines (the mark opens the first line).
std::string drop_byte_order_mark(std::vector<std::string>& lines, std::string_view file_name);

}  // namespace kestrand
