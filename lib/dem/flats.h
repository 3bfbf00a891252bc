// Flat draining: the surface of small increments that gives the cells of one flat their flow
// angles (`Raise_flat`), built from a gradient away from higher ground and one towards the flat's
// ways out, in quadruple precision (GCC's __float128), and the facet rule shared by the flow
// angles of ordinary cells (real32) and of flat cells (quad). Cells of a flat are numbered 1..n;
// columns and rows are 1-based, row 1 northern; angles in radians clockwise from north, -1.0 for
// no direction. The fatal conditions end the run through the error list's stop (RunStopped).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dem/facet_lanes.h"
#include "dem/region_paint.h"
#include "inputfile/error_list.h"

namespace kestrand {

class DEM_TYPE;

using quad = __float128;

// One flat as `Flow` collects it and hands it over. Vectors hold cell k at index k - 1; lists hold
// cell numbers.
struct FlatRegion {
  std::vector<CellPos> cell;
  // 1 when the cell borders higher ground (and was not found to drain), else 0.
  std::vector<std::int32_t> e1;
  // 2 for a drain, 4 for the others (after the hand-over's + 2).
  std::vector<std::int32_t> e2;
  // Eight entries per cell, in the south-first order: the neighbour's cell number, 0 when the
  // neighbour is not a cell of the flat.
  std::vector<std::int32_t> neighbours;
  // 1 when one of the cell's neighbours in `elev` still holds exactly the flat's level (a way out).
  std::vector<std::uint8_t> seed;
  std::vector<std::int32_t> high;
  std::vector<std::int32_t> drains;
  int minCol = 0;
  int maxCol = 0;
  int minRow = 0;
  int maxRow = 0;
  std::size_t size() const { return cell.size(); }
};

enum class FlatDrainOutcome { drained, noCellsLowered, incrementLost, tooManyIterations };

// The surface of a flat and how its draining ended. For `incrementLost`, `failedCell`, `failedE3`,
// `failedEhigh` and `failedDe3` describe the cell whose change quad precision could not hold.
struct FlatDrainResult {
  FlatDrainOutcome outcome = FlatDrainOutcome::drained;
  std::vector<quad> e3;
  std::vector<std::uint8_t> drained;
  std::int64_t ndrained = 0;
  int iterations = 0;
  std::int32_t failedCell = 0;
  quad failedE3 = 0;
  quad failedEhigh = 0;
  quad failedDe3 = 0;
};

// Work buffers of `drain_flat_surface`, kept by the caller across flats.
struct FlatDrainWork {
  std::vector<std::int32_t> distance;
  std::vector<std::int32_t> queue;
  std::vector<std::int32_t> worklist;
  std::vector<std::int32_t> changed;
  std::vector<quad> change;
  std::vector<std::int32_t> newlyDrained;
  std::vector<std::uint8_t> listed;
};

// The least change of a surface height that counts: 1.25 * 2^-16379.
quad least_meaningful_change();

// Builds the surface of a flat: the two gradients, the shift of the
// lowest cell to 2, the seeding of cells next to a way out and the iterations that lower tied
// drained cells until every cell is drained. The gradients come from one breadth-first search
// each (a cell at distance d from higher ground holds D + 2 - d, D the largest distance, else 0;
// at distance d from the drains 2d + 2, else 2D' + 6); each iteration looks only at the drained
// cells whose neighbourhood changed in the last one, in ascending cell order. Gives the surface,
// drained flags and outcome that the plain iteration over every cell gives.
// Peak memory: about 60 bytes per cell of the flat.
void drain_flat_surface(const FlatRegion& region, FlatDrainResult& result, FlatDrainWork& work);

// The facet rule: the steepest descent over the eight facets of a cell of height e0 whose 3 x 3
// block of stored values is `b` (b[dr + 1][dc + 1], row offset -1 north), comparing magnitudes; an
// exact 0 is outside the data and draws the flow straight at it. Differences, squares, roots and
// atan2 work in T (float, or quad for flat surfaces); the angle inside the facet is narrowed to
// real32 before the facet's angle is formed. `undefined` is set, and -1.0 returned, when no facet
// descends.
template <typename T>
float facet_angle(T e0, const std::array<std::array<T, 3>, 3>& b, bool& undefined);
extern template float facet_angle(float, const std::array<std::array<float, 3>, 3>&, bool&);
extern template float facet_angle(quad, const std::array<std::array<quad, 3>, 3>&, bool&);

// facet_angle of real32 heights, except that where the winner's angle lies inside its facet and
// the arctangent would be taken for it, true is returned with `inside` filled and the arctangent
// left to the caller (who takes many at once); else false with the angle (or the undefined -1.0)
// in `angle`. The finished angles are those of facet_angle bit for bit.
bool facet_angle_or_inside(float e0, const std::array<std::array<float, 3>, 3>& b, bool& undefined,
                           float& angle, FacetInsideAngle& inside);

// Whether facet_angles_of_lanes takes cells at all here.
bool facet_lanes_available();

// The facet rule for cells row[0..15] of a layer, with above[k] and below[k] the cells north and
// south of row[k], all of them inside the layer (row[-1] .. row[16] and the same of the rows above
// and below are read). False, with nothing given, when one of the sixteen holds `nodata` or is a
// negative cell without a lower neighbour (a flat's), and where the lanes are not available.
bool facet_angles_of_lanes(const float* above, const float* row, const float* below, float nodata,
                           FacetRowLanes& out);

// The facet rule of real32 heights taken facet by facet (the plain form of the lanes `facet_angle`
// takes, which give the same answers; also where a fall is not a number).
float facet_angle_by_facet(float e0, const std::array<std::array<float, 3>, 3>& b, bool& undefined);

// Whether the steepest direction of a facet with fall s1 to its cardinal and s2 from there to its
// diagonal (both positive) lies beyond the facet: `std::atan2(s2, s1)` above the real32 pi/4, the
// answer of the atan2 itself, which the facet rule takes without computing it where the ratio
// leaves no doubt.
bool facet_beyond_quarter(float s1, float s2);

// Gives every cell of a flat of n >= 2 cells its angle in the DEM's `aspect` (`Raise_flat`):
// `eflat` is the level the flat's cells held in `elev` (negative), `nflats` the count of flats so
// far (for the diagnostics). Errors that do not end the run are left in `errors`.
void Raise_flat(DEM_TYPE& dem, float eflat, ErrorList& errors, const FlatRegion& region, int nflats,
                FlatDrainResult& result, FlatDrainWork& work);

}  // namespace kestrand
