// The reach analysis: a dispatcher over the attribute list that computes each requested reach
// attribute into the reach table, itself (down-reach IDs, lengths, downstream extremes, valley
// transitions, adjacent areas, stream orders) or through the network's sums, wings and road
// densities, with the sum settings read from each request's arguments.
#include "channel/network/reach_analyses.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "channel/network/id_index.h"
#include "channel/network/road_density.h"
#include "datatable/data_table.h"
#include "dem/dem.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// Works through the attribute list once, in order, and fills the reach table for each entry
// flagged for output whose name is recognised. `Analyses` builds one `ReachAnalysis` per call; its
// `run` turns an entry's name into one of the values below, and `handle` passes it to a method
// that writes the values itself or has the network do so. Entry order matters, because later
// entries see what earlier ones left: the by-reach switch, the flag value, the road arrays, and
// the sum names, which outlast the call. A failure is reported where it is found and travels up as
// false, until `Analyses` turns it into the network's status.
enum class Analysis {
  None,
  DownID,
  ReachLength,
  DownstreamMin,
  DownstreamMax,
  DownstreamSum,
  UpstreamSum,
  UpRoadDen,
  DwnRoadDen,
  LocRoadDen,
  RtRoadDen,
  LftRoadDen,
  ValleyConstraint,
  AreaAdjacent,
  StreamOrder,
};

// The analysis an entry's name asks for: exact names (case matters, trailing blanks do not), in
// the order of the analysis table.
Analysis analysis_of(std::string_view name) {
  if (is_one_of(name, {"DOWNID", "DOWN ID", "DOWN REACH ID", "DOWN_ID"})) return Analysis::DownID;
  if (is_one_of(name, {"LENGTH_M", "LENGTH", "REACH LENGTH", "Length", "Reach Length"}))
    return Analysis::ReachLength;
  if (is_one_of(name, {"DOWNSTREAM MIN"})) return Analysis::DownstreamMin;
  if (is_one_of(name, {"DOWNSTREAM MAX"})) return Analysis::DownstreamMax;
  if (is_one_of(name, {"DOWNSTREAM SUM", "DOWNSTREAM MEAN"})) return Analysis::DownstreamSum;
  if (is_one_of(name, {"UPSTREAM SUM", "UPSTREAM MEAN"})) return Analysis::UpstreamSum;
  if (is_one_of(name, {"UpRoadDen"})) return Analysis::UpRoadDen;
  if (is_one_of(name, {"DwnRoadDen"})) return Analysis::DwnRoadDen;
  if (is_one_of(name, {"LocRoadDen"})) return Analysis::LocRoadDen;
  if (is_one_of(name, {"RtRoadDen"})) return Analysis::RtRoadDen;
  if (is_one_of(name, {"LftRoadDen"})) return Analysis::LftRoadDen;
  if (is_one_of(name, {"VALLEY CONSTRAINT", "VALCON", "VALLEY_CON"})) return Analysis::ValleyConstraint;
  if (is_one_of(name, {"AREA_ADJ"})) return Analysis::AreaAdjacent;
  if (is_one_of(name, {"REACH STREAM ORDER"})) return Analysis::StreamOrder;
  return Analysis::None;
}

// A yes value: its first character is Y, y, T or t.
bool is_yes(std::string_view value) {
  // Only the first character counts, so "Yes", "true" and "T" are yes, while "1" and ".TRUE." are
  // not. Leading blanks must already be gone, or the blank itself is tested.
  return !value.empty() && (value[0] == 'Y' || value[0] == 'y' || value[0] == 'T' || value[0] == 't');
}

// The settings of one sum request; those that carry over live in the module state (the four names)
// and in the call (the flag value).
struct SumRequest {
  // A fresh `SumRequest` is made for every entry, so these settings fall back to their defaults
  // each time, unlike the carried names and the flag value.
  bool mean = false;
  float nodata = -9999.0f;
  bool byChannel = false;
  bool toOutlet = true;
  bool distanceWeighted = false;
  // 0 means that no basin field was given; `downstream_sum` builds basin reference lengths only
  // from 1 up.
  std::int32_t basinField = 0;
};

// State of one call of the reach analysis.
class ReachAnalysis {
 public:
  // The sum names are held by reference to the module state, so a name read in one call is still
  // there in the next. The by-reach switch, flag value and road arrays belong to this object and
  // end with the call.
  ReachAnalysis(CHANNELNETWORK_TYPE& net, std::vector<ATTRIBUTETYPE>& list, DEM_TYPE* dem)
      : net_(net), list_(list), dem_(dem), names_(channel_network_module_state().sumNames) {}

