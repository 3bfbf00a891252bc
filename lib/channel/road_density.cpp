// Road density by reach: road-segment lengths from the road shapefile added up on the drainage
// wings of the reaches they name, and densities locally and along the network.
#include "channel/road_density.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "channel/channel_network.h"
#include "channel/id_index.h"
#include "channel/reach_walk.h"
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

// Looks for a single character of `letters` anywhere in `value`, so an empty value never matches.
bool has_any(std::string_view value, std::string_view letters) {
  return value.find_first_of(letters) != std::string_view::npos;
}

// Sizes `a` to n + 1 zeros; false after the allocation report naming `object`.
bool zeros(std::vector<double>& a, std::int64_t n, const char* object) {
  // Element 0 is a spare, which lets 1-based record numbers index directly. Both exceptions are
  // caught because `assign` throws `length_error`, not `bad_alloc`, for a size beyond what a
  // vector can hold.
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

// Which reaches count in the sums, and which are lakes.
struct ReachFilter {
  // Refers to the network instead of copying it, so the filter must not outlive the network.
  const CHANNELNETWORK_TYPE& net;
  std::int32_t flagField = 0;
  std::int32_t flagValue = 0;
  std::int32_t lakeField = 0;
  bool counts(std::int64_t r) const {
    // Without a flag field every reach counts. With one, a nonzero `flagValue` asks for an exact
    // match, while 0 accepts any flag of 1 or more: for value 3 a flag of 3 counts and 1 does not,
    // for value 0 both do.
    if (flagField <= 0) return true;
    // The starting value passes neither the test for 1 or more nor, as a rule, an exact match, so
    // a reach whose flag is left unread stays out.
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
  // An uncounted reach that is no lake keeps the sums it has received and still hands them on;
  // just its own length and area are left out.
  bool counts = filter.counts(k);
  const size_t i = static_cast<size_t>(k);
  if (filter.lake(k)) {
    // Length and area are cleared together so that the density starts afresh past the lake. In the
    // upstream sums a lake that has gathered 3.0 of road on 2.0 of area passes on 0 and 0, and a
    // next reach with its own 1.0 on 4.0 gets 0.25, not 4.0 / 6.0.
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
  // Relies on the sums of `u` being complete, its own share included, when they are added here.
  // `len` must still hold lengths, not densities, during the walk.
  void returned(std::int64_t k, std::int64_t u, std::int32_t) {
    len[static_cast<size_t>(k)] += len[static_cast<size_t>(u)];
    area[static_cast<size_t>(k)] += area[static_cast<size_t>(u)];
  }
  // The own share comes last, after the upstream sums are in, because a lake has to wipe those as
  // well.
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
  // Runs before the sums are passed on, so what goes upstream already includes this reach, or is 0
  // after a lake.
  void enter(std::int64_t k) { add_own_roads(filter, res, len, area, k); }
  bool descend(std::int64_t k, std::int64_t u, std::int32_t) {
    // Each upstream reach receives the full sums, not a share of them. With 2.0 of road on 4.0 of
    // area here, a reach above with its own 1.0 on 1.0 ends at 3.0 / 5.0 = 0.6.
    len[static_cast<size_t>(u)] += len[static_cast<size_t>(k)];
    area[static_cast<size_t>(u)] += area[static_cast<size_t>(k)];
    return true;
  }
};

}  // namespace

// One matching letter is enough, so "yes", "Y" and "True" all pass. An empty value is neither yes
// nor no, which is why the argument loop tests for it separately.
bool road_argument_yes(std::string_view value) {
  return has_any(value, "YyTt");
}
bool road_argument_no(std::string_view value) {
  return has_any(value, "NnFf");
}

// Despite its name `upRoadLen` holds densities once `CalcRoadDensity` has finished, so nothing is
// divided here. The size test also covers sums that were not requested, whose vector is empty.
float UpRoadDen(const RoadDensityResults& res, std::int64_t r) {
  if (r < 1 || static_cast<size_t>(r) >= res.upRoadLen.size()) return 0.0f;
  return static_cast<float>(res.upRoadLen[static_cast<size_t>(r)]);
}

// As with the upstream values, `downRoadLen` has already been divided by area when it is read
// here.
float DwnRoadDen(const RoadDensityResults& res, std::int64_t r) {
  if (r < 1 || static_cast<size_t>(r) >= res.downRoadLen.size()) return 0.0f;
  return static_cast<float>(res.downRoadLen[static_cast<size_t>(r)]);
}

float LocRoadDen(const RoadDensityResults& res, std::int64_t r) {
  const size_t i = static_cast<size_t>(r);
  // A negative `r` turns into a huge index in the cast above; testing `r < 1` rejects it, and 0,
  // before any element is read.
  if (r < 1 || i >= res.total.size() || i >= res.localAreas.size()) return 0.0f;
  return res.localAreas[i] > 0.0 ? static_cast<float>(res.total[i] / res.localAreas[i]) : 0.0f;
}

float RtRoadDen(const RoadDensityResults& res, const CHANNELNETWORK_TYPE& net, std::int64_t r) {
  const size_t i = static_cast<size_t>(r);
  if (r < 1 || i >= res.rightWing.size() || !net.reach.has(r)) return 0.0f;
  const float area = net.reach[r].rightWingArea.value_or(0.0f);
  // The wing vectors keep raw lengths and the reach keeps raw areas, so the factor 1000 brings the
  // result to the scale of `LocRoadDen`: (0.001 L) / (0.000001 A) = 1000 L / A. A length of 500 on
  // an area of 250000 gives 2.
  return area > 0.0f ? static_cast<float>(res.rightWing[i] * 1000.0 / area) : 0.0f;
}

float LftRoadDen(const RoadDensityResults& res, const CHANNELNETWORK_TYPE& net, std::int64_t r) {
  const size_t i = static_cast<size_t>(r);
  if (r < 1 || i >= res.leftWing.size() || !net.reach.has(r)) return 0.0f;
  const float area = net.reach[r].leftWingArea.value_or(0.0f);
  // Same scaling as for the right wing; a missing or zero area gives 0 instead of a division by
  // zero.
  return area > 0.0f ? static_cast<float>(res.leftWing[i] * 1000.0 / area) : 0.0f;
}

// The per-reach totals (`total`, `localAreas`) are always filled: the up- and downstream sums and
// the local density read them, whatever the totals flag says. A road record with fewer than two
// vertices has length 0.
void CHANNELNETWORK_TYPE::CalcRoadDensity(DEM_TYPE& dem, const std::vector<std::string>& arguments,
                                          RoadDensityResults& results, bool& byReach,
                                          std::int32_t& flagValue) {
  // The status stays -1 until the work is done, so an early return counts as a failure unless it
  // sets 0 first.
  status = -1;
  results.clear();
  byReach = false;
  flagValue = 0;
  // Returns nothing, which lets the checks below report, set the status and leave in one `return
  // fail(...)`.
  auto fail = [this](std::string_view message, std::string_view message2 = {}) {
    report_message(kCalcRoadDensity, message, message2);
    status = -1;
  };

  // ---- settings from the arguments, later ones overriding earlier ones ----
  std::string roadFile;
  // Unless the arguments say otherwise, upstream densities are computed and downstream ones are
  // not.
  bool upstream = true;
  bool downstream = false;
  bool resetAtLakes = false;
  ReachFilter filter{*this};
  for (const std::string& raw : arguments) {
    const std::string_view arg = trim(raw);
    const size_t eq = arg.find('=');
    const bool hasValue = eq != std::string_view::npos;
    // Without an equals sign `eq` is `npos` and the key is the whole argument. "FLAG VALUE = 2"
    // splits into "FLAG VALUE" and "2"; a bare "DOWNSTREAM" has an empty value, which the switches
    // take as a request.
    const std::string_view key = trim(arg.substr(0, eq));
    const std::string_view value = hasValue ? trim(arg.substr(eq + 1)) : std::string_view();
    if (is_one_of(key, {"ROADX SHAPEFILE", "ROAD SEGMENT SHAPEFILE", "SEGMENT SHAPEFILE"})) {
      roadFile = value;
    } else if (key == "BY REACH") {
      if (value.empty() || road_argument_yes(value)) byReach = true;
    } else if (is_one_of(key, {"CONTRIBUTING AREA", "UPSTREAM"})) {
      if (value.empty())
        upstream = true;
      else if (road_argument_no(value))
        upstream = false;
    } else if (key == "DOWNSTREAM") {
      if (value.empty())
        downstream = true;
      else if (road_argument_no(value))
        downstream = false;
    } else if (is_one_of(key, {"BOTH SIDES", "TOTAL", "LOCAL"})) {
      // The totals are always filled (see above): the flag changes nothing here.
    } else if (is_one_of(key, {"RIGHT SIDE", "RIGHT", "LEFT SIDE", "LEFT"})) {
      // Which densities a line asks for is the attribute-list reader's business.
    } else if (is_one_of(key, {"RESET AT LAKES", "LAKE RESET"})) {
      if (value.empty() || road_argument_yes(value)) resetAtLakes = true;
    } else if (is_one_of(key, {"LAKE FIELD NAME", "LAKE FIELD"})) {
      filter.lakeField = fieldNumber(value);
      if (filter.lakeField < 1) return fail("Cannot locate LAKE FIELD " + std::string(value));
    } else if (key == "FLAG FIELD") {
      filter.flagField = fieldNumber(value);
      if (filter.flagField < 1) return fail("Cannot locate FLAG FIELD " + std::string(value));
    } else if (key == "FLAG VALUE") {
      std::int32_t v = 0;
      if (!read_list_int(value, v)) return fail("Error reading FLAG VALUE (must be integer)");
      flagValue = v;
    } else if (!hasValue) {
      roadFile = arg;
    }
  }
  // Copied after the loop so that the flag field and flag value may come in either order.
  filter.flagValue = flagValue;
  // Without a by-reach request this is a success with empty results, for which the density
  // functions return 0.
  if (!byReach) {
    status = 0;
    return;
  }
  // A lake field named in the arguments takes precedence; the two default names are tried just
  // when none was given.
  if (resetAtLakes && filter.lakeField == 0) {
    filter.lakeField = fieldNumber("LAKE");
    if (filter.lakeField <= 0) filter.lakeField = fieldNumber("LAKE_ID");
    if (filter.lakeField <= 0) return fail("Cannot find a LAKE ID field in the reach shapefile");
  }
  // No separator is inserted, so `demPath` has to end with its own: "data/" and "a1" give
  // "data/roadX_a1".
  if (is_blank(roadFile)) roadFile = std::string(trim(demPath)) + "roadX_" + std::string(trim(demID));

  // ---- the road segments and the reaches they name ----
  if (!ShapefileExists(roadFile)) return fail("Cannot find ROADX shapefile " + roadFile);
  LINEVECTORTYPE roads;
  ReadPolylineShapefile(roads, roadFile);
  if (roads.status != 0) return fail("readPolylineShapefile failed for ROADX shapefile " + roadFile);
  const std::int32_t roadField = roads.fieldNumber("ReachID");
  if (roadField <= 0) return fail("Cannot find field ReachID in ROADX shapefile");
  const std::int64_t nroads = roads.RecordCount();
  std::vector<std::int64_t> roadReach(static_cast<size_t>(nroads) + 1, 0);
  std::uint64_t roadLeast = 0, roadGreatest = 0;
  bool anyRoad = false;
  for (std::int64_t k = 1; k <= nroads; ++k) {
    std::int64_t v = 0;
    roads.ReadI8Value(roadField, k, v);
    roadReach[static_cast<size_t>(k)] = v;
    if (v == 0) continue;
    // The sign of a road's ID tells the wing and its magnitude the reach, so ranges are compared
    // on magnitudes. Subtracting in unsigned arithmetic keeps this defined even for the smallest
    // 64-bit integer, whose negation does not fit a signed one.
    const std::uint64_t m = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    if (!anyRoad || m < roadLeast) roadLeast = m;
    if (!anyRoad || m > roadGreatest) roadGreatest = m;
    anyRoad = true;
  }
  // Zero IDs were skipped above, so a greatest magnitude of 0 means that no segment names a reach.
  if (roadGreatest == 0) return fail("Max ReachID = 0 in ROADX shapefile");
  if (roadLeast == roadGreatest) return fail("Min ReachID = Max ReachID in ROADX shapefile");

  // A field already known to the network wins; otherwise the names are tried in this order and the
  // first one found is used.
  std::int32_t idField = IDfield;
  for (const char* name : {"REACH_ID", "REACHID", "ID"}) {
    if (idField > 0) break;
    idField = fieldNumber(name);
  }
  if (idField <= 0) return fail("Cannot find reach ID field in reach shapefile");
  const std::int64_t n = RecordCount();
  std::vector<std::int64_t> ids(static_cast<size_t>(n) + 1, 0);
  std::int64_t reachLeast = 0, reachGreatest = 0;
  bool anyReach = false;
  for (std::int64_t r = 1; r <= n; ++r) {
    std::int64_t id = 0;
    ReadI8Value(idField, r, id);
    ids[static_cast<size_t>(r)] = id;
    // IDs below 1 stay out of the range and, further down, out of the index, so no road can be
    // credited to such a reach.
    if (id < 1) continue;
    if (!anyReach || id < reachLeast) reachLeast = id;
    if (!anyReach || id > reachGreatest) reachGreatest = id;
    anyReach = true;
  }
  // Besides catching mismatched shapefiles, this guarantees that every nonzero road ID lies within
  // the limits given to `reachIndex`. The casts are sound because the smallest reach ID kept is at
  // least 1.
  if (!anyReach || roadLeast < static_cast<std::uint64_t>(reachLeast) ||
      roadGreatest > static_cast<std::uint64_t>(reachGreatest))
    return fail("The range of reach ID values differs between the ROADX and REACH shapefiles",
                "The ROADX shapefile may not reference the REACH shapefile used here");
  IdIndex reachIndex;
  if (!reachIndex.reset(reachLeast, reachGreatest, n)) {
    report_allocation(kCalcRoadDensity, "reachIndex");
    status = -1;
    return;
  }
  for (std::int64_t r = 1; r <= n; ++r)
    if (ids[static_cast<size_t>(r)] >= 1) reachIndex.set(ids[static_cast<size_t>(r)], r);

  // ---- road length on each wing ----
  if (!zeros(results.rightWing, n, "rightWing array") || !zeros(results.leftWing, n, "leftWing array")) {
    status = -1;
    return;
  }
  WingArea(dem);
  if (status != 0) return fail("wingArea failed");
  // A successful `WingArea` leaves the status at 0, so it is set back to -1 for the steps that can
  // still fail.
  status = -1;
  std::vector<double> xs, ys;
  for (std::int64_t k = 1; k <= nroads; ++k) {
    const std::int64_t v = roadReach[static_cast<size_t>(k)];
    if (v == 0) continue;
    // Every nonzero ID lies within the reach range, so its magnitude fits a signed integer.
    const std::int64_t r = reachIndex.get(v < 0 ? -v : v);
    // An ID can lie within the range without belonging to a reach: with reaches 5 and 9, a segment
    // naming 7 is skipped.
    if (r == 0) continue;
    roads.Vertices(k, xs, ys);
    double length = 0.0;
    if (xs.size() >= 2) {
      // The length is the straight distance between the first two vertices: (0, 0) to (30, 40)
      // gives 50. It goes to the left wing for a negative ID and to the right wing for a positive
      // one.
      const double dx = xs[1] - xs[0];
      const double dy = ys[1] - ys[0];
      length = std::sqrt(dx * dx + dy * dy);
    }
    (v < 0 ? results.leftWing : results.rightWing)[static_cast<size_t>(r)] += length;
  }

  // ---- totals per reach and sums along the network ----
  if (!zeros(results.total, n, "total array") || !zeros(results.localAreas, n, "localAreas array")) {
    status = -1;
    return;
  }
  for (std::int64_t r = 1; r <= n; ++r) {
    const size_t i = static_cast<size_t>(r);
    // Lengths are scaled by a thousandth and areas by a millionth, as for metres to kilometres and
    // square kilometres. Wings of 300 and 200 give 0.5; wing areas of 150000 and 100000 give 0.25,
    // hence a local density of 2.
    results.total[i] = 0.001 * (results.leftWing[i] + results.rightWing[i]);
    if (reach.has(r)) {
      const REACHTYPE& rr = reach[r];
      results.localAreas[i] = 0.000001 * (static_cast<double>(rr.leftWingArea.value_or(0.0f)) +
                                          static_cast<double>(rr.rightWingArea.value_or(0.0f)));
    }
  }
  // The visitor is taken by value but holds references, so its copies still write to the caller's
  // `len` and `area`.
  auto densities = [&](auto walk, std::vector<double>& len, const std::vector<double>& area) {
    for (std::int64_t o = 1; o <= n; ++o) {
      // Walks start just at reaches with nothing downstream and work up from there, so each
      // outlet's network is summed on its own.
      if (DownReach(o) != 0) continue;
      if (!walk_reaches_upstream(reach, o, walk)) {
        report_reach_cycle(kCalcRoadDensity, o);
        return false;
      }
    }
    // Dividing has to wait until all walks are done, because they pass on lengths, not densities.
    // A reach with no accumulated area gets 0.
    for (size_t i = 1; i < len.size(); ++i) len[i] = area[i] > 0.0 ? len[i] / area[i] : 0.0;
    return true;
  };
  if (upstream) {
    std::vector<double> upArea;
    // The `||` chain matters: both vectors are sized before the walk writes through its
    // references, and a failed allocation skips the walk.
    if (!zeros(results.upRoadLen, n, "upRoadLen array") || !zeros(upArea, n, "upArea array") ||
        !densities(UpstreamRoads(filter, results, results.upRoadLen, upArea), results.upRoadLen, upArea)) {
      status = -1;
      return;
    }
  }
  if (downstream) {
    // The areas are needed just for the division, so they are dropped at the end of this block
    // while the densities stay in `results`.
    std::vector<double> downArea;
    if (!zeros(results.downRoadLen, n, "downRoadLen array") || !zeros(downArea, n, "downArea array") ||
        !densities(DownstreamRoads(filter, results, results.downRoadLen, downArea), results.downRoadLen,
                   downArea)) {
      status = -1;
      return;
    }
  }
  status = 0;
}

}  // namespace kestrand
