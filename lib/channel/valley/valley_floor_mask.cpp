/*
 * Builds a raster mask of the valley floors along a channel network from a binary file of cell
 * records, and on request the mean valley width of each reach and two height rasters. One run
 * object carries the state: the channel records are read first, then a pass over the cell records
 * screens them and sets each channel's block of accepted records, extent and root node. The mask
 * grid is sized from those extents, so it can be made only after that pass. Each channel with a
 * root is then delineated into the mask, and the reach sums are turned into widths last. A step
 * that fails makes its report and returns false, which ends the run.
 */
#include "channel/valley/valley_floor_mask.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <new>

#include "channel/valley/calc_val_width.h"
#include "channel/valley/valley_floor_delineation.h"
#include "channel/valley/valley_mask_run.h"
#include "grid/raster_writer.h"
#include "inputfile/error_list.h"
#include "inputfile/input_file.h"
#include "platform/cell_budget.h"
#include "platform/console.h"
#include "platform/endian.h"
#include "platform/file_units.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// The header, the channel records and the cell records share this size, so 1-based record k starts
// at byte (k - 1) * 16 whatever its kind: record 5 is at byte 64.
constexpr int kRecordBytes = 16;

void fail(const std::string& message) {
  report_now(1000, {.routine = kValleyFloorMaskRoutine, .message = message});
}
void fail_object(const char* object) {
  report_now(200, {.routine = kValleyFloorMaskRoutine, .objectName = object});
}
// Code 1 is used when the valley file cannot be opened, code 3 when a record in it cannot be
// reached or read.
void fail_file(int code, const std::string& file) {
  report_now(code, {.routine = kValleyFloorMaskRoutine, .fileName = file});
}

// One cell record as stored: the node, the cell's offsets from the node's cell, and the height. It
// is read field by field, so the struct's own layout does not matter.
struct RawRecord {
  std::int64_t node;
  std::int16_t dcol, drow;
  float height;
};

// The fields are little-endian at bytes 0, 8, 10 and 12, which fills the record: 8 + 2 + 2 + 4 =
// 16.
RawRecord decode(const unsigned char* b) {
  return {get_le<std::int64_t>(b), get_le<std::int16_t>(b + 8), get_le<std::int16_t>(b + 10),
          get_le<float>(b + 12)};
}

