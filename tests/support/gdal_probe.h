// The GDAL probe: runs GDAL's command-line tools on files the tests wrote, so that our rasters,
// shapefiles and tables are checked by a real reader. Tests skip (GTEST_SKIP) when GDAL is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrand::testing {

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs a shell command and collects its output.
CommandResult run_command(const std::string& command);

// True when gdalinfo and ogrinfo can be run.
bool gdal_available();

// gdalinfo -json -stats; `ok` false when the tool failed.
CommandResult gdalinfo_json(const std::string& path);
// The raster as AAIGrid text (gdal_translate -of AAIGrid ... /vsistdout/).
CommandResult gdal_aaigrid(const std::string& path);
// ogrinfo -so -al
CommandResult ogrinfo_summary(const std::string& path);
// ogr2ogr -f CSV /vsistdout/ ... -lco GEOMETRY=AS_WKT
CommandResult ogr_csv(const std::string& path);

// Shell quoting of one argument.
std::string shell_quote(const std::string& s);

// Writes a VRT with one raw band over a headerless data file (little-endian), so GDAL reads our
// .int and R8 .flt rasters: `gdal_type` "Int32", "Int64" or "Float64"; `pixel_bytes` 4 or 8.
std::string write_raw_vrt(const std::string& vrt_path, const std::string& data_path, int ncols, int nrows,
                          double xmin, double ymax_top_edge, double cellsize, const std::string& gdal_type,
                          int pixel_bytes, double nodata);

// gdal_rasterize with GDAL's default burn (no -at) of one GeoJSON geometry (its "geometry" object
// text) on a grid of `ncols` x `nrows` cells of `cellsize` with the lower-left corner (xmin, ymin):
// every cell starts at 0, the burnt ones hold `value`. The cells northern row first; nullopt when
// the tools failed. Scratch files go to the folder `dir`.
std::optional<std::vector<std::vector<std::int32_t>>> gdal_rasterize(const std::string& dir,
                                                                     const std::string& geometry, int ncols,
                                                                     int nrows, double xmin, double ymin,
                                                                     double cellsize, std::int32_t value);

}  // namespace kestrand::testing