  // Handles every entry; false after the failure has been reported.
  bool run() {
    for (size_t k = 0; k < list_.size(); ++k) {
      ATTRIBUTETYPE& entry = list_[k];
      // Entries not flagged for output are passed over before their arguments are read, so they
      // change none of the carried settings.
      if (!entry.outFlag) continue;
      // The analysis is settled before the entry is handled, because a sum request may replace
      // `entry.name` with its output name.
      const Analysis a = analysis_of(entry.name);
      if (a == Analysis::None) continue;
      // List positions start at 0 and fields at 1: the entry at k = 4 belongs to field 5.
      if (!handle(a, static_cast<std::int32_t>(k + 1), entry)) return false;
    }
    return true;
  }

 private:
  bool fail(std::string_view message) {
    // Returning false lets a caller report and leave in one statement. The network's status is not
    // touched here; `Analyses` sets it once the failure reaches it.
    report_message(kAnalysesRoutine, message);
    return false;
  }

  bool handle(Analysis a, std::int32_t field, ATTRIBUTETYPE& entry) {
    switch (a) {
      case Analysis::DownID:
        down_ids(field);
        return true;
      case Analysis::ReachLength:
        reach_lengths(field);
        return true;
      case Analysis::DownstreamMin:
        // The entry's own field number is not passed: the extremes go to the output field that the
        // arguments name.
        return downstream_extreme(entry, false);
      case Analysis::DownstreamMax:
        return downstream_extreme(entry, true);
      case Analysis::DownstreamSum:
        return downstream_sum(field, entry);
      case Analysis::UpstreamSum:
        return upstream_sum(field, entry);
      case Analysis::UpRoadDen:
      case Analysis::DwnRoadDen:
      case Analysis::LocRoadDen:
      case Analysis::RtRoadDen:
      case Analysis::LftRoadDen:
        return road_density(a, field, entry);
      case Analysis::ValleyConstraint:
        // Both calls take the same field, and the marking works on it as the first call leaves it,
        // so the order must stay.
        net_.decide_indeterminate_reaches(field);
        net_.mark_valley_transitions(field);
        return true;
      case Analysis::AreaAdjacent:
        return adjacent_area(field);
      case Analysis::StreamOrder:
        return stream_orders(field);
      case Analysis::None:
        break;
    }
    return true;
  }

  std::int64_t reaches() const { return net_.RecordCount(); }

  // The down reach's ID for every reach; 0 at outlets and below unresolved links.
  void down_ids(std::int32_t field) {
    for (std::int64_t r = 1; r <= reaches(); ++r) {
      const std::int64_t d = net_.DownReach(r);
      std::int32_t v = 0;
      // Only a link of 1 or more is a record number. For 0 and for negative links nothing is read
      // and the 0 above is written.
      if (d >= 1) net_.ReadI4Value(net_.IDfield, d, v);
      net_.WriteI4Value(field, r, v);
    }
  }

  // The polyline length of every reach, summed in real64 and stored as real32.
  void reach_lengths(std::int32_t field) {
    std::vector<double> xs, ys;
    for (std::int64_t r = 1; r <= reaches(); ++r) {
      net_.Vertices(r, xs, ys);
      double length = 0.0;
      // Adds up the straight pieces between neighbouring vertices: (0,0), (3,4), (3,10) gives 5 +
      // 6 = 11. A reach with fewer than two vertices never enters the loop and gets length 0.
      for (size_t k = 1; k < xs.size() && k < ys.size(); ++k) {
        const double dx = xs[k] - xs[k - 1];
        const double dy = ys[k] - ys[k - 1];
        length += std::sqrt(dx * dx + dy * dy);
      }
      net_.WriteR4Value(field, r, static_cast<float>(length));
    }
  }

