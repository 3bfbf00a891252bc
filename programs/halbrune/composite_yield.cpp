#include "halbrune/composite_yield.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "inputfile/input_file.h"
#include "inputfile/utilities.h"
#include "platform/fortran_format.h"
#include "platform/run_stop.h"
#include "platform/sorting.h"
#include "platform/text.h"
#include "variants/sediment/arguments.h"

namespace kestrand::halbrune {

namespace {

[[noreturn]] void stop_in_table(ErrorList& errors, const std::string& table, const std::string& message) {
  sediment::ReportError(errors, 1000, {.fileName = table, .message1 = message, .stop = true});
  throw RunStopped(message);  // not reached
}

bool read_real(const std::string& field, double& v) {
  return parse_list_real(trim(field), v);
}

// The rounding of a share of 4-byte probabilities: the spacing of 4-byte reals at 1.
constexpr double kShareRounding = std::numeric_limits<float>::epsilon();

}  // namespace

bool quantile_label(const std::string& label, double& probability) {
  std::string name, value;
  sediment::SplitArgument(label, name, value);
  std::string_view text = trim(value);
  if (!text.empty() && text.front() == 'p') text.remove_prefix(1);
  if (!read_list_real(text, probability)) return false;
  // A percentage; divided by 100 so that "p5" gives exactly the 0.05 of "0.05".
  if (probability > 1.0) probability /= 100.0;
  return true;
}

void ReadQuantileSets(const YieldSettings& s, std::vector<QUANTILESET_TYPE>& sets, ErrorList& errors,
                      Console& console) {
  console.free_line("Getting quantiles");
  sets.assign(s.WEPPoutFile.size(), QUANTILESET_TYPE{});
  std::vector<std::string> fields;
  for (size_t l = 0; l < s.WEPPoutFile.size(); ++l) {
    const std::string& name = s.WEPPoutFile[l];
    INPUTFILETYPE t = load_yield_table(name, errors);
    t.GetLine(nullptr, &fields);
    const int m = t.status == 0 ? static_cast<int>(fields.size()) : 0;
    // Fields 1 to 5 are the IDs, the minimum, the maximum and one more: a shorter header fits no line.
    if (m < 5) stop_in_table(errors, name, "Need at least five fields in the header of this table");
    QUANTILESET_TYPE& q = sets[l];
    q.nQuantiles = m - 3;
    q.probability.assign(static_cast<size_t>(q.nQuantiles), 0.0);
    q.probability.back() = 1.0;
    for (int j = 6; j <= m; ++j) {
      const std::string& label = fields[static_cast<size_t>(j - 1)];
      if (!quantile_label(label, q.probability[static_cast<size_t>(j - 5)])) {
        sediment::ReportError(errors, 1000, {.message1 = "Error reading quantile value", .print = true});
        console.free_line("Level: " + free_int(j - 4));
        console.free_line("Text: " + label);
        throw RunStopped("Error reading quantile value");
      }
    }
    t.CloseInputFile(false);
  }
}

void ReadYields(const YieldSettings& s, const std::vector<QUANTILESET_TYPE>& sets, WingArrays& a,
                ErrorList& errors) {
  std::vector<std::string> fields;
  std::vector<bool> seen;
  for (size_t l = 0; l < s.WEPPoutFile.size(); ++l) {
    const std::string& name = s.WEPPoutFile[l];
    const auto nq = static_cast<size_t>(sets[l].nQuantiles);
    for (WINGYIELD_TYPE& w : a.wings) w.level[l].yield.assign(nq, 0.0);
    seen.assign(a.wings.size(), false);
    INPUTFILETYPE t = load_yield_table(name, errors);
    t.GetLine(nullptr, &fields);
    const size_t m = fields.size();
    while (true) {
      t.GetLine(nullptr, &fields);
      if (t.status != 0) break;
      std::int64_t reachID = 0, wingID = 0;
      const char* which = nullptr;
      if (!read_ids(fields, reachID, wingID, which))
        stop_in_table(errors, name, std::string("Error reading ") + which);
      const std::int64_t i = a.wingIndex.get(wingID);
      if (i <= 0)
        stop_in_table(errors, name, "Wing " + free_int(wingID) + " is not listed in the level-0 table");
      if (fields.size() != m)
        stop_in_table(errors, name,
                      "The line of wing " + free_int(wingID) + " has " + free_int(fields.size()) +
                          " fields, the header " + free_int(static_cast<std::int64_t>(m)));
      std::vector<double>& y = a.wings[static_cast<size_t>(i - 1)].level[l].yield;
      if (!read_real(fields[2], y.front())) stop_in_table(errors, name, "Error reading Min");
      if (!read_real(fields[3], y.back())) stop_in_table(errors, name, "Error reading Max");
      for (size_t j = 6; j <= fields.size(); ++j)
        if (!read_real(fields[j - 1], y[j - 5])) stop_in_table(errors, name, "Error reading yield");
      seen[static_cast<size_t>(i - 1)] = true;
    }
    t.CloseInputFile(false);
    for (size_t i = 0; i < seen.size(); ++i)
      if (!seen[i])
        stop_in_table(errors, name, "Wing " + free_int(a.wings[i].wingID) + " is missing from this table");
  }
}

void CompositeCdf::compute(const WINGYIELD_TYPE& wing, const std::vector<QUANTILESET_TYPE>& sets,
                           const std::vector<double>& outQuant, std::vector<double>& outYield,
                           ErrorList& errors) {
  yields_.clear();
  for (const YIELDSET_TYPE& level : wing.level)
    yields_.insert(yields_.end(), level.yield.begin(), level.yield.end());
  const int n = static_cast<int>(yields_.size());
  ord_.resize(yields_.size());
  SortIndexR8(yields_, ord_);
  sorted_.resize(yields_.size());
  for (size_t p = 0; p < yields_.size(); ++p) sorted_[p] = yields_[static_cast<size_t>(ord_[p] - 1)];
  auto y = [&](int p) { return sorted_[static_cast<size_t>(p - 1)]; };
  auto prop = [&](int p) -> double& { return proportion_[static_cast<size_t>(p - 1)]; };

  int positive = n + 1;
  for (int p = 1; p <= n; ++p)
    if (y(p) > 0.0) {
      positive = p;
      break;
    }
  outYield.assign(outQuant.size(), 0.0);
  if (positive > n) return;

  // Each level's distribution as steps at its quantile yields: the mass between two quantiles sits
  // at the upper one, and equal yields share the position of their first occurrence.
  proportion_.assign(yields_.size(), 0.0);
  for (size_t l = 0; l < sets.size(); ++l) {
    const QUANTILESET_TYPE& q = sets[l];
    for (int j = 1; j < q.nQuantiles; ++j) {
      const double mass =
          (q.probability[static_cast<size_t>(j)] - q.probability[static_cast<size_t>(j - 1)]) * wing.prob[l];
      const double upper = wing.level[l].yield[static_cast<size_t>(j)];
      int p0 = 0;
      if (upper == 0.0) {
        p0 = 1;
      } else {
        for (int p = positive; p <= n; ++p)
          if (RealsEqual(upper, y(p))) {
            p0 = p;
            break;
          }
        if (p0 == 0) stop_run(errors, "No match to wing yield");
      }
      for (int p = p0; p <= n; ++p) prop(p) += mass;
    }
  }

  // Linear interpolation between neighbouring sorted positions, whatever level they come from. The
  // cumulative shares are sums of the levels' probabilities, which come from 4-byte cells: a share
  // within their rounding of a quantile has reached it (0.2f + 0.3f leave a share 1.5e-9 short of
  // 0.05, which would otherwise read a yield of 7e-10 where the yields say 0).
  for (size_t k = 0; k < outQuant.size(); ++k) {
    const double q = outQuant[k];
    int a = n;
    for (int p = 1; p <= n; ++p)
      if (prop(p) >= q - kShareRounding) {
        a = p;
        break;
      }
    if (a == 1 || RealsEqual(y(a), y(a - 1)) || std::fabs(prop(a) - q) <= kShareRounding) {
      outYield[k] = y(a);
      continue;
    }
    const double d = prop(a) - prop(a - 1);
    outYield[k] = d > 0.0 ? y(a - 1) + (y(a) - y(a - 1)) * (q - prop(a - 1)) / d : y(a);
  }
}

}  // namespace kestrand::halbrune
