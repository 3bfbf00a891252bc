// Helpers of Mirrabel's whole-run benchmark: the reach polylines of the synthetic valley written
// byte by byte as a shapefile (".shp", ".shx" and a ".dbf" with the fields ID and ACW_M), and the
// peak resident memory of the process.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "mirrabel/tests/valley_fixture.h"
#include "platform/endian.h"

namespace kestrand::mirrabel::bench {

// Builds the three files of a polyline shapefile in memory and writes them out in one loop at the
// end. Each reach becomes one record of a single part, an index entry and a table row, all in the
// order of the vector, which is what ties a line to its ID and ACW_M. The second helper reads the
// process's peak memory.
inline bool write_reach_shapefile(const std::string& base, const std::vector<valley::ValleyReach>& reaches) {
  std::vector<unsigned char> shp(100, 0), shx(100, 0);
  for (auto* h : {&shp, &shx}) {
    put_be<std::int32_t>(h->data(), 9994);
    put_le<std::int32_t>(h->data() + 28, 1000);
    put_le<std::int32_t>(h->data() + 32, 3);
  }
  for (std::size_t k = 0; k < reaches.size(); ++k) {
    const auto& pts = reaches[k].points;
    // A reach of two points takes 44 + 4 + 32 = 80 bytes, stored below as 40 because shapefile
    // lengths count 16-bit words and leave out the 8-byte record header.
    const std::size_t content = 44 + 4 + 16 * pts.size();
    std::vector<unsigned char> rec(8 + content, 0);
    put_be<std::int32_t>(rec.data(), static_cast<std::int32_t>(k + 1));
    put_be<std::int32_t>(rec.data() + 4, static_cast<std::int32_t>(content / 2));
    put_le<std::int32_t>(rec.data() + 8, 3);
    put_le<std::int32_t>(rec.data() + 44, 1);
    put_le<std::int32_t>(rec.data() + 48, static_cast<std::int32_t>(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i) {
      put_le<double>(rec.data() + 56 + 16 * i, pts[i].first);
      put_le<double>(rec.data() + 64 + 16 * i, pts[i].second);
    }
    std::vector<unsigned char> entry(8);
    // Taken before the record is appended, while the size of shp is still the record's own offset.
    // The first is 100 / 2 = 50; after a two-point record of 88 bytes the next is 94.
    put_be<std::int32_t>(entry.data(), static_cast<std::int32_t>(shp.size() / 2));
    put_be<std::int32_t>(entry.data() + 4, static_cast<std::int32_t>(content / 2));
    shx.insert(shx.end(), entry.begin(), entry.end());
    shp.insert(shp.end(), rec.begin(), rec.end());
  }
  // The file lengths can be filled in only now that the records are in place.
  put_be<std::int32_t>(shp.data() + 24, static_cast<std::int32_t>(shp.size() / 2));
  put_be<std::int32_t>(shx.data() + 24, static_cast<std::int32_t>(shx.size() / 2));
  // dBASE III: ID (N 8) and ACW_M (N 7.2).
  std::vector<unsigned char> dbf(32 + 64 + 1, 0);
  dbf[0] = 3;
  put_le<std::int32_t>(dbf.data() + 4, static_cast<std::int32_t>(reaches.size()));
  // Header size, 32 + 2 * 32 + 1, followed by the row size, 1 + 8 + 7.
  put_le<std::int16_t>(dbf.data() + 8, 97);
  put_le<std::int16_t>(dbf.data() + 10, 16);
  const char* names[2] = {"ID", "ACW_M"};
  const unsigned char widths[2] = {8, 7};
  for (int f = 0; f < 2; ++f) {
    for (int c = 0; names[f][c] != '\0'; ++c)
      dbf[static_cast<std::size_t>(32 * (f + 1) + c)] = static_cast<unsigned char>(names[f][c]);
    dbf[static_cast<std::size_t>(32 * (f + 1) + 11)] = 'N';
    dbf[static_cast<std::size_t>(32 * (f + 1) + 16)] = widths[f];
    dbf[static_cast<std::size_t>(32 * (f + 1) + 17)] = f == 1 ? 2 : 0;
  }
  dbf[96] = 0x0D;
  for (const valley::ValleyReach& r : reaches) {
    char text[32];
    // The leading blank marks the row as not deleted. The text must come to exactly 16 characters,
    // so an id may take at most 8 and a width at most 7, such as 9999.99.
    std::snprintf(text, sizeof text, " %8d%7.2f", r.id, static_cast<double>(r.cw));
    dbf.insert(dbf.end(), text, text + 16);
  }
  dbf.push_back(0x1A);
  bool ok = true;
  for (const auto& [ext, bytes] : {std::pair<const char*, const std::vector<unsigned char>*>{".shp", &shp},
                                   {".shx", &shx},
                                   {".dbf", &dbf}}) {
    std::string name = base;
    name.append(ext);
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    // One failure keeps the result false, though the remaining files are still written.
    ok = ok && static_cast<bool>(out);
  }
  return ok;
}

// The process's peak resident memory, in megabytes.
inline double peak_memory_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

}  // namespace kestrand::mirrabel::bench
