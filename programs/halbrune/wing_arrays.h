// Halbrune's wings and reaches: the wing and reach IDs of the yield-quantile tables (levels 0..n),
// numbered in order of first appearance in the level-0 table (1-based, `wings[i - 1]` is wing i),
// and each wing's average probability of every severity level over its cells of the wing grid,
// the unburned level 0 taking the rest. Fatal failures stop the run (RunStopped) after a report.
#pragma once

#include <cstdint>
#include <vector>

#include "channel/network/id_index.h"
#include "grid/grid.h"
#include "halbrune/yield_input.h"
#include "inputfile/input_file.h"

namespace kestrand::halbrune {

// One wing's yields at the quantile probabilities of one level.
struct YIELDSET_TYPE {
  std::vector<double> yield;
};

struct WINGYIELD_TYPE {
  std::int32_t cellCount = 0;
  std::int64_t reachID = 0;
  std::int64_t wingID = 0;
  std::vector<double> prob;          // levels 0..n
  std::vector<YIELDSET_TYPE> level;  // levels 0..n
};

struct REACHYIELD_TYPE {
  std::int64_t reachID = 0;
  std::vector<double> yield;  // one per output quantile
};

struct WingArrays {
  IdIndex wingIndex;   // wing ID -> wing number (0: not a listed wing)
  IdIndex reachIndex;  // reach ID -> reach number
  std::vector<WINGYIELD_TYPE> wings;
  std::vector<REACHYIELD_TYPE> reach;
};

// Reads the ID ranges of every table, then numbers the wings and reaches of the level-0 table.
void BuildWingArrays(const YieldSettings& s, WingArrays& a, ErrorList& errors, Console& console);

// Averages the severity grids over each wing's cells (sampled at the wing grid's cell centres),
// then releases the wing grid and the severity grids. A wing without a cell keeps `cellCount` 0
// and zero probabilities, and one WARNING line names it. One pass over the wing grid's rows; only
// cells of listed wings query the n severity grids. A severity grid that does not lie on the wing
// grid's ground stops the run first, naming its raster.
void AverageSeverityProbabilities(YieldSettings& s, I4GRID_TYPE& wingGrid, WingArrays& a, ErrorList& errors,
                                  Console& console);

// Loads a yield-quantile table whole; a failure stops the run ("newInputFile failed for ").
INPUTFILETYPE load_yield_table(const std::string& name, ErrorList& errors);

// Reads fields 1 and 2 of a table's data line as reach and wing IDs; false when one is no integer
// (`which` then names it: "reachID" or "wingID").
bool read_ids(const std::vector<std::string>& fields, std::int64_t& reachID, std::int64_t& wingID,
              const char*& which);

}  // namespace kestrand::halbrune
