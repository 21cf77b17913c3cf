// Large buffers in mappings of their own: fresh zero pages at a huge-page boundary, in huge pages
// where the system gives them, since first touching ordinary pages costs a page fault each.
#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace tilora {

// Buffers of at least this many bytes are worth a mapping of their own.
inline constexpr std::size_t kLargeBufferBytes = 1 << 20;

// Maps |bytes| (at least one) of fresh zero pages starting at a huge-page boundary, advised to be
// huge pages. Returns nullptr when the system gives no memory. The caller owns the mapping and
// returns it with UnmapLarge(memory, bytes).
void* MapLarge(std::size_t bytes);

// Returns a mapping of MapLarge of the same |bytes| to the system; nullptr is ignored.
void UnmapLarge(void* memory, std::size_t bytes);

// An allocator for containers that may hold large buffers: blocks of kLargeBufferBytes or more
// are mapped by MapLarge, smaller ones come from operator new. Throws std::bad_alloc as the
// standard allocator does.
template <typename T>
struct LargeAllocator {
  using value_type = T;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}  // NOLINT(runtime/explicit)

  T* allocate(std::size_t count) {
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargeBufferBytes) return static_cast<T*>(::operator new(bytes));
    void* memory = MapLarge(bytes);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }

  void deallocate(T* memory, std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargeBufferBytes) {
      ::operator delete(memory);
    } else {
      UnmapLarge(memory, bytes);
    }
  }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

}  // namespace tilora
