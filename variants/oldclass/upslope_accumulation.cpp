// The upslope visitors. One body serves both methods; the recursion of first visits becomes an
// explicit stack of frames, each holding what one call keeps (its cell, entry length, result so far,
// plan curvature and the neighbour being visited), so the order of visits and every length are the
// recursion's. Layers are read straight from grids in memory, through the DEM's accessors otherwise.
#include "variants/oldclass/upslope_accumulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dem/base_node_file.h"
#include "dem/d8.h"
#include "inputfile/error_list.h"
#include "variants/oldclass/inflow_window.h"
#include "variants/oldclass/layer_cells.h"

namespace kestrand::oldclass {

namespace {

// The D8 code from neighbour i (S, SW, W, NW, N, NE, E, SE) to the centre.
constexpr std::int32_t kCodeToCentre[9] = {0, 3, 2, 1, 8, 7, 6, 5, 4};

inline int dc(int k) {
  return kSouthFirstColStep[static_cast<size_t>((k - 1) % 8 + 1)];
}
inline int dr(int k) {
  return kSouthFirstRowStep[static_cast<size_t>((k - 1) % 8 + 1)];
}

// The direction from neighbour i to the centre (the middle of its window), in 32 bits.
inline float window_middle(int i) {
  return static_cast<float>((i - 1) * kPi / 4.0);
}

// The entry of neighbour i's second receiver, seen from the neighbour: i + 5 when its angle lies
// past the middle of the window (clockwise), i + 3 otherwise.
inline int second_receiver(int i, float angle) {
  double t = angle;
  if (i == 1 && angle > 3.1415927f) t = angle - 2.0 * kPi;
  return t > kSouthFirstAngle[static_cast<size_t>(i + 1)] ? i + 5 : i + 3;
}

// What one call of a visitor keeps.
struct Frame {
  std::int32_t col;
  std::int32_t row;
  float entry;         // the length the call was given
  float longest;       // the result so far
  float plan;          // the cell's plan curvature (convergence)
  float share;         // the share of the neighbour whose visit is under way
  std::int8_t i;       // the neighbour being looked at (0 before the first)
  std::int8_t second;  // that neighbour's second receiver (taken from its angle before the visit)
  bool waiting;        // a visit of neighbour i is under way
};

template <bool Convergence>
class Visitor {
 public:
  explicit Visitor(UpslopeHost& host)
      : host_(host),
        dem_(host.dem),
        area_(dem_, dem_.area, &DEM_TYPE::AreaColRow, &DEM_TYPE::setArea),
        aspect_(dem_, dem_.aspect, &DEM_TYPE::Aspect_, &DEM_TYPE::setAspect),
        plan_(dem_, dem_.plan, &DEM_TYPE::plan_),
        check_(host.checkGrid),
        ncols_(host.dem.ncols),
        nrows_(host.dem.nrows) {}

  void run(int col, int row, float& length) {
    if (!dem_.inside(col, row)) return;
    stack_.clear();
    enter(col, row, length);
    float returned = 0.0f;
    while (!stack_.empty()) {
      const size_t top = stack_.size() - 1;
      if (stack_[top].waiting) {
        stack_[top].waiting = false;
        decide(stack_[top], stack_[top].i, stack_[top].share, stack_[top].second, returned);
      }
      bool descended = false;
      Frame* fr = &stack_[top];  // valid until the next push
      const int c = fr->col;
      const int r = fr->row;
      while (fr->i < 8) {
        const int i = ++fr->i;
        const int nc = c + kSouthFirstColStep[static_cast<size_t>(i)];
        const int nr = r + kSouthFirstRowStep[static_cast<size_t>(i)];
        if (nc < 1 || nc > ncols_ || nr < 1 || nr > nrows_) continue;
        const float a = aspect_.get(nc, nr);
        const float f = inflow_share_of(i, a);
        if (f == 0.0f) continue;
        const int second = second_receiver(i, a);
        if (area_.get(nc, nr) == 0.0f) {
          fr->share = f;
          fr->second = static_cast<std::int8_t>(second);
          fr->waiting = true;
          enter(nc, nr, 0.0f);
          descended = true;
          break;
        }
        decide(*fr, i, f, second, 0.0f);
      }
      if (!descended) {
        returned = stack_[top].longest;
        stack_.pop_back();
      }
    }
    length = returned;
  }

 private:
  void enter(int c, int r, float length) {
    area_.set(c, r, 1.0f);
    const float p = Convergence ? plan_.get(c, r) : 0.0f;
    stack_.push_back({c, r, length, length, p, 0.0f, 0, 0, false});
  }

  // The longest path through neighbour i when it has reached its threshold w; the centre becomes a
  // channel cell when that path is long enough.
  void threshold(Frame& fr, int i, float w, float an, float ln) {
    if (!(w > 0.0f && std::fabs(an) >= w)) return;
    const float l = kSouthFirstDistance[static_cast<size_t>(i)] + fr.entry + ln;
    fr.longest = std::max(fr.longest, l);
    if (l >= host_.context.minimumThresholdFlowLength) check_.set(fr.col, fr.row, -1.0f);
  }