// The first pass over the records of every channel: screening, the height rasters, the extents
// and the roots. False after a fatal report.
bool first_pass(ValleyMaskRun& run, const BinaryFile& file, const std::string& fileName, float height,
                R4GRID_TYPE* delev, R4GRID_TYPE* dcd, R4GRID_TYPE* claim, bool& anyAccepted) {
  CHANNELNODELIST_TYPE& list = run.list;
  const DEM_TYPE& dem = run.dem;
  const ValleyFloorMaskOptions& o = run.opt;
  const bool metres = o.isElevation.value_or(false);
  const double cs = run.cellsize;
  std::vector<unsigned char> chunk;
  constexpr std::int64_t kChunkRecords = 65536;
  anyAccepted = false;
  for (ValleyMaskChannel& ch : run.channels) {
    // The accepted records of a channel form one unbroken block of `valFloor`, from `blockStart`
    // for `blockCount` records. Delineation walks the block by these two numbers, so nothing may
    // be inserted or reordered afterwards.
    ch.blockStart = run.valFloor.size();
    ch.blockCount = 0;
    // A channel without records gets an empty block; its extent and root stay as they were.
    if (ch.count <= 0) continue;
    // Counts and record numbers come from the file: only the records it holds are visited.
    const std::int64_t fileRecords = file.size() / kRecordBytes;
    unsigned char first[kRecordBytes];
    if (ch.firstRecord < 1 || ch.firstRecord > fileRecords ||
        !file.read_at((ch.firstRecord - 1) * kRecordBytes, first, kRecordBytes)) {
      fail_file(3, fileName);
      return false;
    }
    // The channel number is taken from the channel's first record even if the screening below
    // rejects that record. The root search needs it to tell when a downstream node belongs to
    // another channel.
    const std::int32_t nodeChannel = list.GetNodeChannelID(decode(first).node);
    // The count is cut to what the file can hold. With 1000 records in the file, a first record of
    // 951 and a count of 100, 1000 - 950 = 50 records are visited.
    const std::int64_t held = std::min<std::int64_t>(ch.count, fileRecords - (ch.firstRecord - 1));
    for (std::int64_t done = 0; done < held;) {
      // Records are read in blocks of at most 65536, or 1 MiB, so memory use does not grow with
      // the channel's count.
      const std::int64_t n = std::min<std::int64_t>(kChunkRecords, held - done);
      chunk.assign(static_cast<size_t>(n) * kRecordBytes, 0);
      // Records that cannot be read (past the end of a short file) are screened out.
      std::int64_t readable = n;
      // When a whole block cannot be read, the file size is taken again and only the complete
      // records still inside it are retried. If that fails too, the block counts as empty and the
      // loop moves on to the next one.
      if (!file.read_at((ch.firstRecord - 1 + done) * kRecordBytes, chunk.data(), chunk.size())) {
        const std::int64_t size = file.size();
        const std::int64_t start = (ch.firstRecord - 1 + done) * kRecordBytes;
        readable = size > start ? std::min<std::int64_t>(n, (size - start) / kRecordBytes) : 0;
        if (readable > 0 && !file.read_at(start, chunk.data(), static_cast<size_t>(readable) * kRecordBytes))
          readable = 0;
      }
      for (std::int64_t k = 0; k < readable; ++k) {
        const RawRecord rec = decode(chunk.data() + k * kRecordBytes);
        // Records of nodes without a reach number, and records with a NaN height, are dropped
        // before the rasters see them. NaN would otherwise pass the height limits below, since a
        // comparison with it is false.
        if (list.GetNodeReach(rec.node) < 1 || std::isnan(rec.height)) continue;
        const float area = list.GetNodeAreaKm2(rec.node);
        const int nodeCol = list.GetNodeCol(rec.node), nodeRow = list.GetNodeRow(rec.node);
        // The rasters are filled before the area, width, radius and height limits apply, so they
        // also show records that the mask rejects.
        if (claim != nullptr) {
          const int c = nodeCol + rec.dcol, r = nodeRow + rec.drow;
          // The comparison is strict: of two nodes with equal area the earlier record keeps the
          // cell. As `claim` starts at 0, a node without a positive area claims nothing.
          if (claim->inside(c, r) && area > claim->val(c, r)) {
            const float depth = list.GetNodeDepth(rec.node);
            delev->val(c, r) = rec.height;
            dcd->val(c, r) = depth > 0.0f ? rec.height / depth : -9999.0f;
            claim->val(c, r) = area;
          }
        }
        if (run.areaTest && area < *o.minArea) continue;
        const float width = list.GetNodeWidth(rec.node);
        if (run.widthTest && width < *o.minWidth) continue;
        // The search radius is given in channel widths. Offsets of 3 and 4 cells of size 10 lie 50
        // away; a width of 5 and a radius of 8 allow 40, so that record is dropped.
        if (run.radiusTest) {
          const double off = cs * std::sqrt(static_cast<double>(rec.dcol) * rec.dcol +
                                            static_cast<double>(rec.drow) * rec.drow);
          if (off > static_cast<double>(width * *o.maxSearchRadius)) continue;
        }
        // Unless `isElevation` is set, `height` is a multiple of channel depth: a record 3 high at
        // a node 1.5 deep is 2 depths up and passes a limit of 2, since equality is accepted. A
        // node without a positive depth ends the whole pass, because the ratio cannot be formed.
        if (!metres) {
          const float depth = list.GetNodeDepth(rec.node);
          if (depth <= 0.0f) {
            fail("Channel depths are not available");
            return false;
          }
          if (rec.height / depth > height) continue;
        } else if (rec.height > height) {
          continue;
        }
        if (nodeCol < 1) {
          fail("Channel column outside clipped extent");
          return false;
        }
        if (nodeRow < 1) {
          fail("Channel row outside clipped extent");
          return false;
        }
        // Records are kept in file order. The root search below depends on it, as it stops at the
        // first record whose node leaves the channel.
        run.valFloor.push_back({rec.node, rec.dcol, rec.drow, rec.height});
        ++ch.blockCount;
        anyAccepted = true;
        // The extent grows to take in the cell plus a margin of 10 cells on each side, cut at the
        // DEM's bounds. With cells of size 10, x = 1000 widens it to at least 900 to 1100. The
        // margin leaves room for non-floor cells around the floor.
        double x = 0.0, y = 0.0;
        dem.GetXY(nodeCol + rec.dcol, nodeRow + rec.drow, x, y);
        ch.xmin = std::min(ch.xmin, std::max(dem.xmin, x - 10.0 * cs));
        ch.ymin = std::min(ch.ymin, std::max(dem.ymin, y - 10.0 * cs));
        ch.xmax = std::max(ch.xmax, std::min(dem.xmax, x + 10.0 * cs));
        ch.ymax = std::max(ch.ymax, std::min(dem.ymax, y + 10.0 * cs));
      }
      done += n;
    }
    // The root: the node of the first accepted record that leaves the channel, else the accepted
    // node of the largest area (the first of equal largest).
    if (ch.blockCount >= 2) {
      float best = -std::numeric_limits<float>::max();
      std::int64_t root = -9999;
      for (size_t k = ch.blockStart; k < ch.blockStart + ch.blockCount; ++k) {
        const std::int64_t node = run.valFloor[k].node;
        if (node < 1) {
          fail("Nodata node number in valfloor");
          return false;
        }
        const float area = list.GetNodeAreaKm2(node);
        if (area <= 0.0f) {
          fail("nodata area value in nodelist");
          return false;
        }
        if (area > best) {
          best = area;
          root = node;
        }
        // A node whose downstream neighbour is absent or in another channel is the channel's lower
        // end. It replaces the largest-area candidate at once and ends the search.
        const std::int64_t down = list.GetDownNode(node);
        if (down < 1 || list.GetNodeChannelID(down) != nodeChannel) {
          root = node;
          break;
        }
      }
      ch.root = root;
    }
  }
  return true;
}

}  // namespace