  // Downstream minimum or maximum of an input field into an output field named by the arguments.
  bool downstream_extreme(const ATTRIBUTETYPE& entry, bool max) {
    const std::string request = max ? "DOWNSTREAM MAX" : "DOWNSTREAM MIN";
    std::int32_t in = 0;
    std::int32_t out = 0;
    // Input and output may come in either order, since whether both were given is checked only
    // after the loop. If an argument is repeated, the last one counts; unrecognised arguments are
    // ignored.
    for (const std::string& argument : entry.argument) {
      const ArgumentParts p = split_argument(argument);
      if (is_one_of(p.name, {"INPUT FIELD", "INPUT DATA FIELD", "INPUT FIELD NAME"})) {
        in = net_.fieldNumber(p.value);
        if (in == 0) return fail("Cannot find input field for " + request);
        if (net_.FieldType(in).find('C') != std::string::npos)
          return fail(request + " not implemented for character data");
      } else if (is_one_of(p.name, {"OUTPUT FIELD", "OUTPUT FIELD NAME", "OUTPUT DATA FIELD"})) {
        if (max) {
          out = net_.fieldNumber(p.value, true);
          if (out != 0) net_.SetOutFlag(true, std::nullopt, out);
        } else {
          out = net_.fieldNumber(p.value);
        }
        if (out == 0) return fail("Cannot find output field for " + request);
      }
    }
    if (in == 0) return fail("INPUT FIELD not specified for " + request);
    if (out == 0) return fail("OUTPUT FIELD not specified for " + request);
    for (std::int64_t o = 1; o <= reaches(); ++o) {
      // Work starts only at reaches whose down link is exactly 0. A negative link marks an
      // unresolved connection, not an outlet, and starts nothing.
      if (net_.DownReach(o) != 0) continue;
      // The running extreme is made anew for each outlet, so values from one outlet's reaches
      // cannot carry over into the next.
      DownstreamExtreme running{max ? kDownstreamMaxStart : kDownstreamMinStart, false};
      const bool whole =
          max ? net_.SetDownstreamMax(o, in, out, running) : net_.SetDownstreamMin(o, in, out, running);
      if (!whole) return fail(max ? "SetDownstreamMax failed" : "SetDownstreamMin failed");
    }
    return true;
  }

  // Reads the arguments of a sum request into `s`, the carried names and the flag value. False
  // after the report of a value that cannot be read.
  bool read_sum_arguments(std::int32_t field, ATTRIBUTETYPE& entry, bool downstream, SumRequest& s) {
    // Arguments take effect one by one as they are read. When a later one cannot be read, the
    // names already stored and any renaming of the field stay in place.
    for (const std::string& argument : entry.argument) {
      const std::string_view arg = trim_left(argument);
      const size_t eq = arg.find('=');
      const std::string_view key = trim_right(arg.substr(0, eq));
      // "NODATA = -1" splits into the key "NODATA" and the value "-1". Without an equals sign the
      // whole argument serves as both key and value: "BY REACH" alone works because its value is
      // not looked at, but "MEAN" alone has the value "MEAN", which is not a yes.
      const std::string_view value = eq == std::string_view::npos ? arg : trim_left(arg.substr(eq + 1));
      if (is_one_of(key, {"FieldToSum", "FIELD TO SUM", "Field To Sum", "Field to Sum"})) {
        names_.fieldToSum = std::string(value);
      } else if (is_one_of(key, {"BY REACH", "BYREACH", "By Reach", "ByReach"})) {
        byReach_ = true;
      } else if (is_one_of(key, {"BY NODE", "BYNODE", "ByNode", "By Node", "By node"})) {
        byReach_ = false;
      } else if (!downstream && is_one_of(key, {"BY CHANNEL", "ByChannel", "BYCHANNEL"})) {
        if (is_yes(value)) s.byChannel = true;
      } else if (is_one_of(key, {"MEAN", "Mean"})) {
        // A yes turns the mean on, but no value turns it off: an entry named "DOWNSTREAM MEAN"
        // still gives a mean with "MEAN = N".
        if (is_yes(value)) s.mean = true;
      } else if (is_one_of(key, {"FIELD NAME", "OUTPUT FIELD", "OUTPUT FIELD NAME", "Output Field Name",
                                 "OUTPUT NAME"}) ||
                 (downstream && is_one_of(key, {"FIELDNAME"}))) {
        // The sums find their output by name, so the table's field has to take the new name along
        // with the carried one. The list entry is renamed too, so a later call over the same list
        // classifies it by this new name.
        names_.outputName = std::string(value);
        entry.name = std::string(value);
        net_.Rename(field, value);
      } else if (is_one_of(key, {"NODATA", "NoData", "NO DATA", "No Data"})) {
        if (!read_list_real(value, s.nodata)) {
          fail("Error reading NODATA value: " + std::string(trim_right(value)));
          return false;
        }
      } else if (is_one_of(key,
                           {"WATERBODY FIELD NAME", "WATERBODY FIELD", "LAKE FIELD NAME", "LAKE FIELD"})) {
        names_.lakeField = std::string(trim_right(value));
      } else if (is_one_of(key, {"FLAG", "Flag"})) {
        names_.flagField = std::string(value);
      } else if (is_one_of(key, {"FLAG VALUE", "Flag Value", "FlagValue"})) {
        std::int32_t v = 0;
        if (!read_list_int(value, v)) {
          fail("Error reading flag value" + std::string(trim_right(value)));
          return false;
        }
        flagValue_ = v;
        // Records that a value was read, so that a flag value of 0 can be told from none at all.
        // Once set it holds for the remaining sum requests of the call.
        flagRead_ = true;
      } else if (downstream && is_one_of(key, {"SUM FROM", "SUMFROM", "SumFrom", "Sum From", "Sum from"})) {
        // The word must be in capitals but may stand anywhere in the value; any other value leaves
        // the default, summing to the outlet.
        if (value.find("MOUTH") != std::string_view::npos) s.toOutlet = false;
      } else if (downstream && is_one_of(key, {"DISTANCE WEIGHTED"})) {
        if (is_yes(value)) s.distanceWeighted = true;
      } else if (downstream && is_one_of(key, {"BASIN FIELD", "BASINFIELD", "BasinField", "Basin Field"})) {
        s.basinField = net_.fieldNumber(value);
      }
    }
    return true;
  }

