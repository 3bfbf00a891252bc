// Helpers of the channel-edge mapper benchmarks: a polygon shapefile of one record (".shp" and a
// minimal ".dbf") written byte by byte into a temporary folder removed at exit, and wobbly
// clockwise rings of many vertices.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/endian.h"

namespace kestrand::mirrabel::bench {

struct TempFolder {
  std::string path;
  TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "kestrand_mirrabel_bench_XXXXXX").string();
    if (mkdtemp(t.data()) != nullptr) path = t;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
};

// folder + "/" + name, built by appends (string + literal trips a false warning of GCC 12).
inline std::string in_folder(const std::string& folder, const char* name) {
  std::string s = folder;
  s.push_back('/');
  s.append(name);
  return s;
}

// Writes base.shp (one polygon record of one ring per entry of `rings`, as parts) and base.dbf.
inline bool write_polygon(const std::string& base, const std::vector<std::vector<double>>& xs,
                          const std::vector<std::vector<double>>& ys) {
  std::size_t npts = 0;
  for (const auto& x : xs) npts += x.size();
  const std::size_t content = 44 + 4 * xs.size() + 16 * npts;
  std::vector<unsigned char> shp(100 + 8 + content, 0);
  // Never taken (the record holds at least 44 bytes); it shows GCC that the buffer is not empty,
  // which it cannot tell from a size that could wrap, and it would warn of a write into nothing.
  if (shp.size() < 100 + 8 + 44) return false;
  put_be<std::int32_t>(shp.data(), 9994);
  put_be<std::int32_t>(shp.data() + 24, static_cast<std::int32_t>(shp.size() / 2));
  put_le<std::int32_t>(shp.data() + 28, 1000);
  put_le<std::int32_t>(shp.data() + 32, 5);
  unsigned char* r = shp.data() + 100;
  put_be<std::int32_t>(r, 1);
  put_be<std::int32_t>(r + 4, static_cast<std::int32_t>(content / 2));
  put_le<std::int32_t>(r + 8, 5);
  put_le<std::int32_t>(r + 44, static_cast<std::int32_t>(xs.size()));
  put_le<std::int32_t>(r + 48, static_cast<std::int32_t>(npts));
  std::size_t at = 0;
  unsigned char* p = r + 52 + 4 * xs.size();
  for (std::size_t k = 0; k < xs.size(); ++k) {
    put_le<std::int32_t>(r + 52 + 4 * k, static_cast<std::int32_t>(at));
    for (std::size_t i = 0; i < xs[k].size(); ++i, ++at) {
      put_le<double>(p + 16 * at, xs[k][i]);
      put_le<double>(p + 16 * at + 8, ys[k][i]);
    }
  }
  // dBASE III header of one record and one numeric field.
  std::vector<unsigned char> dbf(32 + 32 + 1 + 1 + 8 + 1, 0);
  dbf[0] = 3;
  put_le<std::int32_t>(dbf.data() + 4, 1);
  put_le<std::int16_t>(dbf.data() + 8, 65);
  put_le<std::int16_t>(dbf.data() + 10, 9);
  std::copy_n("NUM", 3, dbf.begin() + 32);
  dbf[32 + 11] = 'N';
  dbf[32 + 16] = 8;
  dbf[64] = 0x0D;
  dbf[65] = ' ';
  std::copy_n("       1", 8, dbf.begin() + 66);
  dbf[74] = 0x1A;
  std::string shp_name = base, dbf_name = base;
  shp_name.append(".shp");
  dbf_name.append(".dbf");
  std::ofstream s(shp_name, std::ios::binary), d(dbf_name, std::ios::binary);
  s.write(reinterpret_cast<const char*>(shp.data()), static_cast<std::streamsize>(shp.size()));
  d.write(reinterpret_cast<const char*>(dbf.data()), static_cast<std::streamsize>(dbf.size()));
  return static_cast<bool>(s) && static_cast<bool>(d);
}

// A clockwise ring of n vertices (closing vertex included) around (cx, cy) of radius r whose
// radius wobbles by +-w from vertex to vertex, so each segment crosses a few grid lines.
inline void wobbly_ring(std::size_t n, double cx, double cy, double r, double w, std::vector<double>& x,
                        std::vector<double>& y) {
  x.resize(n);
  y.resize(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double a = -6.283185307179586 * static_cast<double>(i) / static_cast<double>(n - 1);
    const double rr = r + ((i % 2 == 0) ? w : -w);
    x[i] = cx + rr * std::cos(a);
    y[i] = cy + rr * std::sin(a);
  }
  x[n - 1] = x[0];
  y[n - 1] = y[0];
}

}  // namespace kestrand::mirrabel::bench
