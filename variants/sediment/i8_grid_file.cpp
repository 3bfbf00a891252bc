// ReadI8GridFile. The file is read whole in memory (the shared ReadGrid), then looked up once per
// output cell; the output is filled a row at a time. Peak memory: the work grid, the output grid and
// one row.
#include "variants/sediment/i8_grid_file.h"

#include <new>
#include <vector>

#include "grid/grid_access.h"
#include "grid/raster_reader.h"
#include "variants/sediment/error_report.h"
#include "variants/sediment/header_setup.h"

namespace kestrand::sediment {

namespace {

constexpr const char* kRoutine = "ReadI8GridFile in Grid_Module";

void fail(const char* message) {
  ErrorReport r{.routine = kRoutine};
  if (message != nullptr) r.message1 = message;
  report_now(1000, r);
}

}  // namespace

void ReadI8GridFile(I8GRID_TYPE& outGrid, std::string_view fileName, const GRID_HEADER* templateHeader,
                    std::optional<bool> onDisk) {
  outGrid.status = -1;
  if (outGrid.sized) return fail("Grid already exists");
  if (templateHeader == nullptr) {
    kestrand::ReadGrid(outGrid, fileName, nullptr, onDisk.value_or(false));
    if (outGrid.status != 0) {
      outGrid.status = -1;
      return fail("ReadGrid failed for outGrid");
    }
    outGrid.status = 0;
    return;
  }

  I8GRID_TYPE work;
  kestrand::ReadGrid(work, fileName, nullptr, false);
  if (work.status != 0) {
    kestrand::DestroyGrid(work);
    return fail("ReadGrid failed for tempGrid");
  }
  // Lookups in a work grid that went to a scratch file for lack of memory need one cell per record.
  if (work.onDisk) work.setCellAccess();
  // Both frames in metres.
  if (templateHeader->convertedToMeters && !work.convertedToMeters) ConvertHeaderToMeters(work);

  CreateGridOptions o;
  o.templateHeader = templateHeader;
  o.onDisk = onDisk.value_or(false);
  CreateGrid(outGrid, o);
  if (outGrid.status != 0) {
    outGrid.status = -1;
    kestrand::DestroyGrid(work);
    return fail(nullptr);
  }
  outGrid.status = -1;

  std::vector<std::int64_t> row;
  try {
    row.resize(static_cast<size_t>(outGrid.ncols));
  } catch (const std::bad_alloc&) {
    kestrand::DestroyGrid(work);
    report_now(200, {.routine = kRoutine, .objectName = "row"});
    return;
  }
  for (int i = 1; i <= outGrid.nrows; ++i) {
    for (int j = 1; j <= outGrid.ncols; ++j) {
      double x = 0.0, y = 0.0;
      outGrid.GetXY(j, i, x, y);
      row[static_cast<size_t>(j - 1)] = ExtractI8ValueXY(work, x, y);
    }
    if (!outGrid.onDisk) {
      std::copy(row.begin(), row.end(), outGrid.rowData(i));
    } else if (!outGrid.writeRowRecord(i, row.data())) {
      kestrand::DestroyGrid(work);
      report_now(4, {.routine = kRoutine, .fileName = outGrid.scratchFile});
      return;
    }
  }
  // A scratch-file output is left as the cell writes leave it: one cell per record.
  if (outGrid.onDisk) outGrid.setCellAccess();
  kestrand::DestroyGrid(work);
  outGrid.status = 0;
}

}  // namespace kestrand::sediment
