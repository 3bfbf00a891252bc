/*
 * Checks how the thread count is chosen from two environment variables, the core count and nested
 * scopes, and how the size of the work lowers it. The environment is read once a run, so a test
 * that changes a variable calls reset_run_state before it expects the new value.
 */
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/run_state.h"

namespace kestrand {
namespace {

// Sets or clears one environment variable for the life of a scope.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    // Copied into a string, because a later setenv or unsetenv may invalidate the pointer getenv
    // gave.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvScope() {
    // A variable that was unset is removed again, not left as an empty string.
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Not copied: the name must outlive the scope, as the string literals used here do.
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(ThreadCount, KestrandThreadsComesBeforeOmpNumThreadsAndBothBeforeTheCores) {
  // An unusable value passes the choice on: "0" with "2" gives 2, and "99999" alone gives the 15
  // cores, not a capped count.
  struct Case {
    const char* kestrand;
    const char* omp;
    int want;
  };
  // clang-format off: one case a row
  const Case cases[] = {
      {nullptr, nullptr, 15}, {"4", nullptr, 4},      {"4", "2", 4},       {nullptr, "2", 2},
      {nullptr, "3,2", 3},    {"1", "8", 1},          {" 6 ", nullptr, 6}, {"", "2", 2},
      {"0", "2", 2},          {"-3", nullptr, 15},    {"four", "5", 5},    {"2x", nullptr, 15},
      {nullptr, "0", 15},     {"99999", nullptr, 15},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(thread_count_from(c.kestrand, c.omp, 15), c.want)
        << (c.kestrand ? c.kestrand : "(unset)") << " / " << (c.omp ? c.omp : "(unset)");
  // Even with zero cores reported, the count is at least 1.
  EXPECT_EQ(thread_count_from(nullptr, nullptr, 0), 1);
}

TEST(ThreadCount, TheEnvironmentIsReadAgainAtEachRunAndASetCountHoldsOverIt) {
  EnvScope omp("OMP_NUM_THREADS", nullptr);
  {
    EnvScope k("KESTRAND_THREADS", "3");
    reset_run_state();
    EXPECT_EQ(thread_count(), 3);
    {
      ThreadCountScope scope(7);
      EXPECT_EQ(thread_count(), 7);
    }
    EXPECT_EQ(thread_count(), 3);
  }
  {
    EnvScope k("KESTRAND_THREADS", "2");
    EXPECT_EQ(thread_count(), 3);  // read once a run
    reset_run_state();
    EXPECT_EQ(thread_count(), 2);
  }
  EnvScope none("KESTRAND_THREADS", nullptr);
  reset_run_state();
  EXPECT_EQ(thread_count(), available_cores());
  EXPECT_GE(available_cores(), 1);
}

TEST(ThreadCount, SmallWorkStaysOnFewerThreadsUnlessTheSetCountSaysAnySize) {
  ThreadCountScope scope(8);
  EXPECT_EQ(threads_for(100, 1000), 1);
  // 2500 items at 1000 a thread fill two whole shares, so 2 of the 8 threads are used.
  EXPECT_EQ(threads_for(2500, 1000), 2);
  EXPECT_EQ(threads_for(1000000, 1000), 8);
  EXPECT_EQ(threads_for(5, 0), 8);
  {
    ThreadCountScope any(3, true);
    EXPECT_EQ(threads_for(10, 1000), 3);
  }
  // The inner scope has ended, so the count of 8 and the limit by work size apply again.
  EXPECT_EQ(threads_for(100, 1000), 1);
  ThreadCountScope one(1, true);
  EXPECT_EQ(threads_for(1000000, 1000), 1);
}

}  // namespace
}  // namespace kestrand