template <typename T>
bool make_channel_grid(GridT<T>& grid, const ChannelFloor& frame, const DEM_TYPE& dem, float fill,
                       const char* name) {
  // The caller may pass a grid that is still in use from an earlier step; it is released before
  // the new one is made.
  if (grid.sized) DestroyGrid(grid);
  // The product is formed in 64 bits, as columns times rows can exceed the range of int.
  const std::int64_t cells = static_cast<std::int64_t>(frame.ncols) * frame.nrows;
  if (!cells_fit_in_memory(cells, static_cast<std::int64_t>(sizeof(T)))) {
    fail(std::string("CreateGrid failed for ") + name);
    return false;
  }
  CreateGridOptions o;
  o.ncols = frame.ncols;
  o.nrows = frame.nrows;
  o.xmin = frame.xmin;
  o.ymin = frame.ymin;
  o.cellsize = dem.cellsize;
  o.initialValue = fill;
  o.units = dem.units;
  CreateGrid(grid, o);
  // A grid placed on disk is refused as well, because delineation indexes the `cells` vector of
  // these grids directly.
  if (grid.status != 0 || grid.onDisk) {
    if (grid.sized) DestroyGrid(grid);
    fail(std::string("CreateGrid failed for ") + name);
    return false;
  }
  return true;
}
// The template body is visible only in this source file, so the cell types that other sources use
// must be instantiated here. A new cell type needs its own line, or linking fails.
template bool make_channel_grid(I4GRID_TYPE&, const ChannelFloor&, const DEM_TYPE&, float, const char*);
template bool make_channel_grid(I8GRID_TYPE&, const ChannelFloor&, const DEM_TYPE&, float, const char*);
template bool make_channel_grid(R4GRID_TYPE&, const ChannelFloor&, const DEM_TYPE&, float, const char*);

