// Channel gradient fits: every node's gradient and fitted elevation from a least-squares polynomial
// through the node elevations along the channel around it (`PolyGrad`). The window length grows
// with the gradient between two lengths given for two gradients, so each network is fitted again,
// up to 5 times, until every gradient agrees within 10 percent with the one that chose its window.
// Nodes are 1-based; distances along the channel between smoothed positions (the DEM's units).
// `status` -1 on failure, 0 on success; reports are printed at once.
#pragma once

#include <cstdint>
#include <vector>

#include "channel/nodes/channel_node_list.h"

namespace kestrand {

// Fits every node of every network (from each outlet, `down` 0) into the gradient column
// ("GRADIENT", "Gradient" or "gradient") and the fitted-elevation column ("FitElev" or "FITELEV"),
// and ties the nodes' `gradient` and `fit_elev` to them. The window is `xgradMin` long at gradients
// up to `sgradMin`, `xgradMax` long from `sgradMax` up, linear between. `order` is the degree of the
// polynomial (an order below 1 is taken as 1). A fit whose solve fails or lacks full rank leaves the
// node's previous values; such nodes are counted in one WARNING line.
// A node whose window is the one of its last fit in the call keeps that fit without a new solve
// (the same points give the same coefficients). Memory: 9 bytes per node, plus the longest window.
struct PolyGradStats {
  std::int64_t networks = 0;     // networks fitted
  std::int64_t passes = 0;       // passes over them, all networks together
  std::int64_t unconverged = 0;  // networks with a fit still not accepted after the last pass
  std::int64_t fits = 0;         // node fits
  std::int64_t failedNodes = 0;  // nodes whose last solve failed or lacked full rank
};
void PolyGrad(CHANNELNODELIST_TYPE& list, double xgradMin, double xgradMax, float sgradMin, float sgradMax,
              std::int32_t order, PolyGradStats* stats = nullptr);

// Reads the fit parameters from the parameter file, runs `PolyGrad` and stores the fitted-elevation
// column ("FitElev") in the node-attribute files, replacing it when it is stored already.
void GetGradient(CHANNELNODELIST_TYPE& list);

// --- the steps of one node fit, for tests and for the benchmark ------------------------------------

// The window length for a gradient estimate `g`.
double gradient_window_length(float g, double xgradMin, double xgradMax, float sgradMin, float sgradMax);

// One point of a node's window: its node, its distance along the channel from the fitted node
// (negative upstream) and its elevation less the fitted node's.
struct GradientPoint {
  std::int64_t node = 0;
  double x = 0.0;
  double z = 0.0;
};

// The window of `length` around node n, from the farthest upstream point to the farthest downstream
// one: half upstream first, along entry 1 of the `up` lists, the rest downstream (a downstream walk
// that enters a junction from a tributary ends there); a side that runs out gives its rest to the
// other.
void collect_gradient_window(const CHANNELNODELIST_TYPE& list, std::int64_t n, double length,
                             std::vector<GradientPoint>& points);

}  // namespace kestrand
