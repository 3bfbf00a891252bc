/*
 * Hands out local time through one replaceable process-wide function, held without a lock, and
 * falls back to the system clock while that function is empty.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace kestrand {

namespace {
ClockSource& source() {
  static ClockSource s;
  return s;
}
}  // namespace

LocalDateTime system_local_time() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  // Taken from the same `now` as the calendar fields, so the fraction belongs to the second
  // reported.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  LocalDateTime r;
  r.year = tm.tm_year + 1900;
  r.month = tm.tm_mon + 1;
  r.day = tm.tm_mday;
  r.hour = tm.tm_hour;
  r.minute = tm.tm_min;
  r.second = tm.tm_sec;
  r.millisecond = static_cast<int>(ms);
  return r;
}

LocalDateTime now_local() {
  return source() ? source()() : system_local_time();
}

void set_clock_source(ClockSource s) {
  source() = std::move(s);
}

double cpu_seconds() {
  // Counts processor time, so time spent asleep or waiting adds nothing.
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace kestrand
