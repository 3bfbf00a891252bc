// The inflow grids are traced up the D8 flow paths front by front from the side neighbours of the
// channel cells (UpslopeFrontPainter): a cell is entered only while its channel cell is 0, so its
// mark is the visited mark, every cell is entered once and no D8 cycle can make the walk loop. Each
// cell drains to one cell, so the trees of different first cells never meet; tracing every first
// cell's tree whole before the next, or all of them front by front, gives the same grids.
#include "channel/inflow/inflow_grids.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "channel/inflow/upslope_front.h"
#include "dem/d8.h"
#include "grid/grid_access.h"
#include "grid/raster_header.h"
#include "grid/raster_reader.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kestrand {

namespace {

constexpr const char* kRoutine = "BuildInflowGrids in ChannelNode_Module";
// 3.28084 held as a 32-bit real: the diagnostic's coordinates of a DEM converted from feet.
constexpr double kMetresToFeet = 3.2808399200439453;

void report(const std::string& message) {
  report_now(1000, {.routine = kRoutine, .message = message});
}

// The longest traced path of each node that carries one (the inflow set-up gives it), kept in a
// compact array during the trace (the nodes themselves are large and far apart in memory) and
// stored back afterwards. Empty when no node carries one.
struct LongestPaths {
  std::vector<float> length;  // index = node number; NaN for nodes without one
  void load(const CHANNELNODELIST_TYPE& list, std::int64_t nnodes) {
    bool any = false;
    for (std::int64_t n = 1; n <= nnodes && !any; ++n) any = list.node[n].max_inflow_length.has_value();
    if (!any) return;
    length.assign(static_cast<size_t>(nnodes) + 1, std::numeric_limits<float>::quiet_NaN());
    for (std::int64_t n = 1; n <= nnodes; ++n)
      if (list.node[n].max_inflow_length) length[static_cast<size_t>(n)] = *list.node[n].max_inflow_length;
  }
  // Sets a carried value to the larger of it and `l` (a NaN slot, a node without one, stays NaN).
  void raise(std::int64_t n, float l) {
    if (length.empty()) return;
    float& m = length[static_cast<size_t>(n)];
    if (l > m) m = l;
  }
  void store(CHANNELNODELIST_TYPE& list) const {
    for (size_t n = 1; n < length.size(); ++n)
      if (list.node[static_cast<std::int64_t>(n)].max_inflow_length)
        list.node[static_cast<std::int64_t>(n)].max_inflow_length = length[n];
  }
};

// A cell of the channel grid as its readers take it: 0 (no node) outside the grid, so that no fill
// value is ever taken for a node number; false after a report when a cell of a scratch file cannot
// be read.
bool read_channel_cell(const I8GRID_TYPE& g, int c, int r, std::int64_t& v) {
  v = 0;
  if (!g.inside(c, r)) return true;
  if (!g.onDisk) {
    v = g.val(c, r);
    return true;
  }
  if (!g.cellAccess) {
    report_now(1000, {.routine = "ExtractI8ValueColRow in Grid_Module", .message = "cellAccess not set"});
    return false;
  }
  if (!g.readCellRecord(c, r, v)) {
    v = 0;
    report_now(3, {.routine = "ExtractI8ValueColRow in Grid_Module", .fileName = g.scratchFile});
    return false;
  }
  return true;
}

// The painted value is the node number signed by the bank: + right (length stored positive),
// - left (length stored negative). The channel grid takes the node number itself.

// Cells of grids that all live in memory on the DEM's frame, read and written in their arrays.
struct MemoryCells {
  const std::int32_t* d8;
  std::int64_t* channel;
  float* length;
  LongestPaths* longest;
  std::int32_t code(std::int64_t i, int, int) const { return d8[i]; }
  std::int64_t mark_at(std::int64_t i, int, int) const { return channel[i]; }
  bool paint(std::int64_t i, int, int, std::int64_t value, float distance, float) {
    const std::int64_t n = value < 0 ? -value : value;
    channel[i] = n;
    length[i] = value < 0 ? -distance : distance;
    longest->raise(n, distance);
    return true;
  }
};

// Cells of grids of which one at least lives in a scratch file: through the grid services, which
// report their own failures.
struct ServiceCells {
  const I4GRID_TYPE& d8;
  I8GRID_TYPE& channel;
  R4GRID_TYPE& length;
  LongestPaths& longest;
  std::int32_t code(std::int64_t, int c, int r) const { return ExtractI4ValueColRow(d8, c, r); }
  // A cell that cannot be read counts as painted (it is not painted over) and fails the trace.
  std::int64_t mark_at(std::int64_t, int c, int r) const {
    std::int64_t v = 0;
    if (read_channel_cell(channel, c, r, v)) return v;
    readFailed = true;
    return -1;
  }
  mutable bool readFailed = false;
  bool paint(std::int64_t, int c, int r, std::int64_t value, float distance, float) {
    const std::int64_t n = value < 0 ? -value : value;
    SetI8CellColRow(channel, c, r, n);
    if (channel.status != 0) return false;
    SetR4CellColRow(length, c, r, value < 0 ? -distance : distance);
    if (length.status != 0) return false;
    longest.raise(n, distance);
    return true;
  }
};

// Creates `grid` anew on the DEM's frame, every cell 0, in a scratch file when `onDisk`, with cell
// access asked for.
template <typename T>
void create_on_dem(GridT<T>& grid, const DEM_TYPE& dem, bool onDisk) {
  if (grid.sized) DestroyGrid(grid);
  grid = GridT<T>();
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.initialValue = 0.0f;
  o.onDisk = onDisk;
  o.cellAccess = true;
  CreateGrid(grid, o);
}

// The frame of a grid read back equals the DEM's: counts exactly, corner and cell size up to the
// rounding of a header.
bool on_dem_frame(const GRID_HEADER& g, const DEM_TYPE& dem) {
  const double tol = 1.0e-6 * std::max(1.0, std::fabs(dem.cellsize));
  return g.ncols == dem.ncols && g.nrows == dem.nrows && std::fabs(g.xmin - dem.xmin) <= tol &&
         std::fabs(g.ymin - dem.ymin) <= tol && std::fabs(g.cellsize - dem.cellsize) <= tol;
}

// The cell type a header and its data file give: the header's file type or bit depth where it names
// one, and the data file's size in any case.
bool holds_type(const std::string& base, const std::string& dataName, std::string_view type, int bytes,
                std::int64_t cells) {
  GRID_HEADER h;
  h.ReadHeader(base);
  if (h.status != 0) return false;
  if (!is_blank(h.fileType) && trim(h.fileType) != type) return false;
  if (h.bitDepth != 0 && h.bitDepth != 8 * bytes) return false;
  return file_size(dataName) == cells * bytes;
}

// Whether a pair read back belongs to this list and DEM: both files of the expected cell type on
// the DEM's frame, no cell naming a node beyond the list, and the node cells as a build marks them
// (the last of the nodes on a cell, removed nodes unmarked, no other negative cell).
bool pair_matches(const CHANNELNODELIST_TYPE& list, const DEM_TYPE& dem, const I8GRID_TYPE& channelID,
                  const R4GRID_TYPE& inflowL, const std::string& channelBase, const std::string& lengthBase) {
  const std::int64_t cells = static_cast<std::int64_t>(dem.ncols) * dem.nrows;
  if (!on_dem_frame(channelID, dem) || !on_dem_frame(inflowL, dem)) return false;
  if (!holds_type(channelBase, channelBase + ".int", "I8", 8, cells)) return false;
  if (!holds_type(lengthBase, lengthBase + ".flt", "R4", 4, cells)) return false;

  const std::int64_t nnodes = std::max<std::int64_t>(list.nnodes, 0);
  std::int64_t negatives = 0;
  std::vector<std::int64_t> row;
  for (int r = 1; r <= channelID.nrows; ++r) {
    const std::int64_t* v = nullptr;
    if (channelID.onDisk) {
      ExtractI8Row(channelID, r, row);
      v = row.data();
    } else {
      v = channelID.rowData(r);
    }
    for (int c = 0; c < channelID.ncols; ++c) {
      const std::int64_t x = v[c];
      if (x < -nnodes || x > nnodes) return false;
      negatives += x < 0;
    }
  }
  std::int64_t marked = 0;
  for (std::int64_t n = 1; n <= nnodes && n <= list.node.size(); ++n) {
    const int c = list.GetNodeCol(n);
    const int r = list.GetNodeRow(n);
    if (!channelID.inside(c, r)) continue;
    std::int64_t v = 0;
    if (!read_channel_cell(channelID, c, r, v)) return false;
    if (list.GetDownNode(n) < 0) {
      if (v == -n) return false;
      continue;
    }
    const std::int64_t m = -v;
    if (m < n || !list.in_range(m) || list.GetDownNode(m) < 0 || list.GetNodeCol(m) != c ||
        list.GetNodeRow(m) != r)
      return false;
    marked += m == n;
  }
  return marked == negatives;
}

// Reuses the channel-ID and inflow-length files of an earlier build. True when the grids are filled from
// them.
bool reuse_existing(CHANNELNODELIST_TYPE& list, R4GRID_TYPE& inflowL, I8GRID_TYPE& channelID,
                    const DEM_TYPE& dem, const std::string& channelBase, const std::string& lengthBase,
                    bool onDisk) {
  if (!file_exists(channelBase + ".int") || !file_exists(lengthBase + ".flt")) return false;
  Console& out = console();
  out.free_line("Found existing channelID and inflowL files");
  const std::optional<bool> disk = onDisk ? std::optional<bool>(true) : std::nullopt;
  ReadGrid(inflowL, lengthBase, nullptr, disk, std::nullopt, true);
  if (inflowL.status != 0) {
    out.free_line("Rebuild inflow grids");
    return false;
  }
  // Node IDs take the nodata of a grid of IDs, which no node takes.
  channelID.nodata = kIdGridNodata;
  ReadGrid(channelID, channelBase, nullptr, disk, std::nullopt, true);
  if (channelID.status != 0) {
    out.free_line("Rebuild inflow grids");
    DestroyGrid(inflowL);
    return false;
  }
  if (!pair_matches(list, dem, channelID, inflowL, channelBase, lengthBase)) {
    out.free_line("Existing channelID and inflowL files do not match this node list and DEM");
    out.free_line("Rebuild inflow grids");
    DestroyGrid(inflowL);
    DestroyGrid(channelID);
    return false;
  }
  out.free_line("Using existing channelID file");
  out.free_line("Using existing inflowL file");
  return true;
}

// The six lines written when a node meets a second upstream cell of its own channel.
void side_diagnostic(const CHANNELNODELIST_TYPE& list, const DEM_TYPE& dem, std::int64_t n, int d, int nc,
                     int nr) {
  double x = list.GetNodeDEMX(n) + kD8ColStep[static_cast<size_t>(d)] * dem.cellsize;
  double y = list.GetNodeDEMY(n) - kD8RowStep[static_cast<size_t>(d)] * dem.cellsize;
  if (dem.convertedToMeters) {
    x *= kMetresToFeet;
    y *= kMetresToFeet;
  }
  Console& out = console();
  out.free_line("ERROR in determining which side of channel");
  out.free_line("Node: " + free_int(n));
  out.free_line("Col, row: " + free_int(nc) + " " + free_int(nr));
  out.free_line("x: " + free_real(x));
  out.free_line("y: " + free_real(y));
  out.free_line("Maintaining right side");
}

}  // namespace

