/*
 * Numbers the wings and reaches found in the yield tables, then gives each wing its average
 * probability of every severity level. BuildWingArrays has to run first: it scans all tables for
 * the range of IDs, then goes through the level-0 table to give each ID a position counted from 1.
 * AverageSeverityProbabilities uses those positions to find the wing of each grid cell and adds
 * the cell's probabilities to it. It destroys the wing grid and the severity grids once the sums
 * are made, so nothing later can sample them.
 */
#include "halbrune/wing_arrays.h"

#include <limits>
#include <string>
#include <vector>

#include "grid/grid_access.h"
#include "halbrune/severity_grids.h"
#include "inputfile/input_file.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand::halbrune {

namespace {

bool read_id(const std::string& field, std::int64_t& v) {
  return parse_list_int(trim(field), v);
}

}  // namespace

// A table that cannot be opened stops the run here, so callers use the result without checking its
// status first. They also have to close it.
INPUTFILETYPE load_yield_table(const std::string& name, ErrorList& errors) {
  INPUTFILETYPE t = NewInputFile(name);
  if (t.status != 0) stop_run(errors, "newInputFile failed for " + std::string(trim_right(name)));
  return t;
}

// The name in which is set before each field is tried, so after a false result it tells which one
// failed: "12,x" gives wingID, and a line without fields gives reachID. In the first case reachID
// has already been changed to 12.
bool read_ids(const std::vector<std::string>& fields, std::int64_t& reachID, std::int64_t& wingID,
              const char*& which) {
  which = "reachID";
  if (fields.empty() || !read_id(fields[0], reachID)) return false;
  which = "wingID";
  return fields.size() >= 2 && read_id(fields[1], wingID);
}

void BuildWingArrays(const YieldSettings& s, WingArrays& a, ErrorList& errors, Console& console) {
  console.free_line("Getting reach IDs and wing IDs");
  // The minimums start at the largest value so that the first ID read replaces them. Without any
  // data line they stay there, above the maximums.
  std::int64_t minReach = std::numeric_limits<std::int64_t>::max(), maxReach = -9999;
  std::int64_t minWing = std::numeric_limits<std::int64_t>::max(), maxWing = -9999;
  std::vector<std::string> fields;
  // The range covers every table, not just level 0, so an ID that occurs only in a higher level
  // still lies within the bounds of the indexes.
  for (const std::string& name : s.WEPPoutFile) {
    INPUTFILETYPE t = load_yield_table(name, errors);
    t.GetLine(nullptr, &fields);  // the header
    while (true) {
      t.GetLine(nullptr, &fields);
      if (t.status != 0) break;
      std::int64_t reachID = 0, wingID = 0;
      const char* which = nullptr;
      if (!read_ids(fields, reachID, wingID, which)) {
        sediment::ReportError(
            errors, 1000,
            {.fileName = name, .message1 = std::string("Error reading ") + which, .stop = true});
      }
      minReach = std::min(minReach, reachID);
      maxReach = std::max(maxReach, reachID);
      minWing = std::min(minWing, wingID);
      maxWing = std::max(maxWing, wingID);
    }
    t.CloseInputFile(false);
  }
  console.free_line("Minimum reach ID: " + free_int(minReach));
  console.free_line("Maximum reach ID: " + free_int(maxReach));
  console.free_line("Minimum wing ID : " + free_int(minWing));
  console.free_line("Maximum wing ID : " + free_int(maxWing));

  // The level-0 table names the wings and reaches, in order of first appearance.
  const std::string& level0 = s.WEPPoutFile.front();
  console.free_line("Counting wings and reaches listed in " + std::string(trim_right(level0)));
  INPUTFILETYPE t = load_yield_table(level0, errors);
  // wingReach runs parallel to wingOrder: the same position holds a wing and its reach.
  std::vector<std::int64_t> reachOrder, wingOrder, wingReach;
  // The number of data lines is an upper limit for the number of different IDs, known before the
  // indexes are set up.
  std::int64_t lines = 0;
  t.GetLine(nullptr, &fields);
  while (true) {
    t.GetLine(nullptr, &fields);
    if (t.status != 0) break;
    ++lines;
  }
  if (!a.wingIndex.reset(minWing, maxWing, lines))
    stop_run(errors, "Unable to allocate memory for object wingIndex");
  if (!a.reachIndex.reset(minReach, maxReach, lines))
    stop_run(errors, "Unable to allocate memory for object reachIndex");
  // The counting pass has used up the table, so it goes back to the start and the header is
  // skipped again.
  t.SetLine(1);
  t.GetLine(nullptr, &fields);
  while (true) {
    t.GetLine(nullptr, &fields);
    if (t.status != 0) break;
    std::int64_t reachID = 0, wingID = 0;
    const char* which = nullptr;
    read_ids(fields, reachID, wingID, which);  // every line read cleanly in the range pass
    // Index value 0 means not yet numbered, which is why positions start at 1. For the lines
    // (reach 7, wing 40), (7, 41), (9, 40), reaches 7 and 9 get 1 and 2, wings 40 and 41 get 1 and
    // 2, and wing 40 stays with reach 7, where it first appeared.
    if (a.reachIndex.get(reachID) == 0) {
      reachOrder.push_back(reachID);
      a.reachIndex.set(reachID, static_cast<std::int64_t>(reachOrder.size()));
    }
    if (a.wingIndex.get(wingID) == 0) {
      wingOrder.push_back(wingID);
      wingReach.push_back(reachID);
      a.wingIndex.set(wingID, static_cast<std::int64_t>(wingOrder.size()));
    }
  }
  t.CloseInputFile(false);
  console.free_line("Number of reaches: " + free_int(static_cast<std::int64_t>(reachOrder.size())));
  console.free_line("Number of wings  : " + free_int(static_cast<std::int64_t>(wingOrder.size())));

  console.free_line("Building reach and wing arrays");
  // Level 0 takes one entry besides the severity levels, so three levels give four.
  const size_t levels = static_cast<size_t>(s.nSeverity) + 1;
  a.reach.assign(reachOrder.size(), REACHYIELD_TYPE{});
  for (size_t r = 0; r < reachOrder.size(); ++r) a.reach[r].reachID = reachOrder[r];
  a.wings.assign(wingOrder.size(), WINGYIELD_TYPE{});
  for (size_t i = 0; i < wingOrder.size(); ++i) {
    WINGYIELD_TYPE& w = a.wings[i];
    w.wingID = wingOrder[i];
    w.reachID = wingReach[i];
    w.prob.assign(levels, 0.0);
  }
}

