// The reports of `AccumulateFlow`'s steps: the routine names they print under, the one-line report
// of a failed step (code 1000) and the switches of a scratch-file grid to row or cell access that
// report when they fail. Every report is printed at once through the error list.
#pragma once

#include <string>

#include "grid/grid.h"
#include "inputfile/error_list.h"

namespace kestrand::flow_accumulation {

inline constexpr const char* kAccumulateRoutine = "AccumulateFlow in DEM_Modul";
inline constexpr const char* kDpareaRoutine = "dparea1_con in DEM_module";

[[gnu::cold]] inline void report(const std::string& message) {
  report_now(1000, {.routine = kAccumulateRoutine, .message = message});
}

// Row or cell access for a grid kept in a scratch file; false after a report.
inline bool row_access(GRID_HEADER& g, const char* failure) {
  if (!g.onDisk || g.rowAccess) return true;
  g.setRowAccess();
  if (g.status == 0) return true;
  report(failure);
  return false;
}
inline bool cell_access(GRID_HEADER& g, const char* failure) {
  if (!g.onDisk || g.cellAccess) return true;
  g.setCellAccess();
  if (g.status == 0) return true;
  report(failure);
  return false;
}

}  // namespace kestrand::flow_accumulation
