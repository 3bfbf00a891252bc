// Peak resident memory of the channel kit and of whole programs, in bytes a DEM cell. One
// executable with three uses, each meant to run in a process of its own:
//   kestrand_memory_probe dem FOLDER ID NCOLS NROWS
//       writes FOLDER/elev_ID.flt/.hdr: a rough synthetic terrain (value noise over eight octaves,
//       ridges, valleys and closed depressions of every size, with a metre of per-cell roughness
//       on top, as an unfiltered lidar DEM has), 10 m cells, made from fixed seeds.
//   kestrand_memory_probe kit FOLDER ID
//       builds the channel kit (chain, node list, reaches) on FOLDER/elev_ID in this process and
//       prints the peak of each stage and of the whole build.
//   kestrand_memory_probe run LABEL CELLS -- PROGRAM ARGS...
//       runs PROGRAM as a child, reads its console lines and prints the peak reached before each
//       line (the stage the line closes) and the whole run's peak (from wait4).
// A stage's peak is the high-water mark of resident memory (VmHWM) since the end of the stage
// before: the mark is reset through /proc/<pid>/clear_refs at each stage's end (so a stage's
// figure includes what earlier stages left resident). Figures are bytes over the DEM's cells.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/support/seeded_noise.h"
#include "platform/endian.h"
#include "tools/channel_kit/channel_kit.h"

namespace {

using kestrand::bench::unit;
using kestrand::bench::value_noise;

// The synthetic DEM's fall towards the south, metres a row.
constexpr float kTilt = 0.1f;

// Value noise: bilinear between hashed lattice values, eight octaves halving in amplitude, plus
// one metre of independent roughness per cell.
float rough_terrain(int c, int r, float tilt) {
  return value_noise(500.0f - tilt * static_cast<float>(r), c, r) + unit(77, c, r);
}

int write_dem(const std::string& folder, const std::string& id, int ncols, int nrows, float tilt) {
  std::filesystem::create_directories(folder);
  const std::string base = folder + "/elev_" + id;
  std::ofstream hdr(base + ".hdr");
  hdr << "ncols " << ncols << "\nnrows " << nrows << "\nxllcorner 500000\nyllcorner 4000000\ncellsize 10\n"
      << "NODATA_value -9999\nbyteorder LSBFIRST\n";
  std::ofstream flt(base + ".flt", std::ios::binary);
  std::vector<unsigned char> row(static_cast<size_t>(ncols) * 4);
  for (int r = 1; r <= nrows; ++r) {
    for (int c = 1; c <= ncols; ++c)
      kestrand::put_le(row.data() + static_cast<size_t>(c - 1) * 4, rough_terrain(c, r, tilt));
    flt.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  if (!hdr || !flt) {
    std::cerr << "memory_probe: cannot write " << base << "\n";
    return 1;
  }
  std::cout << "DEM " << base << ": " << ncols << " x " << nrows << " cells\n";
  return 0;
}

// VmHWM of a process in bytes (0 when unreadable).
std::int64_t high_water(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  }
  return 0;
}

// Resets a process's VmHWM to its present resident size.
void reset_high_water(const std::string& pid) {
  std::ofstream clear("/proc/" + pid + "/clear_refs");
  clear << "5";
}

void print_figure(const std::string& label, std::int64_t bytes, double cells) {
  std::printf("  %-44s %8.2f bytes/cell  (%.1f MB)\n", label.c_str(), static_cast<double>(bytes) / cells,
              static_cast<double>(bytes) / 1e6);
  std::fflush(stdout);
}

int run_kit(const std::string& folder, const std::string& id) {
  std::ifstream hdr(folder + "/elev_" + id + ".hdr");
  std::string key;
  double ncols = 0, nrows = 0, v = 0;
  while (hdr >> key >> v) {
    if (key == "ncols") ncols = v;
    if (key == "nrows") nrows = v;
  }
  const double cells = ncols * nrows;
  if (!(cells > 0)) {
    std::cerr << "memory_probe: no DEM header " << folder << "/elev_" << id << ".hdr\n";
    return 1;
  }
  kestrand::channel_kit::ChannelKitOptions o;
  o.demBase = folder + "/elev_" + id;
  o.dataID = id;
  o.polygonShapefiles = false;
  std::int64_t whole = 0;
  reset_high_water("self");
  o.stageDone = [&](const char* name) {
    const std::int64_t peak = high_water("self");
    whole = std::max(whole, peak);
    print_figure(std::string("kit: ") + name, peak, cells);
    reset_high_water("self");
  };
  const kestrand::channel_kit::ChannelKit kit = kestrand::channel_kit::build_channel_kit(folder, o);
  whole = std::max(whole, high_water("self"));
  std::printf("kit: %lld nodes, %lld reaches\n", static_cast<long long>(kit.nodes),
              static_cast<long long>(kit.reaches));
  print_figure("kit: whole build (peak)", whole, cells);
  return 0;
}

int run_program(const std::string& label, double cells, char** argv) {
  int out[2];
  if (pipe(out) != 0) return 1;
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execvp(argv[0], argv);
    std::perror("memory_probe: exec");
    _exit(127);
  }
  close(out[1]);
  const std::string pid = std::to_string(child);
  FILE* in = fdopen(out[0], "r");
  char* line = nullptr;
  size_t size = 0;
  std::string previous = "(start)";
  std::int64_t whole = 0;  // the marks are reset at each line, so the run's peak is their largest
  while (getline(&line, &size, in) > 0) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
    const std::int64_t peak = high_water(pid);
    reset_high_water(pid);
    whole = std::max(whole, peak);
    // A stage is named by the line that opened it; only stages that reached 1 byte a cell show.
    if (peak >= static_cast<std::int64_t>(cells))
      print_figure(label + ": " + previous.substr(0, 36), peak, cells);
    const size_t first = text.find_first_not_of(' ');
    if (first != std::string::npos) previous = text.substr(first);
  }
  std::free(line);
  fclose(in);
  int status = 0;
  rusage use{};
  if (wait4(child, &status, 0, &use) < 0) return 1;
  print_figure(
      label + ": whole run (peak, exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")",
      std::max(whole, static_cast<std::int64_t>(use.ru_maxrss) * 1024), cells);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string use = argc > 1 ? argv[1] : "";
  try {
    if (use == "dem" && (argc == 6 || argc == 7))
      return write_dem(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                       argc == 7 ? static_cast<float>(std::atof(argv[6])) : kTilt);
    if (use == "kit" && argc == 4) return run_kit(argv[2], argv[3]);
    if (use == "run" && argc >= 6 && std::string(argv[4]) == "--")
      return run_program(argv[2], std::atof(argv[3]), argv + 5);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: kestrand_memory_probe dem FOLDER ID NCOLS NROWS | kit FOLDER ID |"
               " run LABEL CELLS -- PROGRAM ARGS...\n";
  return 2;
}
