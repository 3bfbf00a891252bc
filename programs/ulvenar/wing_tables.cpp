// The wing tables and check rasters: fixed-field lines of outfile_ and wing_, the painting of each
// wing's cells into the check grids over its bounding box, and the rasters written at the end.
#include "ulvenar/wing_tables.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "grid/grid_access.h"
#include "grid/raster_header.h"
#include "grid/raster_writer.h"
#include "platform/fortran_format.h"
#include "platform/text.h"
#include "ulvenar/get_wing.h"
#include "ulvenar/ulvenar_input.h"

namespace kestrand::ulvenar {

namespace {

// At most this many profile points on one outfile_ line.
constexpr size_t kPointsPerLine = 20;

// Fw.d, or the shortest fixed form with d decimals when the value does not fit w columns.
std::string real_field(double v, int w, int d) {
  const std::string text = format_f(v, w, d);
  if (text.find('*') == std::string::npos) return text;
  return fixed_minimal(v, d);
}

std::string int_field(std::int64_t v, int w) {
  return format_i_whole(v, w);
}

void append_points(std::string& line, std::span<const OFEPOINT> points) {
  for (const OFEPOINT& p : points) {
    line += ',';
    line += real_field(p.x, 10, 2);
    line += ',';
    line += real_field(p.gradient, 10, 8);
  }
}

// A cell write on a check grid that exists (a grid that could not be created is skipped).
template <typename Grid, typename T>
void paint(Grid& grid, int col, int row, T value) {
  if (!grid.sized) return;
  if (!grid.onDisk) {
    grid.val(col, row) = value;
  } else if constexpr (std::is_same_v<T, float>) {
    SetR4CellColRow(grid, col, row, value);
  } else {
    SetI4Cell(grid, col, row, value);
  }
}

// Opens a table anew (a run never leaves lines of an earlier run behind).
void open_table(OutputText& file, const std::string& name, ErrorList& errors) {
  if (!file.open(name)) stop_run(errors, "Cannot open file " + name + ": " + std::strerror(file.error()));
}

// The run ends on a table that could not be written whole: no table of its name is left, nor the
// other table of the pair while it is still being written. The reason is a line of its own, so a
// long name does not push it out of the message.
[[noreturn]] void table_failed(OutputText& failed, OutputText& other, ErrorList& errors) {
  const std::string name = failed.name();
  const int error = failed.error();
  failed.abandon();
  other.abandon();
  stop_run(errors, "Cannot write file " + name, std::strerror(error));
}

}  // namespace

std::string outfile_wing_line(std::int32_t reachID, std::int32_t wingID, std::int32_t ofeCount,
                              std::int32_t nCover, std::int32_t nSoil, double widthMetres, float aspect) {
  return int_field(reachID, 10) + ',' + int_field(wingID, 10) + ',' + int_field(ofeCount, 2) + ',' +
         int_field(nCover, 2) + ',' + int_field(nSoil, 2) + ',' + real_field(widthMetres, 8, 2) + ',' +
         real_field(aspect, 8, 2);
}

std::string outfile_ofe_lines(std::int32_t cover, std::int32_t soil, double lengthMetres,
                              std::span<const OFEPOINT> profile) {
  std::string lines = int_field(cover, 9) + ',' + int_field(soil, 9) + ',' + real_field(lengthMetres, 10, 2) +
                      ',' + int_field(static_cast<std::int64_t>(profile.size()), 2);
  const size_t first = std::min(profile.size(), kPointsPerLine);
  append_points(lines, profile.first(first));
  lines += '\n';
  // Points beyond the twentieth continue on lines of their own, in the same pair layout.
  for (size_t at = first; at < profile.size(); at += kPointsPerLine) {
    std::string more;
    append_points(more, profile.subspan(at, std::min(kPointsPerLine, profile.size() - at)));
    lines += more.substr(1);  // no "," before the first pair of a line
    lines += '\n';
  }
  return lines;
}

std::string wing_table_line(std::int32_t wingID, double lengthMetres, float slope, std::int32_t cover,
                            std::int32_t soil) {
  return int_field(wingID, 10) + ',' + real_field(lengthMetres, 10, 2) + ',' + real_field(slope, 10, 6) +
         ',' + int_field(cover, 9) + ',' + int_field(soil, 9);
}

void WingOutputs::OpenWingOutputs(const DEM_TYPE& dem, I8GRID_TYPE& channelID, ErrorList& errors,
                                  bool spillPaintedCells) {
  channelID_ = &channelID;
  narrowChannelID_ = nullptr;
  path_ = std::string(trim(dem.path));
  id_ = std::string(trim(dem.DEMID));
  cellsize_ = dem.cellsize;
  frame_ = &dem;
  lastWing_ = 0;
  spilled_.release();
  const bool spill = spillPaintedCells && spilled_.open(path_);

  auto created = [&](const GRID_HEADER& grid, const char* name) {
    if (grid.status == 0) return true;
    ReportError(errors, 1000, {.message = std::string("CreateGrid failed for ") + name, .print = true});
    return false;
  };
  CreateGrid(outslope_, {.templateHeader = &dem, .nodata = -9999.0f, .initialValue = -9999.0f});
  if (!created(outslope_, "outslope")) DestroyGrid(outslope_);
  // With the painted cells spilled, the grid is made again when its raster is written; the grid
  // made here only shows, at its turn, whether it can be had.
  outslopeSpilled_ = spill && outslope_.sized;
  if (outslopeSpilled_) DestroyGrid(outslope_);
  CreateGrid(wingID_, {.templateHeader = &dem, .nodata = kIdGridNodata, .initialValue = 0.0f});
  // The delineation claims cells in this grid: without it no wing could be told from another.
  if (wingID_.status != 0) stop_run(errors, "CreateGrid failed for wingID");
  // The one grid behind covcheck, soilcheck and OFEcheck: without it none of the three is kept.
  painted_.clear();
  ofeSpilled_ = spill;
  if (ofeSpilled_) {
    // Made when the class rasters are written, from the spilled cells.
  } else if (CreateGrid(ofeNumber_, {.templateHeader = &dem, .initialValue = 0.0f}); ofeNumber_.status != 0) {
    for (const char* name : {"covcheck", "soilcheck", "OFEcheck"}) created(ofeNumber_, name);
    DestroyGrid(ofeNumber_);
  }

  outfileName_ = base(kOutfilePrefix) + ".csv";
  wingTableName_ = base(kWingTablePrefix) + ".csv";
  open_table(outfile_, outfileName_, errors);
  open_table(wingTable_, wingTableName_, errors);
  write_text(wingTable_, std::string(kWingTableHeader) + "\n", errors);
}

void WingOutputs::write_text(OutputText& file, const std::string& text, ErrorList& errors) {
  if (!file.append(text)) table_failed(file, &file == &outfile_ ? wingTable_ : outfile_, errors);
}

void WingOutputs::WriteWing(const CHANNELNETWORK_TYPE& net, std::int64_t reach, std::int32_t wingID,
                            const DRAINAGEWINGTYPE& wing, std::int32_t nCover, std::int32_t nSoil,
                            ErrorList& errors) {
  std::int32_t reachID = -9999;
  if (net.IDfield >= 1) net.ReadI4Value(net.IDfield, reach, reachID);

  std::string lines = outfile_wing_line(reachID, wingID, static_cast<std::int32_t>(wing.ofe.size()), nCover,
                                        nSoil, static_cast<double>(wing.width) * cellsize_, wing.aspect);
  lines += '\n';
  for (const OFETYPE& ofe : wing.ofe) {
    lines += outfile_ofe_lines(ofe.cover, ofe.soil, static_cast<double>(ofe.length) * cellsize_, ofe.profile);
  }
  write_text(outfile_, lines, errors);
  write_text(wingTable_,
             wing_table_line(wingID, static_cast<double>(wing.length) * cellsize_, wing.slope, wing.cover,
                             wing.soil) +
                 "\n",
             errors);
  lastWing_ = wingID;

  // Paint the wing's cells; cells of its box outside the wing keep what they hold.
  const WingBoxArray<std::int32_t>& index = wing.ofeIndex;
  if (!index.allocated()) return;
  const bool withSlope = wing.profileSlope.allocated();
  // The wing's OFEs take the next numbers.
  const std::int32_t first = static_cast<std::int32_t>(painted_.size());
  if (ofeNumber_.sized || ofeSpilled_) {
    for (size_t k = 1; k <= wing.ofe.size(); ++k)
      painted_.push_back({wing.ofe[k - 1].cover, wing.ofe[k - 1].soil, static_cast<std::int32_t>(k)});
  }
  for (int row = index.rowMin; row <= index.rowMax; ++row) {
    for (int col = index.colMin; col <= index.colMax; ++col) {
      const std::int32_t k = index.at(col, row);
      if (k <= 0) continue;
      if (ofeSpilled_ || outslopeSpilled_) {
        spilled_.add(flat_index(*frame_, col, row), first + k, withSlope && outslopeSpilled_,
                     withSlope ? wing.profileSlope.at(col, row) : 0.0f);
        if (!ofeSpilled_) paint(ofeNumber_, col, row, first + k);
        if (!outslopeSpilled_ && withSlope) paint(outslope_, col, row, wing.profileSlope.at(col, row));
        continue;
      }
      if (withSlope) paint(outslope_, col, row, wing.profileSlope.at(col, row));
      paint(ofeNumber_, col, row, first + k);
    }
  }
}

void WingOutputs::CloseWingTables(ErrorList& errors, Console& console) {
  if (!outfile_.commit()) table_failed(outfile_, wingTable_, errors);
  if (!wingTable_.commit()) table_failed(wingTable_, outfile_, errors);
  console.free_line("Number of wings: " + free_int(lastWing_));
  console.free_line("Created output csv file " + outfileName_);
}

void WingOutputs::WriteCheckRasters(Console& console) {
  auto written = [&](const GRID_HEADER& grid, std::string_view prefix, const char* hint) {
    if (grid.status != 0) return;
    console.free_line("Created flt raster " + base(prefix));
    console.free_line(hint);
  };
  // A grid painted from the spilled cells: false (reported) when it cannot be made or the file fails.
  // `names` are the rasters that cannot be written without it.
  auto from_spill = [&](auto& grid, const CreateGridOptions& options, auto paint_cell,
                        std::initializer_list<const char*> names) {
    CreateGrid(grid, options);
    ErrorList errors;
    if (grid.status != 0) {
      for (const char* name : names)
        ReportError(errors, 1000, {.message = std::string("CreateGrid failed for ") + name, .print = true});
      DestroyGrid(grid);
      return false;
    }
    const bool ok = spilled_.replay([&](std::int64_t flat, std::int32_t ofe, bool withSlope, float slope) {
      int col = 0;
      int row = 0;
      col_row_of(grid, flat, col, row);
      paint_cell(grid, col, row, ofe, withSlope, slope);
    });
    if (!ok) {
      ReportError(errors, 1000, {.message = access_detail::kWriteFailed, .print = true});
      DestroyGrid(grid);
    }
    return ok;
  };
  if (outslopeSpilled_) {
    from_spill(outslope_, {.templateHeader = frame_, .nodata = -9999.0f, .initialValue = -9999.0f},
               [](R4GRID_TYPE& g, int col, int row, std::int32_t, bool withSlope, float slope) {
                 if (withSlope) paint(g, col, row, slope);
               },
               {"outslope"});
  }
  if (outslope_.sized) {
    WritefltR4(outslope_, base(kOutslopePrefix));
    written(outslope_, kOutslopePrefix, "  (Compare this to the input slope raster)");
    DestroyGrid(outslope_);
  }
  if (channelID_ != nullptr && narrowChannelID_ != nullptr && narrowChannelID_->sized &&
      !widen_channel_ids(*narrowChannelID_, *channelID_)) {
    ErrorList errors;
    ReportError(errors, 1000, {.message = "CreateGrid failed for idcheck", .print = true});
  } else if (channelID_ != nullptr && channelID_->sized) {
    WritefltI8(*channelID_, base(kIdCheckPrefix));
    written(*channelID_, kIdCheckPrefix, "  (This shows the channel-node ID that each DEM cell drains to)");
    DestroyGrid(*channelID_);
  }
  WritefltI4(wingID_, base(kWingIdPrefix));
  written(wingID_, kWingIdPrefix, "  (This gives the ID for each drainage wing)");
  DestroyGrid(wingID_);
  if (ofeSpilled_) {
    const bool made = from_spill(
        ofeNumber_, {.templateHeader = frame_, .initialValue = 0.0f},
        [](I4GRID_TYPE& g, int col, int row, std::int32_t ofe, bool, float) { paint(g, col, row, ofe); },
        {"covcheck", "soilcheck", "OFEcheck"});
    spilled_.release();
    if (!made) return;
  }
  if (!ofeNumber_.sized) return;
  // Each of the three grids made from the OFE numbers in turn, written and released.
  auto write_classes = [&](std::int32_t PaintedOfe::*field, std::string_view prefix, const char* hint) {
    I4GRID_TYPE grid;
    CreateGrid(grid, {.templateHeader = &ofeNumber_, .initialValue = 0.0f});
    if (grid.status != 0) return;
    if (!grid.onDisk && !ofeNumber_.onDisk) {
      for (size_t i = 0; i < grid.cells.size(); ++i) {
        const std::int32_t n = ofeNumber_.cells[i];
        if (n > 0) grid.cells[i] = painted_[static_cast<size_t>(n - 1)].*field;
      }
    } else {
      for (int row = 1; row <= grid.nrows; ++row)
        for (int col = 1; col <= grid.ncols; ++col) {
          const std::int32_t n = ExtractI4ValueColRow(ofeNumber_, col, row);
          if (n > 0) SetI4Cell(grid, col, row, painted_[static_cast<size_t>(n - 1)].*field);
        }
    }
    WritefltI4(grid, base(prefix));
    written(grid, prefix, hint);
    DestroyGrid(grid);
  };
  write_classes(&PaintedOfe::cover, kCoverCheckPrefix, "  (Compare this to the input land cover raster)");
  write_classes(&PaintedOfe::soil, kSoilCheckPrefix, "  (Compare this to the input soil raster)");
  write_classes(&PaintedOfe::k, kOfeCheckPrefix, "  (This shows OFEs within each wing)");
  DestroyGrid(ofeNumber_);
}

}  // namespace kestrand::ulvenar