std::string channel_id_file_base(const DEM_TYPE& dem) {
  return std::string(trim(dem.path)) + std::string(kChannelIDPrefix) + std::string(trim(dem.DEMID));
}

std::string inflow_length_file_base(const DEM_TYPE& dem) {
  return std::string(trim(dem.path)) + std::string(kInflowLPrefix) + std::string(trim(dem.DEMID));
}

void BuildInflowGrids(CHANNELNODELIST_TYPE& list, R4GRID_TYPE& inflowL, I8GRID_TYPE& channelID, DEM_TYPE& dem,
                      std::optional<bool> onDisk, std::optional<bool> useExisting) {
  list.status = -1;
  ChannelNodeModuleState& state = channel_node_module_state();
  if (onDisk) state.inflowGridsOnDisk = *onDisk;
  const bool disk = state.inflowGridsOnDisk;
  const std::string channelBase = channel_id_file_base(dem);
  const std::string lengthBase = inflow_length_file_base(dem);

  if (useExisting.value_or(false) &&
      reuse_existing(list, inflowL, channelID, dem, channelBase, lengthBase, disk)) {
    list.status = 0;
    return;
  }
  build_inflow_grids(list, inflowL, channelID, dem,
                     {.onDisk = disk, .scanFromStoredCell = false, .d8Outside = std::nullopt});
}