  // Neighbour n becomes linked to the centre: its channel goes there, all of its area with it.
  void link(Frame& fr, int i, int nc, int nr, bool resetAngle, float& f, float recordArea) {
    check_.set(nc, nr, -2.0f);
    f = 1.0f;
    check_.set(fr.col, fr.row, -1.0f);
    if (resetAngle) aspect_.set(nc, nr, window_middle(i));
    write_node(i, nc, nr, recordArea);
  }

  void decide(Frame& fr, int i, float f, int second, float ln) {
    const int nc = fr.col + dc(i);
    const int nr = fr.row + dr(i);
    const float w = check_.get(nc, nr);
    const float ac = area_.get(fr.col, fr.row);
    const float an = area_.get(nc, nr);
    if constexpr (Convergence) {
      if (w >= 0.0f) {
        threshold(fr, i, w, an, ln);
      } else if (w == -3.0f) {
        link(fr, i, nc, nr, true, f, std::fabs(an));
      } else if (w == -1.0f) {
        if (f >= 0.999997f) {
          link(fr, i, nc, nr, false, f, std::fabs(an));
        } else if (f > 0.1f) {
          const int oc = nc + dc(second);
          const int orow = nr + dr(second);
          if (dem_.inside(oc, orow)) {
            if (fr.plan >= plan_.get(oc, orow)) {
              link(fr, i, nc, nr, true, f, std::fabs(an));
            } else {
              check_.set(nc, nr, -3.0f);
              f = 0.0f;
            }
          } else if (f >= 0.5f) {
            // The other receiver lies off the grid: this one takes the channel, which keeps -1.
            check_.set(fr.col, fr.row, -1.0f);
            f = 1.0f;
            aspect_.set(nc, nr, window_middle(i));
            write_node(i, nc, nr, std::fabs(an));
          } else {
            check_.set(nc, nr, -3.0f);
            f = 0.0f;
          }
        } else {
          check_.set(nc, nr, -3.0f);
          f = 0.0f;
        }
      } else {
        f = 0.0f;
      }
      area_.set(fr.col, fr.row, std::fabs(ac) + f * std::fabs(an));
    } else {
      // A negative area upstream stays negative downstream, its magnitude still accumulating.
      const float s = std::min(ac, an) < 0.0f ? -1.0f : 1.0f;
      if (w == -1.0f) {
        if (f >= 0.5f) {
          check_.set(nc, nr, -2.0f);
          check_.set(fr.col, fr.row, -1.0f);
          aspect_.set(nc, nr, window_middle(i));
          area_.set(fr.col, fr.row, s * (std::fabs(ac) + std::fabs(an)));
          write_node(i, nc, nr, area_.get(nc, nr));
        }
      } else if (w > 0.0f) {
        threshold(fr, i, w, area_.get(nc, nr), ln);
        area_.set(fr.col, fr.row, s * (std::fabs(ac) + f * std::fabs(an)));
      } else if (w == 0.0f) {
        area_.set(fr.col, fr.row, s * (std::fabs(ac) + f * std::fabs(an)));
      }
    }
  }

  // Appends the node record of neighbour (nc, nr), linked in direction i, as the next record.
  void write_node(int i, int nc, int nr, float area) {
    BaseNodeRecord rec;
    rec.x = dem_.xmin + (nc - 1.0) * dem_.cellsize;
    rec.y = dem_.ymin + (static_cast<double>(dem_.nrows) - nr) * dem_.cellsize;
    rec.d8 = kCodeToCentre[i];
    rec.elevation = dem_.elevationColRow(nc, nr);
    rec.area = area;
    unsigned char bytes[kBaseNodeRecordLength];
    encode_base_node_record(bytes, rec);
    ++host_.recordNumber;
    if (host_.nodeFile.write_at((host_.recordNumber - 1) * kBaseNodeRecordLength, bytes, sizeof bytes)) {
      ++host_.context.nodeCount;
    } else if (!host_.writeFailed) {
      host_.writeFailed = true;
      report_now(4, {.routine = "AccumulateFlow in DEM_class", .fileName = host_.nodeFile.path()});
    }
  }

  UpslopeHost& host_;
  DEM_TYPE& dem_;
  LayerCells area_;
  LayerCells aspect_;
  LayerCells plan_;
  GridCells check_;
  int ncols_;
  int nrows_;
  std::vector<Frame> stack_;
};

}  // namespace

void AccumulateUpslopeConvergence(UpslopeHost& host, int col, int row, float& length) {
  Visitor<true>(host).run(col, row, length);
}

void AccumulateUpslopeDescent(UpslopeHost& host, int col, int row, float& length) {
  Visitor<false>(host).run(col, row, length);
}

}  // namespace kestrand::oldclass
