/*
 * Turns the cells assigned to one channel's nodes into file records, per-node cell counts and
 * valley widths. Cells are first collected in memory, since the grids they are read from are
 * released before anything is counted or written. Each kept cell then adds to its node's counts,
 * one count per height step, and becomes a record in the valley file. Only when all the cells are
 * counted are the widths taken, by summing counts over a stretch of channel around each path node.
 * The record counters in the run carry over from call to call, so channels are appended one after
 * another.
 */
#include "channel/valley/valley_floor_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/endian.h"

namespace kestrand {

namespace {

constexpr const char* kByMeanRoutine = "SUBROUTINE ByMean in ChannelNode_Module";

// Height is signed, negative below the node's mean elevation; depth is above zero for each stored
// cell, so the later division is defined.
struct SelectedCell {
  int row, col;
  std::int64_t node;
  float depth;
  float height;
};

// The first step index (1-based) whose height is at least h, or ns + 1.
std::int32_t step_index(const std::vector<float>& steps, float h) {
  for (size_t i = 0; i < steps.size(); ++i)
    if (steps[i] >= h) return static_cast<std::int32_t>(i) + 1;
  // One past the end makes the caller's counting loop run zero times.
  return static_cast<std::int32_t>(steps.size()) + 1;
}

// Clamps to the 16-bit range instead of wrapping: an offset of 40000 is stored as 32767.
std::int16_t narrow_offset(int v) {
  return static_cast<std::int16_t>(std::clamp(v, static_cast<int>(std::numeric_limits<std::int16_t>::min()),
                                              static_cast<int>(std::numeric_limits<std::int16_t>::max())));
}

// The straight distance between two nodes' smoothed positions: the differences in 8-byte reals,
// squared and summed in 4-byte reals.
float node_distance(const CHANNELNODELIST_TYPE& list, std::int64_t a, std::int64_t b) {
  const auto dx = static_cast<float>(list.GetNodeX(a) - list.GetNodeX(b));
  const auto dy = static_cast<float>(list.GetNodeY(a) - list.GetNodeY(b));
  return std::sqrt(dx * dx + dy * dy);
}

// Adds over the shorter length, so a node with no counts adds nothing.
void add_counts(std::vector<float>& sum, const std::vector<float>& counts) {
  const size_t n = std::min(sum.size(), counts.size());
  for (size_t s = 0; s < n; ++s) sum[s] += counts[s];
}

}  // namespace

// Reads the finished counts in `area_fp` and writes only `valley_width`, so overlapping stretches
// of neighbouring path nodes do not disturb each other.
void valley_widths(ValleyWidthRun& run, std::int64_t start, const std::vector<std::int64_t>& path) {
  CHANNELNODELIST_TYPE& list = run.list;
  const std::int32_t channel = list.GetNodeChannelID(start);
  const size_t ns = run.par.steps.size();
  std::vector<float> sum;
  for (std::int64_t p : path) {
    // Target length of the stretch, in multiples of this node's channel width.
    const float L = run.par.nwValley * list.GetNodeWidth(p);
    sum = list.node[p].area_fp;
    sum.resize(ns, 0.0f);
    std::int64_t downEnd = p, upEnd = p;
    std::int64_t candidate = list.GetDownNode(p);
    bool downOpen = true;
    float dist = 0.0f;
    bool complete = false;
    // Each step adds a node; a chain longer than the list means a cycle, where growth stops.
    for (std::int64_t steps = 0; steps <= 2 * list.nnodes; ++steps) {
      // Growth alternates, one node downstream and then one upstream, which keeps the stretch
      // roughly centred on p. The downstream end stops for good at the channel's end.
      if (downOpen) {
        if (candidate > 0 && list.GetNodeChannelID(candidate) == channel) {
          add_counts(sum, list.node[candidate].area_fp);
          dist = node_distance(list, upEnd, candidate);
          downEnd = candidate;
          candidate = list.GetDownNode(candidate);
          complete = dist >= L;
        } else {
          downOpen = false;
        }
      }
      if (complete) break;
      // Upstream follows the first upstream node; when there is none, growth goes on downstream
      // until that side is closed too.
      const std::int64_t up = list.NumUpNodes(upEnd) > 0 ? list.GetUpNode(upEnd, 1) : 0;
      if (up >= 1) {
        upEnd = up;
        add_counts(sum, list.node[upEnd].area_fp);
        dist = node_distance(list, upEnd, downEnd);
        complete = dist >= L;
        if (complete) break;
      } else if (!downOpen) {
        break;
      }
    }
    std::vector<float>& width = list.node[p].valley_width;
    // Area over straight length: 40 cells of 4 square units along 80 units give a width of 2. A
    // stretch of one node has no length and keeps the width it had.
    if (dist > 0.0f)
      for (size_t s = 0; s < ns && s < width.size(); ++s) width[s] = sum[s] * run.cellArea / dist;
  }
}

bool valley_floor_cells(ValleyWidthRun& run, std::int32_t channelID, std::int64_t start,
                        const std::vector<std::int64_t>& path) {
  CHANNELNODELIST_TYPE& list = run.list;
  const std::vector<float>& steps = run.par.steps;
  const auto ns = static_cast<std::int32_t>(steps.size());
  const int rowMin = run.whichID.rowMin, rowMax = run.whichID.rowMax;

  // The valley cells, row by row: reached by a node, a positive mean depth, and a height within the
  // highest step. Cells of tiles never written are reached by none.
  const auto for_each_valley_cell = [&](auto f) {
    for (int r = rowMin; r <= rowMax; ++r)
      for (int tc = 0; tc < run.whichID.tilesAcross; ++tc) {
        const std::int32_t* which = run.whichID.row_of_tile(tc, r);
        if (which == nullptr) continue;
        const int first = run.whichID.first_col(tc);
        for (int c = first; c <= run.whichID.last_col(tc); ++c) {
          const std::int64_t node = which[c - first];
          if (node == -1) continue;
          const float d = run.dgrid.get(c, r);
          if (!(d > 0.0f)) continue;
          // The negated tests here and below also drop NaN values.
          const float h = run.elev[static_cast<size_t>(run.flat(c, r))] - run.egrid.get(c, r);
          // The limit scales with depth and applies both ways: with vh 3 and depth 2, heights from
          // -6 to 6 are kept.
          if (!(std::fabs(h) <= run.vh * d)) continue;
          f(c, r, node, d, h);
        }
      }
  };
  // Two passes over the same cells: the first counts, so that the reserve holds them all and the
  // second never reallocates outside the try block.
  std::vector<SelectedCell> cells;
  try {
    std::int64_t total = 0;
    for_each_valley_cell([&](int, int, std::int64_t, float, float) { ++total; });
    cells.reserve(static_cast<size_t>(total));
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kByMeanRoutine, .objectName = "valley cells"});
    return false;
  }
  for_each_valley_cell([&](int c, int r, std::int64_t node, float d, float h) {
    cells.push_back({r, c, node, d, h});
    if (run.debug) {
      SetI4Cell(run.vmask, c, r, static_cast<std::int32_t>(node));
      SetR4CellColRow(run.delev, c, r, h);
      SetR4CellColRow(run.dcd, c, r, h / d);
      SetR4CellColRow(run.toChan, c, r, run.distTochan[static_cast<size_t>(run.flat(c, r))]);
      SetI4Cell(run.nearNode, c, r, run.closestNode[static_cast<size_t>(run.flat(c, r))]);
    }
  });
  // Both passes need these two grids, so they can go only now.
  run.egrid.release();
  run.whichID.release();

  // Profiles of the path nodes start from zero.
  try {
    for (std::int64_t p : path) {
      CHANNELNODE_TYPE& nd = list.node[p];
      nd.area_fp.assign(static_cast<size_t>(std::max(ns, 0)), 0.0f);
      nd.valley_width.assign(static_cast<size_t>(std::max(ns, 0)), 0.0f);
      run.profiled[static_cast<size_t>(p)] = 1;
      if (run.debug) {
        const int c = list.GetNodeCol(p), r = list.GetNodeRow(p);
        // Runs after the cell loop, so a path node's own cell shows the node itself at height 0.
        SetI4Cell(run.vmask, c, r, static_cast<std::int32_t>(p));
        SetR4CellColRow(run.delev, c, r, 0.0f);
        SetR4CellColRow(run.dcd, c, r, 0.0f);
      }
    }
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kByMeanRoutine, .objectName = "self%node%area_fp, self%node%valley_width"});
    return false;
  }

  // The channel record, then the cell records, written in one piece each.
  const auto total = static_cast<std::int64_t>(cells.size());
  run.channelRecord += 1;
  unsigned char header[kValleyRecordBytes];
  put_le<std::int32_t>(header, channelID);
  // Record numbers are 1-based: with 100 as the last record and 3 cells, the header stores 101 and
  // 3.
  put_le<std::int64_t>(header + 4, run.lastCellRecord + 1);
  put_le<std::int32_t>(header + 12, static_cast<std::int32_t>(total));
  bool ok = run.valleyFile->write_at((run.channelRecord - 1) * kValleyRecordBytes, header, sizeof header);
  const std::int64_t firstRecord = run.lastCellRecord + 1;
  std::vector<unsigned char> block;
  constexpr size_t kBlockRecords = 65536;
  std::int64_t blockFirst = firstRecord;
  for (const SelectedCell& cell : cells) {
    CHANNELNODE_TYPE& nd = list.node[cell.node];
    const std::int32_t j = step_index(steps, cell.height / cell.depth);
    // Counts are cumulative: with steps 1, 2, 3 a ratio of 1.4 adds to the second and third. The
    // size test covers nodes whose profile was not sized.
    for (std::int32_t s = j; s <= ns && static_cast<size_t>(s) <= nd.area_fp.size(); ++s)
      nd.area_fp[static_cast<size_t>(s - 1)] += 1.0f;
    run.cellRecords += 1;
    run.lastCellRecord += 1;
    unsigned char rec[kValleyRecordBytes];
    put_le<std::int64_t>(rec, cell.node);
    put_le<std::int16_t>(rec + 8, narrow_offset(cell.col - list.GetNodeCol(cell.node)));
    put_le<std::int16_t>(rec + 10, narrow_offset(cell.row - list.GetNodeRow(cell.node)));
    put_le<float>(rec + 12, cell.height);
    block.insert(block.end(), rec, rec + kValleyRecordBytes);
    if (block.size() >= kBlockRecords * kValleyRecordBytes) {
      // After a failed write `ok` skips the later ones, and the error is reported once after the
      // loop.
      ok = ok && run.valleyFile->write_at((blockFirst - 1) * kValleyRecordBytes, block.data(), block.size());
      blockFirst += static_cast<std::int64_t>(block.size() / kValleyRecordBytes);
      block.clear();
    }
  }
  if (!block.empty())
    ok = ok && run.valleyFile->write_at((blockFirst - 1) * kValleyRecordBytes, block.data(), block.size());
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<SelectedCell>().swap(cells);
  if (!ok) {
    report_now(4, {.routine = kByMeanRoutine, .fileName = run.valleyName});
    return false;
  }

  valley_widths(run, start, path);
  return true;
}

}  // namespace kestrand
