/*
 * Limits progress output by comparing each call's time with that of the last line written,
 * initially the construction time.
 */
#include "mirrabel/stage_progress.h"

#include <utility>

#include "platform/fortran_format.h"

namespace kestrand::mirrabel {

// last_ calls now_, so now_ must stay declared before it.
StageProgress::StageProgress(Console& console, std::string what, std::int64_t all, std::string unit,
                             Clock::duration interval, std::function<Clock::time_point()> now)
    : console_(console),
      what_(std::move(what)),
      all_(all),
      unit_(std::move(unit)),
      interval_(interval),
      now_(now ? std::move(now) : [] { return Clock::now(); }),
      last_(now_()) {}

void StageProgress::done(std::int64_t done) {
  const Clock::time_point t = now_();
  if (t - last_ < interval_) return;
  // Timed from this call: a line at 12 s puts the next at 17 s or later.
  last_ = t;
  ++lines_;
  console_.free_line(what_ + " " + free_int(done) + " of " + free_int(all_) + " " + unit_);
}

}  // namespace kestrand::mirrabel
