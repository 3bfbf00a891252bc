#include "channel/network/channel_network.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "datatable/data_table.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "inputfile/error_list.h"
#include "inputfile/field_entry.h"
#include "platform/fortran_format.h"
#include "platform/run_state.h"
#include "platform/text.h"
#include "platform/wrap.h"

namespace kestrand {

namespace {

constexpr const char* kInitReaches = "initReaches in ChannelNetwork_Module";
constexpr const char* kDownReach = "DownReach in ChannelNetwork_Module";
constexpr const char* kAreaKm2 = "FUNCTION area_km2 in ChannelNetwork_Module";
constexpr const char* kDistanceToOutlet = "DistanceToOutlet function in ChannelNetwork";
constexpr const char* kCalcToOutlet = "CalcToOutlet in ChannelNetwork_Module";

// The getters that read a reach field through a stored field number or, without one, by name.
struct FieldGetterText {
  const char* fallbackName;
  const char* routine;
  const char* message;
};
constexpr FieldGetterText kWidthText{"Width", "Width function in ChannelNetwork_Module",
                                     "Width was not included in the list of requested attributes"};
constexpr FieldGetterText kLengthText{"LENGTH_M", "Length_m function in ChannelNetwork_Module",
                                      "Length was not included in the requested attribute list"};
constexpr FieldGetterText kGradientText{"GRADIENT", "Gradient function in ChannelNetwork_Module",
                                        "Gradient was not included in the list of requested attributes"};

float field_getter(const CHANNELNETWORK_TYPE& net, std::int64_t i, std::int32_t number,
                   const FieldGetterText& text) {
  if (i < 1 || i > net.RecordCount()) return -1.0f;
  std::int32_t f = number;
  if (f <= 0) f = net.fieldNumber(text.fallbackName);
  if (f <= 0) {
    report_message(text.routine, text.message);
    return -1.0f;
  }
  float v = -9999.0f;
  net.ReadR4Value(f, i, v);
  return v;
}

// An attribute entry for a field that CalcToOutlet adds: 8-byte real, 12 wide with 2 decimals.
ATTRIBUTETYPE length_field_entry(const char* name) {
  return field_entry(name, "R8", 12, 2);
}

}  // namespace

// ---- module state ------------------------------------------------------------------------------

void ChannelNetworkModuleState::reset() {
  sumNames = ReachSumNames();
  if (accumGrid.sized) DestroyGrid(accumGrid);
  accumGrid = R4GRID_TYPE();
  accumName.clear();
  accumFailed = false;
  cellAreaKm2 = 0.0f;
}

ChannelNetworkModuleState& channel_network_module_state() {
  static ChannelNetworkModuleState state;
  return state;
}

// reset_run_state() returns this state to its start.
[[maybe_unused]] const bool kRunStateResetRegistered =
    register_run_state_reset([] { channel_network_module_state().reset(); });

// ---- reach array and links ---------------------------------------------------------------------

void CHANNELNETWORK_TYPE::initReaches(std::optional<std::int64_t> count) {
  status = -1;
  const std::int64_t n = count.value_or(RecordCount());
  try {
    reach.allocate(n);
  } catch (const std::bad_alloc&) {
    reach.release();
    report_allocation(kInitReaches, "reach");
    return;
  } catch (const std::length_error&) {
    reach.release();
    report_allocation(kInitReaches, "reach");
    return;
  }
  status = 0;
}

std::int64_t CHANNELNETWORK_TYPE::DownReach(std::int64_t i) const {
  if (!reach.allocated()) {
    report_message(kDownReach, "Reach array is not allocated");
    return -1;
  }
  if (i < 1 || i > RecordCount() || !reach.has(i)) return -1;
  return reach[i].downReach;
}

void CHANNELNETWORK_TYPE::SetDownReach(std::int32_t i, std::int32_t d) {
  if (reach.has(i)) reach[i].downReach = d;
}

void CHANNELNETWORK_TYPE::UpstreamReaches(std::int64_t i, std::int32_t& count,
                                          std::vector<std::int64_t>& list) {
  std::vector<std::int64_t>().swap(list);
  status = -1;
  if (!reach.has(i)) {  // a reach the array does not hold has no upstream list to give
    count = 0;
    return;
  }
  const REACHTYPE& r = reach[i];
  count = r.numUp;
  if (count <= 0) {
    status = 0;
    return;
  }
  if (r.upReach.size() < static_cast<size_t>(count)) return;
  list.assign(r.upReach.begin(), r.upReach.begin() + count);
  status = 0;
}

void CHANNELNETWORK_TYPE::LinkUpstreamReaches() {
  const std::int64_t n = reach.size();
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int64_t d = reach[i].downReach;
    if (d <= 0 || d > n) continue;  // links beyond the array name no reach
    REACHTYPE& dr = reach[d];
    dr.upReach.resize(static_cast<size_t>(std::max(dr.numUp, 0)));
    dr.upReach.push_back(i);
    dr.numUp = static_cast<std::int32_t>(dr.upReach.size());
  }
}

