// Large buffers in mappings of their own (see large_memory.h).

#include "base/large_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace tilora {
namespace {

constexpr std::size_t kHugePageBytes = 2 << 20;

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

}  // namespace tilora
