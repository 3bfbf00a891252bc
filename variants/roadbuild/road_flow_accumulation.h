// The road-runoff build's flow accumulation (`AccumulateFlow`): the library's accumulation with the
// build's channel-initiation points (mark 3 forces initiation), its no-initiation polygons and its
// three check grids. Writes path + "check0_", "check1_", "check_" and "accum_" + DEM ID (".flt"
// and ".hdr") and path + "basenode_" + DEM ID + ".dat". Angles radians clockwise from north;
// columns and rows 1-based, row 1 northern. Failures: the DEM's `status` -1 with a report printed
// at once under "AccumulateFlow in DEM_Modul"; 0 on success.
#pragma once

#include "variants/roadbuild/road_dem_setup.h"

namespace kestrand::roadbuild {

// On a DEM set up by `InitFlowDirection` (this build's) whose flow angles the library's
// `FlowDirection` computed (or that reads them from "ang_"), with the context's settings:
// - threshold of each cell from slope, plan curvature and the area-slope constants (rholow_ and
//   rhohigh_ when rholow_ exists; each must hold exactly 4 x ncols x nrows bytes), 1.0 where
//   `initMask` holds 3, at most 100 where it holds another positive mark and the cell has none;
//   thresholds above 1 are converted to cells (per unit contour length with USE SPECIFIC DRAINAGE
//   AREA, Bcon values of 0 or below counting as 1), those of at most 1 kept as they are;
// - 0 inside every NO INITIATION POLYGON FILE's polygons; written as check0_;
// - thresholds above 1 kept only on flow paths reaching MINIMUM THRESHOLD FLOW LENGTH (walks on
//   explicit stacks in the recursive walk's order); written as check1_;
// - contributing areas (cells, D-infinity proportions) and channel cells, each linked to one
//   receiver; written as accum_ and check_ (-0.1 and -0.2 at channel cells);
// - one base-node record per channel cell, row by row from the north, elevations from DEM0.
// Releases `grad`, `plan` (and `bcon` with specific area), `initMask` and DEM0; `aspect` stays loaded with
// the linked channel cells' angles turned to their receivers. A failed call removes the base-node file it
// began. Peak memory per cell: `aspect`, `plan`, the thresholds (4 bytes each), `accum` (8), the visit marks
// (1) and DEM0's elevations (4) besides the layers the caller keeps.
void AccumulateFlow(FlowContext& context, DEM_TYPE& dem);

}  // namespace kestrand::roadbuild
