// Side-by-side timings of the DEM chain against plain reference forms, in one interleaved run on
// one core; each pair prints the median of its per-round ratios (A / B), with the rounds' seconds.
//   chain    the library's chain as the channel kit runs it (`InitFlowDirection`, the layers
//            released, `FlowDirection`, the angles written, `AccumulateFlow`, the angles written
//            again, `DestroyDEM`) over a reference chain: the DEM read, filled to flat by a priority
//            flood, its flats given a drainage by the two-gradient method (away from higher
//            ground, towards lower ground), D8 codes of one byte, D8 cell counts accumulated in
//            topological order, and the codes and areas written.
//   slope    Dorvique's SLOPE over `gdaldem slope` (both whole processes, same DEM).
//   bcontour Dorvique's BCONTOUR over its SLOPE.
//   flood    `Flood` (cut length 500, cut depth 5) over the reference fill, both in memory, on the
//            noisy plane of the flood benchmark (a plane falling south with uniform noise 40 times
//            its fall per cell), side NOISY (2048 by default).
//
// Build: `make bench` (or cmake --build build-bench --target kestrand_chain_compare), then
//   build-bench/bench/kestrand_chain_compare [--dem BASE | --side N] [--rounds N] [--core K]
//       [--only LIST] [--length-scale M] [--noisy SIDE] [--dorvique EXE] [--cpu]
// Without --dem the chain, SLOPE and BCONTOUR run on rough terrain made from fixed seeds (value
// noise of eight octaves on a plane falling south 0.1 m a row, plus a metre of roughness a cell;
// 10 m cells), N by N cells (2048 by default), the same on every machine. BASE is a DEM without
// its extension (BASE.flt and an ESRI-style header BASE.hdr, as the suite reads them); it is
// copied to a temporary folder and never written. To time your own ground, cut
// a crop with GDAL and bring it in with the suite's importer:
//   gdal_translate -srcwin XOFF YOFF NCOLS NROWS your_dem.tif /tmp/crop.tif
//   tools/import-dem /tmp/crop.tif /tmp/crop mine        (writes /tmp/crop/elev_mine.flt/.hdr)
// and pass --dem /tmp/crop/elev_mine. LIST is a comma list of chain,slope,bcontour,flood (all by
// default; slope and bcontour need the Dorvique executable of the same build and gdaldem). The
// process pins itself to core K (default: the last core it may run on); the programs it starts
// run on that core too. --cpu times the pairs in processor seconds (this process's for the
// chains, the children's for the programs) instead of the wall clock's, which a loaded machine
// stretches. On a shared machine back a ratio with instruction counts, which the load does not
// change:
//   valgrind --tool=callgrind --toggle-collect='*run_library_chain*' <this program> --only chain
//       --rounds 1 --dem BASE
// and the same with '*run_reference_chain*' (or one run without the toggle and callgrind_annotate's
// inclusive counts of the two).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <queue>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "bench/support/quiet_console.h"
#include "bench/support/seeded_noise.h"
#include "dem/dem.h"
#include "dem/dem_setup.h"
#include "dem/flood.h"
#include "dem/flow_accumulation.h"
#include "dem/flow_direction.h"
#include "grid/raster_writer.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/simd_targets.h"

extern char** environ;

