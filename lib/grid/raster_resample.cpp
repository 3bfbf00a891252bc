// Reading a raster onto a reference frame: the raster is read once on its own frame into a
// temporary grid and sampled once per output cell, a row at a time. Peak extra memory: the
// temporary grid (4 bytes per raster cell, or a scratch file) and one output row.
#include "grid/raster_resample.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "grid/grid_access.h"
#include "grid/raster_header.h"
#include "grid/raster_reader.h"
#include "inputfile/error_list.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// Releases the temporary grid (and deletes its scratch file) however the call ends.
template <typename T>
struct TempGridGuard {
  GridT<T>& grid;
  ~TempGridGuard() { DestroyGrid(grid); }
};

template <typename T, typename Sample>
void read_onto_frame(GridT<T>& outGrid, std::string_view fileName, const GRID_HEADER* refGrid, bool onDisk,
                     const char* routine, Sample sample) {
  outGrid.status = -1;
  if (outGrid.sized) {
    report_now(1000, {.routine = routine, .message = "Grid already exists"});
    return;
  }

  if (refGrid == nullptr) {
    ReadGrid(outGrid, fileName, nullptr, onDisk);
    if (outGrid.status != 0) {
      outGrid.status = -1;
      report_now(1000, {.routine = routine, .message = "ReadGrid failed for outGrid"});
      return;
    }
    outGrid.status = 0;
    return;
  }

  GridT<T> tempGrid;
  TempGridGuard<T> guard{tempGrid};
  ReadGrid(tempGrid, fileName);
  if (tempGrid.status != 0) {
    report_now(1000, {.routine = routine, .message = "ReadGrid failed for tempGrid"});
    return;
  }
  // The lookups read single cells; a temporary grid that landed in a scratch file needs cell access.
  if (tempGrid.onDisk) {
    tempGrid.setCellAccess();
    if (tempGrid.status != 0) {
      report_now(1000, {.routine = routine, .message = "tempGrid%setCellAccess failed"});
      return;
    }
  }
  if (refGrid->convertedToMeters) frame_feet_to_metres(tempGrid);
  // A raster whose header spreads the frame over far more cells than both hold (a cell size of 0.9
  // written for 90) does not lie on the frame's ground: refused as the read onto a frame refuses it,
  // before the frame's grid is made.
  if (const OtherFrameFault ground = other_ground_fault(tempGrid, *refGrid); !ground.empty()) {
    report_now(1000, {.routine = routine,
                      .fileName = raster_files(fileName, std::is_floating_point_v<T>).dataName,
                      .message = ground.cellSizes,
                      .message2 = ground.counts});
    return;
  }

  // The new grid takes a new grid's nodata, not the reference's: its missing cells hold the
  // temporary grid's, which a read from a file always gives the new grid's value.
  CreateGridOptions options;
  options.templateHeader = refGrid;
  options.nodata = kNewGridNodata;
  options.onDisk = onDisk;
  CreateGrid(outGrid, options);
  if (outGrid.status != 0) {
    outGrid.status = -1;
    report_now(1000, {.routine = routine});
    return;
  }

  // A scratch-file output is written a row per record.
  if (outGrid.onDisk && !outGrid.rowAccess) {
    outGrid.setRowAccess();
    if (outGrid.status != 0) {
      outGrid.status = -1;
      report_now(1000, {.routine = routine, .message = "outGrid%setRowAccess failed"});
      return;
    }
  }
  // Each output cell takes the raster's value at its lower-left corner.
  std::vector<T> row(static_cast<size_t>(outGrid.ncols));
  for (int r = 1; r <= outGrid.nrows; ++r) {
    const double y = outGrid.ymin + static_cast<double>(outGrid.nrows - r) * outGrid.cellsize;
    for (int c = 1; c <= outGrid.ncols; ++c) {
      const double x = outGrid.xmin + static_cast<double>(c - 1) * outGrid.cellsize;
      row[static_cast<size_t>(c - 1)] = sample(tempGrid, x, y);
    }
    if (!outGrid.onDisk) {
      std::copy(row.begin(), row.end(), outGrid.rowData(r));
    } else if (!outGrid.writeRowRecord(r, row.data())) {
      outGrid.status = -1;
      report_now(4, {.routine = routine, .fileName = outGrid.scratchFile});
      return;
    }
  }
  outGrid.status = 0;
}

}  // namespace

void ReadR4GridFile(R4GRID_TYPE& outGrid, std::string_view fileName, const GRID_HEADER* refGrid,
                    std::optional<char> unused, std::optional<bool> useDisk) {
  (void)unused;
  read_onto_frame(outGrid, fileName, refGrid, useDisk.value_or(false), "ReadR4GridFile in Grid_Module",
                  [](const R4GRID_TYPE& g, double x, double y) { return ExtractR4ValueXY(g, x, y, true); });
}

void ReadI4GridFile(I4GRID_TYPE& outGrid, std::string_view fileName, const GRID_HEADER* refGrid,
                    std::optional<char> unused4, std::optional<bool> unused5) {
  (void)unused4;
  (void)unused5;
  read_onto_frame(outGrid, fileName, refGrid, false, "ReadI4GridFile in Grid_Module",
                  [](const I4GRID_TYPE& g, double x, double y) { return ExtractI4ValueXY(g, x, y); });
}

}  // namespace kestrand