  std::optional<std::int32_t> flag_value() const {
    return flagRead_ ? std::optional<std::int32_t>(flagValue_) : std::nullopt;
  }

  bool upstream_sum(std::int32_t field, ATTRIBUTETYPE& entry) {
    SumRequest s;
    // Must come before the arguments are read, because an output name among them overwrites
    // `entry.name` and the word "MEAN" would be lost.
    s.mean = entry.name.find("MEAN") != std::string::npos;
    // Upstream sums are by node unless an argument says by reach, the opposite of the downstream
    // default. The reset keeps an earlier entry's choice from deciding this one.
    byReach_ = false;
    if (!read_sum_arguments(field, entry, false, s)) return false;
    // A by-node request is not computed here and counts as success. Its arguments have still been
    // read, so the names it gave carry over to later requests.
    if (!byReach_) return true;
    SumUpstreamOptions o;
    o.mean = s.mean;
    o.byChannel = s.byChannel;
    o.nodata = s.nodata;
    o.waterbodyField = names_.lakeField;
    o.flagField = names_.flagField;
    o.flagValue = flag_value();
    net_.SumUpstream(names_.fieldToSum, names_.outputName, o);
    if (net_.status != 0) return fail("sumUpStream failed");
    return true;
  }

  bool downstream_sum(std::int32_t field, ATTRIBUTETYPE& entry) {
    SumRequest s;
    s.mean = entry.name.find("MEAN") != std::string::npos;
    byReach_ = true;
    if (!read_sum_arguments(field, entry, true, s)) return false;
    if (!byReach_) return true;
    // Checked after the arguments, since the name may also come from an earlier request; it is
    // blank only when neither supplied one.
    if (is_blank(names_.outputName)) return fail("Error reading output field name for DOWNSTREAM SUM");
    if (!s.distanceWeighted) {
      SumDownstreamOptions o;
      o.toOutlet = s.toOutlet;
      o.mean = s.mean;
      o.nodata = s.nodata;
      o.waterbodyField = names_.lakeField;
      o.flagField = names_.flagField;
      o.flagValue = flag_value();
      net_.SumDownstream(names_.fieldToSum, names_.outputName, o);
      if (net_.status != 0) return fail("sumDownStream failed");
      return true;
    }
    // Comes before the basin lengths, which ask for the distance to the outlet of every reach that
    // has a basin.
    if (net_.toOutletField < 1) net_.CalcToOutlet();
    // Declared outside the branch because `reference` only views this storage, which must live
    // until the weighted sum returns.
    std::vector<double> maxDist;
    std::optional<std::span<const double>> reference;
    if (s.basinField >= 1) {
      // No call to `fail` is needed: the function has already reported its allocation failure.
      if (!basin_reference_lengths(net_, s.basinField, maxDist)) return false;
      reference = std::span<const double>(maxDist);
    }
    net_.distanceWeightedSumDownStream(names_.fieldToSum, names_.outputName, s.nodata, reference, s.mean);
    if (net_.status != 0) return fail("distanceWeightedSumDownStream failed");
    return true;
  }