namespace kestrand {
namespace {

namespace fs = std::filesystem;

// With --cpu the pairs are timed in processor seconds (this process's for the chains, the
// children's for the programs it starts), which a loaded machine stretches far less than the
// wall clock's.
bool cpu_seconds = false;

double now_s() {
  if (cpu_seconds) {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The processor seconds of the children that have ended.
double children_s() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  if (n == 0) return 0.0;
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// ---- The reference chain -------------------------------------------------------------------

struct RefDem {
  int ncols = 0, nrows = 0;
  double cellsize = 1.0;
  float nodata = -9999.0f;
  std::vector<float> z;
};

std::string header_value(const std::string& hdr, const char* key) {
  std::istringstream in(hdr);
  std::string k, v;
  while (in >> k >> v) {
    std::string lk = k;
    for (char& ch : lk) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lk == key) return v;
  }
  return {};
}

bool read_ref_dem(const std::string& base, RefDem& d) {
  std::ifstream h(base + ".hdr");
  if (!h) return false;
  std::stringstream ss;
  ss << h.rdbuf();
  const std::string hdr = ss.str();
  d.ncols = std::stoi(header_value(hdr, "ncols"));
  d.nrows = std::stoi(header_value(hdr, "nrows"));
  d.cellsize = std::stod(header_value(hdr, "cellsize"));
  const std::string nd = header_value(hdr, "nodata_value");
  if (!nd.empty()) d.nodata = std::stof(nd);
  const size_t n = static_cast<size_t>(d.ncols) * static_cast<size_t>(d.nrows);
  d.z.resize(n);
  std::FILE* f = std::fopen((base + ".flt").c_str(), "rb");
  if (f == nullptr) return false;
  const size_t got = std::fread(d.z.data(), 4, n, f);
  std::fclose(f);
  return got == n;
}

// D8 steps 1..8: east, north-east, north, north-west, west, south-west, south, south-east.
constexpr int kDc[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDr[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
constexpr float kDist[9] = {0, 1.0f, 1.41421356f, 1.0f, 1.41421356f, 1.0f, 1.41421356f, 1.0f, 1.41421356f};
constexpr std::uint8_t kNoFlow = 0;
constexpr std::uint8_t kOutlet = 9;  // flows off the data (grid edge or next to nodata)

struct Offsets {
  std::int64_t o[9];
  explicit Offsets(int ncols) {
    for (int k = 0; k <= 8; ++k) o[k] = kDr[k] * static_cast<std::int64_t>(ncols) + kDc[k];
  }
};

// Priority-flood fill to flat in its fastest plain variant (Zhou, Sun and Fu 2016): the heap
// holds only the cells whose final height is not yet known. From a cell taken from the heap, a
// neighbour no higher is raised to its level and its whole depression filled by a plain queue
// (Barnes' pit queue); a higher neighbour keeps its height, and so does every cell reached from it
// going up, traced by a plain queue, where only a traced cell with a neighbour not yet known and
// no higher than itself goes to the heap. Every cell ends as high as the lowest path out of the
// data keeps it. The heap's key is the height's bits ordered as the floats are, above the 32-bit
// index, so that a comparison is one integer comparison; only the cells of the grid's frame check
// their neighbours against the bounds.
inline std::uint64_t flood_key(float z, std::uint32_t i) {
  std::uint32_t u;
  std::memcpy(&u, &z, sizeof u);
  u = (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
  return (static_cast<std::uint64_t>(u) << 32) | i;
}

void priority_flood_fill(int nc, int nr, std::vector<float>& z, float nodata) {
  const size_t n = static_cast<size_t>(nc) * static_cast<size_t>(nr);
  // 0 open, 1 closed, 2 closed on the grid's frame (its neighbours need the bounds).
  std::vector<std::uint8_t> closed(n, 0);
  std::vector<std::uint64_t> heap;
  heap.reserve(static_cast<size_t>(2 * (nc + nr)) + 1024);
  std::vector<std::uint32_t> pit, trace;
  const Offsets off(nc);
  const auto later = std::greater<std::uint64_t>();
  auto push = [&](std::uint32_t i) {
    heap.push_back(flood_key(z[i], i));
    std::push_heap(heap.begin(), heap.end(), later);
  };
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c) {
      const std::int64_t i = static_cast<std::int64_t>(r) * nc + c;
      if (z[i] == nodata) {
        closed[i] = 1;
        continue;
      }
      const bool frame = r == 0 || c == 0 || r == nr - 1 || c == nc - 1;
      bool edge = frame;
      for (int k = 1; k <= 8 && !edge; ++k)
        if (z[i + off.o[k]] == nodata) edge = true;
      if (edge) {
        closed[i] = frame ? 2 : 1;
        push(static_cast<std::uint32_t>(i));
      }
    }
  // The neighbour k of i, or -1 off the grid (only a frame cell has such neighbours).
  auto neighbour = [&](std::uint32_t i, int k) -> std::int64_t {
    if (closed[i] == 2) {
      const int r = static_cast<int>(i / static_cast<std::uint32_t>(nc));
      const int c = static_cast<int>(i % static_cast<std::uint32_t>(nc));
      const int yc = c + kDc[k], yr = r + kDr[k];
      if (yc < 0 || yr < 0 || yc >= nc || yr >= nr) return -1;
    }
    return static_cast<std::int64_t>(i) + off.o[k];
  };
  // From t (its final height known), the cells up the slope: each keeps its height; t goes to the
  // heap where a neighbour not yet known is no higher than it.
  auto trace_up = [&](std::uint32_t start) {
    trace.clear();
    trace.push_back(start);
    for (size_t head = 0; head < trace.size(); ++head) {
      const std::uint32_t t = trace[head];
      const float zt = z[t];
      bool deferred = false;
      for (int k = 1; k <= 8; ++k) {
        const std::int64_t j64 = neighbour(t, k);
        if (j64 < 0) continue;
        const std::uint32_t j = static_cast<std::uint32_t>(j64);
        if (closed[j]) continue;
        if (z[j] > zt) {
          closed[j] = 1;
          trace.push_back(j);
        } else if (!deferred) {
          deferred = true;
          push(t);
        }
      }
    }
  };
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const std::uint32_t i = static_cast<std::uint32_t>(heap.back());
    heap.pop_back();
    const float zi = z[i];
    for (int k = 1; k <= 8; ++k) {
      const std::int64_t j64 = neighbour(i, k);
      if (j64 < 0) continue;
      const std::uint32_t j = static_cast<std::uint32_t>(j64);
      if (closed[j]) continue;
      closed[j] = 1;
      if (z[j] > zi) {
        trace_up(j);
        continue;
      }
      // A depression: filled to zi by a plain queue; the higher ground around it traced up.
      z[j] = zi;
      pit.clear();
      pit.push_back(j);
      for (size_t head = 0; head < pit.size(); ++head) {
        const std::uint32_t p = pit[head];
        for (int m = 1; m <= 8; ++m) {
          const std::uint32_t q = static_cast<std::uint32_t>(static_cast<std::int64_t>(p) + off.o[m]);
          if (closed[q]) continue;
          closed[q] = 1;
          if (z[q] <= zi) {
            z[q] = zi;
            pit.push_back(q);
          } else {
            trace_up(q);
          }
        }
      }
    }
  }
}

// Steepest-descent D8 codes; cells on the data's edge flow out, cells with no lower neighbour
// have none. The drop to a diagonal neighbour is the fall times 1 / sqrt(2), a product.
void d8_codes(int nc, int nr, const std::vector<float>& z, float nodata, std::vector<std::uint8_t>& dir) {
  constexpr float kInverse[9] = {0,    1.0f,        0.70710678f, 1.0f,       0.70710678f,
                                 1.0f, 0.70710678f, 1.0f,        0.70710678f};
  const Offsets off(nc);
  dir.assign(z.size(), kNoFlow);
  for (int r = 0; r < nr; ++r) {
    const std::int64_t row = static_cast<std::int64_t>(r) * nc;
    if (r == 0 || r == nr - 1) {
      for (int c = 0; c < nc; ++c)
        if (z[row + c] != nodata) dir[row + c] = kOutlet;
      continue;
    }
    if (z[row] != nodata) dir[row] = kOutlet;
    if (z[row + nc - 1] != nodata) dir[row + nc - 1] = kOutlet;
    for (int c = 1; c < nc - 1; ++c) {
      const std::int64_t i = row + c;
      const float zi = z[i];
      if (zi == nodata) continue;
      float best = 0.0f;
      std::uint8_t code = kNoFlow;
      bool edge = false;
      for (int k = 1; k <= 8; ++k) {
        const float zn = z[i + off.o[k]];
        edge |= zn == nodata;
        const float drop = (zi - zn) * kInverse[k];
        if (drop > best) {
          best = drop;
          code = static_cast<std::uint8_t>(k);
        }
      }
      dir[i] = edge ? kOutlet : code;
    }
  }
}

// Flat resolution by the two-gradient method: each flat (cells of one level joined to a cell of
// that level that drains) gets a mask of 2 x (steps from the lower edge) + (steps before the
// farthest from the higher edge), and its cells drain to the neighbour of the flat with the least
// mask below their own.
void resolve_flats(int nc, int nr, const std::vector<float>& z, float nodata,
                   std::vector<std::uint8_t>& dir) {
  const size_t n = z.size();
  const Offsets off(nc);
  std::vector<std::int64_t> low, high;
  auto inside = [&](std::int64_t i, int k) {
    const int r = static_cast<int>(i / nc) + kDr[k], c = static_cast<int>(i % nc) + kDc[k];
    return r >= 0 && c >= 0 && r < nr && c < nc;
  };
  // The flats' edges: cells that drain beside a cell of their level that does not (low), and
  // cells without a way down beside higher ground (high). A cell with a way down and no
  // neighbour of its level, the usual case, is passed over at once.
  for (int r = 0; r < nr; ++r)
    for (int c = 0; c < nc; ++c) {
      const std::int64_t i = static_cast<std::int64_t>(r) * nc + c;
      const float zi = z[i];
      if (zi == nodata) continue;
      const bool frame = r == 0 || c == 0 || r == nr - 1 || c == nc - 1;
      const bool drains = dir[i] != kNoFlow;
      for (int k = 1; k <= 8; ++k) {
        if (frame && !inside(i, k)) continue;
        const std::int64_t j = i + off.o[k];
        const float zj = z[j];
        if (zj == nodata) continue;
        if (drains && zj == zi && dir[j] == kNoFlow) {
          low.push_back(i);
          break;
        }
        if (!drains && zj > zi) {
          high.push_back(i);
          break;
        }
      }
    }
  if (low.empty()) return;
  std::vector<std::int32_t> label(n, 0);
  std::vector<std::int32_t> flatHeight(1, 0);
  std::vector<std::int64_t> stack;
  std::int32_t labels = 0;
  for (const std::int64_t s : low) {
    if (label[s] != 0) continue;
    ++labels;
    flatHeight.push_back(0);
    const float level = z[s];
    stack.push_back(s);
    label[s] = labels;
    while (!stack.empty()) {
      const std::int64_t i = stack.back();
      stack.pop_back();
      for (int k = 1; k <= 8; ++k) {
        if (!inside(i, k)) continue;
        const std::int64_t j = i + off.o[k];
        if (label[j] == 0 && z[j] == level) {
          label[j] = labels;
          stack.push_back(j);
        }
      }
    }
  }
  std::vector<std::int32_t> mask(n, 0);
  // Away from higher ground.
  {
    std::queue<std::int64_t> q;
    for (const std::int64_t h : high)
      if (label[h] != 0) q.push(h);
    q.push(-1);
    std::int32_t loops = 1;
    while (q.size() > 1 || (q.size() == 1 && q.front() != -1)) {
      const std::int64_t i = q.front();
      q.pop();
      if (i == -1) {
        ++loops;
        q.push(-1);
        continue;
      }
      if (mask[i] > 0) continue;
      mask[i] = loops;
      flatHeight[static_cast<size_t>(label[i])] = loops;
      for (int k = 1; k <= 8; ++k) {
        if (!inside(i, k)) continue;
        const std::int64_t j = i + off.o[k];
        if (label[j] == label[i] && dir[j] == kNoFlow) q.push(j);
      }
    }
  }
  // Towards lower ground, combined with the reversed first gradient.
  {
    for (size_t i = 0; i < n; ++i) mask[i] = -mask[i];
    std::queue<std::int64_t> q;
    for (const std::int64_t l : low) q.push(l);
    q.push(-1);
    std::int32_t loops = 1;
    while (q.size() > 1 || (q.size() == 1 && q.front() != -1)) {
      const std::int64_t i = q.front();
      q.pop();
      if (i == -1) {
        ++loops;
        q.push(-1);
        continue;
      }
      if (mask[i] > 0) continue;
      if (mask[i] < 0)
        mask[i] = flatHeight[static_cast<size_t>(label[i])] + mask[i] + 2 * loops;
      else
        mask[i] = 2 * loops;
      for (int k = 1; k <= 8; ++k) {
        if (!inside(i, k)) continue;
        const std::int64_t j = i + off.o[k];
        if (label[j] == label[i] && dir[j] == kNoFlow) q.push(j);
      }
    }
  }
  for (int r = 1; r < nr - 1; ++r)
    for (int c = 1; c < nc - 1; ++c) {
      const std::int64_t i = static_cast<std::int64_t>(r) * nc + c;
      if (dir[i] != kNoFlow || label[i] == 0) continue;
      std::int32_t best = mask[i];
      std::uint8_t code = kNoFlow;
      for (int k = 1; k <= 8; ++k) {
        const std::int64_t j = i + off.o[k];
        if (label[j] == label[i] && mask[j] < best) {
          best = mask[j];
          code = static_cast<std::uint8_t>(k);
        }
      }
      dir[i] = code;
    }
}

// D8 cell counts in topological order: a cell is taken once every cell draining to it is done.
void accumulate_d8(int nc, int nr, const std::vector<std::uint8_t>& dir, std::vector<std::uint32_t>& area) {
  const size_t n = dir.size();
  const Offsets off(nc);
  std::vector<std::uint8_t> inflow(n, 0);
  for (size_t i = 0; i < n; ++i)
    if (dir[i] >= 1 && dir[i] <= 8)
      ++inflow[static_cast<size_t>(static_cast<std::int64_t>(i) + off.o[dir[i]])];
  area.assign(n, 0);
  std::vector<std::int64_t> q;
  q.reserve(1024);
  for (size_t i = 0; i < n; ++i) {
    if (inflow[i] != 0) continue;
    std::int64_t c = static_cast<std::int64_t>(i);
    // Follow the path down while each cell it reaches has no other unfinished inflow.
    for (;;) {
      area[static_cast<size_t>(c)] += 1;
      const std::uint8_t d = dir[static_cast<size_t>(c)];
      if (d < 1 || d > 8) break;
      const std::int64_t j = c + off.o[d];
      area[static_cast<size_t>(j)] += area[static_cast<size_t>(c)];
      if (--inflow[static_cast<size_t>(j)] != 0) break;
      c = j;
    }
  }
  (void)nr;
}

// The whole reference chain; returns a checksum of the areas so the work cannot be dropped.
std::uint64_t run_reference_chain(const std::string& base, const std::string& outDir) {
  RefDem d;
  if (!read_ref_dem(base, d)) {
    std::cerr << "chain_compare: cannot read " << base << ".flt/.hdr\n";
    std::exit(2);
  }
  priority_flood_fill(d.ncols, d.nrows, d.z, d.nodata);
  std::vector<std::uint8_t> dir;
  d8_codes(d.ncols, d.nrows, d.z, d.nodata, dir);
  resolve_flats(d.ncols, d.nrows, d.z, d.nodata, dir);
  d.z.clear();
  d.z.shrink_to_fit();
  std::vector<std::uint32_t> area;
  accumulate_d8(d.ncols, d.nrows, dir, area);
  std::uint64_t sum = 0;
  {
    std::FILE* f = std::fopen((outDir + "/ref_d8.bin").c_str(), "wb");
    std::fwrite(dir.data(), 1, dir.size(), f);
    std::fclose(f);
  }
  {
    const float a2 = static_cast<float>(d.cellsize * d.cellsize);
    std::vector<float> row(static_cast<size_t>(d.ncols));
    std::FILE* f = std::fopen((outDir + "/ref_accum.flt").c_str(), "wb");
    for (int r = 0; r < d.nrows; ++r) {
      for (int c = 0; c < d.ncols; ++c) {
        const std::uint32_t a = area[static_cast<size_t>(r) * d.ncols + c];
        sum += a;
        row[static_cast<size_t>(c)] = static_cast<float>(a) * a2;
      }
      std::fwrite(row.data(), 4, row.size(), f);
    }
    std::fclose(f);
  }
  return sum;
}

// ---- The library chain, as the channel kit runs it ------------------------------------------

void run_library_chain(const std::string& dir, const std::string& id, double lengthScale) {
  bench::QuietConsole quiet;
  dem_module_state().reset();
  DEM_TYPE dem;
  dem.lengthScale = lengthScale;
  auto check = [&](const char* what) {
    if (dem.status != 0) {
      std::cerr << "chain_compare: " << what << " failed\n" << quiet.sink.str();
      std::exit(2);
    }
  };
  InitFlowDirection(dem, dir + "/chain_" + id + ".txt");
  check("InitFlowDirection");
  dem.DestroyLayer("grad");
  dem.DestroyLayer("plan");
  FlowDirection(dem);
  check("FlowDirection");
  dem.DestroyLayer("elev");
  const std::string angles = dir + "/ang_" + id;
  WritefltR4(dem.aspect, angles);
  dem.DestroyLayer("aspect");
  AccumulateFlow(dem);
  check("AccumulateFlow");
  WritefltR4(dem.aspect, angles);
  DestroyDEM(dem);
  dem_module_state().reset();
}

// ---- Whole processes ------------------------------------------------------------------------

double run_process(const std::vector<std::string>& argv, const std::string& cwd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const fs::path old = fs::current_path();
  fs::current_path(cwd);
  const double t0 = cpu_seconds ? children_s() : now_s();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  int status = 0;
  if (rc == 0) waitpid(pid, &status, 0);
  const double t = (cpu_seconds ? children_s() : now_s()) - t0;
  fs::current_path(old);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "chain_compare: " << argv[0] << " failed\n";
    std::exit(2);
  }
  return t;
}

// ---- The noisy plane ----------------------------------------------------------------------

float noisy_plane(int c, int r, int n) {
  return 100.0f + 0.05f * static_cast<float>(n - r) + 2.0f * bench::unit(17, c, r);
}

// ---- The rough terrain of fixed seeds --------------------------------------------------------

// Value noise of eight octaves on a plane falling south 0.1 m a row, plus one metre of roughness a
// cell: the same floats on every machine for the same cell.
float rough_terrain(int c, int r) {
  return bench::value_noise(500.0f - 0.1f * static_cast<float>(r), c, r) + bench::unit(77, c, r);
}

// Writes `base`.flt and `base`.hdr: `side` by `side` cells of 10 m of rough terrain. False (said on
// the error stream) when a file cannot be written.
bool write_rough_terrain(const std::string& base, int side) {
  std::ofstream hdr(base + ".hdr");
  hdr << "ncols " << side << "\nnrows " << side << "\nxllcorner 500000\nyllcorner 4000000\ncellsize 10\n"
      << "NODATA_value -9999\nbyteorder LSBFIRST\n";
  std::ofstream flt(base + ".flt", std::ios::binary);
  std::vector<unsigned char> row(static_cast<size_t>(side) * 4);
  for (int r = 1; r <= side; ++r) {
    for (int c = 1; c <= side; ++c) put_le(row.data() + static_cast<size_t>(c - 1) * 4, rough_terrain(c, r));
    flt.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  if (!hdr || !flt) {
    std::cerr << "chain_compare: cannot write " << base << "\n";
    return false;
  }
  return true;
}

// The reference chain's last area sum, printed at the end so the work cannot be dropped.
std::uint64_t reference_checksum = 0;

// ---- Interleaved pairs ---------------------------------------------------------------------

struct Pair {
  std::string name, a, b;
  std::function<double()> runA, runB;  // each returns its own seconds
  double limit;
};

void run_pairs(std::vector<Pair>& pairs, int rounds) {
  std::vector<std::vector<double>> ta(pairs.size()), tb(pairs.size()), ratio(pairs.size());
  for (int k = 0; k < rounds; ++k)
    for (size_t p = 0; p < pairs.size(); ++p) {
      // Alternate which of the two goes first so that neither always meets a warm or a cold cache.
      double a, b;
      if (k % 2 == 0) {
        a = pairs[p].runA();
        b = pairs[p].runB();
      } else {
        b = pairs[p].runB();
        a = pairs[p].runA();
      }
      ta[p].push_back(a);
      tb[p].push_back(b);
      ratio[p].push_back(a / b);
      std::printf("  round %d %-9s %s %.3f s, %s %.3f s, ratio %.3f\n", k + 1, pairs[p].name.c_str(),
                  pairs[p].a.c_str(), a, pairs[p].b.c_str(), b, a / b);
      std::fflush(stdout);
    }
  std::printf("\n%-9s %-34s %10s %10s %8s %6s\n", "pair", "A / B", "A med s", "B med s", "ratio", "limit");
  for (size_t p = 0; p < pairs.size(); ++p) {
    const double r = median(ratio[p]);
    std::printf("%-9s %-34s %10.3f %10.3f %8.3f %6.2f %s\n", pairs[p].name.c_str(),
                (pairs[p].a + " / " + pairs[p].b).c_str(), median(ta[p]), median(tb[p]), r, pairs[p].limit,
                r <= pairs[p].limit ? "ok" : "OVER");
  }
}

// The run's temporary folder, removed at exit.
std::string& temp_folder() {
  static std::string folder;
  return folder;
}

int pin_to_core(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return -1;
  if (core < 0)
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
      if (CPU_ISSET(c, &set)) {
        core = c;
        break;
      }
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  if (sched_setaffinity(0, sizeof(set), &set) != 0) return -1;
  return core;
}

std::string processor_name() {
  std::ifstream f("/proc/cpuinfo");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

int main_impl(int argc, char** argv) {
  std::string dem;  // "" for the rough terrain of fixed seeds
  int rounds = 3, core = -1, noisy = 2048, side = 2048;
  double lengthScale = 180.0;
  std::string only = "chain,slope,bcontour,flood";
  std::string dorvique = std::string(KESTRAND_BUILD_DIR) + "/programs/dorvique/dorvique";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "chain_compare: " << a << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--dem")
      dem = next();
    else if (a == "--rounds")
      rounds = std::stoi(next());
    else if (a == "--core")
      core = std::stoi(next());
    else if (a == "--only")
      only = next();
    else if (a == "--length-scale")
      lengthScale = std::stod(next());
    else if (a == "--noisy")
      noisy = std::stoi(next());
    else if (a == "--side")
      side = std::stoi(next());
    else if (a == "--dorvique")
      dorvique = next();
    else if (a == "--cpu")
      cpu_seconds = true;
    else {
      std::cerr << "usage: kestrand_chain_compare [--dem BASE | --side N] [--rounds N] [--core K]"
                   " [--only LIST] [--length-scale M] [--noisy SIDE] [--dorvique EXE] [--cpu]\n";
      return 2;
    }
  }
  if (dem.size() > 4 && dem.compare(dem.size() - 4, 4, ".flt") == 0) dem.resize(dem.size() - 4);
  const bool wantChain = only.find("chain") != std::string::npos;
  const bool wantSlope = only.find("slope") != std::string::npos;
  const bool wantBcon = only.find("bcontour") != std::string::npos;
  const bool wantFlood = only.find("flood") != std::string::npos;
  core = pin_to_core(core);
  // KESTRAND_SIMD restricts the lane kernels of this process and of the Dorvique it starts.
  if (const char* simd = std::getenv("KESTRAND_SIMD"); simd != nullptr && *simd != '\0') {
    if (!restrict_simd_target(simd)) {
      std::cerr << "chain_compare: no SIMD target " << simd << " on this processor\n";
      return 3;
    }
  }
  const std::string demName =
      dem.empty() ? "rough terrain of fixed seeds, " + std::to_string(side) + " x " + std::to_string(side)
                  : dem;
  std::printf("processor: %s; SIMD target %s; pinned to core %d; %d rounds; DEM %s\n",
              processor_name().c_str(), simd_target_in_use().name.c_str(), core, rounds, demName.c_str());

  char tmpl[] = "/tmp/kestrand_chain_compare_XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (made == nullptr) return 2;
  const std::string dir = made;
  // The copies and outputs go with the folder however the run ends (a failed stage exits).
  temp_folder() = dir;
  std::atexit([] {
    std::error_code ec;
    if (!temp_folder().empty()) fs::remove_all(temp_folder(), ec);
  });
  const std::string id = "cmp";
  std::vector<Pair> pairs;
  if ((wantChain || wantSlope || wantBcon) && !dem.empty() &&
      !(fs::exists(dem + ".flt") && fs::exists(dem + ".hdr"))) {
    std::cerr << "chain_compare: no DEM " << dem << ".flt with its .hdr (name one with --dem BASE)\n";
    return 2;
  }
  if (wantChain || wantSlope || wantBcon) {
    if (dem.empty()) {
      if (!write_rough_terrain(dir + "/elev_" + id, side)) return 2;
    } else {
      fs::copy_file(dem + ".flt", dir + "/elev_" + id + ".flt");
      fs::copy_file(dem + ".hdr", dir + "/elev_" + id + ".hdr");
      if (fs::exists(dem + ".prj")) fs::copy_file(dem + ".prj", dir + "/elev_" + id + ".prj");
    }
    std::ofstream k(dir + "/chain_" + id + ".txt");
    k << "PATH: " << dir << "/\nDEM ID: " << id << "\nAREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
      << "AREA SLOPE THRESHOLD HIGH GRADIENT: 1000\n";
  }
  if (wantChain) {
    const std::string base = dir + "/elev_" + id;
    pairs.push_back({"chain", "library chain", "reference chain",
                     [=] {
                       const double t0 = now_s();
                       run_library_chain(dir, id, lengthScale);
                       return now_s() - t0;
                     },
                     [=] {
                       const double t0 = now_s();
                       reference_checksum = run_reference_chain(base, dir);
                       return now_s() - t0;
                     },
                     1.0});
  }
  auto dorvique_request = [&](const char* grid, const char* stem) {
    const std::string file = dir + "/dorvique_" + stem + ".txt";
    std::ofstream k(file);
    k << "DATA DIRECTORY: " << dir << "/\nDEM ID: " << id << "\nLENGTH SCALE: " << lengthScale
      << "\n\nGRID: " << grid << ", OUTPUT FILE = " << dir << "/" << stem << "_" << id << "\n";
    return file;
  };
  if (wantSlope || wantBcon) {
    const std::string slopeFile = dorvique_request("SLOPE", "slope");
    const std::string bconFile = dorvique_request("BCONTOUR", "bcontour");
    const std::string elev = dir + "/elev_" + id + ".flt";
    if (wantSlope)
      pairs.push_back({"slope", "Dorvique SLOPE", "gdaldem slope",
                       [=] {
                         return run_process({dorvique, slopeFile}, dir);
                       },
                       [=] {
                         return run_process(
                             {"gdaldem", "slope", "-q", "-of", "EHdr", elev, dir + "/gdal_slope.flt"}, dir);
                       },
                       0.6});
    if (wantBcon)
      pairs.push_back({"bcontour", "Dorvique BCONTOUR", "Dorvique SLOPE",
                       [=] {
                         return run_process({dorvique, bconFile}, dir);
                       },
                       [=] {
                         return run_process({dorvique, slopeFile}, dir);
                       },
                       1.3});
  }
  if (wantFlood) {
    const int n = noisy;
    auto surface = std::make_shared<std::vector<float>>(static_cast<size_t>(n) * n);
    for (int r = 1; r <= n; ++r)
      for (int c = 1; c <= n; ++c)
        (*surface)[static_cast<size_t>(r - 1) * n + (c - 1)] = noisy_plane(c, r, n);
    pairs.push_back({"flood", "Flood (noisy plane)", "reference fill",
                     [=] {
                       DEM_TYPE d;
                       d.SetHeader(n, n, 0.0, 0.0, 10.0);
                       CreateGrid(d.elev, {.templateHeader = &d, .nodata = 0.0f});
                       std::copy(surface->begin(), surface->end(), d.elev.cells.begin());
                       dem_module_state().reset();
                       bench::QuietConsole quiet;
                       const double t0 = now_s();
                       Flood(d, 500.0f, 5.0f);
                       return now_s() - t0;
                     },
                     [=] {
                       std::vector<float> z(*surface);
                       const double t0 = now_s();
                       priority_flood_fill(n, n, z, 0.0f);
                       return now_s() - t0;
                     },
                     3.5});
  }
  run_pairs(pairs, rounds);
  if (wantChain)
    std::printf("reference chain: sum of cell counts %llu\n",
                static_cast<unsigned long long>(reference_checksum));
  fs::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace kestrand

int main(int argc, char** argv) {
  return kestrand::main_impl(argc, argv);
}
