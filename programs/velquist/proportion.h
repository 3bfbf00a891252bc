// The proportion grids of a Velquist run (`Proportion`): the source proportion (the density grid,
// ranked by density times delivery probability), the traversal proportion and the maximum
// proportion (the delivery grid), each widened by a buffer of the smallest proportion within a
// distance. Grids share one frame, columns and rows 1-based, widths metres; -9999 marks a cell
// without a proportion. Reports are printed at once ("Proportion in LandslideModule"); only a
// buffer that cannot be allocated ends the run (RunStopped).
#pragma once

#include <optional>
#include <string>

#include "grid/grid.h"

namespace kestrand::velquist {

inline constexpr const char* kProportionRoutine = "Proportion in LandslideModule";

// Overwrites `density` with source proportions, `traversal` with traversal proportions and
// `delivery` with maximum proportions; `bufferWidth` 10.0 when absent, no buffering at 0 or less.
// Peak memory: 12 bytes per ranked cell, and (2n + 3) rows of 8-byte cells while buffering with a
// radius of n cells. When the three grids share one frame in memory, the delivery grid's cells
// are let go from the source ranking to the maximum proportions (its header stays).
void Proportion(R8GRID_TYPE& density, R8GRID_TYPE& traversal, R8GRID_TYPE& delivery,
                std::optional<float> bufferWidth = std::nullopt);

class DeliveredSources;

// The same proportions without a delivery grid: the delivery is read from the recorded deliveries
// (on `deliveryFrame`, the frame and nodata of the grid made of them), and what the grid form
// leaves in the delivery grid (the maximum proportions; the deliveries when no source was ranked;
// nodata when the traversal ranking had no memory) is written a row at a time to `maxName`, as
// WritefltR8 writes that grid, with "Created " + the name. Peak memory: 12 bytes per ranked cell
// besides the two grids. False, with nothing done, unless the density and traversal grids are held
// in memory on the delivery's frame.
bool Proportion(R8GRID_TYPE& density, R8GRID_TYPE& traversal, const DeliveredSources& delivered,
                const GRID_HEADER& deliveryFrame, const std::string& maxName,
                std::optional<float> bufferWidth = std::nullopt);

// How the disc of a buffering measures distance: the traversal buffering rounds each squared
// offset to single precision and compares in single precision, the source buffering stays double.
enum class DiscPrecision { single, full };

// The buffer radius in cells: the width over the cell size, halves rounded away from zero, at least 1.
int buffer_cells(float width, double cellsize);
// True when the offset (i, j) cells lies within the width of the disc's centre.
bool in_disc(int i, int j, double cellsize, float width, DiscPrecision precision);

// Every cell with a positive value within the disc takes the smallest such value of the grid as it
// was before the buffering (its own included); other cells keep their value. The same cells as
// the plain form that masks a (2n + 1)-square window around every cell, at one sliding minimum per
// row and disc row (linear in the cells for any width).
void buffer_positive_minimum(R8GRID_TYPE& grid, float width, double cellsize, DiscPrecision precision);

}  // namespace kestrand::velquist