void CHANNELNETWORK_TYPE::clear_upstream_links() {
  for (std::int64_t i = 1; i <= reach.size(); ++i) {
    reach[i].numUp = 0;
    std::vector<std::int64_t>().swap(reach[i].upReach);
  }
}

// Each upstream list is split into the reaches that begin in the cell of the reach's last vertex
// (group A) and the others (group B), each group ordered by decreasing area with a stable exchange
// sort repeated over both groups until a pass exchanges nothing. Areas that `area_km2` gives
// without a report are taken once per list; an area that fails is asked for again at every
// comparison, so its report appears exactly as often as the exchange sort asks for it. Lists
// without such an area (and without NaN) are ordered by one stable sort, which gives the same
// order. A reach without vertex cells puts every upstream reach in group B; an upstream reach
// without vertex cells goes to group B. A contributing-area grid that cannot be read (a cut
// accum_) is a grid the order needs: it is reported once and the order ends with status -1, the
// lists as linked.
void CHANNELNETWORK_TYPE::orderReaches() {
  status = -1;
  struct Entry {
    std::int64_t reach;
    float area;
    bool known;  // `area` came without a report
  };
  std::vector<Entry> groupA, groupB;
  // The contributing-area grid could not be read: reported once, and the order ends.
  auto grid_unreadable = [this](const std::string& message) {
    if (message.empty() || !areaGridFailed()) return false;
    report_message(kAreaKm2, message);
    return true;
  };
  auto area_of = [this](Entry& e) -> float {
    if (e.known) return e.area;
    std::string message;
    const float a = area_lookup(e.reach, message);
    if (message.empty()) {
      e.area = a;
      e.known = true;
    } else {
      report_message(kAreaKm2, message);
    }
    return a;
  };
  const std::int64_t n = reach.size();
  for (std::int64_t r = 1; r <= n; ++r) {
    REACHTYPE& rr = reach[r];
    if (rr.numUp < 2) continue;
    const std::int32_t count = std::min(rr.numUp, static_cast<std::int32_t>(rr.upReach.size()));
    // The cell of reach r's last vertex.
    bool haveEnd = false;
    std::int32_t endCol = 0, endRow = 0;
    if (has_segment(r)) {
      const SEGMENTTYPE& s = segment[static_cast<size_t>(r - 1)];
      const size_t p = s.x.size();
      if (p >= 1 && s.col.size() >= p && s.row.size() >= p) {
        haveEnd = true;
        endCol = s.col[p - 1];
        endRow = s.row[p - 1];
      }
    }
    groupA.clear();
    groupB.clear();
    bool allKnown = true;
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int64_t u = rr.upReach[static_cast<size_t>(k)];
      bool inA = false;
      if (haveEnd && has_segment(u)) {
        const SEGMENTTYPE& su = segment[static_cast<size_t>(u - 1)];
        inA = !su.col.empty() && !su.row.empty() && su.col[0] == endCol && su.row[0] == endRow;
      }
      Entry e{u, -1.0f, false};
      std::string message;
      const float a = area_lookup(u, message);  // silent: a failing area is reported when compared
      if (grid_unreadable(message)) return;
      if (message.empty() && !std::isnan(a)) {
        e.area = a;
        e.known = true;
      } else {
        allKnown = false;
      }
      (inA ? groupA : groupB).push_back(e);
    }
    if (allKnown) {
      auto larger = [](const Entry& a, const Entry& b) { return a.area > b.area; };
      std::stable_sort(groupA.begin(), groupA.end(), larger);
      std::stable_sort(groupB.begin(), groupB.end(), larger);
    } else {
      bool exchanged = true;
      while (exchanged) {
        exchanged = false;
        for (std::vector<Entry>* g : {&groupA, &groupB}) {
          for (size_t m = 0; m + 1 < g->size(); ++m) {
            const float next = area_of((*g)[m + 1]);
            const float here = area_of((*g)[m]);
            if (next > here) {
              std::swap((*g)[m], (*g)[m + 1]);
              exchanged = true;
            }
          }
        }
      }
    }
    size_t k = 0;
    for (const Entry& e : groupA) rr.upReach[k++] = e.reach;
    for (const Entry& e : groupB) rr.upReach[k++] = e.reach;
  }
  status = 0;
}

