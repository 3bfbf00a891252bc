#include "variants/oldclass/grad_plan.h"

#include <algorithm>
#include <cmath>

#include "inputfile/error_list.h"
#include "platform/console.h"
#include "variants/oldclass/layer_cells.h"

namespace kestrand::oldclass {

namespace {

constexpr const char* kCalcGradPlanRoutine = "CalcGradPlan in DEM_MODULE";

void report(const char* message) {
  report_now(1000, {.routine = kCalcGradPlanRoutine, .message = message});
}

// The gradient and plan curvature of the centre of a 3 x 3 stencil at spacing d (metres), the
// nine elevations in the order NW, N, NE, W, C, E, SW, S, SE.
void fit(const double z[9], double d, float& gradient, float& curvature) {
  const double nw = z[0], n = z[1], ne = z[2], w = z[3], c = z[4], e = z[5], sw = z[6], s = z[7], se = z[8];
  const double g = (e - w) / (2.0 * d);
  const double h = (n - s) / (2.0 * d);
  const double m = g * g + h * h;
  if (!(m > 0.0)) {
    gradient = 0.0f;
    curvature = 0.0f;
    return;
  }
  gradient = static_cast<float>(std::sqrt(m));
  const double k = d * d;
  const double dz = ((w + e) / 2.0 - c) / k;
  const double ez = ((n + s) / 2.0 - c) / k;
  const double fz = (ne - nw + sw - se) / (4.0 * k);
  curvature = static_cast<float>(2.0 * (ez * g * g - fz * g * h + dz * h * h) / m);
}

}  // namespace

void CalcGradPlan(DEM_TYPE& dem, std::optional<bool> useExisting) {
  dem.status = -1;
  if (useExisting.value_or(false)) {
    dem.GetGrad();
    if (dem.status == 0) {
      dem.GetPlan();
      if (dem.status == 0) {
        console().free_line("Read existing slope and plan curvature files");
        dem.status = 0;
        return;
      }
      console().free_line("Unable to read existing slope and plan curvature files");
    }
    dem.status = -1;
  }
  console().free_line("Calculating slope and plan curvature");
  console().empty_line();

  const double cellsize = dem.cellsize;
  const double cells = static_cast<double>(dem.radius) / cellsize;
  const long radiusCells = std::isfinite(cells) && std::fabs(cells) < 1.0e9 ? std::lround(cells) : 0;
  if (radiusCells < 1) {
    report("Radius is less than cellsize");
    dem.status = -1;
    return;
  }
  CreateGridOptions o;
  o.templateHeader = &dem;
  o.nodata = -9999.0f;
  o.initialValue = -9999.0f;
  CreateGrid(dem.grad, o);
  if (dem.grad.status != 0) {
    report("CreateGrid failed for grad");
    dem.status = -1;
    return;
  }
  CreateGrid(dem.plan, o);
  if (dem.plan.status != 0) {
    report("CreateGrid failed for plan");
    dem.status = -1;
    return;
  }

  const int ncols = dem.ncols;
  const int nrows = dem.nrows;
  const LayerCells elev(dem, dem.elev, &DEM_TYPE::elevationColRow);
  LayerCells grad(dem, dem.grad, &DEM_TYPE::grad_, &DEM_TYPE::setGrad);
  LayerCells plan(dem, dem.plan, &DEM_TYPE::plan_, &DEM_TYPE::setPlan);
  auto z_at = [&](int c, int r) { return elev.get(c, r); };

  // First pass: interior cells, the stencil shrunk until all nine elevations are positive.
  for (int k = 2; k <= nrows - 1; ++k) {
    for (int l = 2; l <= ncols - 1; ++l) {
      long n = std::min<long>({ncols - l, nrows - k, k - 1, l - 1, radiusCells});
      for (; n > 0; --n) {
        const int s = static_cast<int>(n);
        const double z[9] = {z_at(l - s, k - s), z_at(l, k - s), z_at(l + s, k - s),
                             z_at(l - s, k),     z_at(l, k),     z_at(l + s, k),
                             z_at(l - s, k + s), z_at(l, k + s), z_at(l + s, k + s)};
        if (!std::all_of(z, z + 9, [](double v) { return v > 0.0; })) continue;
        float gradient = 0.0f;
        float curvature = 0.0f;
        fit(z, static_cast<double>(s) * cellsize, gradient, curvature);
        grad.set(l, k, gradient);
        plan.set(l, k, curvature);
        break;
      }
    }
  }

  // Second pass: a cell with a positive elevation and no value yet takes the mean of its window
  // (clipped to the grid, the cell included): the sum of the gradients and curvatures, negative
  // ones counted as 0, over the number of cells whose elevation is 0 or more. In place, so cells
  // filled earlier count with their new values.
  for (int k = 1; k <= nrows; ++k) {
    for (int l = 1; l <= ncols; ++l) {
      if (!(grad.get(l, k) < 0.0f) || !(z_at(l, k) > 0.0f)) continue;
      int count = 0;
      float sumGrad = 0.0f;
      float sumPlan = 0.0f;
      for (int r = std::max(1, k - 1); r <= std::min(nrows, k + 1); ++r) {
        for (int c = std::max(1, l - 1); c <= std::min(ncols, l + 1); ++c) {
          if (z_at(c, r) >= 0.0f) ++count;
          sumGrad += 1.0f * std::max(grad.get(c, r), 0.0f);
          sumPlan += 1.0f * std::max(plan.get(c, r), 0.0f);
        }
      }
      if (count > 0) {
        grad.set(l, k, sumGrad / static_cast<float>(count));
        plan.set(l, k, sumPlan / static_cast<float>(count));
      }
    }
  }
  console().free_line("Slope and plan curvature calculated");
  dem.status = 0;
}

}  // namespace kestrand::oldclass
