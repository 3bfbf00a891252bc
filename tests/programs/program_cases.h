// The programs that read the DEM or a raster of its ground, each as a user runs it in a child
// process on a copy of the V-valley channel kit in c:\data\ (drive C is the case's own folder):
// its executable, arguments and input files, and the rasters and tables its damaged-input cases
// change. Shared by the tables of cases that run every such program.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/programs/v_valley_kit_suite.h"
#include "tests/support/temp_dir.h"

namespace kestrand::testing {

// One program: its executable, its arguments, the input files it is given (written into the case's
// folder), and the rasters (c:\data\ names without extension) whose header and data file are damaged.
struct ProgramCase {
  const char* name;
  const char* exe;
  std::vector<std::string> args;
  // Writes the keyword or control files and any copies of the DEM the run needs.
  std::function<void(const std::string& folder)> inputs;
  std::string headerRaster;      // the raster whose header gets NCOLS 0
  std::string dataRaster;        // the raster whose data file loses its last row
  std::string frameRaster = "";  // a raster read onto the DEM's frame (its cell size cut to a hundredth)
  std::string table = "";        // an attribute table the program reads with a reader of its own
  // Rasters whose headers must keep agreeing with the header raster's (their counts are compared
  // with its own): a header given more rows is given them in these too.
  std::vector<std::string> sameFrame = {};
};

// A copy of a raster of the case's c:\data\ under another name.
inline void copy_raster(const std::string& folder, const std::string& from, const std::string& to) {
  for (const char* ext : {".flt", ".hdr"})
    std::filesystem::copy_file(folder + "data/" + from + ext, folder + "data/" + to + ext,
                               std::filesystem::copy_options::overwrite_existing);
}

// Mirrabel's inputs beside its control file: fuel, flame and gradient rasters (copies of the DEM;
// the gradient raster is looked for with the reaches and the aspect, the kit's ang_vv, before the
// channel outlines are mapped), the severity matrix, and what the run reads before the reaches:
// flow directions (2 bytes a cell, none set) and channel outlines (the basin polygons stand in for
// them); and the folder of the control file.
inline void leave_mirrabel_inputs(const std::string& f) {
  for (const char* to : {"fuel", "flame", "slope_vv"}) copy_raster(f, "elev_vv", to);
  write_text_file(f + "data/fuels.txt", "2\n1.0\n2.0\n2\n1 2 3\n2 3 4\n");
  write_binary_file(f + "data/dir_vv.rst",
                    std::vector<unsigned char>(std::filesystem::file_size(f + "data/elev_vv.flt") / 2, 0));
  for (const char* ext : {".shp", ".shx", ".dbf"})
    std::filesystem::copy_file(f + "data/basins_vv" + ext, f + "data/cw_vv" + ext,
                               std::filesystem::copy_options::overwrite_existing);
  make_dirs(f + "work/Kestrand/WEPP");
}

inline const std::vector<ProgramCase>& program_cases() {
  static const std::vector<ProgramCase> cases = {
      {"Sarnuvo",
       KESTRAND_EXE_SARNUVO,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: FILE = c:\\data\\reaches_vv.shp, ID FIELD = ID\n"
             "OUTPUT SHAPEFILE: c:\\out\nATTRIBUTE LIST:\nLENGTH_M:\nEND LIST:\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Watershed",
       KESTRAND_EXE_WATERSHED,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\nINPUT REACH SHAPEFILE: c:\\data\\reaches_vv\n"
             "DELINEATE WATERSHED: BY REACH, OUTPUT FLT FILE = c:\\ws\nPOUR POINT LIST:\n1, 1\nEND LIST:\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Dorvique",
       KESTRAND_EXE_DORVIQUE,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(f + "in.txt",
                         "DATA DIRECTORY: c:\\data\\\nDEM ID: vv\nLENGTH SCALE: 20\nGRID: SLOPE, OUTPUT FILE "
                         "= c:\\slope\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Velquist",
       KESTRAND_EXE_VELQUIST,
       {"c:\\in.txt"},
       [](const std::string& f) {
         // The node attributes and a landslide density of earlier runs; the density is read onto
         // the DEM's frame.
         leave_node_attributes(f);
         copy_raster(f, "elev_vv", "density_vv");
         write_text_file(f + "weights.txt",
                         "TOPO:\nGEP, a, b, weight\n0, 0, 0, 1\n1000000, 0, 0, 1\nEND TOPO:\n");
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDATA ID: vv\nPARAMETER FILE DIRECTORY: c:\\data\\\n"
             "PARAMETER FILE EXTENSION: txt\nINPUT REACH SHAPEFILE: c:\\data\\reaches_vv\n"
             "FISH BARRIER GRADIENT: 0.2\nINPUT WEIGHT FILE: c:\\weights.txt\nMEAN LANDSLIDE DENSITY: 20\n"
             "INPUT LANDSLIDE DENSITY GRID: c:\\data\\density_vv\n");
       },
       "elev_vv",
       "elev_vv",
       "density_vv"},
      {"Ulvenar",
       KESTRAND_EXE_ULVENAR,
       {"c:\\in.txt"},
       [](const std::string& f) {
         for (const char* to : {"cover_vv", "soil_vv", "slope_vv"}) copy_raster(f, "elev_vv", to);
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nINPUT SHAPEFILE: c:\\data\\reaches_vv\n"
             "PARAMETER FILE DIRECTORY: c:\\data\\\nPARAMETER FILE EXTENSION: txt\n"
             "VALLEY PARAMETER FILE: c:\\data\\valley_parameters.txt\nCOVER RASTER: c:\\data\\cover_vv.flt\n"
             "SOIL RASTER: c:\\data\\soil_vv\nSLOPE RASTER: c:\\data\\slope_vv\n"
             "TARGET DRAINAGE WING WIDTH: 50\n");
       },
       "elev_vv",
       "elev_vv",
       "cover_vv"},
      {"Pashtel",
       KESTRAND_EXE_PASHTEL,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nINPUT ROAD SHAPEFILE: c:\\data\\reaches_vv, ID FIELD = ID\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Jessamor",
       KESTRAND_EXE_JESSAMOR,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "DEM FILE: c:\\data\\elev_vv\nPOLYGON SUMMARY:\n"
             "INPUT POLYGON SHAPEFILE: FILE = c:\\data\\basins_vv.shp, ID FIELD = BASIN_ID\nOUTPUT STAT: MEAN\n"
             "RASTER: FILE = c:\\data\\elev_vv, FIELD NAME = ELEV\nRASTER: FILE = c:\\data\\z_vv, FIELD NAME = Z\n");
         copy_raster(f, "elev_vv", "z_vv");
       },
       "elev_vv",
       "elev_vv",
       "z_vv"},
      {"Quenfall",
       KESTRAND_EXE_QUENFALL,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "PATH: c:\\data\\\nDEM ID: vv\nROAD SHAPEFILE: FILE = c:\\data\\reaches_vv, ID FIELD = ID\n"
             "GRID: FILE = c:\\data\\elev_vv, TYPE = R4, OUTPUT FIELD = Z\nOUTPUT CSV FILE: c:\\q.csv\n");
       },
       "elev_vv",
       "elev_vv"},
      {"Halbrune",
       KESTRAND_EXE_HALBRUNE,
       {"c:\\in.txt"},
       [](const std::string& f) { write_text_file(f + "in.txt", "INPUT DEM FILE: c:\\data\\elev_vv\n"); },
       "elev_vv",
       "elev_vv"},
      {"Corvasse",
       KESTRAND_EXE_CORVASSE,
       {"c:\\in.txt"},
       [](const std::string& f) {
         write_text_file(
             f + "in.txt",
             "INPUT RASTER FILE LIST:\nFILE: c:\\data\\elev_vv.flt\nFILE: c:\\data\\z_vv.flt\nEND LIST:\n"
             "OUTPUT RASTER FILE: c:\\product.flt\n");
         copy_raster(f, "elev_vv", "z_vv");
       },
       "elev_vv",
       "elev_vv",
       "z_vv"},
      {"Brisemont",
       KESTRAND_EXE_BRISEMONT,
       {"c:\\ctl\\"},
       [](const std::string& f) {
         make_dirs(f + "ctl");
         write_text_file(f + "ctl/id_list.txt", "c:\\data\\basins_vv.shp\nelev\nA\n1\n");
       },
       "elev_vv",
       "elev_vv",
       "elev_vv",
       "basins_vv"},
      {"Tavrenne",
       KESTRAND_EXE_TAVRENNE,
       {"c:"},
       [](const std::string& f) {
         copy_raster(f, "elev_vv", "second_vv");
         make_dirs(f + "work/Kestrand");
         write_text_file(f + "work/Kestrand/tavrenne.txt", "\\data\\elev_vv\n\\data\\second_vv\n\\tav_out\n");
       },
       "elev_vv",
       "elev_vv",
       "",
       "",
       {"second_vv"}},
      {"Mirrabel",
       KESTRAND_EXE_MIRRABEL,
       {"c"},
       [](const std::string& f) {
         leave_mirrabel_inputs(f);
         write_text_file(f + "work/Kestrand/WEPP/input.txt",
                         "c:\\data\\\r\nvv\r\nreaches_vv\r\nfuel\r\nflame\r\n");
       },
       "elev_vv",
       "flame",
       "",
       "reaches_vv",
       {"fuel", "flame"}},
  };
  return cases;
}

}  // namespace kestrand::testing