// ---- geometry ----------------------------------------------------------------------------------

void CHANNELNETWORK_TYPE::ReachVertices(std::int64_t i, std::vector<double>& x, std::vector<double>& y,
                                        std::vector<std::int32_t>* cols, std::vector<std::int32_t>* rows) {
  status = -1;
  std::vector<double>().swap(x);
  std::vector<double>().swap(y);
  if (i < 1 || i > RecordCount()) return;
  Vertices(i, x, y);
  if (cols != nullptr && rows != nullptr) ColsRows(i, *cols, *rows);
  status = 0;
}

std::int64_t CHANNELNETWORK_TYPE::ReachStartNode(std::int64_t i) const {
  if (i < 1 || i > RecordCount()) return -1;
  return LineStartNode(i);
}

std::int64_t CHANNELNETWORK_TYPE::ReachEndNode(std::int64_t i) const {
  if (i < 1 || i > RecordCount()) return -1;
  return LineEndNode(i);
}

void CHANNELNETWORK_TYPE::SetReachNodes(std::int64_t i, std::int64_t start, std::int64_t end) {
  status = -1;
  SetLineEndNode(i, end);
  if (status == 0) SetLineStartNode(i, start);
}

std::int32_t CHANNELNETWORK_TYPE::NetworkNodeCount() const {
  std::int64_t count = 0;
  for (std::int64_t i = 1; i <= RecordCount(); ++i) {
    const std::int32_t p = ReachPointCount(i);
    if (p <= 0) continue;
    count += p;
    if (DownReach(i) > 0) count -= 1;
  }
  return wrap_narrow<std::int32_t>(count);
}

// ---- reach attributes --------------------------------------------------------------------------

float CHANNELNETWORK_TYPE::Width(std::int64_t i) const {
  return field_getter(*this, i, widthField, kWidthText);
}

float CHANNELNETWORK_TYPE::Length_m(std::int64_t i) const {
  return field_getter(*this, i, lengthField, kLengthText);
}

float CHANNELNETWORK_TYPE::Gradient(std::int64_t i) const {
  return field_getter(*this, i, gradientField, kGradientText);
}

double CHANNELNETWORK_TYPE::DistanceToOutlet(std::int64_t i) const {
  if (i < 1 || i > RecordCount()) return -9999.0;
  if (toOutletField <= 0) {
    report_message(kDistanceToOutlet, "toOutletField not set");
    return -9999.0;
  }
  double v = -9999.0;
  ReadR8Value(toOutletField, i, v);
  return v;
}

float CHANNELNETWORK_TYPE::real_field_value(std::int32_t f, std::int64_t i, std::string& message) const {
  const std::string type = FieldType(f);
  if (same_type(type, "R4")) {
    float v = -9999.0f;
    ReadR4Value(f, i, v);
    return v;
  }
  if (same_type(type, "R8")) {
    double v = -9999.0;
    ReadR8Value(f, i, v);
    return static_cast<float>(v);
  }
  message = "Field type is not real";
  return -1.0f;
}

