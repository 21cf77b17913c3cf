// The process's allocator settings: glibc's thresholds, one arena, a heap in huge pages.

#include "base/allocator_tuning.h"

#include <cstddef>  // brings in the C library's own macros (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "base/large_memory.h"
#endif

namespace tilora {

void TuneAllocatorForPictures() {
#if defined(__GLIBC__)
  // Blocks below the mapping threshold come from the allocator's heaps; freed memory goes back to
  // the system only when more than the trim threshold lies free at a heap's top. The default
  // thresholds move with the sizes freed and trim at 128 KiB: a run then maps, faults in and
  // unmaps most pictures' buffers afresh. 32 MiB is the largest mapping threshold glibc takes.
  // One arena for every thread: the pictures' buffers, made on the decoding threads and freed on
  // the drawing one, then share one pool of free memory rather than leave some in each thread's.
  // A picture makes a handful of allocations, so the threads seldom wait for each other.
  constexpr int kMapThreshold = 32 << 20;
  constexpr int kTrimThreshold = 256 << 20;
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_ARENA_MAX, 1);
  // The heap grown once by kHugeHeapBytes, not touched, and that part of it given huge pages: the
  // first use of each of its pages is then one fault per 2 MiB, where ordinary pages cost one per
  // 4 KiB (and a fault costs much more than clearing the page). Free memory below the trim
  // threshold, it stays the heap's until the pictures' buffers use it.
  constexpr std::size_t kHugeHeapBytes = std::size_t{192} << 20;
  static_assert(kHugeHeapBytes < static_cast<std::size_t>(kTrimThreshold));
  mallopt(M_TOP_PAD, static_cast<int>(kHugeHeapBytes));
  // More than the young heap has free, below the mapping threshold: the heap grows for it (when
  // the system refuses, glibc maps the block elsewhere and the break does not move).
  const auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
  void* probe = std::malloc(std::size_t{8} << 20);
  const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, 128 << 10);  // glibc's default again
  std::free(probe);
  constexpr auto kNoBreak = static_cast<std::uintptr_t>(-1);
  if (probe != nullptr && start != kNoBreak && end != kNoBreak && end >= start + kHugeHeapBytes) {
    const std::uintptr_t first = (end - kHugeHeapBytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t last = end & ~(kHugePageBytes - 1);
    if (first < last) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
#endif
}

}  // namespace tilora
