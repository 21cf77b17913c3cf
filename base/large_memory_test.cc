#include "base/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tilora {
namespace {

TEST(LargeMemoryTest, MappingsStartAtAHugePageAndAreZero) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, std::size_t{3 << 20},
                                  std::size_t{(4 << 20) + 1}}) {
    auto* memory = static_cast<std::uint8_t*>(MapLarge(bytes));
    ASSERT_NE(memory, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % (2 << 20), 0u) << bytes;
    for (std::size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(memory[i], 0) << bytes << " at " << i;
    EXPECT_EQ(memory[bytes - 1], 0) << bytes;
    memory[0] = memory[bytes - 1] = 7;  // writable to the last byte
    UnmapLarge(memory, bytes);
  }
  UnmapLarge(nullptr, 10);  // ignored
}

// A vector keeps its bytes as it grows from the small blocks of operator new to mappings and
// shrinks back, every block returned the way it was taken.
TEST(LargeMemoryTest, VectorsKeepTheirBytesAcrossTheThreshold) {
  std::vector<std::uint8_t, LargeAllocator<std::uint8_t>> bytes;
  auto expectPattern = [&](const char* when) {
    for (std::size_t i = 0; i < bytes.size(); i += 997) {
      ASSERT_EQ(bytes[i], static_cast<std::uint8_t>(i * 31)) << when << " at " << i;
    }
  };
  for (const std::size_t size :
       {std::size_t{1000}, kLargeBufferBytes - 1, kLargeBufferBytes, 5 * kLargeBufferBytes + 3}) {
    const std::size_t old = bytes.size();
    bytes.resize(size);
    for (std::size_t i = old; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
    expectPattern("growing");
  }
  bytes.resize(10);
  bytes.shrink_to_fit();
  expectPattern("shrunk");
  std::vector<std::uint8_t, LargeAllocator<std::uint8_t>> copy(3 * kLargeBufferBytes, 9);
  copy = bytes;
  EXPECT_EQ(copy, bytes);
}

// Zeros whatever the buffer held and whichever kind of block it gets.
TEST(LargeMemoryTest, AssignZeroedGivesZerosInBlocksOfBothKinds) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, kLargeBufferBytes - 1,
                                 kLargeBufferBytes, 3 * kLargeBufferBytes + 5}) {
    std::vector<std::uint8_t, LargeAllocator<std::uint8_t>> bytes(size + 17, 0xA5);
    AssignZeroed(&bytes, size);
    ASSERT_EQ(bytes.size(), size);
    for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], 0) << size << " at " << i;
  }
}

// The filler faults pages in while a writer works in the same buffers, from either end: every
// byte written stays as written, every byte not written stays zero, and a filler stopped early
// (or never started, or too small to start) leaves the same.
TEST(LargeMemoryTest, PageFillerLeavesWhatIsWrittenBesideIt) {
  struct Case {
    std::size_t bytes;
    bool writtenFromEnd;
    bool stopEarly;
  };
  for (const Case& c : {Case{9 * kLargeBufferBytes + 123, false, false},
                        Case{9 * kLargeBufferBytes + 123, true, false},
                        Case{7 * kLargeBufferBytes, false, true}, Case{1000, false, false}}) {
    SCOPED_TRACE(testing::Message() << c.bytes << " bytes, from the end " << c.writtenFromEnd
                                    << ", stopped early " << c.stopEarly);
    auto* first = static_cast<std::uint8_t*>(MapLarge(c.bytes));
    auto* second = static_cast<std::uint8_t*>(MapLarge(c.bytes / 3 + 1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    {
      PageFiller filler;
      filler.Add(first, c.bytes, c.writtenFromEnd);
      filler.Add(second, c.bytes / 3 + 1);
      filler.Start();
      // Every other 512-byte run, from the writer's end: the pattern of its place.
      for (std::size_t k = 0; k < c.bytes; k += 1024) {
        const std::size_t at = c.writtenFromEnd ? c.bytes - 1 - k : k;
        first[at] = static_cast<std::uint8_t>(at * 7 + 1);
      }
      if (c.stopEarly) filler.Stop();
    }
    for (std::size_t i = 0; i < c.bytes; ++i) {
      const bool written = c.writtenFromEnd ? (c.bytes - 1 - i) % 1024 == 0 : i % 1024 == 0;
      ASSERT_EQ(first[i], written ? static_cast<std::uint8_t>(i * 7 + 1) : 0) << "at " << i;
    }
    for (std::size_t i = 0; i < c.bytes / 3 + 1; i += 4093) ASSERT_EQ(second[i], 0) << "at " << i;
    UnmapLarge(first, c.bytes);
    UnmapLarge(second, c.bytes / 3 + 1);
  }
}

TEST(LargeMemoryTest, FaultInPagesKeepsTheBytes) {
  const std::size_t bytes = 5 * kLargeBufferBytes + 77;
  auto* memory = static_cast<std::uint8_t*>(MapLarge(bytes));
  ASSERT_NE(memory, nullptr);
  for (std::size_t i = 0; i < bytes; i += 3001) memory[i] = static_cast<std::uint8_t>(i | 1);
  FaultInPages(memory + 5, bytes - 10);  // not at page boundaries
  FaultInPages(nullptr, 100);            // nothing to do
  for (std::size_t i = 0; i < bytes; ++i) {
    ASSERT_EQ(memory[i], i % 3001 == 0 ? static_cast<std::uint8_t>(i | 1) : 0) << "at " << i;
  }
  UnmapLarge(memory, bytes);
}

}  // namespace
}  // namespace tilora
