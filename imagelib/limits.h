// Resource limits of the image library: every file read is untrusted, so each one is bounded.
#pragma once

#include <cstdint>

namespace tilora {

inline constexpr std::uint64_t kMaxFileBytes = 256ull << 20;     // larger files are refused unread
inline constexpr std::uint64_t kMaxPixels = 1ull << 28;          // decoded pixels of one picture
inline constexpr std::uint64_t kMaxDecodeBytes = 1ull << 30;     // memory of one decode
inline constexpr std::uint8_t kFillBlue = 0;                     // pixels a cut-short body lacks
inline constexpr std::uint8_t kFillGreen = 0;
inline constexpr std::uint8_t kFillRed = 0;

}  // namespace tilora