// The radius is 2500 when no parameter file is named, when it cannot be opened or when it lacks
// the keyword; none of these is an error. Only a MAX RADIUS line with a missing or unreadable
// value returns false.
bool read_mask_max_radius(const CHANNELNODELIST_TYPE& list, float& maxRadius) {
  maxRadius = 2500.0f;
  if (is_blank(list.valleyParameterFile)) return true;
  INPUTFILETYPE in = NewInputFile(list.valleyParameterFile);
  if (in.status != 0) return true;
  std::string keyword;
  std::vector<std::string> args;
  bool ok = true;
  for (in.GetLine(&keyword, &args); in.status == 0; in.GetLine(&keyword, &args)) {
    // The keyword is matched as a substring, and the first line that contains it decides; later
    // ones are not read.
    if (keyword.find("MAX RADIUS") == std::string::npos) continue;
    if (args.empty() || !read_list_real(trim(args[0]), maxRadius)) {
      maxRadius = 2500.0f;
      fail("Error reading MAX RADIUS in " + std::string(trim(list.valleyParameterFile)));
      ok = false;
    }
    break;
  }
  in.CloseInputFile();
  return ok;
}

// Tabulates the distance of each cell offset from the centre, so that users of the kernel need no
// square roots. The radius is rounded to whole cells: 2500 over cells of size 10 gives R = 250 and
// offsets from -250 to 250.
void valley_mask_kernel(float maxRadius, double cellsize, int& R, OffsetSquare<float>& dist) {
  R = static_cast<int>(std::lround(static_cast<double>(maxRadius) / cellsize));
  if (R < 0) R = 0;
  dist.assign(R, std::numeric_limits<float>::max());
  for (int j = -R; j <= R; ++j)
    for (int i = -R; i <= R; ++i) {
      const auto d =
          static_cast<float>(cellsize * static_cast<double>(std::sqrt(static_cast<float>(i * i + j * j))));
      // Offsets beyond the radius keep the largest float and so never look near. This matters for
      // the corners of the square, and where R was rounded up: radius 25 with cells of size 10
      // gives R = 3, but offset 3 lies 30 away.
      if (d <= maxRadius) dist.at(i, j) = d;
    }
}