  bool road_density(Analysis a, std::int32_t field, const ATTRIBUTETYPE& entry) {
    switch (a) {
      case Analysis::UpRoadDen:
        console().free_line("Calculating upstream road density");
        break;
      case Analysis::DwnRoadDen:
        console().free_line("Calculating downstream road density");
        break;
      case Analysis::LocRoadDen:
        console().free_line("Calculating local adjacent contributing area road density");
        break;
      case Analysis::RtRoadDen:
        console().free_line("Calculating road density for adjacent contributing area from the right side");
        break;
      default:
        console().free_line("Calculating road density for adjacent contributing area from the left side");
        break;
    }
    if (dem_ == nullptr)
      return fail("The DEM must be included as an argument to Analyses to calculate road densities");
    // The first road-density entry computes the arrays for all five densities, so the arguments of
    // later ones are not read. The mark is set only after success.
    if (!roadsComputed_) {
      // Clears the mode left by an earlier sum request, so that it does not decide whether the
      // road densities are by reach.
      byReach_ = false;
      net_.CalcRoadDensity(*dem_, entry.argument, roads_, byReach_, flagValue_);
      if (net_.status != 0) return fail("CalcRoadDensity failed");
      roadsComputed_ = true;
    }
    if (!byReach_) return true;
    // Each density is written from its array, which is then released: an array that is no longer
    // there (written by an earlier entry, or never made) writes nothing.
    std::vector<double>* used = nullptr;
    switch (a) {
      case Analysis::UpRoadDen:
        used = &roads_.upRoadLen;
        break;
      case Analysis::DwnRoadDen:
        used = &roads_.downRoadLen;
        break;
      case Analysis::LocRoadDen:
        used = &roads_.total;
        break;
      case Analysis::RtRoadDen:
        used = &roads_.rightWing;
        break;
      default:
        used = &roads_.leftWing;
        break;
    }
    if (used->empty()) return true;
    for (std::int64_t r = 1; r <= reaches(); ++r) {
      float v = 0.0f;
      switch (a) {
        case Analysis::UpRoadDen:
          v = UpRoadDen(roads_, r);
          break;
        case Analysis::DwnRoadDen:
          v = DwnRoadDen(roads_, r);
          break;
        case Analysis::LocRoadDen:
          v = LocRoadDen(roads_, r);
          break;
        case Analysis::RtRoadDen:
          v = RtRoadDen(roads_, net_, r);
          break;
        default:
          v = LftRoadDen(roads_, net_, r);
          break;
      }
      net_.WriteR4Value(field, r, v);
    }
    // Swapping with an empty vector gives the memory back at once, where `clear` would keep the
    // capacity. It also leaves the array empty, which is how a repeated entry is recognised above.
    std::vector<double>().swap(*used);
    return true;
  }

  bool adjacent_area(std::int32_t field) {
    // Reach 1 stands for all of them: if its right wing has an area, the wings count as delineated
    // and no DEM is needed. A second entry in the same call can therefore reuse the first one's
    // areas.
    if (net_.reach.size() >= 1 && !net_.reach[1].rightWingArea.has_value()) {
      if (dem_ == nullptr)
        return fail("The DEM must be included as an argument to Analyses to calculate AREA_ADJ");
      net_.WingArea(*dem_);
      if (net_.status != 0) return fail("delineateWings failed");
    }
    for (std::int64_t r = 1; r <= reaches(); ++r) {
      // A wing without an area counts as 0, so a right wing of 0.5 with no left wing gives 0.5; a
      // reach without a record gets 0.
      float a = 0.0f;
      if (net_.reach.has(r))
        a = net_.reach[r].rightWingArea.value_or(0.0f) + net_.reach[r].leftWingArea.value_or(0.0f);
      net_.WriteR4Value(field, r, a);
    }
    return true;
  }

  bool stream_orders(std::int32_t field) {
    for (std::int64_t o = 1; o <= reaches(); ++o) {
      // Ordering starts from each outlet in turn, and a reach with an unresolved negative link is
      // not taken for one.
      if (net_.DownReach(o) != 0) continue;
      std::int32_t order = 0;
      if (!net_.SetStreamOrder(o, field, order)) return fail("SetStreamOrder failed");
    }
    return true;
  }

  CHANNELNETWORK_TYPE& net_;
  std::vector<ATTRIBUTETYPE>& list_;
  // May be null; the road densities and the adjacent area check it before use.
  DEM_TYPE* dem_;
  ReachSumNames& names_;
  bool byReach_ = false;  // shared by the sum requests and the road densities
  std::int32_t flagValue_ = 0;
  bool flagRead_ = false;
  bool roadsComputed_ = false;
  RoadDensityResults roads_;
};

}  // namespace

