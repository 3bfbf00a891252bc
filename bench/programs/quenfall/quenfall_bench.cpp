// A whole Quenfall run, in-process: 10^6 road segments (two-vertex lines, each in its own DEM cell)
// and three grids (two I4, one R4 half a cell off the DEM's frame) sampled on DEM frames of 2048^2
// and 10^4 x 10^4 cells (10^8), written as CSV and shapefile. Reports segments per second. The
// fixture (about 1.2 GB of rasters at 10^8 cells) is made in a temporary folder and removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/run_stop.h"
#include "quenfall/quenfall.h"
#include "variants/build2013/shapefile_writers.h"

namespace {

using namespace kestrand;

// Makes the inputs of a run on disk, then times quenfall::run on them through run_main. Fixture
// owns the folder: its constructor writes a DEM header, three grids, the road shapefile and the
// control file that names them, and its destructor deletes the lot. The roads come from a fixed
// seed, so a given side length produces the same ones in each process. Console text goes to string
// streams throughout.
constexpr std::int64_t kSegments = 1000000;
constexpr double kCell = 10.0;

// A float raster of side x side cells at (xll, yll): cell (c, r) holds (r * 7 + c) % 1000.
void write_grid(const std::string& base, int side, double xll, double yll) {
  std::ofstream hdr(base + ".hdr");
  hdr << "ncols " << side << "\nnrows " << side << "\nxllcorner " << xll << "\nyllcorner " << yll
      << "\ncellsize " << kCell << "\nNODATA_value -9999\n";
  std::ofstream flt(base + ".flt", std::ios::binary);
  // One row is held at a time; at 10^4 cells a side each raster is 400 MB.
  std::vector<unsigned char> row(static_cast<size_t>(side) * 4);
  for (int r = 1; r <= side; ++r) {
    for (int c = 1; c <= side; ++c)
      put_le<float>(row.data() + 4 * (c - 1),
                    static_cast<float>((static_cast<std::int64_t>(r) * 7 + c) % 1000));
    flt.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
}

void write_roads(const std::string& base, int side) {
  LINEVECTORTYPE t;
  std::vector<ATTRIBUTETYPE> fields(3);
  const char* names[] = {"SegmentID", "Column", "Row"};
  for (int k = 0; k < 3; ++k) {
    fields[static_cast<size_t>(k)].name = names[k];
    fields[static_cast<size_t>(k)].type = "I4";
    fields[static_cast<size_t>(k)].length = 9;
    fields[static_cast<size_t>(k)].decCnt = 0;
  }
  NewDataTable(t, std::nullopt, fields, kSegments);
  t.IDfield = 1;
  t.initializeSegments();
  std::mt19937 rng(64u);
  std::uniform_int_distribution<int> cell(1, side);
  for (std::int64_t r = 1; r <= kSegments; ++r) {
    const int c = cell(rng), w = cell(rng);
    // The IDs run against the record order: record 1 gets 1000000 and the last record gets 1.
    t.WriteI4Value(1, r, static_cast<std::int32_t>(kSegments - r + 1));
    t.WriteI4Value(2, r, c);
    t.WriteI4Value(3, r, w);
    // Rows count down from the top while y grows upwards, hence side - w. The line runs from 2 to
    // 7 m within its 10 m cell on both axes, clear of the edges. With side 2048, column 1 of row
    // 2048 starts at (2, 2) and row 1 starts at y = 20472.
    const double x = (c - 1) * kCell + 2.0, y = (side - w) * kCell + 2.0;
    SEGMENTTYPE& s = t.segment[static_cast<size_t>(r - 1)];
    s.x = {x, x + 5.0};
    s.y = {y, y + 5.0};
  }
  build2013::WriteShapefile(t, base);
}

class Fixture {
 public:
  explicit Fixture(int side) {
    // The random suffix keeps processes running at the same time out of each other's folders.
    path_ = std::filesystem::temp_directory_path() / ("kestrand_quenfall_bench_" + std::to_string(side) +
                                                      "_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
    const std::string d = path_.string() + "/";
    console().set_output(&sink_);
    // The DEM gets a header and no cell values; it supplies the frame. The unnamed stream closes
    // at the end of the statement, so the file is complete before anything reads it.
    std::ofstream(d + "elev_b.hdr") << "ncols " << side << "\nnrows " << side
                                    << "\nxllcorner 0\nyllcorner 0\ncellsize " << kCell << "\n";
    write_grid(d + "g1", side, 0.0, 0.0);
    write_grid(d + "g2", side, 0.0, 0.0);
    // Shifted 5 m right and up, so its cells straddle those of the DEM, and a line start at x = 2
    // in column 1 lies left of its edge.
    write_grid(d + "g3", side, kCell / 2, kCell / 2);
    write_roads(d + "roads", side);
    console().set_output(nullptr);
    std::ofstream(d + "in.txt") << "PATH: " << d << "\nDEM ID: b\nROAD SHAPEFILE: " << d << "roads\n"
                                << "GRID: FILE = " << d << "g1, TYPE = I4, OUTPUT FIELD = One\n"
                                << "GRID: FILE = " << d << "g2, TYPE = I4, OUTPUT FIELD = Two\n"
                                << "GRID: FILE = " << d << "g3, TYPE = R4, OUTPUT FIELD = Three\n"
                                << "OUTPUT CSV FILE: " << d << "out\nOUTPUT SHAPEFILE: " << d << "outshp\n";
  }
  ~Fixture() {
    // With an error code, remove_all reports a failed deletion without throwing out of the
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;
  std::string input() const { return (path_ / "in.txt").string(); }

 private:
  std::filesystem::path path_;
  std::ostringstream sink_;
};

void BM_QuenfallRun(benchmark::State& state) {
  // Must come before the console is redirected below, because the constructor sets the console
  // output itself and resets it to null when done.
  Fixture fixture(static_cast<int>(state.range(0)));
  std::ostringstream sink;
  console().set_output(&sink);
  for (auto _ : state) {
    const int status = run_main([&] { return quenfall::run({fixture.input()}, console()); });
    benchmark::DoNotOptimize(status);
    sink.str(std::string());
  }
  // Detached before sink is destroyed, since the console holds its address.
  console().set_output(nullptr);
  state.SetItemsProcessed(state.iterations() * kSegments);
}

// One iteration per size, as a single run already covers 10^6 segments. The fixture of the smaller
// size is gone before the larger one is written.
BENCHMARK(BM_QuenfallRun)->Arg(2048)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
