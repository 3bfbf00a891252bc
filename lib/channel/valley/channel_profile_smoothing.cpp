/*
 * Gathers the fitted elevations along one path into a profile, smooths them by one of two models
 * and writes the results back to the run. smooth_channel_profile marks the channel cells and fills
 * the profile, then hands it to linear_incision or centred_window. Both return their values in a
 * vector separate from the working elevations, with a flag per position, and only flagged
 * positions reach run.fit. Positions index the profile, not the node list; pr.node maps them back
 * to node numbers.
 */
#include "channel/valley/channel_profile_smoothing.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/least_squares.h"

namespace kestrand {

namespace {

constexpr const char* kByMeanRoutine = "SUBROUTINE ByMean in ChannelNode_Module";

// Centred-window fits: each node's window of path nodes, grown to half the node's window length
// on each side (metres), the shortfall at one end added to the other end.
void centred_window(ValleyWidthRun& run, ChannelProfile& pr, const std::vector<float>& fitlength,
                    std::vector<std::uint8_t>& changed, std::vector<float>& fitted) {
  const auto n = static_cast<std::int64_t>(pr.node.size());
  const std::vector<float>& aD = pr.alongDist;
  const std::vector<float>& ce = pr.ce;
  LeastSquaresS solver;
  std::int64_t failed = 0;
  // 0-based positions; the text's position k is index k - 1.
  for (std::int64_t i = 0; i < n; ++i) {
    const float half = 0.5f * fitlength[static_cast<size_t>(i)];
    const auto at = [&](std::int64_t k) { return aD[static_cast<size_t>(k)]; };
    std::int64_t k = i;
    while (at(i) - at(k) < half && k > 0) --k;
    std::int64_t lo = k;
    // Nonzero only when the walk stopped at the first node. With half = 50 and a node 30 m from
    // the start, sd is 20 and the other end is sought 70 m away instead of 50.
    float sd = std::max(0.0f, half - (at(i) - at(lo)));
    const auto up_end = [&](float target) {
      std::int64_t m = i;
      while (at(m) - at(i) < target && m < n - 1) ++m;
      return m;
    };
    std::int64_t hi = up_end(half + sd);
    const float su = std::max(0.0f, (half + sd) - (at(hi) - at(i)));
    if (su > 0.0f) {
      k = lo;
      while (at(i) - at(k) < sd + su && k > 0) --k;
      lo = k;
      sd = std::max(0.0f, (sd + su) - (at(i) - at(lo)));
      hi = up_end(half + sd);
    }
    // Windows of five nodes or fewer are not fitted; the node keeps its elevation and stays
    // unflagged.
    if (hi - lo + 1 <= 5) continue;
    float spread = 0.0f;
    for (std::int64_t m = lo; m <= hi; ++m)
      spread = std::max(spread, std::fabs(ce[static_cast<size_t>(m)] - ce[static_cast<size_t>(i)]));
    // If no elevation in the window differs from the node's by more than 0.01, the stretch counts
    // as flat and the solve is skipped.
    if (spread <= 0.01f) continue;
    const int rows = static_cast<int>(hi - lo + 1);
    solver.set_shape(rows, 2);
    for (int r = 0; r < rows; ++r) {
      const auto m = static_cast<size_t>(lo + r);
      solver.a(r, 0) = 1.0f;
      // Distances and elevations are taken relative to node i, so the line's intercept is the
      // correction at the node itself, and the single-precision terms stay small.
      solver.a(r, 1) = aD[m] - at(i);
      solver.b(r) = ce[m] - ce[static_cast<size_t>(i)];
    }
    if (solver.solve() != 0) {
      ++failed;  // the node keeps its fitted elevation
      continue;
    }
    // The result goes to `fitted`, not `ce`, so later windows still read unsmoothed elevations and
    // the order of the nodes does not matter.
    fitted[static_cast<size_t>(i)] = ce[static_cast<size_t>(i)] + solver.solution(0);
    changed[static_cast<size_t>(i)] = 1;
  }
  (void)run;
  if (failed > 0)
    console().free_line("WARNING: ByMean; " + free_int(failed) +
                        " centred-window fits lacked full rank and kept their previous values");
}

}  // namespace

void linear_incision(ChannelProfile& pr, std::vector<float>& stored, std::vector<std::uint8_t>& changed) {
  std::vector<float>& ce = pr.ce;
  const std::vector<float>& aD = pr.alongDist;
  const auto n = static_cast<std::int64_t>(ce.size());
  changed.assign(ce.size(), 0);
  stored = ce;
  if (n < 2) return;
  if (ce[0] > ce[1]) {
    ce[0] = ce[1];
    stored[0] = ce[1];
    changed[0] = 1;
  }
  for (std::int64_t i = 1; i + 1 < n; ++i) {
    const auto I = static_cast<size_t>(i);
    // Only a strict low point starts a cut; a flat bottom of two equal nodes does not. Elevations
    // 5, 9, 7, 8 at distances 0, 10, 20, 30 have one at 7: the walk back ends at the 5, the slope
    // is 2 / 20 = 0.1, and the 9 becomes 6. Cuts change `ce` in place, so later low points see the
    // profile already cut.
    if (!(ce[I - 1] > ce[I] && ce[I + 1] > ce[I])) continue;
    std::int64_t k = i - 1;
    while (true) {
      if (k == 0) {
        ce[0] = std::min(ce[0], ce[I]);  // the working value only
        break;
      }
      // Stops at the nearest earlier node not above the low point, so the line never descends
      // toward it.
      if (!(ce[static_cast<size_t>(k)] > ce[I])) break;
      --k;
    }
    const auto K = static_cast<size_t>(k);
    const float run = aD[I] - aD[K];
    if (run == 0.0f) continue;  // nodes at one place: no cut
    const float s = (ce[I] - ce[K]) / run;
    for (size_t j = K + 1; j < I; ++j) {
      ce[j] = ce[K] + s * (aD[j] - aD[K]);
      stored[j] = ce[j];
      changed[j] = 1;
    }
  }
}

bool smooth_channel_profile(ValleyWidthRun& run, const std::vector<std::int64_t>& path) {
  if (run.par.smoothingModel == 0 || path.size() < 4) return true;
  const CHANNELNODELIST_TYPE& list = run.list;
  ChannelProfile pr;
  std::vector<float> fitlength;
  const bool window = run.par.smoothingModel == 2;
  try {
    // Reserving for the whole path here means the push_back calls in the loop below cannot
    // reallocate, so they need no handler of their own.
    pr.node.reserve(path.size());
    pr.ce.reserve(path.size());
    pr.alongDist.reserve(path.size());
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kByMeanRoutine, .objectName = "ce, icol, irow"});
    return false;
  }
  try {
    if (window) fitlength.reserve(path.size());
  } catch (const std::bad_alloc&) {
    report_now(200, {.routine = kByMeanRoutine, .objectName = "fitlength"});
    return false;
  }
  double px = 0.0, py = 0.0;
  for (std::int64_t p : path) {
    const int c = list.GetNodeCol(p), r = list.GetNodeRow(p);
    // Marking comes before the hasFit test, so nodes left out of the profile still have their
    // surroundings marked.
    for (int rr = r - 1; rr <= r + 1; ++rr)
      for (int cc = c - 1; cc <= c + 1; ++cc)
        if (run.inside(cc, rr)) run.mark(cc, rr);
    if (!run.hasFit[static_cast<size_t>(p)]) continue;
    const double x = list.GetNodeX(p), y = list.GetNodeY(p);
    float along = 0.0f;
    if (!pr.node.empty()) {
      // The subtraction is done in double and only the small difference is narrowed, which keeps
      // precision with large map coordinates. px and py hold the last node kept, so a skipped node
      // is bridged by a straight distance.
      const auto dx = static_cast<float>(x - px);
      const auto dy = static_cast<float>(y - py);
      along = pr.alongDist.back() + std::sqrt(dx * dx + dy * dy);
    }
    px = x;
    py = y;
    pr.node.push_back(p);
    pr.ce.push_back(run.fit[static_cast<size_t>(p)]);
    pr.alongDist.push_back(along);
    if (window) {
      // The window length in metres, at least 10 cells.
      const float length = static_cast<float>(run.par.windowLength) * list.GetNodeWidth(p);
      fitlength.push_back(std::max(10.0f * static_cast<float>(run.cellsize), length));
    }
  }
  std::vector<std::uint8_t> changed;
  std::vector<float> fitted;
  if (run.par.smoothingModel == 1) {
    linear_incision(pr, fitted, changed);
  } else if (window) {
    changed.assign(pr.ce.size(), 0);
    fitted = pr.ce;
    centred_window(run, pr, fitlength, changed, fitted);
  }
  for (size_t k = 0; k < changed.size(); ++k) {
    if (!changed[k]) continue;
    const auto p = static_cast<size_t>(pr.node[k]);
    run.fit[p] = fitted[k];
    run.fitChanged[p] = 1;
  }
  return true;
}

}  // namespace kestrand
