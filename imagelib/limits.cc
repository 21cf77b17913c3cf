// The limits in force and the decode deadline of the image library's codecs.

#include <atomic>

#include "imagelib/codec.h"

namespace tilora::codec {
namespace {

Limits& MutableLimits() {
  static Limits limits;
  return limits;
}

std::atomic<DeadlineClock> clockOverride{nullptr};

std::chrono::steady_clock::time_point Now() {
  const DeadlineClock clock = clockOverride.load(std::memory_order_relaxed);
  return clock != nullptr ? clock() : std::chrono::steady_clock::now();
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
