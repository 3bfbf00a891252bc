/*
 * Writes a V-valley's elevations as a temporary raster, has the kit chain build from it, then adds
 * a table of floor widths computed from the valley's own formula.
 */
#include "tools/channel_kit/v_valley_kit.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tools/channel_kit/kit_file.h"

namespace kestrand::channel_kit {

namespace fs = std::filesystem;

namespace {

// A number in a form every reader takes back exactly enough (17 significant digits).
std::string num(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

}  // namespace

ChannelKitOptions v_valley_kit_options(const VValley& valley, const std::string& dataID) {
  ChannelKitOptions o;
  o.dataID = dataID;
  o.slopeExponent = 1.0;
  // The area of one full grid row times the down slope: 10 columns of cell size 10 and slope 0.02
  // give 1000 x 0.02 = 20.
  const double a = valley.ncols * valley.cellsize * valley.cellsize * valley.downSlope;
  o.areaSlopeLowGradient = a;
  o.areaSlopeHighGradient = a;
  return o;
}

ChannelKit build_v_valley_kit(const std::string& folder, const VValley& valley, const std::string& dataID) {
  fs::create_directories(folder);
  const SyntheticDem d = make_v_valley(valley);
  const std::string base = (fs::path(folder) / ("vsource_" + dataID)).string();
  write_layer_flt(base, d, d.elev);
  ChannelKitOptions o = v_valley_kit_options(valley, dataID);
  o.demBase = base;
  ChannelKit kit = build_channel_kit(folder, o);
  // The chain has finished with its source raster by now; if it throws, both files stay behind.
  for (const char* ext : {".flt", ".hdr"}) fs::remove(base + ext);
  std::vector<double> steps = kKitValleySteps;
  steps.insert(steps.end(), kDefaultValleySteps.begin(), kDefaultValleySteps.end());
  // Sorting must come first, since unique drops only adjacent equals: 1, 2 and 0.5, 2 become 0.5,
  // 1, 2.
  std::sort(steps.begin(), steps.end());
  steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
  std::string table = "STEP_DEPTHS,HEIGHT_M,WIDTH_M\n";
  for (double h : steps)
    table += num(h) + "," + num(h * valley.channelDepth) + "," + num(valley.floor_width_at_step(h)) + "\n";
  write_kit_file(kit.floorWidthTable(), table);
  return kit;
}

}  // namespace kestrand::channel_kit
