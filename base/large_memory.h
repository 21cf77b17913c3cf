// Large buffers in mappings of their own: fresh zero pages at a huge-page boundary, in huge pages
// where the system gives them, since first touching ordinary pages costs a page fault each.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace tilora {

// Buffers of at least this many bytes are worth a mapping of their own.
inline constexpr std::size_t kLargeBufferBytes = 1 << 20;

// The size and alignment of a huge page (x86-64).
inline constexpr std::size_t kHugePageBytes = 2 << 20;

// Maps |bytes| (at least one) of fresh zero pages starting at a huge-page boundary, advised to be
// huge pages. Returns nullptr when the system gives no memory. The caller owns the mapping and
// returns it with UnmapLarge(memory, bytes).
void* MapLarge(std::size_t bytes);

// Returns a mapping of MapLarge of the same |bytes| to the system; nullptr is ignored.
void UnmapLarge(void* memory, std::size_t bytes);

// Faults in the pages of [memory, memory + bytes) that lie wholly inside it, as a write would but
// leaving their contents alone, so that a later write finds them present. Returns false when the
// system cannot (before Linux 5.14) or gives no memory; the pages are then faulted in as written.
bool FaultInPages(void* memory, std::size_t bytes);

// Faults in the pages of some buffers on a thread of its own, so that the work that writes them
// first finds most of them present: the system's zero-filling of fresh pages (costly where memory
// is new to the machine) then runs on another core beside that work. The buffers' contents are
// left alone, so their owner may write them meanwhile. The pages are taken from the end a writer
// reaches last, the buffers in step, so that the writer and the filler meet halfway.
// The buffers must stay mapped until the object is destroyed; its destructor stops the thread
// and waits for it.
class PageFiller {
 public:
  PageFiller() = default;
  ~PageFiller() { Stop(); }
  PageFiller(const PageFiller&) = delete;
  PageFiller& operator=(const PageFiller&) = delete;

  // Adds [memory, memory + bytes) to the buffers to fill, which its writer fills from its start
  // (or from its end, with |writtenFromEnd|); call before Start.
  void Add(void* memory, std::size_t bytes, bool writtenFromEnd = false);
  // Starts the thread, when there is enough to fill to be worth one (kLargeBufferBytes in all);
  // otherwise does nothing. On a system that cannot fault pages in without writing them (before
  // Linux 5.14) the thread ends at its first step.
  void Start();
  // Stops the thread at its next step and waits for it; later calls do nothing.
  void Stop();

 private:
  struct Buffer {
    std::uint8_t* start;
    std::size_t bytes;
    bool writtenFromEnd;
  };
  std::vector<Buffer> buffers_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// An allocator for containers that may hold large buffers: blocks of kLargeBufferBytes or more
// are mapped by MapLarge, smaller ones come from operator new. Throws std::bad_alloc as the
// standard allocator does. Elements made without a value are default-initialised (resize(n) of
// bytes writes nothing); AssignZeroed gives zeros without writing a large block's fresh pages.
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
  void construct(U* element) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(element)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* element, Arguments&&... arguments) {
    ::new (static_cast<void*>(element)) U(std::forward<Arguments>(arguments)...);
  }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

// Replaces *buffer with |count| zero elements in a block of its own. A large block is fresh zero
// pages, left unwritten here: the system fills them as they are first touched, by whoever writes
// them. Throws std::bad_alloc when there is no memory, leaving *buffer as it was.
template <typename T>
void AssignZeroed(std::vector<T, LargeAllocator<T>>* buffer, std::size_t count) {
  static_assert(std::is_trivial_v<T>);
  std::vector<T, LargeAllocator<T>> fresh;
  fresh.resize(count);
  if (count > 0 && fresh.capacity() * sizeof(T) < kLargeBufferBytes) {
    std::memset(static_cast<void*>(fresh.data()), 0, count * sizeof(T));
  }
  buffer->swap(fresh);
}

}  // namespace tilora
