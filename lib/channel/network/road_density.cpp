// Road density by reach: road-segment lengths from the road shapefile added up on the drainage
// wings of the reaches they name, and densities locally and along the network.
#include "channel/network/road_density.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/id_index.h"
#include "channel/network/reach_walk.h"
#include "datatable/data_table.h"
#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kCalcRoadDensity = "CalcRoadDensity CONTAINED in Analyses in ChannelNetwork_Module";

bool has_any(std::string_view value, std::string_view letters) {
  return value.find_first_of(letters) != std::string_view::npos;
}

// Sizes `a` to n + 1 zeros; false after the allocation report naming `object`.
bool zeros(std::vector<double>& a, std::int64_t n, const char* object) {
  try {
    a.assign(static_cast<size_t>(n) + 1, 0.0);
  } catch (const std::bad_alloc&) {
    report_allocation(kCalcRoadDensity, object);
    return false;
  } catch (const std::length_error&) {
    report_allocation(kCalcRoadDensity, object);
    return false;
  }
  return true;
}

// The report of a failed step; false, to be returned.
bool fail(std::string_view message, std::string_view message2 = {}) {
  report_message(kCalcRoadDensity, message, message2);
  return false;
}

// Which reaches count in the sums, and which are lakes.
struct ReachFilter {
  const CHANNELNETWORK_TYPE& net;
  std::int32_t flagField = 0;
  std::int32_t flagValue = 0;
  std::int32_t lakeField = 0;
  bool counts(std::int64_t r) const {
    if (flagField <= 0) return true;
    std::int32_t f = -9999;
    net.ReadI4Value(flagField, r, f);
    return flagValue != 0 ? f == flagValue : f >= 1;
  }
  bool lake(std::int64_t r) const {
    if (lakeField <= 0) return false;
    std::int32_t v = -9999;
    net.ReadI4Value(lakeField, r, v);
    return v >= 1;
  }
};

// A reach's own share of the sums: a lake resets them to 0 and adds nothing; any other counted
// reach adds its own road length and area.
void add_own_roads(const ReachFilter& filter, const RoadDensityResults& res, std::vector<double>& len,
                   std::vector<double>& area, std::int64_t k) {
  bool counts = filter.counts(k);
  const size_t i = static_cast<size_t>(k);
  if (filter.lake(k)) {
    len[i] = 0.0;
    area[i] = 0.0;
    counts = false;
  }
  if (counts) {
    len[i] += res.total[i];
    area[i] += res.localAreas[i];
  }
}

// Upstream sums: each reach adds its upstream reaches' sums in list order, then (unless it is a
// lake, which resets them) its own length and area.
struct UpstreamRoads : ReachVisitor {
  const ReachFilter& filter;
  const RoadDensityResults& res;
  std::vector<double>& len;
  std::vector<double>& area;
  UpstreamRoads(const ReachFilter& f, const RoadDensityResults& r, std::vector<double>& l,
                std::vector<double>& a)
      : filter(f), res(r), len(l), area(a) {}
  void returned(std::int64_t k, std::int64_t u, std::int32_t) {
    len[static_cast<size_t>(k)] += len[static_cast<size_t>(u)];
    area[static_cast<size_t>(k)] += area[static_cast<size_t>(u)];
  }
  void leave(std::int64_t k) { add_own_roads(filter, res, len, area, k); }
};

// Downstream sums: each reach (unless a lake resets it) adds its own length and area to what the
// reaches below gave it, then passes its sums to each upstream reach.
struct DownstreamRoads : ReachVisitor {
  const ReachFilter& filter;
  const RoadDensityResults& res;
  std::vector<double>& len;
  std::vector<double>& area;
  DownstreamRoads(const ReachFilter& f, const RoadDensityResults& r, std::vector<double>& l,
                  std::vector<double>& a)
      : filter(f), res(r), len(l), area(a) {}
  void enter(std::int64_t k) { add_own_roads(filter, res, len, area, k); }
  bool descend(std::int64_t k, std::int64_t u, std::int32_t) {
    len[static_cast<size_t>(u)] += len[static_cast<size_t>(k)];
    area[static_cast<size_t>(u)] += area[static_cast<size_t>(k)];
    return true;
  }
};

// What the arguments set besides the call's outputs: the road file and which sums to make.
struct RoadSettings {
  std::string roadFile;
  bool upstream = true;
  bool downstream = false;
  bool resetAtLakes = false;
};

