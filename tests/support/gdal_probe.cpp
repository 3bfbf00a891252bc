/*
 * Drives GDAL's command-line tools through the shell and hands back their text and exit status.
 * The tool wrappers build a command line, pass paths through the quoting helper and leave starting
 * the process to one shared runner. The VRT writer starts nothing: it describes a raw data file so
 * that the wrappers can then be pointed at it. The rasterizer chains the pieces, from GeoJSON text
 * to a scratch TIFF to grid text that is parsed back into rows.
 */
#include "tests/support/gdal_probe.h"

#include <sys/wait.h>
#include <array>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace kestrand::testing {

CommandResult run_command(const std::string& command) {
  CommandResult r;
  // The redirection is appended as text, so for a list such as "a; b" it covers b alone.
  std::string cmd = command + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  // Reached after the pipe is read to its end, so the child cannot be stuck on a full pipe while
  // this waits for it.
  int st = pclose(p);
  // A tool the shell cannot find gives 127; a shell ended by a signal has no exit code and gives
  // -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

bool gdal_available() {
  // Static, so the tools are probed once per process, at the first call.
  static const bool ok =
      run_command("gdalinfo --version").status == 0 && run_command("ogrinfo --version").status == 0;
  return ok;
}

CommandResult gdalinfo_json(const std::string& path) {
  return run_command("gdalinfo -json -stats " + shell_quote(path));
}

CommandResult gdal_aaigrid(const std::string& path) {
  // -q keeps progress text out of the standard output, which carries the grid.
  return run_command("gdal_translate -q -of AAIGrid " + shell_quote(path) + " /vsistdout/");
}

CommandResult ogrinfo_summary(const std::string& path) {
  return run_command("ogrinfo -so -al " + shell_quote(path));
}

CommandResult ogr_csv(const std::string& path) {
  // ogr2ogr takes the destination before the source, the reverse of gdal_translate.
  return run_command("ogr2ogr -f CSV /vsistdout/ " + shell_quote(path) + " -lco GEOMETRY=AS_WKT");
}

std::string write_raw_vrt(const std::string& vrt_path, const std::string& data_path, int ncols, int nrows,
                          double xmin, double ymax_top_edge, double cellsize, const std::string& gdal_type,
                          int pixel_bytes, double nodata) {
  std::ostringstream v;
  // Seventeen digits bring a double back exactly; the default six would write 500000.25 as 500000.
  v.precision(17);
  // The cell height is negative because rows run south from the top edge. Rows follow each other
  // without padding: 9 columns of 4 bytes give a line offset of 36.
  v << "<VRTDataset rasterXSize=\"" << ncols << "\" rasterYSize=\"" << nrows << "\">\n"
    << "  <GeoTransform>" << xmin << ", " << cellsize << ", 0, " << ymax_top_edge << ", 0, " << -cellsize
    << "</GeoTransform>\n"
    << "  <VRTRasterBand dataType=\"" << gdal_type << "\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
    << "    <NoDataValue>" << nodata << "</NoDataValue>\n"
    << "    <SourceFilename relativetoVRT=\"0\">" << data_path << "</SourceFilename>\n"
    << "    <ImageOffset>0</ImageOffset>\n"
    << "    <PixelOffset>" << pixel_bytes << "</PixelOffset>\n"
    << "    <LineOffset>" << pixel_bytes * ncols << "</LineOffset>\n"
    << "    <ByteOrder>LSB</ByteOrder>\n"
    << "  </VRTRasterBand>\n"
    << "</VRTDataset>\n";
  write_text_file(vrt_path, v.str());
  return vrt_path;
}

std::optional<std::vector<std::vector<std::int32_t>>> gdal_rasterize(const std::string& dir,
                                                                     const std::string& geometry, int ncols,
                                                                     int nrows, double xmin, double ymin,
                                                                     double cellsize, std::int32_t value) {
  // The names are fixed, so a later call in the same folder replaces both files.
  const std::string src = dir + "/gdal_rasterize_in.geojson";
  const std::string tif = dir + "/gdal_rasterize_out.tif";
  write_text_file(src,
                  "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{},"
                  "\"geometry\":" +
                      geometry + "}]}");
  std::ostringstream cmd;
  cmd.precision(17);
  cmd << "gdal_rasterize -q -burn " << value << " -init 0 -ot Int32 -te " << xmin << ' ' << ymin << ' '
      << xmin + ncols * cellsize << ' ' << ymin + nrows * cellsize << " -ts " << ncols << ' ' << nrows << ' '
      << shell_quote(src) << ' ' << shell_quote(tif);
  if (run_command(cmd.str()).status != 0) return std::nullopt;
  const CommandResult a = gdal_aaigrid(tif);
  if (a.status != 0) return std::nullopt;
  // The AAIGrid text: header lines, one line per row, then the .prj text (no line end).
  std::vector<std::vector<std::int32_t>> out;
  std::istringstream in(a.output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string first;
    if (!(ls >> first)) continue;
    // Rows start with a digit or a minus sign; "ncols 9", the projection text and worded warnings
    // start with a letter and are passed over.
    if (!std::isdigit(static_cast<unsigned char>(first[0])) && first[0] != '-') continue;
    std::vector<std::int32_t> row{static_cast<std::int32_t>(std::stol(first))};
    long v = 0;
    while (ls >> v) row.push_back(static_cast<std::int32_t>(v));
    out.push_back(row);
  }
  // A missing or surplus row, or one of the wrong length below, counts as a failure, so callers
  // can index the full grid.
  if (out.size() != static_cast<size_t>(nrows)) return std::nullopt;
  for (const auto& row : out)
    if (row.size() != static_cast<size_t>(ncols)) return std::nullopt;
  return out;
}

}  // namespace kestrand::testing
