// Mirrabel's program data: every grid, table and record the stages of one run share, in one context
// object (`MirrabelData`) that the main procedure owns and hands to each stage, with the constant D8
// tables of this program. Columns and rows are 1-based (row 1 the northern row); framed grids add
// the border ring 0 and NCOLS + 1, NROWS + 1. Nothing here fails or reports.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mirrabel/code_grid.h"
#include "mirrabel/fraction_grid.h"
#include "mirrabel/framed_grid.h"
#include "mirrabel/full_grid.h"
#include "mirrabel/hillslope_grid.h"
#include "mirrabel/ofe_search.h"
#include "mirrabel/reach_grid.h"
#include "platform/console.h"

namespace kestrand::mirrabel {

// This program's D8 index: 1 to 8 clockwise from east (E, SE, S, SW, W, NW, N, NE), the order of the
// ESRI D8 codes 1, 2, 4, ..., 128 of its flow-direction file; it is not the D8 code of the shared
// library. Entry 0 of DC and DR is 0. Rows count southward.
inline constexpr std::array<std::int32_t, 9> DC = {0, 1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr std::array<std::int32_t, 9> DR = {0, 0, 1, 1, 1, 0, -1, -1, -1};
// CHKDIR(k): the ESRI code that neighbour k holds when it drains into the centre cell.
inline constexpr std::array<std::int32_t, 9> CHKDIR = {0, 16, 32, 64, 128, 1, 2, 4, 8};

// DOWN_CELL(code): the D8 index of an ESRI D8 code, 0 for every other value (also outside 1..128).
constexpr std::int32_t DOWN_CELL(std::int32_t code) {
  switch (code) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 3;
    case 8:
      return 4;
    case 16:
      return 5;
    case 32:
      return 6;
    case 64:
      return 7;
    case 128:
      return 8;
    default:
      return 0;
  }
}

inline constexpr float RADIAN_TO_DEGREE = 57.29578f;
// Most overland-flow elements (OFEs) per hillslope profile (the search's "NOFE").
inline constexpr std::int32_t MAXOFE = 3;
// Smallest change of mean gradient that makes a gradient-segment break.
inline constexpr float DMEANMIN = 0.02f;
// The largest finite 4-byte float, the start of every break-point search.
inline constexpr float kLargestFloat = std::numeric_limits<float>::max();
// NGRID's border ring, -(2^31 - 1).
inline constexpr std::int32_t kRingReach = ReachGrid::kRing;
// IDGRID's border ring.
inline constexpr std::int32_t kRingHillslope = HillslopeGrid::kRing;
// Growth step of the tracer's work arrays and of the bank arrays (per reach point).
inline constexpr std::int32_t kGrowth = 500;

// The fire-severity matrix of "fuels.txt": flame-length class limits FLAMEHEIGHT(0..NFLAME) with
// FLAMEHEIGHT(0) = 0, and SEVERITY(0..NFUEL, 0..NFLAME + 1), row 0 and column 0 all 0.
struct SeverityMatrix {
  std::int32_t NFLAME = 0;
  std::vector<float> FLAMEHEIGHT;
  std::int32_t NFUEL = 0;
  std::vector<std::int32_t> SEVERITY;  // row i (fuel model) holds NFLAME + 2 entries
  std::int32_t NSEVERITY = 0;