void AverageSeverityProbabilities(YieldSettings& s, I4GRID_TYPE& wingGrid, WingArrays& a, ErrorList& errors,
                                  Console& console) {
  console.free_line("Getting average probabilities over each wing");
  const int n = s.nSeverity;
  // The severity grids are sampled at the wing cells' centres: a grid whose header puts it on other
  // ground (a cell size of 0.9 written for 90) would give each wing the probabilities of no cell.
  for (size_t k = 0; k < s.severityProb.size(); ++k) {
    const std::string name = k < s.severityProbFile.size() ? s.severityProbFile[k] : std::string();
    require_same_ground(s.severityProb[k], name, wingGrid, "the wing grid", errors);
  }
  const double half = 0.5 * wingGrid.cellsize;
  std::vector<std::int32_t> wingRow;
  for (int r = 1; r <= wingGrid.nrows; ++r) {
    ExtractI4Row(wingGrid, r, wingRow);
    for (int c = 1; c <= wingGrid.ncols; ++c) {
      const std::int64_t i = a.wingIndex.get(wingRow[static_cast<size_t>(c - 1)]);
      // A cell whose ID has no position, such as a wing absent from the level-0 table, belongs to
      // no wing here and is left out.
      if (i <= 0) continue;
      WINGYIELD_TYPE& w = a.wings[static_cast<size_t>(i - 1)];
      double x = 0.0, y = 0.0;
      wingGrid.GetXY(c, r, x, y);
      x += half;
      y += half;
      double sum = 0.0;
      for (int k = 1; k <= n; ++k) {
        const double v = ExtractR4ValueXY(s.severityProb[static_cast<size_t>(k - 1)], x, y, std::nullopt,
                                          std::nullopt, true);
        // Zero and negative values, nodata such as -9999 among them, add nothing, so their share
        // stays with level 0.
        if (v > 0.0) {
          w.prob[static_cast<size_t>(k)] += v;
          sum += v;
        }
      }
      ++w.cellCount;
      // Level 0 takes what the severity levels leave, so each cell adds 1 in total. Two cells with
      // 0.2 and 0.3, then 0.4 and 0, give sums of 1.1, 0.6 and 0.3, which the division by 2 below
      // turns into 0.55, 0.3 and 0.15.
      w.prob[0] += 1.0 - sum;
    }
  }
  DestroyGrid(wingGrid);
  for (R4GRID_TYPE& g : s.severityProb) DestroyGrid(g);

  const size_t levels = static_cast<size_t>(n) + 1;
  for (WINGYIELD_TYPE& w : a.wings) {
    if (w.cellCount > 0) {
      for (double& p : w.prob) p /= static_cast<double>(w.cellCount);
    } else {
      // No cell to average over: the wing gets no distribution and stays out of its reach's sums.
      console.free_line("WARNING: wing " + free_int(w.wingID) +
                        " has no cell in the wing grid; its yields are -9999" + " and left out of reach " +
                        free_int(w.reachID));
    }
    // Wings without cells get their entries too, so level can be indexed from 0 to n for every
    // wing.
    w.level.assign(levels, YIELDSET_TYPE{});
  }
}

}  // namespace kestrand::halbrune