float CHANNELNETWORK_TYPE::area_lookup(std::int64_t i, std::string& message) const {
  message.clear();
  if (i < 1 || i > RecordCount()) return -1.0f;
  if (areaField > 0) return real_field_value(areaField, i, message);
  if (const std::int32_t f = fieldNumber("AREA_KM2"); f > 0) return real_field_value(f, i, message);

  // The contributing-area grid, read once per run (in memory, or in a scratch file with cell access
  // when memory cannot be had) and shared by every network of the same DEM.
  if (trim(demPath).empty() || trim(demID).empty()) {
    message = "Reach drainage area unknown";
    return -1.0f;
  }
  ChannelNetworkModuleState& state = channel_network_module_state();
  const std::string name = std::string(trim(demPath)) + std::string(kAccumPrefix) + std::string(trim(demID));
  if (name != state.accumName || !state.accumGrid.sized) {
    if (name == state.accumName && state.accumFailed) {
      message = "readGrid failed for accumGrid";
      return -1.0f;
    }
    if (state.accumGrid.sized) DestroyGrid(state.accumGrid);
    state.accumName = name;
    state.accumFailed = false;
    ReadGrid(state.accumGrid, name, nullptr, std::nullopt, std::nullopt, true);
    if (state.accumGrid.status != 0) {
      if (state.accumGrid.sized) DestroyGrid(state.accumGrid);
      state.accumFailed = true;
      message = "readGrid failed for accumGrid";
      return -1.0f;
    }
    const double cs = state.accumGrid.cellsize;
    state.cellAreaKm2 = static_cast<float>(cs * cs / 1000000.0);
  }
  if (!has_segment(i)) {
    message = "vertices failed";
    return -1.0f;
  }
  const SEGMENTTYPE& s = segment[static_cast<size_t>(i - 1)];
  if (s.col.size() < 2 || s.row.size() < 2) {
    message = "vertices failed";
    return -1.0f;
  }
  return ExtractR4ValueColRow(state.accumGrid, s.col[1], s.row[1]) * state.cellAreaKm2;
}

bool CHANNELNETWORK_TYPE::areaGridFailed() const {
  const ChannelNetworkModuleState& state = channel_network_module_state();
  if (!state.accumFailed || trim(demPath).empty() || trim(demID).empty()) return false;
  return state.accumName == std::string(trim(demPath)) + std::string(kAccumPrefix) + std::string(trim(demID));
}

float CHANNELNETWORK_TYPE::area_km2(std::int64_t i) const {
  std::string message;
  const float a = area_lookup(i, message);
  if (!message.empty()) report_message(kAreaKm2, message);
  return a;
}

// "ToOutlet_M" of a reach is the sum of "REACHLEN_M" of the reaches below it, walked from every
// outlet up the upstream lists (an explicit stack; lists in list order). A walk deeper than the
// number of reaches has met a cycle in the upstream lists: it is reported and abandoned.
void CHANNELNETWORK_TYPE::CalcToOutlet() {
  AddField({length_field_entry("REACHLEN_M"), length_field_entry("ToOutlet_M")});
  lengthField = fieldNumber("REACHLEN_M");
  toOutletField = fieldNumber("ToOutlet_M");
  const std::int64_t n = RecordCount();
  std::vector<double> xs, ys;
  for (std::int64_t i = 1; i <= n; ++i) {
    Vertices(i, xs, ys);
    double length = 0.0;
    for (size_t k = 1; k < xs.size(); ++k) {
      const double dx = xs[k] - xs[k - 1];
      const double dy = ys[k] - ys[k - 1];
      length += std::sqrt(dx * dx + dy * dy);
    }
    WriteR8Value(lengthField, i, length);
  }
  struct Frame {
    std::int64_t reach;
    std::int32_t next;  // the upstream entry to walk next (0-based)
    double above;       // distance to the outlet of the reaches above this one
  };
  std::vector<Frame> stack;
  auto enter = [&](std::int64_t r, double d) {
    WriteR8Value(toOutletField, r, d);
    double len = -9999.0;
    ReadR8Value(lengthField, r, len);
    stack.push_back({r, 0, d + len});
  };
  for (std::int64_t i = 1; i <= n; ++i) {
    if (DownReach(i) != 0) continue;
    enter(i, 0.0);
    while (!stack.empty()) {
      Frame& top = stack.back();
      const std::int64_t r = top.reach;
      const REACHTYPE* rr = reach.has(r) ? &reach[r] : nullptr;
      const std::int32_t count =
          rr == nullptr ? 0 : std::min(rr->numUp, static_cast<std::int32_t>(rr->upReach.size()));
      if (top.next >= count) {
        stack.pop_back();
        continue;
      }
      const std::int64_t u = rr->upReach[static_cast<size_t>(top.next++)];
      if (u < 1 || u > n) continue;
      if (static_cast<std::int64_t>(stack.size()) >= n) {
        report_message(kCalcToOutlet, "Upstream reach links above reach " + free_int(i) + " form a cycle");
        stack.clear();
        break;
      }
      const double above = top.above;
      enter(u, above);  // may move the stack: `top` is not used after this
    }
  }
}

}  // namespace kestrand
