// The road-runoff build's set-up: its own keywords (channel-initiation points painted into
// `initMask`, no-initiation polygons) and the layers read from their files, over the library's
// set-up sequence.
#include "variants/roadbuild/road_dem_setup.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "datatable/shapefile_reader.h"
#include "datatable/vector_tables.h"
#include "dem/dem_setup.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "inputfile/utilities.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"
#include "variants/roadbuild/grid_window.h"

namespace kestrand::roadbuild {

namespace {

// A report under the set-up's routine line.
bool setup_error(const std::string& message) {
  report_now(1000, {.routine = std::string(kInitFlowDirectionRoutine), .message = message});
  return false;
}
// A report without a routine line (the messages of the build's point and polygon keywords).
bool bare_error(const std::string& message, std::optional<std::string> message2 = std::nullopt) {
  report_now(1000, {.message = message, .message2 = std::move(message2)});
  return false;
}

// The name (trailing blanks ignored) and left-adjusted value of one argument.
ArgumentParts parts(std::string_view argument) {
  ArgumentParts p = split_argument(argument);
  return {std::string(trim_right(p.name)), std::string(trim_right(p.value))};
}

// The disk of the initiation radius: (2k + 3)^2 marks, centre at (k + 1, k + 1), 3 where
// dx^2 + dy^2 <= rc^2.
std::vector<std::int8_t> initiation_disk(float rc, int k) {
  const int half = k + 1;
  const int side = 2 * half + 1;
  const float rc2 = rc * rc;
  std::vector<std::int8_t> disk(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
  for (int dy = -half; dy <= half; ++dy)
    for (int dx = -half; dx <= half; ++dx)
      if (static_cast<float>(dx * dx + dy * dy) <= rc2)
        disk[static_cast<size_t>(dx + half) + static_cast<size_t>(dy + half) * static_cast<size_t>(side)] =
            kInitPointMark;
  return disk;
}

// Marks the cells within the radius of every point of one point file. False after a report.
bool paint_points(I1GRID_TYPE& mask, const std::string& name, const std::vector<std::int8_t>& disk, int k) {
  POINTVECTORTYPE points;
  ReadPointShapefile(points, name);
  if (points.status != 0) {
    points.DestroyPointVector();
    return bare_error("Error reading CHANNEL INITATION POINT FILE", "File name: " + name);
  }
  const int half = k + 1;
  const int side = 2 * half + 1;
  std::vector<std::int8_t> window;
  const std::int64_t n = points.RecordCount();
  for (std::int64_t i = 1; i <= n; ++i) {
    double x = 0.0, y = 0.0;
    points.PointXY(i, x, y);
    if (!(x >= mask.xmin && x <= mask.xmax && y >= mask.ymin && y <= mask.ymax)) continue;
    int c = 0, r = 0;
    NearestColRow(mask, x, y, c, r);
    const int c1 = std::max(c - half, 1), c2 = std::min(c + half, mask.ncols);
    const int r1 = std::max(r - half, 1), r2 = std::min(r + half, mask.nrows);
    if (c2 < c1 || r2 < r1) continue;
    // The part of the disk from c1 - c to c2 - c and r1 - r to r2 - r, zeros included.
    window.clear();
    for (int rr = r1; rr <= r2; ++rr) {
      const std::int8_t* from = disk.data() + static_cast<size_t>(rr - r + half) * static_cast<size_t>(side) +
                                static_cast<size_t>(c1 - c + half);
      window.insert(window.end(), from, from + (c2 - c1 + 1));
    }
    setWindowI1(mask, c1, c2, r1, r2, window);
  }
  points.DestroyPointVector();
  return true;
}

// "CHANNEL INITIATION POINT FILE": `initMask` created anew and painted at once.
bool initiation_points(FlowContext& context, DEM_TYPE& dem, const std::string& key,
                       const std::vector<std::string>& args) {
  if (args.empty()) return bare_error("Input file; missing argument for keyword " + key);
  // The mask lies on the DEM frame, which must be known when the line is read.
  if (!(dem.sized && dem.ncols > 0 && dem.cellsize > 0.0))
    return bare_error("Input file: CHANNEL INITIATION POINT FILE needs the DEM header",
                      "Give the DEM its header before the set-up");
  DEM_ModuleState& st = context.state();
  if (st.initMask.sized) DestroyGrid(st.initMask);
  st.useInitMask = false;
  CreateGrid(st.initMask, {.templateHeader = &dem, .initialValue = 0.0f, .onDisk = dem.layersOnDisk()});
  if (st.initMask.status != 0) return bare_error("Unable to create initMask grid");

  float radius = kInitRadiusDefault;
  for (const std::string& a : args) {
    const ArgumentParts p = parts(a);
    if (p.name.find("RADIUS") == std::string::npos) continue;
    if (!read_list_real(p.value, radius))
      return bare_error("Input file: error reading RADIUS for CHANNEL INITIATION POINT FILE");
    break;
  }
  const float rc = static_cast<float>(static_cast<double>(radius) / dem.cellsize);
  // A radius beyond the grid's size paints no more than the whole grid.
  const float limit = static_cast<float>(std::max(dem.ncols, dem.nrows));
  const int k = rc >= 0.0f ? static_cast<int>(std::min(rc, limit)) : 0;
  const std::vector<std::int8_t> disk = initiation_disk(rc, k);

  for (const std::string& a : args) {
    const ArgumentParts p = parts(a);
    if (p.name != "FILE" && p.name != "FILE NAME") continue;
    std::string name = p.value;
    StripExtension(name);
    if (!ShapefileExists(name))
      return bare_error("Input file: cannot find CHANNEL INITIATION POINT FILE", "File name: " + name);
    if (!paint_points(st.initMask, name, disk, k)) return false;
  }
  st.useInitMask = true;
  return true;
}

// "NO INITIATION POLYGON FILE": one more polygon file for the accumulation.
bool no_initiation_polygons(FlowContext& context, const std::string& key,
                            const std::vector<std::string>& args) {
  if (args.empty()) return bare_error("Input file: missing arguments for " + key);
  const std::string name = ArgumentFileName(parts(args[0]).value);
  if (!ShapefileExists(name)) return bare_error("Input File: Cannot find shapefile " + name);
  context.noInitPolygonFiles.push_back(name);
  return true;
}

// The slope, plan-curvature and Bcon layers from their files. False after a report.
bool load_layers(DEM_TYPE& dem) {
  struct Layer {
    std::string* stored;
    std::string_view prefix;
    void (DEM_TYPE::*get)();
    const char* missing;
    const char* found;
  };
  const Layer layers[] = {
      {&dem.gradFile, kGradPrefix, &DEM_TYPE::GetGrad, "Gradient file not found", "Read existing slope file"},
      {&dem.planFile, kPlanPrefix, &DEM_TYPE::GetPlan, "Plan curvature file not found",
       "Read existing plan curvature file"},
      {&dem.bconFile, kBcontPrefix, &DEM_TYPE::GetBcon, "Bcon file not found", "Read existing Bcon file"},
  };
  for (const Layer& l : layers) {
    surface_metric_name(*l.stored, dem, l.prefix);
    (dem.*l.get)();
    if (dem.status != 0) {
      const int status = dem.status;
      setup_error(l.missing);
      dem.status = status;
      return false;
    }
    console().free_line(l.found);
  }
  return true;
}

}  // namespace

void InitFlowDirection(FlowContext& context, DEM_TYPE& dem, std::string_view inputFile, int flowOption,
                       const GridStamps* runStamp) {
  context.flowOption = flowOption;
  context.accumMethod = 2;
  SetupDialect dialect;
  dialect.state = context.module;
  dialect.cutKeyword = "DORUVOZ EXCAVATE";
  dialect.existingFilesKeyword = false;
  dialect.excavateLineList = true;
  dialect.requireMinimum = true;
  dialect.extraKeyword = [&context](DEM_TYPE& d, const std::string& key, const std::vector<std::string>& args,
                                    bool& taken) {
    if (key == "CHANNEL INITIATION POINT FILE") {
      taken = true;
      return initiation_points(context, d, key, args);
    }
    if (key == "NO INITIATION POLYGON FILE") {
      taken = true;
      return no_initiation_polygons(context, key, args);
    }
    return true;
  };
  dialect.loadLayers = load_layers;
  InitFlowDirection(dem, inputFile, dialect, runStamp);
}

}  // namespace kestrand::roadbuild
