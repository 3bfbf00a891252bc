/*
 * Builds the table as text, one CRLF line per OFE under a header, and hands it to an output set in
 * pieces. A failure at opening, writing, closing or committing ends in the same stop, and the
 * commit is tried only when the steps before it succeeded.
 */
#include "mirrabel/profile_table.h"

#include "mirrabel/grid_files.h"
#include "mirrabel/stop_sequence.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/output_file.h"

namespace kestrand::mirrabel {

std::string profile_table_header() {
  std::string h = " ID,N_OFE,LENGTH_M,WIDTH_M,ASPECT_DEG,N_SEGS,SEVERITY,VEGCLASS";
  for (int n = 1; n <= 20; ++n) h += ",SEG" + std::to_string(n) + "_P_L,SEG" + std::to_string(n) + "_GRAD";
  return h;
}

std::string profile_record(std::int32_t id, const HillslopeRecord& h, std::int32_t K, float CELLSIZE) {
  const OfeRecord& o = h.OFE[static_cast<std::size_t>(K - 1)];
  const float length = o.OLENGTH * CELLSIZE;
  const float width = h.HWIDTH * CELLSIZE;
  std::string r = format_i(id, 10);
  // OFEs are numbered backwards: with NOFE 3, record K = 1 is written as 3 and K = 3 as 1.
  r += ',' + format_i(h.NOFE - K + 1, 2);
  r += ',' + format_f(length, 10, 2);
  r += ',' + format_f(width, 8, 2);
  r += ',' + format_f(h.HASPECT, 8, 2);
  r += ',' + format_i(o.NSEGS, 2);
  r += ',' + format_i(o.OSEV, 1);
  r += ',' + format_i(o.OVEG, 1);
  // Only NSEGS pairs are written, so a line with fewer than 20 segments has fewer fields than the
  // header.
  for (std::int32_t n = 1; n <= o.NSEGS; ++n) {
    r += ',' + format_f(o.LSUM[static_cast<std::size_t>(n - 1)], 10, 2);
    r += ',' + format_f(o.SLOPE[static_cast<std::size_t>(n - 1)], 10, 8);
  }
  return r;
}

void write_profile_table(const MirrabelData& d) {
  const std::string name = data_file(d, "slope_class_", ".csv");
  OutputSet set;  // a new output file, renamed into place only when whole
  OutputFile& file = set.add(name);
  bool ok = file.is_open();
  std::string text = profile_table_header() + "\r\n";
  for (const auto& [id, h] : d.SLOPE.records()) {
    if (h.NCELL < 1) continue;
    for (std::int32_t K = 1; K <= h.NOFE; ++K) text += profile_record(id, h, K, d.CELLSIZE) + "\r\n";
    // Written in pieces of about a megabyte.
    if (text.size() >= (1u << 20)) {
      ok = ok && file.write(text.data(), text.size());
      // Cleared even after a failed write, so the text does not pile up while the loop runs on.
      text.clear();
    }
  }
  ok = ok && file.write(text.data(), text.size());
  if (file.is_open() && !file.close()) ok = false;
  if (!ok || !set.commit()) stop_run(*d.console, " Unable to write " + name, kReturnToStop);
}

}  // namespace kestrand::mirrabel
