// The wing tables and check rasters of a drainage-wing run: "outfile_" (one line per wing, then one
// line per OFE with its slope profile) and "wing_" (a header, then one line per wing), both CSV files
// created anew in the data directory, and the six check rasters on the DEM's frame. Lengths and
// widths of the wing records are in cell lengths and are written in metres. Each table is written
// under a temporary name and renamed into place when closed whole, so an older table stays until
// then. A table that cannot be opened or written ends the run (and no table of that name is left);
// a check raster that cannot be created or written is skipped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "channel/network/channel_network.h"
#include "dem/dem.h"
#include "grid/grid.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/output_file.h"
#include "ulvenar/spilled_cells.h"
#include "ulvenar/wing_records.h"

namespace kestrand::ulvenar {

// File prefixes of the tables and check rasters: data path + prefix + DEM ID.
inline constexpr std::string_view kOutfilePrefix = "outfile_";
inline constexpr std::string_view kWingTablePrefix = "wing_";
inline constexpr std::string_view kOutslopePrefix = "outslope_";
inline constexpr std::string_view kIdCheckPrefix = "idcheck_";
inline constexpr std::string_view kWingIdPrefix = "wingID_";
inline constexpr std::string_view kCoverCheckPrefix = "covcheck_";
inline constexpr std::string_view kSoilCheckPrefix = "soilcheck_";
inline constexpr std::string_view kOfeCheckPrefix = "OFEcheck_";

// The header line of wing_.
inline constexpr std::string_view kWingTableHeader = " WING_ID, LENGTH, SLOPE, COVER, SOIL";

// One table line each. Numbers take the fixed fields Iw / Fw.d; a value too wide for its field
// widens it, so no value is lost to asterisks.
std::string outfile_wing_line(std::int32_t reachID, std::int32_t wingID, std::int32_t ofeCount,
                              std::int32_t nCover, std::int32_t nSoil, double widthMetres, float aspect);
// The OFE line, and a continuation line for every 20 points beyond the first 20 (the pair layout
// alone), each ending with its line end.
std::string outfile_ofe_lines(std::int32_t cover, std::int32_t soil, double lengthMetres,
                              std::span<const OFEPOINT> profile);
std::string wing_table_line(std::int32_t wingID, double lengthMetres, float slope, std::int32_t cover,
                            std::int32_t soil);

// The tables and check grids of one run.
class WingOutputs {
 public:
  // Creates the check grids on the DEM's frame (outslope -9999.0, the others 0) and creates the two
  // tables, writing the header of wing_. `channelID` is the DEM's channel-node-ID grid, written as
  // idcheck_. A table that cannot be created stops the run; so does the wing-ID grid, which the
  // delineation marks; the other grids are reported and skipped. The cover, soil and OFE check
  // grids are painted together, so one grid of OFE numbers stands for all three while the wings
  // are painted (each OFE painted gets the next number, kept with its cover, soil and position in
  // its wing), and each is made from it when it is written. With `spillPaintedCells` (and a private
  // file in the data directory), the outslope and OFE-number grids are not held during the walk:
  // each painted cell is appended to that file and the two grids are painted from it, in the same
  // order, when the rasters are written. Peak memory during the walk: 4 bytes per DEM cell for the
  // wing-ID grid (12 with the outslope and OFE-number grids held), and 12 bytes per OFE.
  void OpenWingOutputs(const DEM_TYPE& dem, I8GRID_TYPE& channelID, ErrorList& errors,
                       bool spillPaintedCells = true);
  // The channel-node IDs held in 4 bytes a cell while `channelID` has given its cells back
  // (narrow_channel_ids): they are widened into it again before idcheck_ is written.
  void useNarrowChannelIds(I4GRID_TYPE& narrow) { narrowChannelID_ = &narrow; }

  // The wing-ID grid the delineation marks.
  I4GRID_TYPE& wingIdGrid() { return wingID_; }

  // Writes the wing's outfile_ line, its OFE lines and its wing_ line and paints its cells into the
  // check grids. `reach` is the reach number (1-based) in `net`; `wing` holds cells.
  void WriteWing(const CHANNELNETWORK_TYPE& net, std::int64_t reach, std::int32_t wingID,
                 const DRAINAGEWINGTYPE& wing, std::int32_t nCover, std::int32_t nSoil, ErrorList& errors);

  // Closes both tables and writes "Number of wings: " with the last wing written and the name of
  // outfile_.
  void CloseWingTables(ErrorList& errors, Console& console);

  // Writes the six check rasters in their order, each with its two console lines when written.
  // Each grid is released once its raster is written (the channel-node IDs given to
  // OpenWingOutputs too): the run reads none of them afterwards.
  void WriteCheckRasters(Console& console);

  std::int32_t lastWing() const { return lastWing_; }

 private:
  std::string base(std::string_view prefix) const { return path_ + std::string(prefix) + id_; }
  void write_text(OutputText& file, const std::string& text, ErrorList& errors);

  std::string path_;
  std::string id_;
  double cellsize_ = 0.0;
  std::string outfileName_;
  std::string wingTableName_;
  OutputText outfile_;
  OutputText wingTable_;
  std::int32_t lastWing_ = 0;
  I8GRID_TYPE* channelID_ = nullptr;
  I4GRID_TYPE* narrowChannelID_ = nullptr;
  // The classes and the position in its wing of each OFE painted, by OFE number (1-based).
  struct PaintedOfe {
    std::int32_t cover;
    std::int32_t soil;
    std::int32_t k;
  };
  R4GRID_TYPE outslope_;
  I4GRID_TYPE wingID_;
  I4GRID_TYPE ofeNumber_;  // 0, or the number of the OFE painted last on the cell
  std::vector<PaintedOfe> painted_;
  // The painted cells while the outslope and OFE-number grids are not held; the frame they take.
  PaintedCells spilled_;
  bool outslopeSpilled_ = false;
  bool ofeSpilled_ = false;
  const DEM_TYPE* frame_ = nullptr;
};

}  // namespace kestrand::ulvenar
