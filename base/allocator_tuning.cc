// The process's allocator settings: glibc's thresholds for mapping and trimming.

#include "base/allocator_tuning.h"

#include <cstddef>  // brings in the C library's own macros (__GLIBC__)

#if defined(__GLIBC__)
#include <malloc.h>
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
#endif
}

}  // namespace tilora