void build_inflow_grids(CHANNELNODELIST_TYPE& list, R4GRID_TYPE& inflowL, I8GRID_TYPE& channelID,
                        DEM_TYPE& dem, const InflowGridsBuild& how) {
  list.status = -1;
  const bool disk = how.onDisk;
  const std::string channelBase = channel_id_file_base(dem);
  const std::string lengthBase = inflow_length_file_base(dem);

  auto get_directions = [&] {
    GetD8(dem);
    if (dem.D8.status != 0) {
      report("CalcD8 failed");
      return false;
    }
    return true;
  };
  if (how.directionsFirst && !get_directions()) return;

  create_on_dem(channelID, dem, disk);
  if (channelID.status != 0) {
    report("CreateGrid failed for channelID");
    if (how.directionsFirst) dem.DestroyLayer("D8");
    return;
  }
  // A node's cells hold its ID or minus its ID; the grid's nodata is one that no ID takes.
  channelID.nodata = kIdGridNodata;
  create_on_dem(inflowL, dem, disk);
  if (inflowL.status != 0) {
    report("CreateGrid failed for inflowL");
    if (how.directionsFirst) dem.DestroyLayer("D8");
    return;
  }

  // The channel: every node not removed, -n in its cell (a later node on the same cell wins).
  const std::int64_t nnodes = std::min(list.nnodes, list.node.size());
  for (std::int64_t n = 1; n <= nnodes; ++n) {
    if (list.GetDownNode(n) >= 0) SetI8CellColRow(channelID, list.GetNodeCol(n), list.GetNodeRow(n), -n);
  }

  if (!how.directionsFirst && !get_directions()) return;
  if (dem.D8.onDisk && !dem.D8.cellAccess) {
    dem.D8.setCellAccess();
    if (dem.D8.status != 0) {
      report("DEM%D8%setCellAccess failed");
      return;
    }
  }

  const std::array<float, 9> step = d8_step_lengths(dem.cellsize);
  const bool inMemory = !dem.D8.onDisk && !channelID.onDisk && !inflowL.onDisk &&
                        dem.D8.ncols == channelID.ncols && dem.D8.nrows == channelID.nrows;
  LongestPaths longest;
  try {
    longest.load(list, nnodes);
  } catch (const std::bad_alloc&) {
    dem.DestroyLayer("D8");
    report("TraceD8 failed");
    return;
  }
  MemoryCells memory{};
  if (inMemory)
    memory = MemoryCells{dem.D8.cells.data(), channelID.cells.data(), inflowL.cells.data(), &longest};
  ServiceCells service{dem.D8, channelID, inflowL, longest};
  UpslopeFrontPainter painter(channelID, step);

  // Side scan. Standing on a node's cell and looking downstream, the neighbours met turning
  // counter-clockwise from the flow direction up to the upstream cell of the node's own channel lie
  // on the left bank; those after it on the right bank. At a channel head the straight-upstream
  // neighbour takes the place of that cell and is itself right bank.
  bool traced = true;
  try {
    for (std::int64_t n = 1; n <= nnodes && traced; ++n) {
      if (list.GetDownNode(n) < 0) continue;
      const std::int32_t channel = list.GetNodeChannelID(n);
      if (channel < 1) continue;
      const int col = how.scanFromStoredCell ? list.node[n].col : list.GetNodeCol(n);
      const int row = how.scanFromStoredCell ? list.node[n].row : list.GetNodeRow(n);
      const std::int32_t a = ExtractI4ValueColRow(dem.D8, col, row, how.d8Outside);
      if (a < 1 || a > 8) continue;  // no scan order without a direction
      const int top = list.node[n].num_up == 0 ? kD8Opposite[static_cast<size_t>(a)] : 0;
      int side = 2;
      for (int k = 1; k <= 7; ++k) {
        const int d = a + k > 8 ? a + k - 8 : a + k;
        const int nc = col + kD8ColStep[static_cast<size_t>(d)];
        const int nr = row + kD8RowStep[static_cast<size_t>(d)];
        if (nc < 1 || nc > dem.ncols || nr < 1 || nr > dem.nrows) continue;
        if (d == top) {
          if (side == 1)
            console().free_line("Error switching sides for top reach");
          else
            side = 1;
        }
        if (ExtractI4ValueColRow(dem.D8, nc, nr) != kD8Opposite[static_cast<size_t>(d)]) continue;
        std::int64_t v = 0;
        if (!read_channel_cell(channelID, nc, nr, v)) {
          traced = false;
          break;
        }
        if (v == 0) {
          const std::int64_t value = side == 1 ? n : -n;
          const float first = step[static_cast<size_t>(d)];
          // In memory the first cells are painted here in node order and the trees spread from all
          // of them at once below; a scratch-file grid traces each tree whole, so that a failed
          // write stops at once.
          traced = inMemory ? painter.start(memory, nc, nr, value, first, 0.0f)
                            : painter.start(service, nc, nr, value, first, 0.0f) && painter.spread(service) &&
                                  !service.readFailed;
          if (!traced) break;
        } else if (v < 0 && list.GetNodeChannelID(-v) == channel) {
          if (side > 1) {
            --side;
          } else {
            side_diagnostic(list, dem, n, d, nc, nr);
            side = 1;
          }
        }
      }
    }
    if (traced && inMemory) traced = painter.spread(memory);
  } catch (const std::bad_alloc&) {
    traced = false;
  }
  dem.DestroyLayer("D8");
  longest.store(list);
  if (!traced) {
    report("TraceD8 failed");
    return;
  }

  WriteIntI8(channelID, channelBase);
  if (channelID.status != 0) {
    report("writeInt failed");
    return;
  }
  console().free_line("Created file " + channelBase);
  WritefltR4(inflowL, lengthBase);
  if (inflowL.status != 0) {
    report("writeFlt failed");
    return;
  }
  console().free_line("Created file " + lengthBase);
  list.status = 0;
}

}  // namespace kestrand
