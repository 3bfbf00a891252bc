// Halbrune's composite yield distributions: each level's quantile probabilities (from its table's
// header) and each wing's yields at them, and the mixture of a wing's levels, each weighted by the
// wing's probability of that level, read at the output quantiles. Levels 0..n; sorted positions
// and quantiles 1-based in comments. Fatal failures stop the run (RunStopped) after their report.
#pragma once

#include <cstdint>
#include <vector>

#include "halbrune/wing_arrays.h"
#include "halbrune/yield_input.h"

namespace kestrand::halbrune {

// The quantile probabilities of one level: 0 (the minimum), the header's labels, 1 (the maximum).
struct QUANTILESET_TYPE {
  std::int32_t nQuantiles = 0;
  std::vector<double> probability;
};

// A header label as a probability: the text after an operator ("Q=50"), one leading lower-case
// "p" removed, read as a real, a value above 1 taken as a percentage; false when it is no number.
bool quantile_label(const std::string& label, double& probability);

// Reads every level's header into `sets` (levels 0..n).
void ReadQuantileSets(const YieldSettings& s, std::vector<QUANTILESET_TYPE>& sets, ErrorList& errors,
                      Console& console);

// Reads every level's yields into the wings' `level` arrays. Every table must list exactly the
// wings of the level-0 table, each line with its header's field count.
void ReadYields(const YieldSettings& s, const std::vector<QUANTILESET_TYPE>& sets, WingArrays& a,
                ErrorList& errors);

// The mixture of one wing's levels. Work arrays are sized once and reused for every wing; each
// wing costs one sort of its N yields and, per quantile segment, a scan and a suffix addition
// over at most N positions (N = the sum of the levels' quantile counts, tens in practice).
class CompositeCdf {
 public:
  // `outYield` receives one yield per output quantile (0 everywhere when no yield is positive).
  void compute(const WINGYIELD_TYPE& wing, const std::vector<QUANTILESET_TYPE>& sets,
               const std::vector<double>& outQuant, std::vector<double>& outYield, ErrorList& errors);

 private:
  std::vector<double> yields_;
  std::vector<std::int32_t> ord_;
  std::vector<double> sorted_;
  std::vector<double> proportion_;
};

}  // namespace kestrand::halbrune
