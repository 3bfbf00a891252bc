// The computation of a summary run: the polygon table read and given its output fields, the
// polygons burnt into a grid of record numbers on the DEM frame, and raster by raster the mean or
// the cumulative-distribution values of each polygon (or of the listed group) stored in the new
// fields, with the raster's own CSV table. Records, fields and list entries are 1-based. Every
// failure stops the run (RunStopped) after its report.
#pragma once

#include <cstdint>
#include <vector>

#include "datatable/vector_tables.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "inputfile/error_list.h"
#include "jessamor/summary_keywords.h"
#include "platform/console.h"

namespace kestrand::jessamor {

// What the computation builds and the outputs write.
struct PolygonSummary {
  POLYVECTORTYPE table;
  I4GRID_TYPE polygonGrid;  // record numbers on the DEM frame, 0 outside every polygon
  // Per entry of the polygon ID list: the record number of the polygon with that ID, 0 when none.
  std::vector<std::int32_t> idMap;
  // The proportions of the distribution (or of the table rows of a mean run): np values.
  std::vector<float> proportions;
  // Each record's room in the value arrays of a distribution run (see polygon_room).
  std::vector<std::int64_t> room;
};

// The proportions of a run: the CDF-at values, or (i - 1) / n for i = 1 .. n + 1 with the bin count
// n (only the first, 0, when n is 1); none without a bin count above 0.
std::vector<float> run_proportions(const JessamorSettings& settings);

// The output field name of raster field j for proportion p: the stem, "_" and nint(100 p).
std::string distribution_field_name(std::string_view stem, float p);

// Reads the polygon shapefile, sets its ID field, maps the ID list to records, sets the output
// flags, adds the output fields (recording each raster's first field number) and rasterises.
void PreparePolygons(JessamorSettings& settings, const DEM_TYPE& dem, PolygonSummary& summary,
                     ErrorList& errors, Console& console);

// Reads each raster onto the DEM frame and stores its statistic in the raster's fields, writing
// its table when it names one.
void SummariseRasters(const JessamorSettings& settings, const DEM_TYPE& dem, PolygonSummary& summary,
                      ErrorList& errors, Console& console);

}  // namespace kestrand::jessamor
