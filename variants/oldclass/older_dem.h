// The older DEM class of the road-sampling build (`DEM_class`): a DEM frame (the older header) with
// six real layers (elevation, contributing area, flow angle, bcon, gradient, plan curvature), each
// held as a grid or, while its grid is absent, read and written one 4-byte cell record at a time in
// its ".flt" file in the data directory (kept open between calls). Columns and rows are 1-based, row
// 1 the northern row; lengths in the DEM's units. Operations set `status` -1 on entry and 0 on
// success and print their reports at once; callers see the status and a failure value.
//
// Bound operations that live in other files of this folder are free routines taking the DEM first:
// `GetDir` (direction_grid.h), `FlagClosedDepressions` (closed_depressions.h), `watershed`
// (watershed_extent.h), `CalcGradPlan` (grad_plan.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/file_units.h"
#include "variants/oldclass/older_grids.h"

namespace kestrand::oldclass {

// Layer file prefixes (the elevation file is `DEMfile` itself).
inline constexpr std::string_view kOlderElevPrefix = "elev_";
inline constexpr std::string_view kOlderAccumPrefix = "accum_";
inline constexpr std::string_view kOlderAnglePrefix = "ang_";
inline constexpr std::string_view kOlderBconPrefix = "bcont_";
inline constexpr std::string_view kOlderGradPrefix = "grad_";
inline constexpr std::string_view kOlderPlanPrefix = "plan_";

class DEM_TYPE : public GRID_HEADER {
 public:
  DEM_TYPE() = default;
  // Closes the open layer files and releases the layer grids (and their scratch files).
  ~DEM_TYPE() override;
  DEM_TYPE(const DEM_TYPE&) = delete;
  DEM_TYPE& operator=(const DEM_TYPE&) = delete;

  // Units on which the layer files are open (0: closed).
  int elevUnit = 0;
  int areaUnit = 0;
  int aspectUnit = 0;
  int bconUnit = 0;
  int gradUnit = 0;
  int planUnit = 0;
  // Radius for slope and curvature (metres); the gradient and plan-curvature file names carry
  // twice its value (`lengthLabel`).
  float radius = 0.0f;
  // The layer grids: a present grid (`exists`) takes every access to its layer.
  R4GRID_TYPE elev;
  R4GRID_TYPE area;
  R4GRID_TYPE aspect;
  R4GRID_TYPE grad;
  R4GRID_TYPE bcon;
  R4GRID_TYPE plan;
  // The D8 layer of the shared operations (only `DestroyLayer` touches it here).
  I4GRID_TYPE D8;
  // Reopen flags: `grad_` and `plan_` close and reopen their file first when theirs is set; any
  // opening of the gradient, plan, flow-angle or bcon file by an accessor clears that layer's flag.
  bool gradReopen = false;
  bool planReopen = false;
  bool aspectReopen = false;
  bool bconReopen = false;
  // Data directory (ends in its separator: names are joined to it as they stand), DEM ID and the
  // elevation file's name without extension.
  std::string path;
  std::string ID;
  std::string DEMfile;
  // Layer file names stored by the accessors: gradient and plan without ".flt", flow angle and bcon
  // with it.
  std::string gradFile;
  std::string planFile;
  std::string aspectFile;
  std::string bconFile;

  // Reads `DEMfile` + ".hdr" (`DEMfile` built from `path`, "elev_" and `ID` when blank): the five
  // frame keys, exactly "ncols"/"NCOLS", "nrows"/"NROWS", "xllcorner"/"XLLCORNER",
  // "yllcorner"/"YLLCORNER", "cellsize"/"CELLSIZE" (a missing key leaves -9999); nodata becomes
  // -9999.0 whatever the file says. A value that does not read as a number fails with a report
  // naming the key, the header unchanged.
  void ReadHeader();

  // The layer accessors. In memory they are the grid's own cell accessors; on disk each reads or
  // writes one record of the layer's file. Getters return -9999.0 on failure (`AreaXY` -1.0).
  float elevationColRow(int col, int row);
  float elevationXY(double x, double y);
  float AreaColRow(int col, int row);
  float AreaXY(double x, double y);
  float Aspect_(int col, int row);
  float bcon_(int col, int row);
  float grad_(int col, int row);
  float plan_(int col, int row);
  void setArea(int col, int row, float value);
  void setAspect(int col, int row, float value);
  void setBcon(int col, int row, float value);
  void setGrad(int col, int row, float value);
  void setPlan(int col, int row, float value);

  // Layer loaders (each replaces a present grid; the DEM's status 0 when read): elevation from
  // `DEMfile` (metres from a feet DEM), area from "accum_", flow angle from "ang_", gradient and plan
  // curvature from the names the accessors use ("grad_"/"plan_", L, "_", ID), bcon from "bcont_".
  void GetElev();
  void GetArea();
  void GetAspect();
  void GetGrad();
  void GetPlan();
  void GetBcon();
  // Destroys the layer named "elev", "grad", "plan", "aspect", "bcon", "area"/"DA" or "D8", closing
  // a real layer's file; any other name writes "Unknown DEM grid type: " and the name.
  void DestroyLayer(std::string_view name);

  // The DEM forms of the unit conversions (`ConvertHeaderToFeet` is the header's own) and the cell
  // area in square kilometres.
  void ConvertHeaderToMeters();
  double CellAreaKm2() const { return cellsize * cellsize * 1.0e-6; }

  // L of the gradient and plan-curvature names: the nearest integer to 2 x `radius` (halves away
  // from zero), or "****" when it needs more than four characters.
  std::string lengthLabel() const;
  // The layer file names (`path` and `ID` trimmed; without ".flt").
  std::string areaName() const;
  std::string aspectName() const;
  std::string bconName() const;
  std::string gradName() const;
  std::string planName() const;

 private:
  enum class Layer { elev, area, aspect, bcon, grad, plan };
  int& unit_of(Layer layer);
  BinaryFile& file_of(Layer layer) { return files_[static_cast<size_t>(layer)]; }
  // Closes the layer's file and sets its unit to 0.
  void close_layer_file(Layer layer);
  // Opens the layer's file when it is not open (honouring and clearing the reopen flags); false
  // after the report under `routine`.
  bool open_layer_file(Layer layer, bool forWrite, const char* routine);
  float read_cell(Layer layer, int col, int row, const char* routine, bool rangeChecked, float failure);
  void write_cell(Layer layer, int col, int row, float value, const char* routine);
  R4GRID_TYPE& grid_of(Layer layer);
  std::string file_name(Layer layer) const;

  std::array<BinaryFile, 6> files_;
};

}  // namespace kestrand::oldclass
