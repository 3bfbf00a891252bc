// Progress lines of a long stage of the run: "<what> <done> of <all> <unit>" at most once per
// interval, the first only after one interval has passed, so a stage that ends sooner writes no line
// and the console of a small run is the same on any machine. Counts are plain; the clock is the
// steady clock unless a test gives its own. Nothing here fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/console.h"

namespace kestrand::mirrabel {

class StageProgress {
 public:
  using Clock = std::chrono::steady_clock;
  // The interval between lines of a stage that runs long.
  static constexpr std::chrono::seconds kInterval{5};

  StageProgress(Console& console, std::string what, std::int64_t all, std::string unit,
                std::chrono::steady_clock::duration interval = kInterval,
                std::function<Clock::time_point()> now = nullptr);
  // Notes that `done` of all are done; writes the line when an interval has passed since the last
  // line (or the start).
  void done(std::int64_t done);
  // The lines written so far.
  std::int64_t lines() const { return lines_; }

 private:
  Console& console_;
  std::string what_;
  std::int64_t all_;
  std::string unit_;
  Clock::duration interval_;
  std::function<Clock::time_point()> now_;
  Clock::time_point last_;
  std::int64_t lines_ = 0;
};

}  // namespace kestrand::mirrabel
