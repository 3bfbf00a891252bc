// The Jacksboro sample DEM (examples/jacksboro, 323 x 343 cells of 90 m) made ready for the channel
// benchmarks in a folder of theirs: elev_jb copied in, the DEM chain run (InitFlowDirection,
// FlowDirection, AccumulateFlow: base-node file and accum_jb) and the flow angles written as ang_jb.
// The node list is then `CreateChannelNodeList` with the folder and data ID "jb". Failures are
// the chain's console lines, which the caller captures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "dem/dem.h"
#include "dem/dem_setup.h"
#include "dem/flow_accumulation.h"
#include "dem/flow_direction.h"
#include "grid/raster_writer.h"

namespace kestrand::bench {

// `examples` is the examples/ folder; returns the DEM's cell count, or 0 when a step failed.
inline std::int64_t run_jacksboro_chain(const std::filesystem::path& dir, const std::string& examples) {
  std::filesystem::create_directories(dir);
  for (const char* ext : {".flt", ".hdr"})
    std::filesystem::copy_file(examples + "/jacksboro/elev_jb" + ext, dir / (std::string("elev_jb") + ext),
                               std::filesystem::copy_options::overwrite_existing);
  {
    std::ofstream k(dir / "chain.txt");
    k << "PATH: " << dir.string() << "/\nDEM ID: jb\nAREA SLOPE THRESHOLD LOW GRADIENT: 2000\n"
      << "AREA SLOPE THRESHOLD HIGH GRADIENT: 1000\n";
  }
  dem_module_state().reset();
  DEM_TYPE dem;
  dem.lengthScale = 180.0;
  InitFlowDirection(dem, (dir / "chain.txt").string());
  if (dem.status == 0) FlowDirection(dem);
  if (dem.status == 0) AccumulateFlow(dem);
  if (dem.status != 0) return 0;
  WritefltR4(dem.aspect, dir.string() + "/ang_jb");
  const std::int64_t cells = static_cast<std::int64_t>(dem.ncols) * dem.nrows;
  DestroyDEM(dem);
  dem_module_state().reset();
  return cells;
}

}  // namespace kestrand::bench
