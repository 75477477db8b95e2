// The time limit of one filter or smoother pass: a search's bound on its running time has to
// reach into a single evaluation when one pass of a large model takes minutes.
//
// Reading the clock costs about as much as a few hundred multiply-adds, so a pass reads it only
// after every kWorkBetweenReads units of work, a unit being one multiply-add of a step's
// covariance products (about a (a + b) for the covariances and a^2 more for each derivative the
// pass carries). A 1 x 1 system then reads the clock once in millions of steps, a state of a
// thousand elements at every step: the pass stops within about a millisecond of work past the
// time, or within one step when a step is longer than that.
#pragma once

#include <chrono>
#include <cstdint>

class PassDeadline {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int64_t kWorkBetweenReads = int64_t{1} << 22;

  PassDeadline() = default;
  // `stepWork`: the units of work of one step (at least 1). The clock's zero (a zero-filled
  // record's) and its largest time are no limit.
  PassDeadline(Clock::time_point deadline, int64_t stepWork)
      : deadline_(deadline),
        bounded_(deadline != Clock::time_point::max() && deadline != Clock::time_point{}),
        stepWork_(stepWork > 0 ? stepWork : 1) {}

  // Counts one step's work; true once the time is past (and from then on).
  bool passedAfterStep() {
    if (!bounded_) return false;
    if (passed_) return true;
    spent_ += stepWork_;
    if (spent_ < kWorkBetweenReads) return false;
    spent_ = 0;
    passed_ = Clock::now() >= deadline_;
    return passed_;
  }

  bool passed() const { return passed_; }

  // The work of a step of a state of a elements with b diffuse columns carrying `derivatives`
  // derivative filters.
  static int64_t stepWork(int32_t a, int32_t b, int32_t derivatives) {
    const int64_t a64 = a > 0 ? a : 1;
    const int64_t b64 = b > 0 ? b : 0;
    const int64_t d64 = derivatives > 0 ? derivatives : 0;
    return a64 * (a64 + b64) + d64 * a64 * a64;
  }

 private:
  Clock::time_point deadline_ = Clock::time_point::max();
  bool bounded_ = false;
  bool passed_ = false;
  int64_t stepWork_ = 1;
  int64_t spent_ = 0;
};
