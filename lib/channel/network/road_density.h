// Road density by reach: the results of `CalcRoadDensity` (road length on each reach's left and
// right drainage wing, per-reach totals and the up- and downstream densities) and the five reach
// attributes made from them. Arrays are indexed by reach record number from 1 (element 0 unused);
// lengths in metres (wings) or kilometres, areas in km2, densities in km of road per km2. Failures
// of `CalcRoadDensity` are reports and the network's status -1.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrand {

class CHANNELNETWORK_TYPE;

struct RoadDensityResults {
  std::vector<double> leftWing;     // m of road on the left wing
  std::vector<double> rightWing;    // m of road on the right wing
  std::vector<double> total;        // km of road on both wings
  std::vector<double> localAreas;   // km2 of both wings
  std::vector<double> upRoadLen;    // upstream density (empty unless asked for)
  std::vector<double> downRoadLen;  // downstream density (empty unless asked for)
  void clear() { *this = RoadDensityResults(); }
};

// The reach attributes of reach r, as the reach analysis writes them (real32). Each needs its
// array (an empty array gives 0). The side densities use the wing areas kept in the reach records.
float UpRoadDen(const RoadDensityResults& res, std::int64_t r);
float DwnRoadDen(const RoadDensityResults& res, std::int64_t r);
float LocRoadDen(const RoadDensityResults& res, std::int64_t r);
float RtRoadDen(const RoadDensityResults& res, const CHANNELNETWORK_TYPE& net, std::int64_t r);
float LftRoadDen(const RoadDensityResults& res, const CHANNELNETWORK_TYPE& net, std::int64_t r);

// The yes/no tests of the road-density arguments, letter by letter: yes when the value holds one
// of Y, y, T, t anywhere; no when it holds one of N, n, F, f anywhere ("ON" is no, "NOT" both).
bool road_argument_yes(std::string_view value);
bool road_argument_no(std::string_view value);

}  // namespace kestrand
