// Dorvique's drainage-wing requests on the Jacksboro sample DEM (examples/jacksboro, 323 x 343
// cells of 90 m), in channel nodes per second. Set-up, once per process: the DEM chain
// (InitFlowDirection, FlowDirection, AccumulateFlow) writes the base-node file and accum_jb, the
// flow angles are written as ang_jb, the node list is built (NodeNet_jb.dat, nodes on their cell
// centres) and a reach shapefile laid on it, one reach from junction to junction with ID and
// DOWN_ID. Each iteration is a whole
// in-process run of one request (the reach-to-node file already written by a first run):
//   BM_WingsByReachRun  GRID: WINGS, BY REACH
//   BM_WingsByNodeRun   GRID: WINGS, BY NODE
// Counters: nodes (the node count), cells (the DEM's).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/jacksboro_chain.h"
#include "bench/support/quiet_console.h"
#include "channel/nodes/node_list_construction.h"
#include "channel/nodes/node_network_file.h"
#include "datatable/table_open.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "dorvique/dorvique.h"
#include "platform/console.h"
#include "platform/run_stop.h"

namespace {

using namespace kestrand;
using kestrand::bench::QuietConsole;

ATTRIBUTETYPE int_field(const char* name) {
  ATTRIBUTETYPE a;
  a.name = name;
  a.type = "I4";
  a.length = 10;
  a.decCnt = 0;
  return a;
}

// Reaches from junction to junction: a reach begins (vertex 1) at the node below a node whose
// downstream node has two or more upstream nodes (or at an outlet) and runs up through single
// upstream links to a channel head or the next junction. Vertices lie on the nodes' positions.
void write_reaches(const CHANNELNODELIST_TYPE& list, const std::string& base) {
  const std::int64_t n = list.GetNNodes();
  std::vector<std::int32_t> reachOf(static_cast<size_t>(n + 1), 0);
  struct Line {
    std::int64_t below = 0;  // the junction node of vertex 1; 0 at an outlet
    std::vector<std::int64_t> nodes;
  };
  std::vector<Line> lines;
  for (std::int64_t s = 1; s <= n; ++s) {
    const std::int64_t d = list.GetDownNode(s);
    if (d < 0 || (d > 0 && list.NumUpNodes(d) < 2)) continue;
    Line line;
    line.below = d;
    if (d > 0) line.nodes.push_back(d);
    for (std::int64_t k = s; k >= 1;) {
      line.nodes.push_back(k);
      reachOf[static_cast<size_t>(k)] = static_cast<std::int32_t>(lines.size() + 1);
      if (list.NumUpNodes(k) != 1) break;
      k = list.GetUpNode(k, 1);
    }
    // An outlet node that is itself a junction would make a line of one vertex: no reach.
    if (line.nodes.size() < 2) {
      for (std::int64_t k : line.nodes) reachOf[static_cast<size_t>(k)] = 0;
      continue;
    }
    lines.push_back(std::move(line));
  }
  LINEVECTORTYPE t;
  NewDataTable(t, std::nullopt, std::vector<ATTRIBUTETYPE>{int_field("ID"), int_field("DOWN_ID")},
               static_cast<std::int64_t>(lines.size()));
  t.initializeSegments();
  for (size_t r = 0; r < lines.size(); ++r) {
    const auto rec = static_cast<std::int64_t>(r + 1);
    t.WriteI4Value(1, rec, static_cast<std::int32_t>(rec));
    t.WriteI4Value(2, rec, lines[r].below > 0 ? reachOf[static_cast<size_t>(lines[r].below)] : 0);
    std::vector<double> xs, ys;
    for (std::int64_t k : lines[r].nodes) {
      xs.push_back(list.GetNodeX(k));
      ys.push_back(list.GetNodeY(k));
    }
    t.setSegmentXY(rec, xs, ys);
  }
  t.WriteShapefile(base);
}

// The data folder, made once per process.
struct JacksboroWings {
  std::filesystem::path dir;
  std::int64_t nodes = 0;
  std::int64_t cells = 0;
  bool ok = false;
  std::string failure;  // the console of a failed set-up

  JacksboroWings() {
    QuietConsole quiet;
    dir = std::filesystem::temp_directory_path() / ("kestrand_dorvique_wings_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::string path = dir.string() + "/";
    cells = bench::run_jacksboro_chain(dir, KESTRAND_EXAMPLES);
    if (cells == 0) {
      failure = quiet.sink.str();
      return;
    }

    CHANNELNODELIST_TYPE list;
    CreateChannelNodeList(list, {.path = path, .dataID = std::string("jb")});
    if (list.status != 0) {
      failure = quiet.sink.str();
      return;
    }
    nodes = list.GetNNodes();
    // Every node on its cell's centre (no smoothing offset), written back as NodeNet_jb.dat: so the
    // reach vertices laid on the nodes' positions lie in the nodes' own cells, where the first run's
    // node matching looks for them.
    for (CHANNELNODE_TYPE& node : list.node) node.dx = node.dy = 0.0;
    std::filesystem::remove(path + "NodeNet_jb.dat");
    WriteNodeNet(list, path + "NodeNet_jb.dat");
    write_reaches(list, path + "reach_jb");
    ok = true;
  }
  ~JacksboroWings() { std::filesystem::remove_all(dir); }

  // Writes the keyword file of one request and returns its path.
  std::string input(const std::string& name, const std::string& grid) const {
    const std::string file = (dir / (name + ".txt")).string();
    std::ofstream k(file);
    k << "DATA DIRECTORY: " << dir.string() << "/\nDEM ID: jb\n"
      << grid << ", OUTPUT FILE = " << (dir / name).string() << "\n";
    return file;
  }
};

const JacksboroWings& jacksboro() {
  static const JacksboroWings data;
  return data;
}

void wings_run(benchmark::State& state, const char* request, const char* name) {
  const JacksboroWings& data = jacksboro();
  if (!data.ok) {
    state.SkipWithError(("the Jacksboro node list could not be built:\n" + data.failure).c_str());
    return;
  }
  const std::string input = data.input(name, request);
  QuietConsole quiet;
  auto once = [&] { return run_main([&] { return dorvique::run({input}, console()); }); };
  if (once() != 0) {  // writes reach_jb.dat on the first call
    const std::string text = quiet.sink.str();
    state.SkipWithError(
        ("Dorvique run failed:\n" + text.substr(text.size() > 2000 ? text.size() - 2000 : 0)).c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(once());
  state.SetItemsProcessed(state.iterations() * data.nodes);
  state.counters["nodes"] = static_cast<double>(data.nodes);
  state.counters["cells"] = static_cast<double>(data.cells);
}

void BM_WingsByReachRun(benchmark::State& state) {
  wings_run(state, "GRID: WINGS, BY REACH", "wings_reach");
}
void BM_WingsByNodeRun(benchmark::State& state) {
  wings_run(state, "GRID: WINGS, BY NODE", "wings_node");
}
BENCHMARK(BM_WingsByReachRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WingsByNodeRun)->Unit(benchmark::kMillisecond);

}  // namespace
