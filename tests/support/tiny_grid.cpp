/*
 * Packs the cells row by row into little-endian 4-byte floats, then writes a text header that
 * describes them.
 */
#include "tests/support/tiny_grid.h"

#include <sstream>
#include <stdexcept>

#include "platform/endian.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {

void write_tiny_flt(const std::string& base, const std::vector<std::vector<float>>& rows, double xll,
                    double yll, double cs, double nodata) {
  // The first row sets the width; without rows the header says 0 by 0 and the .flt is empty.
  size_t ncols = rows.empty() ? 0 : rows[0].size();
  for (const auto& r : rows) {
    if (r.size() != ncols) throw std::invalid_argument("write_tiny_flt: rows of different lengths");
  }
  std::vector<unsigned char> bytes(rows.size() * ncols * 4);
  size_t k = 0;
  for (const auto& r : rows)
    for (float v : r) {
      put_le<float>(bytes.data() + k, v);
      k += 4;
    }
  write_binary_file(base + ".flt", bytes);
  std::ostringstream h;
  // 17 significant digits let a reader recover each double exactly.
  h.precision(17);
  h << "ncols " << ncols << "\nnrows " << rows.size() << "\nxllcorner " << xll << "\nyllcorner " << yll
    << "\ncellsize " << cs << "\nNODATA_VALUE " << nodata << "\nbyteorder LSBFIRST\n";
  write_text_file(base + ".hdr", h.str());
}

}  // namespace kestrand::testing
