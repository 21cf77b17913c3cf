// The limits in force and the decode deadline of the image library's codecs.

#include <time.h>

#include <atomic>

#include "imagelib/codec.h"

namespace tilora::codec {
namespace {

Limits& MutableLimits() {
  static Limits limits;
  return limits;
}

std::atomic<DeadlineClock> clockOverride{nullptr};

// The CPU time the calling thread has used, on the deadline's time line: time the process spends
// stopped, paused or waiting for a core does not count, so a decode ends at the same row however
// busy the machine is.
std::chrono::steady_clock::time_point ThreadCpuTime() {
  timespec used{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec)));
}

std::chrono::steady_clock::time_point Now() {
  const DeadlineClock clock = clockOverride.load(std::memory_order_relaxed);
  return clock != nullptr ? clock() : ThreadCpuTime();
}

}  // namespace

const Limits& ActiveLimits() { return MutableLimits(); }

void SetLimitsForTesting(const Limits& limits) { MutableLimits() = limits; }

void SetDeadlineClockForTesting(DeadlineClock clock) {
  clockOverride.store(clock, std::memory_order_relaxed);
}

Deadline::Deadline() {
  const auto budget = ActiveLimits().decodeDeadline;
  const auto start = Now();
  // A budget too large for the clock's range means no deadline.
  end_ = budget >= std::chrono::steady_clock::time_point::max() - start
             ? std::chrono::steady_clock::time_point::max()
             : start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(budget);
}

bool Deadline::Passed() const { return Now() >= end_; }

}  // namespace tilora::codec
