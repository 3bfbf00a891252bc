// The node pass: the areas of the node cells, the base-node records written in blocks, the file
// begun with room for its frame and counts, and the D8 code of a record (see accumulation_nodes.h).
#include "dem/accumulation_nodes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dem/accumulation_reports.h"
#include "dem/base_node_file.h"
#include "dem/d8.h"
#include "dem/dem.h"
#include "grid/grid_access.h"
#include "inputfile/error_list.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

// Dividing by 0.3926991, an eighth of pi, numbers the half-sectors of 22.5 degrees from north; the
// table pairs them so that each code spans 45 degrees around its direction. An angle of 1.0 gives
// q = 2.55, entry 2, code 2. North needs both ends of the table: entry 0 and entries 15 and 16,
// the last taking an angle that rounds to a full turn.
std::int32_t node_d8_code(float angle) {
  static constexpr std::array<std::int32_t, 17> kCode = {3, 2, 2, 1, 1, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4, 3, 3};
  // Written as a negated comparison so that NaN is turned away along with negative angles, before
  // q is cast to an index.
  if (!(angle >= 0.0f)) return kD8Undefined;
  const float q = angle / 0.3926991f;
  if (!(q < 17.0f)) return kD8Undefined;
  return kCode[static_cast<size_t>(static_cast<int>(q))];
}

namespace flow_accumulation {

namespace {

// The cells that become node records: the channel cells of `checkGrid`, in row order.
inline bool is_node_cell(float v) {
  // Both bounds are strict: a cell holding exactly 0 or -0.3f is no node.
  return v > -0.3f && v < 0.0f;
}

// Reports a node cell without a flow direction (the node pass then fails).
void report_node_without_direction(const DEM_TYPE& dem, int c, int r) {
  report("Nodata aspect encountered");
  // Row 1 is the northern row, so y counts up from the last row: r = nrows gives ymin.
  console().free_line("X, Y: " + free_real(dem.xmin + dem.cellsize * static_cast<double>(c - 1)) + "," +
                      free_real(dem.ymin + dem.cellsize * static_cast<double>(dem.nrows - r)));
  console().free_line("Col, row: " + free_int(c) + "," + free_int(r));
}

}  // namespace

// Entry k of `areas` belongs to the node cell met k-th in row order. `node_pass` scans in the same
// order and pairs by position alone, so both loops must keep the same order and cell test.
bool node_areas(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, R8GRID_TYPE& accum, std::vector<float>& areas) {
  areas.clear();
  std::vector<float> line;
  for (int r = 1; r <= dem.nrows; ++r) {
    ExtractR4Row(checkGrid, r, line);
    for (int c = 1; c <= dem.ncols; ++c) {
      if (!is_node_cell(line[static_cast<size_t>(c - 1)])) continue;
      if (ExtractR4ValueColRow(dem.aspect, c, r) < 0.0f) {
        report_node_without_direction(dem, c, r);
        return false;
      }
      areas.push_back(static_cast<float>(ExtractR8ValueColRow(accum, c, r)));
    }
  }
  return true;
}

bool node_pass(DEM_TYPE& dem, R4GRID_TYPE& checkGrid, const std::vector<float>& areas, NodeFile& out,
               std::int64_t& count, DEM_ModuleState& st) {
  DEM_TYPE& dem0 = st.DEM0;
  if (!dem0.elev.sized) {
    // A DEM0 that already names a file keeps its own header and path; only a blank one takes them
    // from `dem`.
    if (is_blank(dem0.DEMfile)) {
      copy_grid_header(dem0, dem);
      dem0.DEMfile = dem.DEMfile;
      dem0.refFile = dem.DEMfile;
    }
    // DEM0's elevations live in memory like any grid (a scratch file only when memory runs short).
    dem0.onDisk = false;
    dem0.GetElev();
    if (dem0.status != 0) {
      report("GetElev failed for DEM0");
      return false;
    }
  }
  if (!cell_access(dem0.elev, "DEM0%elev%setCellAccess failed")) return false;

  count = 0;
  std::vector<BaseNodeRecord> block;
  constexpr size_t kBlock = 65536;
  block.reserve(kBlock);
  auto flush = [&]() {
    if (block.empty()) return true;
    // `count` already includes the buffered records, so with count = 65546 and 10 in the block the
    // first record number is 65537.
    const std::int64_t first = count - static_cast<std::int64_t>(block.size()) + 1;
    const bool ok =
        write_base_node_records(*out.file, first, block.data(), static_cast<std::int64_t>(block.size()));
    block.clear();
    if (!ok) report_now(4, {.routine = kAccumulateRoutine, .fileName = out.name});
    return ok;
  };
  std::vector<float> line;
  for (int r = 1; r <= dem.nrows; ++r) {
    ExtractR4Row(checkGrid, r, line);
    for (int c = 1; c <= dem.ncols; ++c) {
      if (!is_node_cell(line[static_cast<size_t>(c - 1)])) continue;
      BaseNodeRecord rec;
      rec.x = dem.xmin + dem.cellsize * static_cast<double>(c - 1);
      rec.y = dem.ymin + dem.cellsize * static_cast<double>(dem.nrows - r);
      const float theta = ExtractR4ValueColRow(dem.aspect, c, r);
      if (theta < 0.0f) {
        report_node_without_direction(dem, c, r);
        return false;
      }
      // `count` is still the 0-based index of this record here; the test keeps the read of `areas`
      // below within its bounds.
      if (static_cast<size_t>(count) >= areas.size()) {
        report("node cells changed after their areas were taken");
        return false;
      }
      rec.d8 = node_d8_code(theta);
      rec.elevation = ExtractR4ValueColRow(dem0.elev, c, r);
      rec.area = areas[static_cast<size_t>(count)];
      ++count;
      block.push_back(rec);
      if (block.size() == kBlock && !flush()) return false;
    }
  }
  // Writes the last, partly filled block; with nothing buffered it succeeds without writing.
  return flush();
}

bool begin_base_node_file(NodeFile& nodes, const std::string& name) {
  const std::vector<unsigned char> zeros(static_cast<size_t>(base_node_frame_offset(kBaseNodeRecordLength)),
                                         0);
  OutputFile& out = nodes.output.add(name);
  nodes.file = &out.file();
  nodes.name = name;
  // The zeros fill the file up to the frame offset, and the write is tried only if the file
  // opened.
  if (!out.is_open() || !nodes.file->write_at(0, zeros.data(), zeros.size())) {
    nodes.output.abandon();
    report_now(2, {.routine = kAccumulateRoutine, .fileName = name});
    return false;
  }
  return true;
}

}  // namespace flow_accumulation

}  // namespace kestrand