  std::int32_t& at(std::int32_t fuel, std::int32_t flame_class) {
    return SEVERITY[static_cast<std::size_t>(fuel) * static_cast<std::size_t>(NFLAME + 2) +
                    static_cast<std::size_t>(flame_class)];
  }
  std::int32_t at(std::int32_t fuel, std::int32_t flame_class) const {
    return SEVERITY[static_cast<std::size_t>(fuel) * static_cast<std::size_t>(NFLAME + 2) +
                    static_cast<std::size_t>(flame_class)];
  }
};

// One record of the reach shapefile. Point 1 is the downstream end, point NPOINTS the head cell.
// COL, ROW and UPREACH hold entries 1.. at [0..].
struct ReachRecord {
  std::int32_t ID = 0;
  std::int32_t NUP = 0;     // upstream reaches, the entries of UPREACH
  std::int32_t LAKEID = 0;  // 0 when the table has no lake field
  std::int32_t NPOINTS = 0;
  std::int32_t DOWNID = 0;  // NGRID at point 1: the downstream reach's ID, below 1 for none
  float CW = 0.0f;          // the "ACW" width value
  std::vector<std::int32_t> COL;
  std::vector<std::int32_t> ROW;
  std::vector<std::int32_t> UPREACH;  // IDs of the reaches flowing in, in file order
};

// One overland-flow element (OFE) of a hillslope. SLOPE(i) and ASEG(i), i = 1..NSEGS, at [i - 1];
// LSUM(i), i = 0..NSEGS, at [i].
struct OfeRecord {
  std::int32_t NSEGS = 0;
  std::int32_t OSEV = 0;
  std::int32_t OVEG = 0;
  float OAREA = 0.0f;    // cells
  float OSPAN = 0.0f;    // cell sizes
  float OLENGTH = 0.0f;  // cell sizes
  std::vector<float> SLOPE;
  std::vector<float> ASEG;
  std::vector<float> LSUM;
};

// One hillslope (one bank of one reach), named by its signed ID: +reach ID on the right bank,
// -reach ID on the left bank, looking downstream.
struct HillslopeRecord {
  std::int32_t NCELL = 0;  // traced cells; 0 = no hillslope
  std::int32_t NOFE = 0;
  float HAREA = 0.0f;    // cells
  float HASPECT = 0.0f;  // degrees
  float HWIDTH = 0.0f;   // cell sizes
  float HLENGTH = 0.0f;
  float HSPAN = 0.0f;
  std::vector<OfeRecord> OFE;  // OFE(1) at [0], the farthest from the channel
};

// One fire polygon (after the OFE choice, one OFE) of a profile.
struct FirePolygon {
  float PAREA = 0.0f;
  float PSPAN = 0.0f;
  std::int32_t PNCELL = 0;
  std::int32_t PSEV = 0;
};

// The hillslope records SLOPE(-MAXID..MAXID), held by signed ID in increasing order; an ID without
// a record reads as a new record (NCELL 0). Only hillslopes a reach touched are stored, so the cost
// follows the number of reaches, not the largest reach ID.
class HillslopeTable {
 public:
  HillslopeRecord& operator[](std::int32_t id) { return records_[id]; }
  const HillslopeRecord* find(std::int32_t id) const {
    auto it = records_.find(id);
    return it == records_.end() ? nullptr : &it->second;
  }
  const std::map<std::int32_t, HillslopeRecord>& records() const { return records_; }
  void clear() { records_.clear(); }

 private:
  std::map<std::int32_t, HillslopeRecord> records_;
};

// The seven work arrays of one trace (DIST .. FIREROW, entry k at [k - 1]); all share one length,
// 500 at first and 500 more at each growth, with their entries kept.
struct TraceArrays {
  std::vector<float> DIST, GRAD, AREA, ASP;
  std::vector<std::int32_t> FIRE, FIRECOL, FIREROW;

  std::int32_t size() const { return static_cast<std::int32_t>(DIST.size()); }
  void resize(std::int32_t n);
};

// One cell on the tracer's current chain: its column and row, its flat index in the framed and in
// the full grids, the distance it hands on, the next neighbour to test (1..8, 9 when done) and
// whether it was passed without a sample (TA 0 or less).
struct TraceFrame {
  std::int32_t col = 0;
  std::int32_t row = 0;
  std::size_t framed = 0;
  std::size_t full = 0;
  float L = 0.0f;
  std::int32_t next = 1;
  bool passed = false;
};

// The arrays of one bank of one reach (DISTRIGHT .. ROWRIGHT or DISTLEFT .. ROWLEFT), entry k at
// [k - 1]. They hold the bank's NCELL samples (and the profile's sentinel once the profile is
// ordered); SIZE is the length the bank's growth rule gives them (500 per reach point at first,
// then NCELL + N + 500 per point whenever a trace would fill it), kept as a number while the
// storage grows geometrically.
struct BankArrays {
  std::int32_t SIZE = 0;
  std::vector<float> DIST, GRAD, AREA, ASP;
  std::vector<std::int32_t> FIRE, COL, ROW;

