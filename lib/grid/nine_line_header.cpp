/*
 * Formats the whole header in memory, then creates the file and writes the text in one call, so
 * the file is touched only once the text is complete.
 */
#include "grid/nine_line_header.h"

#include <cmath>

#include "platform/file_units.h"
#include "platform/fortran_format.h"

namespace kestrand {

namespace {

// F10.3 of a 4-byte cell size when that text reads back as the same float, else its shortest exact
// form right-aligned in 10 characters.
std::string single_cellsize_field(float v) {
  std::string fixed = format_f(static_cast<double>(v), 10, 3);
  if (!std::isfinite(v)) return fixed;
  float back = 0.0f;
  // A cell size of 0.1f gives 0.100, which reads back as the same float and is kept; 1/3600 gives
  // 0.000, which reads back as 0 and falls through to the shortest form.
  if (fixed.find('*') == std::string::npos && parse_list_real(fixed, back) && back == v) return fixed;
  std::string s = free_real(v);
  // Text of 10 or more characters stays whole, so the field widens rather than losing digits.
  if (s.size() < 10) s.insert(0, 10 - s.size(), ' ');
  return s;
}

}  // namespace

std::string nine_line_header_text(const NineLineFrame& frame) {
  const std::string cellsize = frame.cellsize_single ? single_cellsize_field(*frame.cellsize_single)
                                                     : format_f_exact(frame.cellsize, 10, 3);
  std::string text;
  text += "NCOLS " + format_i_whole(frame.ncols, 8) + "\r\n";
  text += "NROWS " + format_i_whole(frame.nrows, 8) + "\r\n";
  text += "XLLCORNER " + format_f_exact(frame.xllcorner, 15, 3) + "\r\n";
  text += "YLLCORNER " + format_f_exact(frame.yllcorner, 15, 3) + "\r\n";
  text += "CELLSIZE " + cellsize + "\r\n";
  text += "NODATA_VALUE " + format_f(-9999.0, 10, 3) + "\r\n";
  text += "BYTEORDER     LSBFIRST\r\n";
  text += "\r\n";
  text += "\r\n";
  return text;
}

bool write_nine_line_header(std::string_view user_path, const NineLineFrame& frame) {
  const std::string text = nine_line_header_text(frame);
  BinaryFile file;
  if (!file.create(user_path)) return false;
  const bool written = file.write(text.data(), text.size());
  // close() comes first so that it runs even after a failed write; the other way round, && would
  // skip it.
  return file.close() && written;
}

}  // namespace kestrand
