// The fuzz harness bodies, one per reader of outside input. Each takes one input (the bytes of the
// file or files it stands for), runs the reader on it and returns 0. libFuzzer drives them through
// libfuzzer_main.cpp; the replay test runs them on the kept inputs under GoogleTest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrand::fuzz {

using HarnessBody = int (*)(const std::uint8_t* data, std::size_t size);

// Keyword file: every line through GetLine, the entry counts, and the ATTRIBUTE LIST and RASTER
// LIST blocks through ReadList.
int fuzz_keyword_file(const std::uint8_t* data, std::size_t size);
// Raster header (".hdr") through ReadHeader.
int fuzz_raster_header(const std::uint8_t* data, std::size_t size);
// Raster through ReadGrid: first byte the grid type, data file kind and plain or clipped read;
// then the header, the data file and the clip frame (a header) as parts.
int fuzz_raster_read(const std::uint8_t* data, std::size_t size);
// Shapefile (.shp, .shx, .dbf as parts) through the point, polyline (free or on a grid) or polygon
// reader, chosen by the first byte.
int fuzz_shapefile(const std::uint8_t* data, std::size_t size);
// dBASE table (".dbf") through NewDataTable.
int fuzz_dbase(const std::uint8_t* data, std::size_t size);
// CSV table through NewDataTable (its header line and column formats).
int fuzz_csv(const std::uint8_t* data, std::size_t size);
// Dorvique's keyword file through its keyword reader, then, when it asks for surface metrics, the
// surface-metric and PIN passes on a small fixed DEM at the length scale it gives.
int fuzz_dorvique_keywords(const std::uint8_t* data, std::size_t size);
// watershed's keyword file through its reader, checks and pour-point preparation on a small DEM.
int fuzz_watershed_keywords(const std::uint8_t* data, std::size_t size);
// Jessamor's keyword file through its reader and the checks that read the DEM header.
int fuzz_jessamor_keywords(const std::uint8_t* data, std::size_t size);
// Pashtel's keyword file through its reader and the completion that loads a small DEM.
int fuzz_pashtel_keywords(const std::uint8_t* data, std::size_t size);
// Halbrune's keyword file through its reader and checks.
int fuzz_halbrune_keywords(const std::uint8_t* data, std::size_t size);
// Ulvenar's keyword file through its reader and the completion that reads the DEM header.
int fuzz_ulvenar_keywords(const std::uint8_t* data, std::size_t size);
// Velquist's keyword file through its reader (which checks the parameter and instruction files it names).
int fuzz_velquist_keywords(const std::uint8_t* data, std::size_t size);
// Node-network or base-node file (first byte) through the node-list builder.
int fuzz_node_files(const std::uint8_t* data, std::size_t size);
// Node-attribute header and data file (as parts) or reach-to-node file (first byte) through their
// readers.
int fuzz_node_records(const std::uint8_t* data, std::size_t size);
// Sarnuvo's keyword file through its reader and the settings it derives.
int fuzz_sarnuvo_keywords(const std::uint8_t* data, std::size_t size);
// Quenfall's keyword file through its reader.
int fuzz_quenfall_keywords(const std::uint8_t* data, std::size_t size);
// Corvasse's keyword file through its reader and the reference header.
int fuzz_corvasse_keywords(const std::uint8_t* data, std::size_t size);
// Gavrel's control file and one data set's records (as parts) through a whole run.
int fuzz_gavrel_control(const std::uint8_t* data, std::size_t size);
// Tavrenne's control file and its two grids (as parts) through a whole run.
int fuzz_tavrenne_control(const std::uint8_t* data, std::size_t size);
// Brisemont's control file through its reader and the grid header it names.
int fuzz_brisemont_control(const std::uint8_t* data, std::size_t size);
// Mirrabel's control file and fire-severity matrix (as parts) through their readers.
int fuzz_mirrabel_control(const std::uint8_t* data, std::size_t size);
// Solvaire's map data files (mapdata.idx, states.bin, counties_n.bin, cli_stat.txt as parts)
// through the document's loader, then every state, county and station drawn.
int fuzz_solvaire_map(const std::uint8_t* data, std::size_t size);
// Solvaire's station list (cli_stat.txt) on the picker's sample map, loaded and drawn.
int fuzz_solvaire_stations(const std::uint8_t* data, std::size_t size);

struct Harness {
  const char* name;  // also the folder of its corpus and regressions
  HarnessBody body;
};

inline constexpr Harness kHarnesses[] = {
    {"keyword_file", fuzz_keyword_file},
    {"raster_header", fuzz_raster_header},
    {"raster_read", fuzz_raster_read},
    {"shapefile", fuzz_shapefile},
    {"dbase", fuzz_dbase},
    {"csv", fuzz_csv},
    {"dorvique_keywords", fuzz_dorvique_keywords},
    {"watershed_keywords", fuzz_watershed_keywords},
    {"jessamor_keywords", fuzz_jessamor_keywords},
    {"pashtel_keywords", fuzz_pashtel_keywords},
    {"halbrune_keywords", fuzz_halbrune_keywords},
    {"ulvenar_keywords", fuzz_ulvenar_keywords},
    {"velquist_keywords", fuzz_velquist_keywords},
    {"node_files", fuzz_node_files},
    {"node_records", fuzz_node_records},
    {"sarnuvo_keywords", fuzz_sarnuvo_keywords},
    {"quenfall_keywords", fuzz_quenfall_keywords},
    {"corvasse_keywords", fuzz_corvasse_keywords},
    {"gavrel_control", fuzz_gavrel_control},
    {"tavrenne_control", fuzz_tavrenne_control},
    {"brisemont_control", fuzz_brisemont_control},
    {"mirrabel_control", fuzz_mirrabel_control},
    {"solvaire_map", fuzz_solvaire_map},
    {"solvaire_stations", fuzz_solvaire_stations},
};

}  // namespace kestrand::fuzz
