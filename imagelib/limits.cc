// The limits in force and the decode deadline of the image library's codecs.

#include <time.h>

#include "imagelib/codec.h"

namespace tilora {
namespace {

// The thread's own bounds (changed only by the testing setters) and the innermost scope's.
thread_local DecodeBounds threadBounds;
thread_local const DecodeBounds* scopedBounds = nullptr;

const DecodeBounds& BoundsInForce() {
  return scopedBounds != nullptr ? *scopedBounds : threadBounds;
}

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

std::chrono::steady_clock::time_point Now(DeadlineClock clock) {
  return clock != nullptr ? clock() : ThreadCpuTime();
}

}  // namespace

bool StopRequested() {
  const DecodeBounds& bounds = BoundsInForce();
  return bounds.stop != nullptr && bounds.stop->load(std::memory_order_relaxed);
}

ScopedDecodeBounds::ScopedDecodeBounds(const DecodeBounds& bounds) : previous_(scopedBounds) {
  scopedBounds = &bounds;
}

ScopedDecodeBounds::~ScopedDecodeBounds() { scopedBounds = previous_; }

namespace codec {

const Limits& ActiveLimits() { return BoundsInForce().limits; }

void SetLimitsForTesting(const Limits& limits) { threadBounds.limits = limits; }

void SetDeadlineClockForTesting(DeadlineClock clock) { threadBounds.clock = clock; }

Deadline::Deadline() {
  const DecodeBounds& bounds = BoundsInForce();
  clock_ = bounds.clock;
  stop_ = bounds.stop;
  const auto budget = bounds.limits.decodeDeadline;
  const auto start = Now(clock_);
  cpuRead_ = start;
  if (clock_ == nullptr) steadyRead_ = std::chrono::steady_clock::now();
  // A budget too large for the clock's range means no deadline.
  end_ = budget >= std::chrono::steady_clock::time_point::max() - start
             ? std::chrono::steady_clock::time_point::max()
             : start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(budget);
}

bool Deadline::Passed() const {
  if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) return true;
  if (clock_ != nullptr) return clock_() >= end_;
  // The CPU time used since the last reading is at most the steady time passed since (taken a
  // little larger, for the two clocks' rates), so while that bound is short of the end the
  // deadline has not passed, exactly as a reading would say.
  const auto steady = std::chrono::steady_clock::now();
  const auto passed = steady - steadyRead_;
  if (end_ - cpuRead_ > passed + passed / 64) return false;
  cpuRead_ = ThreadCpuTime();
  steadyRead_ = steady;
  return cpuRead_ >= end_;
}

}  // namespace codec
}  // namespace tilora
