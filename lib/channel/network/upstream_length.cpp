// Upstream channel length and drainage density: each reach's total length of channel draining
// through it (itself and every reach above it with enough drainage area), and that total per
// square kilometre of the reach's drainage area.
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "channel/network/channel_network.h"
#include "channel/network/reach_walk.h"
#include "datatable/data_table.h"
#include "platform/console.h"

namespace kestrand {

namespace {

constexpr const char* kUpstreamChannelLength = "UpstreamChannelLength in ChannelNetwork_Module";
constexpr const char* kUpstreamLengthKM = "UpstreamLengthKM function in ChannelNetwork_Module";
constexpr const char* kDrainageDensity = "DrainageDensity function in ChannelNetwork_Module";

// The totals in 4-byte reals, each reach's built after every reach above it: the first upstream
// reach's total, then the others' in list order, then the reach's own length when its area counts.
struct UpstreamLengths : ReachVisitor {
  CHANNELNETWORK_TYPE& net;
  float minArea;
  std::vector<float>& total;  // by record number (element 0 unused)
  UpstreamLengths(CHANNELNETWORK_TYPE& n, float m, std::vector<float>& t) : net(n), minArea(m), total(t) {}
  void enter(std::int64_t r) { total[static_cast<size_t>(r)] = 0.0f; }
  void returned(std::int64_t r, std::int64_t up, std::int32_t position) {
    float& t = total[static_cast<size_t>(r)];
    const float u = total[static_cast<size_t>(up)];
    t = position == 1 ? u : t + u;
  }
  void leave(std::int64_t r) {
    float& t = total[static_cast<size_t>(r)];
    if (net.area_km2(r) >= minArea) t += net.Length_m(r);
    if (net.upLengthField > 0) net.WriteR4Value(net.upLengthField, r, t);
    if (net.reach[r].upLengthLink != nullptr) *net.reach[r].upLengthLink = static_cast<double>(t);
  }
};

}  // namespace

// Depth first from the outlets in record order, with the shared walk's explicit stack in place of
// nested calls; each reach's total is written once every reach above it is done. Upstream lists
// that form a cycle are reported and end the call with status -1. Peak memory: 4 bytes per reach
// and the walk's stack.
void CHANNELNETWORK_TYPE::UpstreamChannelLength(std::optional<float> minArea) {
  status = -1;
  const bool firstLink = reach.size() >= 1 && reach[1].lengthLink != nullptr;
  if (lengthField == 0 && !firstLink) {
    console().free_line("ERROR in UpstreamChannelLength: reach lengths are not assigned");
    return;
  }
  std::vector<float> total;
  try {
    total.assign(static_cast<size_t>(reach.size()) + 1, 0.0f);
  } catch (const std::bad_alloc&) {
    report_allocation(kUpstreamChannelLength, "upstream lengths");
    return;
  } catch (const std::length_error&) {
    report_allocation(kUpstreamChannelLength, "upstream lengths");
    return;
  }
  UpstreamLengths walk(*this, minArea.value_or(0.0f), total);
  for (std::int64_t o = 1; o <= reach.size(); ++o) {
    if (reach[o].downReach != 0) continue;
    if (!walk_reaches_upstream(reach, o, walk)) {
      report_reach_cycle(kUpstreamChannelLength, o);
      return;
    }
  }
  status = 0;
}

float CHANNELNETWORK_TYPE::UpstreamLengthKM(std::int64_t i) const {
  if (i < 1 || i > reach.size()) return -1.0f;
  if (const double* link = reach[i].upLengthLink; link != nullptr) return static_cast<float>(*link);
  if (upLengthField > 0) {
    float v = -1.0f;
    ReadR4Value(upLengthField, i, v);
    return v;
  }
  report_message(kUpstreamLengthKM, "UpstreamLengthKM has not been calculated");
  return -1.0f;
}

float CHANNELNETWORK_TYPE::DrainageDensity(std::int64_t i) const {
  if (i < 1 || i > reach.size()) return -1.0f;
  const REACHTYPE& rr = reach[i];
  if (areaField == 0 && rr.areaLink == nullptr) {
    report_message(kDrainageDensity, "Drainage area not set");
    return -1.0f;
  }
  if (upLengthField == 0 && rr.upLengthLink == nullptr) {
    report_message(kDrainageDensity, "Upstream length not set");
    return -1.0f;
  }
  const float a = area_km2(i);
  if (!(a > 0.0f)) return -1.0f;
  const float d = UpstreamLengthKM(i) / a;
  return d < 0.0f ? 0.0f : d;
}

}  // namespace kestrand