namespace {

// The reach width sums, when asked for: one slot per reach number from the lowest to the highest
// reach of the list, in `o.valWidth` and beside it the run's reach lengths. False after a report.
bool prepare_reach_sums(ValleyMaskRun& run) {
  const CHANNELNODELIST_TYPE& list = run.list;
  const ValleyFloorMaskOptions& o = run.opt;
  ReachValleyWidths& w = *o.valWidth;
  std::int32_t lo = std::numeric_limits<std::int32_t>::max(), hi = 0;
  // Nodes are numbered from 1, and the scan stops at the smaller of the stated node count and the
  // number of nodes held.
  const std::int64_t n = std::min(list.nnodes, list.node.size());
  for (std::int64_t i = 1; i <= n; ++i) {
    const std::int32_t r = list.GetNodeReach(i);
    if (r < 1) continue;
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  try {
    // A reach's slot is its number minus `first`. Reaches 5 to 9 give `first` = 5 and five slots,
    // with reach 7 in slot 2. Without any reach the vectors are empty and `first` is 1.
    w.first = hi >= lo ? lo : 1;
    w.width.assign(hi >= lo ? static_cast<size_t>(hi - lo + 1) : 0, 0.0f);
    // The lengths share the slots of the widths; `finish_valley_mask` divides the two index by
    // index, so they must keep the same size.
    run.reachLen.assign(w.width.size(), 0.0f);
  } catch (const std::bad_alloc&) {
    fail_object("valWidth, reachLen");
    return false;
  }
  if (o.byArea.value_or(false))
    console().free_line("Valley width based on polygon area divided by polygon length");
  return true;
}

// The channel records of the valley file: every channel, or only `channelID` when it is 1 or
// more, into the run's channels with their extents unset, and room reserved for their floor
// records. False after a report.
bool read_channel_records(ValleyMaskRun& run, const BinaryFile& file, const std::string& fileName,
                          std::int32_t channelID) {
  unsigned char rec[kRecordBytes];
  if (!file.read_at(0, rec, kRecordBytes)) {
    fail_file(3, fileName);
    return false;
  }
  // Record 1 is the header: the number of channels, then the number of cell records, 8 bytes each.
  // The channel records follow as records 2 to nChannels + 1.
  const std::int64_t nChannels = get_le<std::int64_t>(rec);
  const std::int64_t nRecords = get_le<std::int64_t>(rec + 8);
  if (nChannels < 1) {
    fail("Valley_ID.dat file indicates zero channels");
    return false;
  }
  if (nRecords < 1) {
    fail("Valley_ID.dat file indicates zero records");
    return false;
  }
  std::int64_t total = 0;
  if (channelID < 1) {
    console().free_line("  All channels");
    for (std::int64_t k = 2; k <= nChannels + 1; ++k) {
      if (!file.read_at((k - 1) * kRecordBytes, rec, kRecordBytes)) {
        fail_file(3, fileName);
        return false;
      }
      // A channel record holds the ID at byte 0, the number of its first cell record at byte 4 and
      // its record count at byte 12. The middle field is 8 bytes wide and starts off an 8-byte
      // boundary, so it is decoded from the bytes.
      run.channels.push_back(
          {get_le<std::int32_t>(rec), get_le<std::int64_t>(rec + 4), get_le<std::int32_t>(rec + 12)});
      total += run.channels.back().count;
    }
  } else {
    console().free_line("  Channel ID: " + free_int(channelID));
    bool found = false;
    for (std::int64_t k = 2; k <= nChannels + 1; ++k) {
      if (!file.read_at((k - 1) * kRecordBytes, rec, kRecordBytes)) {
        fail_file(3, fileName);
        return false;
      }
      if (get_le<std::int32_t>(rec) != channelID) continue;
      const ValleyMaskChannel ch{get_le<std::int32_t>(rec), get_le<std::int64_t>(rec + 4),
                                 get_le<std::int32_t>(rec + 12)};
      // An empty channel is an error only when it was asked for by ID. When all channels are read
      // it stays in the list and the first pass skips it.
      if (ch.count < 1) {
        fail("Requested channel ID has no associated DEM cells");
        return false;
      }
      run.channels.push_back(ch);
      total = ch.count;
      found = true;
      break;
    }
    if (!found) {
      fail("Requested channel ID not found in valley floor data file");
      return false;
    }
  }
  if (total < 1) {
    fail("Zero records read from valley_ID.dat file");
    return false;
  }
  for (ValleyMaskChannel& ch : run.channels) {
    // The extents start inside out, so the first accepted cell sets all four sides. A channel that
    // accepts nothing stays inside out and does not affect the combined extent of the mask.
    ch.xmin = ch.ymin = std::numeric_limits<double>::max();
    ch.xmax = ch.ymax = -9999.0;
  }
  try {
    // Room is reserved for all records, though screening may drop many, so that a shortage of
    // memory is reported here and not in the middle of the pass.
    run.valFloor.reserve(static_cast<size_t>(total));
  } catch (const std::bad_alloc&) {
    console().free_line("numRec: " + free_int(total));
    fail_object("valFloor");
    return false;
  }
  return true;
}

// The height rasters on the DEM frame, in memory: heights and heights in channel depths (-9999
// where unset) and the claiming node's area (0). False when one cannot be made (reported for the
// first).
bool make_height_rasters(const DEM_TYPE& dem, R4GRID_TYPE& delev, R4GRID_TYPE& dcd, R4GRID_TYPE& claim) {
  CreateGridOptions g;
  g.templateHeader = &dem;
  g.onDisk = false;
  g.initialValue = -9999.0f;
  CreateGrid(delev, g);
  if (delev.status != 0 || delev.onDisk) {
    fail("CreateGrid failed for delev");
    return false;
  }
  CreateGrid(dcd, g);
  // Areas start at 0 and not at -9999, so that only a node with a positive area can claim a cell.
  g.initialValue = 0.0f;
  CreateGrid(claim, g);
  return !(dcd.status != 0 || dcd.onDisk || claim.status != 0 || claim.onDisk);
}

// The height rasters written beside the DEM and released.
void write_height_rasters(const DEM_TYPE& dem, R4GRID_TYPE& delev, R4GRID_TYPE& dcd, R4GRID_TYPE& claim) {
  // The claimed areas serve only to choose between records during the first pass; they are
  // released unwritten.
  DestroyGrid(claim);
  const std::string base = std::string(trim(dem.path));
  const std::string id(trim(dem.DEMID));
  WritefltR4(delev, base + "delElev_" + id);
  if (delev.status == 0) console().free_line("Created grid " + base + "delElev_" + id);
  WritefltR4(dcd, base + "dcd_" + id);
  if (dcd.status == 0) console().free_line("Created grid " + base + "dcd_" + id);
  DestroyGrid(delev);
  DestroyGrid(dcd);
}

// The lines saying that no channel met the criteria, with the limits that applied.
void report_none_accepted(const ValleyMaskRun& run) {
  console().empty_line();
  console().free_line("No channels met criteria for delineation of valley floor");
  if (run.widthTest) console().free_line("Minimum width: " + free_real(*run.opt.minWidth));
  if (run.areaTest) console().free_line("Minimum drainage area: " + free_real(*run.opt.minArea));
  console().empty_line();
}

// The kernel of MAX RADIUS and the mask grid over the extents of all channels, in memory. False
// after a report.
bool make_valley_mask(ValleyMaskRun& run) {
  valley_mask_kernel(run.maxRadius, run.cellsize, run.R, run.dist);
  // The combined extent covers all channels, including those without a root. It has meaning only
  // if at least one record was accepted, which the caller checks first.
  double oxmin = std::numeric_limits<double>::max(), oymin = oxmin, oxmax = -9999.0, oymax = -9999.0;
  for (const ValleyMaskChannel& ch : run.channels) {
    oxmin = std::min(oxmin, ch.xmin);
    oymin = std::min(oymin, ch.ymin);
    oxmax = std::max(oxmax, ch.xmax);
    oymax = std::max(oymax, ch.ymax);
  }
  // An extent of 900 to 1100 with cells of size 10 gives 200.001 / 10, cut to 20, plus 1 = 21
  // columns, as both end cells count. The 0.001 keeps rounding error from turning 20 into 19.
  const int ncols = static_cast<int>((oxmax + (0.001 - oxmin)) / run.cellsize) + 1;
  const int nrows = static_cast<int>((oymax + (0.001 - oymin)) / run.cellsize) + 1;
  CreateGridOptions g;
  g.ncols = ncols;
  g.nrows = nrows;
  g.xmin = oxmin;
  g.ymin = oymin;
  g.cellsize = run.cellsize;
  g.initialValue = 0.0f;
  g.onDisk = false;
  if (run.dem.units == 'f') g.units = 'f';
  // When the cells do not fit in memory the grid is not created, and the check below reports it
  // through `sized`. The 4 is the size in bytes of a mask cell.
  if (cells_fit_in_memory(static_cast<std::int64_t>(ncols) * nrows, 4)) CreateGrid(run.valleyMask, g);
  if (!run.valleyMask.sized || run.valleyMask.status != 0 || run.valleyMask.onDisk) {
    fail("CreateGrid failed for valleyMask");
    return false;
  }
  return true;
}

// The results: reach widths as width sums over reach lengths, and the mask raster when asked for.
// False after a report when the raster cannot be written.
bool finish_valley_mask(ValleyMaskRun& run) {
  const ValleyFloorMaskOptions& o = run.opt;
  if (o.valWidth != nullptr) {
    std::vector<float>& w = o.valWidth->width;
    // A width sum of 5000 over a reach length of 200 becomes 25. Reaches with no length keep their
    // sum, which avoids a division by zero.
    for (size_t r = 0; r < w.size(); ++r)
      if (run.reachLen[r] > 0.0f) w[r] /= run.reachLen[r];
  }
  if (o.outFile) {
    const std::string name(trim(*o.outFile));
    WritefltI4(run.valleyMask, name);
    if (run.valleyMask.status != 0) {
      fail("writeFlt failed for " + name);
      return false;
    }
    console().free_line("Created valley-floor-mask raster file " + name);
  }
  return true;
}

}  // namespace

// The phases in order: the settings, the reach sums, the channel records of the valley file, the
// height rasters around the first pass over the floor records, the mask grid, each channel's
// floor delineated and measured, and the results.
void ValleyFloorMask(CHANNELNODELIST_TYPE& list, DEM_TYPE& dem, std::int32_t channelID, float height,
                     const ValleyFloorMaskOptions& o) {
  // The status stays -1 on every early return, including the one where no record met the criteria;
  // only the last line sets 0.
  list.status = -1;
  console().free_line("Calculating valley floor mask");
  ValleyMaskRun run(list, dem, o);
  // A limit that is unset, zero or negative switches its test off. Later code reads the optional
  // limits only behind these flags, so the flags must be set before the first pass.
  run.areaTest = o.minArea && *o.minArea > 0.0f;
  run.widthTest = o.minWidth && *o.minWidth > 0.0f;
  run.radiusTest = o.maxSearchRadius && *o.maxSearchRadius > 0.0f;
  run.debug = channel_node_module_state().debugMode;
  run.cellsize = dem.cellsize;
  if (!read_mask_max_radius(list, run.maxRadius)) return;
  if (o.valWidth != nullptr && !prepare_reach_sums(run)) return;

  const std::string fileName = valley_file_name(list);
  BinaryFile file;
  {
    UnitHold unit(fileName);
    if (!file.open_existing(fileName)) {
      fail_file(1, fileName);
      return;
    }
  }
  if (!read_channel_records(run, file, fileName, channelID)) return;

  // The height rasters: each cell shows the record of the node of the largest drainage area.
  const bool rasters = o.makeRasters.value_or(false);
  R4GRID_TYPE delev, dcd, claim;
  // Releases whichever rasters are still held on any way out of the function. It is declared after
  // the grids, so it runs before they are destroyed.
  struct Rasters {
    R4GRID_TYPE *a, *b, *c;
    ~Rasters() {
      for (R4GRID_TYPE* g : {a, b, c})
        if (g->sized) DestroyGrid(*g);
    }
  } rastersGuard{&delev, &dcd, &claim};
  if (rasters && !make_height_rasters(dem, delev, dcd, claim)) return;

  bool anyAccepted = false;
  if (!first_pass(run, file, fileName, height, rasters ? &delev : nullptr, rasters ? &dcd : nullptr,
                  rasters ? &claim : nullptr, anyAccepted))
    return;
  // The rasters are written before the check for accepted records, so they are produced even when
  // no channel meets the criteria.
  if (rasters) write_height_rasters(dem, delev, dcd, claim);
  if (!anyAccepted) {
    report_none_accepted(run);
    return;
  }
  // From here on the accepted records are taken from `valFloor`, and the file is no longer needed.
  file.close();

  if (!make_valley_mask(run)) return;
  // Channels are delineated in the order of the file. A channel writes its label only into mask
  // cells that are still below 1, so where floors overlap the earlier channel keeps the cell.
  for (ValleyMaskChannel& ch : run.channels) {
    if (ch.root == -9999) continue;
    // A failure in one channel ends the run before any result is finished: the mask is not written
    // and the reach sums are not divided.
    if (!delineate_channel_floor(run, ch)) return;
  }
  if (!finish_valley_mask(run)) return;
  DestroyGrid(run.valleyMask);
  list.status = 0;
}

}  // namespace kestrand