// Settings from the arguments, later ones overriding earlier ones, into `s`, the reach filter,
// `byReach` and `flagValue`. False after a report.
bool read_road_settings(const CHANNELNETWORK_TYPE& net, const std::vector<std::string>& arguments,
                        RoadSettings& s, ReachFilter& filter, bool& byReach, std::int32_t& flagValue) {
  for (const std::string& raw : arguments) {
    const std::string_view arg = trim(raw);
    const size_t eq = arg.find('=');
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view key = trim(arg.substr(0, eq));
    const std::string_view value = hasValue ? trim(arg.substr(eq + 1)) : std::string_view();
    if (is_one_of(key, {"ROADX SHAPEFILE", "ROAD SEGMENT SHAPEFILE", "SEGMENT SHAPEFILE"})) {
      s.roadFile = value;
    } else if (key == "BY REACH") {
      if (value.empty() || road_argument_yes(value)) byReach = true;
    } else if (is_one_of(key, {"CONTRIBUTING AREA", "UPSTREAM"})) {
      if (value.empty())
        s.upstream = true;
      else if (road_argument_no(value))
        s.upstream = false;
    } else if (key == "DOWNSTREAM") {
      if (value.empty())
        s.downstream = true;
      else if (road_argument_no(value))
        s.downstream = false;
    } else if (is_one_of(key, {"BOTH SIDES", "TOTAL", "LOCAL"})) {
      // The totals are always filled (see CalcRoadDensity): the flag changes nothing here.
    } else if (is_one_of(key, {"RIGHT SIDE", "RIGHT", "LEFT SIDE", "LEFT"})) {
      // Which densities a line asks for is the attribute-list reader's business.
    } else if (is_one_of(key, {"RESET AT LAKES", "LAKE RESET"})) {
      if (value.empty() || road_argument_yes(value)) s.resetAtLakes = true;
    } else if (is_one_of(key, {"LAKE FIELD NAME", "LAKE FIELD"})) {
      filter.lakeField = net.fieldNumber(value);
      if (filter.lakeField < 1) return fail("Cannot locate LAKE FIELD " + std::string(value));
    } else if (key == "FLAG FIELD") {
      filter.flagField = net.fieldNumber(value);
      if (filter.flagField < 1) return fail("Cannot locate FLAG FIELD " + std::string(value));
    } else if (key == "FLAG VALUE") {
      std::int32_t v = 0;
      if (!read_list_int(value, v)) return fail("Error reading FLAG VALUE (must be integer)");
      flagValue = v;
    } else if (!hasValue) {
      s.roadFile = arg;
    }
  }
  filter.flagValue = flagValue;
  return true;
}

// The lake field when lakes reset the sums and none was named, and the road file when none was
// named. False after a report.
bool complete_road_settings(const CHANNELNETWORK_TYPE& net, RoadSettings& s, ReachFilter& filter) {
  if (s.resetAtLakes && filter.lakeField == 0) {
    filter.lakeField = net.fieldNumber("LAKE");
    if (filter.lakeField <= 0) filter.lakeField = net.fieldNumber("LAKE_ID");
    if (filter.lakeField <= 0) return fail("Cannot find a LAKE ID field in the reach shapefile");
  }
  if (is_blank(s.roadFile))
    s.roadFile = std::string(trim(net.demPath)) + "roadX_" + std::string(trim(net.demID));
  return true;
}

// The road segments and the reach each names (its ReachID, negative for the left wing), with the
// least and greatest magnitude of the nonzero ones.
struct RoadReaches {
  LINEVECTORTYPE roads;
  std::vector<std::int64_t> reachOf;  // by record, 1-based
  std::uint64_t least = 0, greatest = 0;
};

// The road segments read and their reach IDs taken; false after a report when the file or field
// is missing or the IDs span no range.
bool read_road_reaches(const std::string& roadFile, RoadReaches& rr) {
  if (!ShapefileExists(roadFile)) return fail("Cannot find ROADX shapefile " + roadFile);
  ReadPolylineShapefile(rr.roads, roadFile);
  if (rr.roads.status != 0) return fail("readPolylineShapefile failed for ROADX shapefile " + roadFile);
  const std::int32_t roadField = rr.roads.fieldNumber("ReachID");
  if (roadField <= 0) return fail("Cannot find field ReachID in ROADX shapefile");
  const std::int64_t nroads = rr.roads.RecordCount();
  rr.reachOf.assign(static_cast<size_t>(nroads) + 1, 0);
  bool anyRoad = false;
  for (std::int64_t k = 1; k <= nroads; ++k) {
    std::int64_t v = 0;
    rr.roads.ReadI8Value(roadField, k, v);
    rr.reachOf[static_cast<size_t>(k)] = v;
    if (v == 0) continue;
    const std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    if (!anyRoad || m < rr.least) rr.least = m;
    if (!anyRoad || m > rr.greatest) rr.greatest = m;
    anyRoad = true;
  }
  if (rr.greatest == 0) return fail("Max ReachID = 0 in ROADX shapefile");
  if (rr.least == rr.greatest) return fail("Min ReachID = Max ReachID in ROADX shapefile");
  return true;
}

