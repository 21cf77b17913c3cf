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

}  // namespace
}  // namespace tilora
