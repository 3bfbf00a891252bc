// Linear transforms of reach fields: a function of every reach's real fields (intercept, terms of
// field products, a logarithm or logit link, limits) evaluated into one array over the reaches.
#include "channel/network/linear_function.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "channel/network/channel_network.h"
#include "platform/console.h"
#include "platform/fortran_format.h"
#include "platform/text.h"

namespace kestrand {

namespace {

// The number of a real field ("R4" or "R8") named `name`; 0 when the table has none or its type is
// not real. A missing field is reported by the table's type lookup.
std::int32_t real_field(const CHANNELNETWORK_TYPE& net, std::string_view name) {
  const std::string type = net.FieldType(std::nullopt, std::string(trim_right(name)));
  const std::int32_t n = net.fieldNumber(name);
  return n >= 1 && !type.empty() && type[0] == 'R' ? n : 0;
}

}  // namespace

// Every pass runs over all reaches in record order: each factor reads its field once per reach
// into the term's work array, then the term is added in one pass. Arithmetic in 4-byte reals
// except the powers, which multiply in 8-byte reals. Peak memory: 8 bytes per reach.
void CHANNELNETWORK_TYPE::LinearFunc(const LinearFunctionType& function, std::vector<float>& result) {
  status = -1;
  std::vector<float>().swap(result);
  auto fail = [](std::string_view line) { console().free_line(line); };
  if (function.LN && function.logit) {
    fail("Cannot specify both LN and logit for LinearFunctionType argument");
    return;
  }
  const std::int64_t n = RecordCount() > 0 ? RecordCount() : 0;
  std::vector<float> work;
  try {
    result.assign(static_cast<size_t>(n), function.intercept);
    work.assign(static_cast<size_t>(n), 1.0f);
  } catch (const std::bad_alloc&) {
    std::vector<float>().swap(result);
    fail("ERROR in LinearFunc: cannot allocate val and scratch arrays");
    return;
  } catch (const std::length_error&) {
    std::vector<float>().swap(result);
    fail("ERROR in LinearFunc: cannot allocate val and scratch arrays");
    return;
  }

  for (const LinearTermType& term : function.terms) {
    std::fill(work.begin(), work.end(), 1.0f);
    for (size_t k = 0; k < term.powers.size(); ++k) {
      const std::string_view name =
          k < term.fields.size() ? std::string_view(term.fields[k]) : std::string_view();
      const std::int32_t field = name.empty() ? 0 : real_field(*this, name);
      if (field == 0) {
        fail("ERROR in LinearFunc: input field is not type REAL");
        return;
      }
      const bool ln = k < term.lnFactors.size() && term.lnFactors[k];
      const std::int32_t power = term.powers[k];
      for (std::int64_t r = 1; r <= n; ++r) {
        float x = 0.0f;
        ReadR4Value(field, r, x);
        if (ln) {
          if (x <= 0.0f) {
            fail("ERROR in LinearFunc: " + std::string(trim_right(name)) + ": " + free_real(x));
            return;
          }
          x = std::log(x);
        }
        if (power >= 2) {
          const double base = x;
          double p = base;
          for (std::int32_t m = 2; m <= power; ++m) p *= base;
          x = static_cast<float>(p);
        }
        work[static_cast<size_t>(r - 1)] *= x;
      }
    }
    for (size_t i = 0; i < result.size(); ++i) result[i] += term.coefficient * work[i];
  }
  std::vector<float>().swap(work);

  if (function.LN) {
    for (float& v : result) v = std::exp(v);
  } else if (function.logit) {
    for (float& v : result) {
      const float e = std::exp(v);
      v = e / (e + 1.0f);
    }
  }

  if (function.constraints) {
    for (const LinearConstraintType& c : *function.constraints) {
      if (same_text(c.field, "NONE")) {
        // A constant limit without its value, or a threshold without its direction, would be read
        // through an unset reference: refused with a line of their own.
        if (!c.limit) {
          fail("ERROR in LinearFunc: constant constraint has no limit");
          return;
        }
        const float l = *c.limit;
        for (float& v : result) v = c.upper ? std::min(v, l) : std::max(v, l);
        continue;
      }
      const std::int32_t field = real_field(*this, c.field);
      if (field == 0) {
        fail("ERROR in LinearFunc: constraint field is not type REAL");
        return;
      }
      if (c.limit && !c.atOrBelow) {
        fail("ERROR in LinearFunc: constraint threshold has no direction (atOrBelow)");
        return;
      }
      for (std::int64_t r = 1; r <= n; ++r) {
        float f = 0.0f;
        ReadR4Value(field, r, f);
        float& x = result[static_cast<size_t>(r - 1)];
        if (!c.limit) {
          x = c.upper ? std::min(x, f) : std::max(x, f);
          continue;
        }
        const float t = *c.limit;
        const bool violated = c.upper ? x > f : f > x;
        const bool reached = *c.atOrBelow ? x <= t : x >= t;
        if (violated || reached) x = f;
      }
    }
  }
  status = 0;
}

}  // namespace kestrand
