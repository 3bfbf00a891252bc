// The local date and time (with milliseconds) and the processor time, read through a source that
// tests can replace. Nothing here fails.
#pragma once

#include <functional>

namespace kestrand {

struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;  // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

using ClockSource = std::function<LocalDateTime()>;

// The current local date and time from the run's clock source.
LocalDateTime now_local();

// Replaces the clock source (tests); an empty source restores the system clock.
void set_clock_source(ClockSource source);

// The system clock.
LocalDateTime system_local_time();

// Processor time of this process in seconds.
double cpu_seconds();

}  // namespace kestrand