  void start(std::int32_t size);
  void release();
};

inline void TraceArrays::resize(std::int32_t n) {
  const auto s = static_cast<std::size_t>(n);
  DIST.resize(s);
  GRAD.resize(s);
  AREA.resize(s);
  ASP.resize(s);
  FIRE.resize(s);
  FIREROW.resize(s);
  FIRECOL.resize(s);
}

inline void BankArrays::start(std::int32_t size) {
  release();
  SIZE = size;
}

inline void BankArrays::release() {
  SIZE = 0;
  for (auto* v : {&DIST, &GRAD, &AREA, &ASP}) std::vector<float>().swap(*v);
  for (auto* v : {&FIRE, &COL, &ROW}) std::vector<std::int32_t>().swap(*v);
}

// The program data of one run. Grids are allocated by the stage that fills them and released where
// the run no longer needs them.
struct MirrabelData {
  Console* console = nullptr;

  // Control values and names (texts keep the user's text; every use trims trailing blanks).
  char DRIVE = 'c';
  std::string CTLPATH;
  std::string DATAPATH;
  std::string GRIDID;
  std::string SHAPEFILE;
  std::string FUELFILE;
  std::string FLAMEFILE;

  // Grid geometry from the reference header; XMAX and YMAX in double precision.
  std::int32_t NCOLS = 0;
  std::int32_t NROWS = 0;
  double XLL = 0.0;
  double YLL = 0.0;
  float CELLSIZE = 0.0f;
  double XMAX = 0.0;
  double YMAX = 0.0;
  // The reference header's cell size read in double precision, for the headers the run writes.
  double header_cellsize = 0.0;

  SeverityMatrix matrix;
  std::vector<float> VEGCNT;  // VEGCNT(-1..NFUEL) at [0..NFUEL + 1]

  // Grids hold their values in the fewest bytes the values need: fuel models and severity classes
  // come from the severity matrix's range, flow directions from the 16-bit file.
  CodeGrid FUELGRID;                   // fuel model, -1 where missing
  CodeGrid FIREGRID;                   // fire-severity class
  FullGrid<std::int16_t> DIR;          // ESRI D8 code, -1 for values above 128
  FramedGrid<float> TA;                // hillslope fraction, while the outlines are mapped and painted
  FractionGrid FRACTION;               // TA as the hillslope stages read it, 1 byte a cell
  FramedGrid<std::uint8_t> INOUTLINE;  // 1 where a cell's centre lies inside a channel outline
  ReachGrid NGRID;                     // reach ID on channel cells, kRingReach on the ring
  FramedGrid<float> ASPECT;            // flow angle, radians; -9999 on the ring
  FramedGrid<float> GRADIENT;          // rise over run; -9999 on the ring
  // IDGRID (hillslope ID of traced cells; kRingHillslope on the ring) with FIRECLASS (OFE class of
  // profiled cells, -9999 elsewhere), FIRESLOPE (segment gradient of profiled cells, -1.0 elsewhere)
  // and FIREVEG (OFE vegetation class, -9999 elsewhere), in one grid.
  HillslopeGrid IDGRID;

  // Reaches and their network.
  std::int32_t NREACHES = 0;
  std::int32_t MINID = 0;
  std::int32_t MAXID = 0;
  std::vector<ReachRecord> REACH;
  std::unordered_map<std::int32_t, std::int32_t> reach_position;  // ID -> position in REACH (last wins)

  // Hillslopes.
  HillslopeTable SLOPE;
  TraceArrays trace;
  std::vector<TraceFrame> trace_chain;                 // the tracer's explicit stack, kept between traces
  std::unordered_set<std::size_t> trace_passed_cells;  // framed indices of passed cells on the chain
  BankArrays RIGHT;
  BankArrays LEFT;
  OfeSearch search;  // PNT, KEEPPNT, OFESEVERITY, KEEPSEVERITY and BESTMISS, kept between banks

  // Back to the state before a run (the console stays).
  void reset() {
    Console* keep = console;
    *this = MirrabelData();
    console = keep;
  }
};

}  // namespace kestrand::mirrabel
