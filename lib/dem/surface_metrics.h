// Slope gradient, plan curvature and contour curvature (Bcontour) of a DEM measured over a window
// whose radius is half the DEM's length scale (metres): `CalcSurfaceMetrics` fills the DEM's
// `grad`, `plan` and `bcon` layers (or takes existing layer files), `contour` gives one cell's
// Bcontour. Columns and rows are 1-based, row 1 the northern row; -9999.0 marks cells not computed.
// Failures: the DEM's `status` -1 and a printed report under "CalcSurfaceMetrics in DEM_MODULE".
#pragma once

#include <optional>

namespace kestrand {

class DEM_TYPE;

// The three flags are in-out: true on entry asks for the layer; on return true says it was
// computed, false that it was read from its existing file (`useExisting`) or was not wanted.
// With `useExisting` true a layer whose stored name (`gradFile`, `planFile`, `bconFile`) names an
// existing ".flt"/".hdr" pair is read instead of computed. Needs `elev` loaded to compute.
void CalcSurfaceMetrics(DEM_TYPE& dem, bool& doGrad, bool& doPlan, bool& doBcon,
                        std::optional<bool> useExisting = std::nullopt);

// The contour curvature of cell (col, row) of `elev`, with radius lengthScale * 0.5; -1.0 when the
// cell's elevation is not above nodata or the DEM has no `elev` layer ("DEM has not been loaded").
// Neither sets nor tests the DEM's status.
void contour(DEM_TYPE& dem, int col, int row, float& bcontour);

}  // namespace kestrand
