// Smoothing of node positions (`Smooth`): every node reached upstream from an outlet is moved from
// its DEM cell centre to the closest point of a line or parabola fitted through up to three
// neighbours on each side along its channel (at most 30 coordinate units gathered per side); the
// move is kept in the node's `dx`, `dy`. Node numbers are 1-based; positions in the DEM's units.
// `Smooth` sets the list's `status` -1 on entry and 0 on success; "Must set DEM cellsize" is
// printed when the list has no cell size. Fits go through the one least-squares wrapper.
#pragma once

#include <cstdint>
#include <span>

#include "channel/nodes/channel_node_list.h"
#include "platform/least_squares.h"

namespace kestrand {

// Sets `dx` and `dy` of every node that an outlet reaches through its upstream entries (a node
// whose first entry is below 1 passes its other entries over). A node whose offset exceeds twice
// the cell size in x or y prints "Closest: " with the node and the offsets; a node whose fit fails
// keeps its offsets, and one WARNING line counts such nodes. Nodes no outlet reaches are untouched.
void Smooth(CHANNELNODELIST_TYPE& list);

// The least-squares polynomial of `order` through the points (t[i], v[i]): coefficients a0..a_order
// in ascending powers in coeffs[0..order]. Returns 0 when fitted; a positive value when the points
// cannot determine the polynomial (fewer distinct t than coefficients, or LAPACK's INFO > 0), and
// LAPACK's negative INFO for a refused shape; `coeffs` is then unchanged. `solver` is reused.
int FitPolynomial(std::span<const double> t, std::span<const double> v, int order, std::span<double> coeffs,
                  LeastSquaresD& solver);

// The real roots of y^3 + a y^2 + b y + c = 0 (three, or one given three times).
void SolveCubic(double a, double b, double c, double& r1, double& r2, double& r3);

}  // namespace kestrand
