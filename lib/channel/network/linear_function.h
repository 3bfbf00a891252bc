// The description of a function of a reach's real fields that `LinearFunc` evaluates for every
// reach: an intercept plus terms (coefficient times a product of field values, each optionally
// its natural logarithm and raised to a whole power), optionally read as the logarithm or the logit
// of the result, then held within constant or per-reach limits. Arrays are plain vectors (the
// first term, factor or constraint is element 0). Field names are compared without trailing blanks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrand {

// One term: `coefficient` times the product of its factors. The number of factors is the size of
// `powers`; `lnFactors` and `fields` hold at least that many. A power below 2 leaves the factor as
// it is. A term without factors adds its coefficient to every reach.
struct LinearTermType {
  std::vector<std::int32_t> powers;
  float coefficient = 0.0f;
  std::vector<bool> lnFactors;
  std::vector<std::string> fields;
};

// One limit, applied after the transform. `field` "NONE" (trailing blanks ignored): a constant
// limit `limit` (which must be set). Otherwise the field gives a limit per reach; with `limit` set
// it is also a threshold: the result takes the field's value when the limit is violated or when
// the result is at or below (`atOrBelow` true) or at or above (false) the threshold.
struct LinearConstraintType {
  std::optional<float> limit;
  std::string field = "NONE";
  bool upper = false;  // true: the result is lowered to the limit; false: raised to it
  std::optional<bool> atOrBelow;
};

struct LinearFunctionType {
  float intercept = 0.0f;
  bool LN = false;     // the sum is the natural logarithm of the result
  bool logit = false;  // the sum is the logit of the result (excludes LN)
  std::vector<LinearTermType> terms;
  std::optional<std::vector<LinearConstraintType>> constraints;  // absent: no limits
};

}  // namespace kestrand
