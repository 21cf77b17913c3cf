// Large buffers in mappings of their own (see large_memory.h).

#include "base/large_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace tilora {
namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

// |bytes| rounded up to whole huge pages: the last one is then a huge page too.
std::size_t MappedBytes(std::size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes > std::numeric_limits<std::size_t>::max() - kHugePageBytes) return 0;
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace

void* MapLarge(std::size_t bytes) {
  const std::size_t mapped = MappedBytes(bytes);
  if (mapped == 0 || mapped > std::numeric_limits<std::size_t>::max() - kHugePageBytes) {
    return nullptr;
  }
  // Mapped with a huge page to spare, then trimmed to the boundary: the kernel places mappings
  // at ordinary page boundaries, and only the whole huge pages inside one are made huge.
  void* memory = ::mmap(nullptr, mapped + kHugePageBytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (aligned > start) ::munmap(memory, aligned - start);
  const std::size_t tail = start + kHugePageBytes - aligned;
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + mapped), tail);
  ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void UnmapLarge(void* memory, std::size_t bytes) {
  if (memory != nullptr) ::munmap(memory, MappedBytes(bytes));
}

bool FaultInPages(void* memory, std::size_t bytes) {
  constexpr std::uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kPage - 1);
  if (memory == nullptr || last <= first) return true;
  return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
}

void PageFiller::Add(void* memory, std::size_t bytes, bool writtenFromEnd) {
  if (memory == nullptr || bytes == 0 || thread_.joinable()) return;
  try {
    buffers_.push_back({static_cast<std::uint8_t*>(memory), bytes, writtenFromEnd});
  } catch (const std::bad_alloc&) {
    // Filling is only ever a help.
  }
}

void PageFiller::Start() {
  if (thread_.joinable()) return;
  std::size_t total = 0;
  for (const Buffer& buffer : buffers_) total += buffer.bytes;
  if (total < kLargeBufferBytes) return;
  try {
    thread_ = std::thread([this] {
      // Steps of one huge page, the buffers in step: the k-th step from the end of each.
      const std::size_t longest =
          std::max_element(buffers_.begin(), buffers_.end(), [](const Buffer& a, const Buffer& b) {
            return a.bytes < b.bytes;
          })->bytes;
      for (std::size_t done = 0; done < longest; done += kHugePageBytes) {
        for (const Buffer& buffer : buffers_) {
          if (stop_.load(std::memory_order_relaxed)) return;
          // The same share of each buffer at each step, measured from the end its writer reaches
          // last.
          const std::size_t share = static_cast<std::size_t>(
              static_cast<double>(done) * static_cast<double>(buffer.bytes) / longest);
          const std::size_t next = static_cast<std::size_t>(
              static_cast<double>(std::min(done + kHugePageBytes, longest)) *
              static_cast<double>(buffer.bytes) / longest);
          if (next <= share) continue;
          std::uint8_t* const begin =
              buffer.writtenFromEnd ? buffer.start + share : buffer.start + buffer.bytes - next;
          if (!FaultInPages(begin, next - share) && errno == EINVAL) return;  // a system without it
        }
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the writer faults the pages in itself.
  }
}

void PageFiller::Stop() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

}  // namespace tilora