// The index from reach ID to reach record; the reach IDs must span the road segments' IDs. False
// after a report.
bool index_reach_ids(const CHANNELNETWORK_TYPE& net, const RoadReaches& rr, IdIndex& reachIndex) {
  std::int32_t idField = net.IDfield;
  for (const char* name : {"REACH_ID", "REACHID", "ID"}) {
    if (idField > 0) break;
    idField = net.fieldNumber(name);
  }
  if (idField <= 0) return fail("Cannot find reach ID field in reach shapefile");
  const std::int64_t n = net.RecordCount();
  std::vector<std::int64_t> ids(static_cast<size_t>(n) + 1, 0);
  std::int64_t reachLeast = 0, reachGreatest = 0;
  bool anyReach = false;
  for (std::int64_t r = 1; r <= n; ++r) {
    std::int64_t id = 0;
    net.ReadI8Value(idField, r, id);
    ids[static_cast<size_t>(r)] = id;
    if (id < 1) continue;
    if (!anyReach || id < reachLeast) reachLeast = id;
    if (!anyReach || id > reachGreatest) reachGreatest = id;
    anyReach = true;
  }
  if (!anyReach || rr.least < static_cast<std::uint64_t>(reachLeast) ||
      rr.greatest > static_cast<std::uint64_t>(reachGreatest))
    return fail("The range of reach ID values differs between the ROADX and REACH shapefiles",
                "The ROADX shapefile may not reference the REACH shapefile used here");
  if (!reachIndex.reset(reachLeast, reachGreatest, n)) {
    report_allocation(kCalcRoadDensity, "reachIndex");
    return false;
  }
  for (std::int64_t r = 1; r <= n; ++r)
    if (ids[static_cast<size_t>(r)] >= 1) reachIndex.set(ids[static_cast<size_t>(r)], r);
  return true;
}

// Road length on each wing: every segment's length (between its first two vertices) added to the
// wing of the reach it names, after the wing areas are measured. False after a report.
bool wing_road_lengths(CHANNELNETWORK_TYPE& net, DEM_TYPE& dem, const RoadReaches& rr,
                       const IdIndex& reachIndex, RoadDensityResults& results) {
  const std::int64_t n = net.RecordCount();
  if (!zeros(results.rightWing, n, "rightWing array") || !zeros(results.leftWing, n, "leftWing array"))
    return false;
  net.WingArea(dem);
  if (net.status != 0) return fail("wingArea failed");
  net.status = -1;
  std::vector<double> xs, ys;
  const std::int64_t nroads = rr.roads.RecordCount();
  for (std::int64_t k = 1; k <= nroads; ++k) {
    const std::int64_t v = rr.reachOf[static_cast<size_t>(k)];
    if (v == 0) continue;
    // Every nonzero ID lies within the reach range, so its magnitude fits a signed integer.
    const std::int64_t r = reachIndex.get(v < 0 ? -v : v);
    if (r == 0) continue;
    rr.roads.Vertices(k, xs, ys);
    double length = 0.0;
    if (xs.size() >= 2) {
      const double dx = xs[1] - xs[0];
      const double dy = ys[1] - ys[0];
      length = std::sqrt(dx * dx + dy * dy);
    }
    (v < 0 ? results.leftWing : results.rightWing)[static_cast<size_t>(r)] += length;
  }
  return true;
}

// Totals per reach: road length in km on both wings and the wings' area in km2. False after a
// report.
bool reach_totals(const CHANNELNETWORK_TYPE& net, RoadDensityResults& results) {
  const std::int64_t n = net.RecordCount();
  if (!zeros(results.total, n, "total array") || !zeros(results.localAreas, n, "localAreas array"))
    return false;
  for (std::int64_t r = 1; r <= n; ++r) {
    const size_t i = static_cast<size_t>(r);
    results.total[i] = 0.001 * (results.leftWing[i] + results.rightWing[i]);
    if (net.reach.has(r)) {
      const REACHTYPE& rr = net.reach[r];
      results.localAreas[i] = 0.000001 * (static_cast<double>(rr.leftWingArea.value_or(0.0f)) +
                                          static_cast<double>(rr.rightWingArea.value_or(0.0f)));
    }
  }
  return true;
}

