// Dorvique's five-value surface metrics of one DEM cell: the gradient (rise over run), plan and
// profile curvature and Bcontour of the shared surface-metric routine, plus the flow angle from
// the same fitted surface (radians clockwise from north, 0 to 2*pi; -1 without a downslope
// direction). Columns and rows are 1-based, row 1 the northern row; the radius is in map units.
// Failure (a nodata centre, a radius that is not positive): `status` -1, -9999.0 metrics, angle -1.
#pragma once

#include "grid/grid.h"
#include "grid/neighbourhood.h"

namespace kestrand::dorvique {

struct SurfaceMetrics {
  float gradient = -9999.0f;
  float plan = -9999.0f;
  float profile = -9999.0f;
  float bcon = -9999.0f;
  float flowAngle = -1.0f;
};

// The metrics of cell (col, row) of the elevation grid `g` from nine samples on a circle of
// `radius`; the first four equal those of the shared `surfaceMetricsZTC` bit for bit. Sets
// `g.status` (0 computed, -1 not).
SurfaceMetrics surfaceMetricsWithAngle(R4GRID_TYPE& g, float radius, int col, int row);

// The flow angle of a fitted surface (its gradient components G, H, d1 and d2).
float surface_flow_angle(const SurfaceFit& fit);

// The azimuth of steepest descent (radians clockwise from north, in [0, 2*pi)) of a surface whose
// gradient has components dzdx (towards east) and dzdy (towards north); -1 when both are 0.
float downslope_azimuth(double dzdx, double dzdy);

}  // namespace kestrand::dorvique
