#include "jessamor/polygon_statistics.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "datatable/rasterize_polygons.h"
#include "datatable/shapefile_reader.h"
#include "grid/raster_resample.h"
#include "jessamor/polygon_cells.h"
#include "jessamor/summary_tables.h"
#include "platform/fortran_format.h"
#include "platform/run_stop.h"
#include "platform/text.h"

namespace kestrand::jessamor {

namespace {

constexpr float kMissing = -9999.0f;

// The ID map: entry k holds the record whose ID equals the k-th listed ID (the first list entry of
// that ID; of several records with one ID the last). An entry that no polygon fills is left out of
// the group with a WARNING.
void map_listed_ids(const JessamorSettings& s, PolygonSummary& summary, Console& console) {
  const std::vector<std::int32_t>& ids = s.polygonIDs;
  summary.idMap.assign(ids.size(), 0);
  std::unordered_map<std::int32_t, size_t> firstEntry;
  for (size_t k = ids.size(); k-- > 0;) firstEntry[ids[k]] = k;
  const POLYVECTORTYPE& table = summary.table;
  for (std::int64_t r = 1; r <= table.nrecords; ++r) {
    std::int32_t id = -9999;
    if (table.IDfield >= 1) table.ReadI4Value(table.IDfield, r, id);
    const auto found = firstEntry.find(id);
    if (found != firstEntry.end()) summary.idMap[found->second] = static_cast<std::int32_t>(r);
  }
  for (size_t k = 0; k < ids.size(); ++k) {
    if (summary.idMap[k] != 0) continue;
    if (firstEntry.at(ids[k]) != k) {
      console.free_line("WARNING: Polygon ID " + std::to_string(ids[k]) +
                        " is listed more than once; its polygon is counted once");
    } else {
      console.free_line("WARNING: Polygon ID " + std::to_string(ids[k]) + " matches no polygon; skipped");
    }
  }
}

// One output field entry of a raster.
ATTRIBUTETYPE field_entry(const std::string& name, const SUMMARYRASTER_TYPE& raster) {
  ATTRIBUTETYPE e;
  e.name = name;
  e.argument.assign(1, name);
  e.length = raster.length;
  e.decCnt = raster.decimals;
  e.type = "R4";
  return e;
}

void add_output_fields(JessamorSettings& s, PolygonSummary& summary, ErrorList& errors) {
  const size_t np = summary.proportions.size();
  const size_t listSize = s.meanFlag ? s.rasters.size() : np * s.rasters.size();
  if (listSize == 0) stop_run(errors, "Listsize = 0");
  std::vector<ATTRIBUTETYPE> list;
  list.reserve(listSize);
  std::vector<std::string> firstNames;
  for (const SUMMARYRASTER_TYPE& raster : s.rasters) {
    if (s.meanFlag) {
      if (is_blank(raster.fieldName)) stop_run(errors, "No output field name");
      list.push_back(field_entry(raster.fieldName, raster));
    } else {
      for (float p : summary.proportions)
        list.push_back(field_entry(distribution_field_name(raster.fieldName, p), raster));
    }
    firstNames.push_back(list[list.size() - (s.meanFlag ? 1 : np)].name);
  }
  summary.table.UpdateList(list);
  if (summary.table.status != 0) stop_run(errors, "UpdateList failed");
  for (size_t i = 0; i < s.rasters.size(); ++i) {
    s.rasters[i].firstField = summary.table.fieldNumber(firstNames[i]);
    if (s.rasters[i].firstField < 1) stop_run(errors, "Cannot locate field number for " + firstNames[i]);
  }
}

// The work arrays of a raster could not be had: the run stops with the allocation report.
[[noreturn]] void stop_allocation(const JessamorSettings& s, ErrorList& errors) {
  const std::string object = s.meanFlag ? "polymean array" : "PolyCDF%val";
  ReportError(errors, 200, {.message = object, .stop = true});
  throw RunStopped(object);  // not reached: a stop report ends the run
}

bool names_table(const JessamorSettings& s, const SUMMARYRASTER_TYPE& raster) {
  // A raster without a table name writes no table (else it would be the bare file ".csv").
  return s.rasterTableFlag && !is_blank(raster.tableName);
}

void mean_run(const JessamorSettings& s, const SUMMARYRASTER_TYPE& raster, const R4GRID_TYPE& grid,
              PolygonSummary& summary, ErrorList& errors, Console& console) {
  POLYVECTORTYPE& table = summary.table;
  std::vector<std::int64_t> count;
  std::vector<double> mean;
  polygon_sums(summary.polygonGrid, grid, table.nrecords, count, mean);
  const bool group = !s.polygonIDs.empty();
  float groupMean = kMissing;
  if (group) {
    std::int64_t n = 0;
    double sum = 0.0;
    for (std::int32_t r : summary.idMap) {
      if (r < 1) continue;
      n += count[static_cast<size_t>(r - 1)];
      sum += mean[static_cast<size_t>(r - 1)];
    }
    if (n > 0) groupMean = static_cast<float>(sum / static_cast<double>(n));
    mean.assign(mean.size(), static_cast<double>(kMissing));
    for (std::int32_t r : summary.idMap)
      if (r >= 1) mean[static_cast<size_t>(r - 1)] = static_cast<double>(groupMean);
  } else {
    // A polygon without valid cells has no mean: it gets the missing value, as in its table.
    for (size_t i = 0; i < mean.size(); ++i)
      mean[i] = count[i] > 0 ? mean[i] / static_cast<double>(count[i]) : static_cast<double>(kMissing);
  }
  for (std::int64_t r = 1; r <= table.nrecords; ++r)
    table.WriteR4Value(raster.firstField, r, static_cast<float>(mean[static_cast<size_t>(r - 1)]));
  if (names_table(s, raster))
    WriteMeanTable(raster, table, summary.proportions, count, mean, group ? &groupMean : nullptr, errors,
                   console);
}

void distribution_run(const JessamorSettings& s, const SUMMARYRASTER_TYPE& raster, const R4GRID_TYPE& grid,
                      PolygonSummary& summary, ErrorList& errors, Console& console) {
  POLYVECTORTYPE& table = summary.table;
  const std::span<const float> proportions(summary.proportions);
  std::vector<std::int64_t> start;
  std::vector<float> values;
  polygon_values(summary.polygonGrid, grid, table.nrecords, summary.room, start, values);

  // Stores the values at the ranks of the proportions, from `sorted`, in record r's fields.
  auto store = [&](std::int64_t r, std::span<const float> sorted) {
    const auto n = static_cast<std::int64_t>(sorted.size());
    for (size_t j = 0; j < proportions.size(); ++j)
      table.WriteR8Value(raster.firstField + static_cast<std::int32_t>(j), r,
                         static_cast<double>(sorted[static_cast<size_t>(cdf_rank(n, proportions[j]) - 1)]));
  };

  if (s.polygonIDs.empty()) {
    for (std::int64_t r = 1; r <= table.nrecords; ++r) {
      const auto i = static_cast<size_t>(r - 1);
      const std::span<float> cells(values.data() + start[i], static_cast<size_t>(start[i + 1] - start[i]));
      if (cells.empty()) continue;  // the fields keep their creation value
      sort_values(cells);
      store(r, cells);
    }
    if (names_table(s, raster))
      WriteDistributionTable(raster, table, proportions, start, values, errors, console);
    return;
  }

  // The listed polygons' values one polygon after the other, in list order, sorted as one.
  std::vector<float> group;
  for (std::int32_t r : summary.idMap) {
    if (r < 1) continue;
    const auto i = static_cast<size_t>(r - 1);
    group.insert(group.end(), values.begin() + start[i], values.begin() + start[i + 1]);
  }
  values.clear();
  values.shrink_to_fit();
  sort_values(group);
  // A group without valid cells has no value to select: its fields keep their creation value.
  if (!group.empty())
    for (std::int32_t r : summary.idMap)
      if (r >= 1) store(r, group);
  if (names_table(s, raster)) WriteGroupTable(raster, proportions, group, errors, console);
}

}  // namespace

std::vector<float> run_proportions(const JessamorSettings& s) {
  if (s.nbins <= 0) return {};
  if (s.cdfAtFlag) {
    const size_t n = std::min(s.CDFvalue.size(), static_cast<size_t>(s.nbins));
    return std::vector<float>(s.CDFvalue.begin(), s.CDFvalue.begin() + static_cast<std::ptrdiff_t>(n));
  }
  if (s.nbins == 1) return {0.0f};
  std::vector<float> p(static_cast<size_t>(s.nbins) + 1);
  for (std::int32_t i = 0; i <= s.nbins; ++i)
    p[static_cast<size_t>(i)] = static_cast<float>(i) / static_cast<float>(s.nbins);
  return p;
}

std::string distribution_field_name(std::string_view stem, float p) {
  const float percent = 100.0f * p;
  return std::string(trim_right(stem)) + "_" + std::string(trim_left(format_i(std::lround(percent), 3)));
}

void PreparePolygons(JessamorSettings& s, const DEM_TYPE& dem, PolygonSummary& summary, ErrorList& errors,
                     Console& console) {
  console.free_line("Reading polygon shapefile");
  ReadPolygonShapefile(summary.table, s.polygonShapefile);
  if (summary.table.status != 0) stop_run(errors, "ReadPolygonShapefile failed for " + s.polygonShapefile);
  if (!is_blank(s.idFieldName)) {
    const std::int32_t n = summary.table.fieldNumber(s.idFieldName);
    if (n < 1) stop_run(errors, "Polygon ID field name " + s.idFieldName + " not found");
    summary.table.IDfield = n;
  }
  if (!s.polygonIDs.empty()) map_listed_ids(s, summary, console);
  if (!s.appendFlag) summary.table.SetOutFlags(false, true);
  summary.proportions = run_proportions(s);
  add_output_fields(s, summary, errors);

  console.free_line("Rasterizing polygons");
  RasterizePoly(summary.table, summary.polygonGrid, std::nullopt, std::nullopt, std::nullopt, &dem);
  if (summary.polygonGrid.status != 0) stop_run(errors, "Rasterize failed");
  if (!s.meanFlag) polygon_room(summary.polygonGrid, summary.table.nrecords, summary.room);
}

void SummariseRasters(const JessamorSettings& s, const DEM_TYPE& dem, PolygonSummary& summary,
                      ErrorList& errors, Console& console) {
  for (size_t i = 0; i < s.rasters.size(); ++i) {
    const SUMMARYRASTER_TYPE& raster = s.rasters[i];
    console.free_line("Processing raster file " + format_i(static_cast<std::int64_t>(i + 1), 12));
    R4GRID_TYPE grid;
    ReadR4GridFile(grid, raster.fileName, &dem);
    if (grid.status != 0) stop_run(errors, "ReadGridFile failed for " + raster.fileName);
    // Read onto the frame, every cell without a value (a nodata cell of the raster, or a point
    // beyond it) holds -9999.0 whatever nodata value the DEM header gives the frame.
    grid.nodata = kMissing;
    try {
      if (s.meanFlag) {
        mean_run(s, raster, grid, summary, errors, console);
      } else {
        distribution_run(s, raster, grid, summary, errors, console);
      }
    } catch (const std::bad_alloc&) {
      stop_allocation(s, errors);
    } catch (const std::length_error&) {
      stop_allocation(s, errors);
    }
    DestroyGrid(grid);
  }
}

}  // namespace kestrand::jessamor