// Sums along the network, up- and downstream as asked: each walk from every outlet fills the
// length sums, which then become densities over the area sums. False after a report.
bool network_densities(const CHANNELNETWORK_TYPE& net, const ReachFilter& filter, const RoadSettings& s,
                       RoadDensityResults& results) {
  const std::int64_t n = net.RecordCount();
  auto densities = [&](auto walk, std::vector<double>& len, const std::vector<double>& area) {
    for (std::int64_t o = 1; o <= n; ++o) {
      if (net.DownReach(o) != 0) continue;
      if (!walk_reaches_upstream(net.reach, o, walk)) {
        report_reach_cycle(kCalcRoadDensity, o);
        return false;
      }
    }
    for (size_t i = 1; i < len.size(); ++i) len[i] = area[i] > 0.0 ? len[i] / area[i] : 0.0;
    return true;
  };
  if (s.upstream) {
    std::vector<double> upArea;
    if (!zeros(results.upRoadLen, n, "upRoadLen array") || !zeros(upArea, n, "upArea array") ||
        !densities(UpstreamRoads(filter, results, results.upRoadLen, upArea), results.upRoadLen, upArea))
      return false;
  }
  if (s.downstream) {
    std::vector<double> downArea;
    if (!zeros(results.downRoadLen, n, "downRoadLen array") || !zeros(downArea, n, "downArea array") ||
        !densities(DownstreamRoads(filter, results, results.downRoadLen, downArea), results.downRoadLen,
                   downArea))
      return false;
  }
  return true;
}

}  // namespace

bool road_argument_yes(std::string_view value) {
  return has_any(value, "YyTt");
}
bool road_argument_no(std::string_view value) {
  return has_any(value, "NnFf");
}

float UpRoadDen(const RoadDensityResults& res, std::int64_t r) {
  if (r < 1 || static_cast<size_t>(r) >= res.upRoadLen.size()) return 0.0f;
  return static_cast<float>(res.upRoadLen[static_cast<size_t>(r)]);
}

float DwnRoadDen(const RoadDensityResults& res, std::int64_t r) {
  if (r < 1 || static_cast<size_t>(r) >= res.downRoadLen.size()) return 0.0f;
  return static_cast<float>(res.downRoadLen[static_cast<size_t>(r)]);
}

float LocRoadDen(const RoadDensityResults& res, std::int64_t r) {
  const size_t i = static_cast<size_t>(r);
  if (r < 1 || i >= res.total.size() || i >= res.localAreas.size()) return 0.0f;
  return res.localAreas[i] > 0.0 ? static_cast<float>(res.total[i] / res.localAreas[i]) : 0.0f;
}

float RtRoadDen(const RoadDensityResults& res, const CHANNELNETWORK_TYPE& net, std::int64_t r) {
  const size_t i = static_cast<size_t>(r);
  if (r < 1 || i >= res.rightWing.size() || !net.reach.has(r)) return 0.0f;
  const float area = net.reach[r].rightWingArea.value_or(0.0f);
  return area > 0.0f ? static_cast<float>(res.rightWing[i] * 1000.0 / area) : 0.0f;
}

float LftRoadDen(const RoadDensityResults& res, const CHANNELNETWORK_TYPE& net, std::int64_t r) {
  const size_t i = static_cast<size_t>(r);
  if (r < 1 || i >= res.leftWing.size() || !net.reach.has(r)) return 0.0f;
  const float area = net.reach[r].leftWingArea.value_or(0.0f);
  return area > 0.0f ? static_cast<float>(res.leftWing[i] * 1000.0 / area) : 0.0f;
}

// The per-reach totals (`total`, `localAreas`) are always filled: the up- and downstream sums and
// the local density read them, whatever the totals flag says. A road record with fewer than two
// vertices has length 0. The phases in order: the settings, the road segments and the reaches
// they name, road length on each wing, totals per reach and sums along the network.
void CHANNELNETWORK_TYPE::CalcRoadDensity(DEM_TYPE& dem, const std::vector<std::string>& arguments,
                                          RoadDensityResults& results, bool& byReach,
                                          std::int32_t& flagValue) {
  status = -1;
  results.clear();
  byReach = false;
  flagValue = 0;
  RoadSettings settings;
  ReachFilter filter{*this};
  if (!read_road_settings(*this, arguments, settings, filter, byReach, flagValue)) {
    status = -1;
    return;
  }
  if (!byReach) {
    status = 0;
    return;
  }
  RoadReaches roads;
  IdIndex reachIndex;
  if (!complete_road_settings(*this, settings, filter) || !read_road_reaches(settings.roadFile, roads) ||
      !index_reach_ids(*this, roads, reachIndex) ||
      !wing_road_lengths(*this, dem, roads, reachIndex, results) || !reach_totals(*this, results) ||
      !network_densities(*this, filter, settings, results)) {
    status = -1;
    return;
  }
  status = 0;
}

}  // namespace kestrand