// The basin maxima are kept per basin ID in a dense array or a hash, as the spread of the IDs asks
// (a few basins with IDs in the millions cost memory by the basin, not by the ID range).
bool basin_reference_lengths(const CHANNELNETWORK_TYPE& network, std::int32_t basinField,
                             std::vector<double>& maxDist) {
  const std::int64_t n = network.RecordCount();
  std::vector<std::int32_t> basin;
  // A greatest below the least marks the range as empty until the first valid basin ID sets both.
  // IDs 7, 3, 12 give 7 to 7, then 3 to 7, then 3 to 12.
  std::int64_t least = 1, greatest = 0;
  IdIndex slots;
  std::vector<double> rmMax;
  try {
    basin.assign(static_cast<size_t>(n), 0);
    for (std::int64_t r = 1; r <= n; ++r) {
      std::int32_t b = 0;
      network.ReadI4Value(basinField, r, b);
      basin[static_cast<size_t>(r - 1)] = b;
      // IDs below 1 mean no basin. They must stay out of the range and the index, and their
      // reaches keep the -9999.0 filled in below.
      if (b < 1) continue;
      if (greatest < least) {
        least = greatest = b;
      } else {
        least = std::min<std::int64_t>(least, b);
        greatest = std::max<std::int64_t>(greatest, b);
      }
    }
    // A refused index is thrown as an allocation failure so that it ends in the same report as a
    // failed vector.
    if (!slots.reset(least, greatest, n)) throw std::bad_alloc();
    for (std::int64_t r = 1; r <= n; ++r) {
      const std::int32_t b = basin[static_cast<size_t>(r - 1)];
      if (b < 1) continue;
      std::int64_t slot = slots.get(b);
      // Slots count from 1 because 0 is the index's answer for a basin not yet seen; slot s has
      // its maximum at position s - 1.
      if (slot == 0) {
        rmMax.push_back(0.0);
        slot = static_cast<std::int64_t>(rmMax.size());
        slots.set(b, slot);
      }
      double& m = rmMax[static_cast<size_t>(slot - 1)];
      m = std::max(m, network.DistanceToOutlet(r));
    }
  } catch (const std::bad_alloc&) {
    report_allocation(kAnalysesRoutine, "RMmax");
    return false;
  } catch (const std::length_error&) {
    report_allocation(kAnalysesRoutine, "RMmax");
    return false;
  }
  try {
    // Allocated under its own try so that the report can name this array rather than the basin
    // maxima.
    maxDist.assign(static_cast<size_t>(n), -9999.0);
  } catch (const std::bad_alloc&) {
    report_allocation(kAnalysesRoutine, "maxDist");
    return false;
  } catch (const std::length_error&) {
    report_allocation(kAnalysesRoutine, "maxDist");
    return false;
  }
  // Needs a second pass, since a basin's maximum is known only after its last reach. Distances
  // 120, 450 and 300 in one basin give 450 for all three reaches. The slot lookup cannot return 0
  // here, because the first pass gave every ID of 1 or more a slot.
  for (std::int64_t r = 1; r <= n; ++r) {
    const std::int32_t b = basin[static_cast<size_t>(r - 1)];
    if (b >= 1) maxDist[static_cast<size_t>(r - 1)] = rmMax[static_cast<size_t>(slots.get(b) - 1)];
  }
  return true;
}

// Entries are handled in list order and the first failure ends the call: the values written
// before it stay in the table. Road densities are computed once per call, with the arguments of
// the first road-density entry met.
void Analyses(CHANNELNETWORK_TYPE& network, std::vector<ATTRIBUTETYPE>& attributeList, DEM_TYPE* dem) {
  network.status = -1;
  console().free_line("Calculating reach-based attributes");
  ReachAnalysis call(network, attributeList, dem);
  if (!call.run()) {
    // Set again because the network's own methods change the status during the run: after a sum
    // that ended with 0, a later entry with a missing field would otherwise look like success.
    network.status = -1;
    return;
  }
  network.status = 0;
}

void CHANNELNETWORK_TYPE::analysis(std::vector<ATTRIBUTETYPE>& attributeList, DEM_TYPE* dem) {
  Analyses(*this, attributeList, dem);
}

}  // namespace kestrand
