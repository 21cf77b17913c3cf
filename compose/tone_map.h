// Row-at-a-time tone mapping for the compositing loops, identical in value to ApplyTone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "settings/settings.h"

namespace tilora {

// The grey weights as the single-precision numbers nearest 0.587, 0.114 and 0.299.
inline constexpr double kGreenWeight = static_cast<double>(0.587f);
inline constexpr double kBlueWeight = static_cast<double>(0.114f);
inline constexpr double kRedWeight = static_cast<double>(0.299f);

// Tones rows of pixels with the tone of one settings record, fixed when it is made.
//
// Each weight is an integer multiple of 2^-27 below 1, so green * 0.587f + blue * 0.114f +
// red * 0.299f scaled by 2^27 is an exact integer sum and its quotient by 2^27 is the truncated
// grey value. The sepia bytes of each grey value come from a table.
class ToneMap {
 public:
  explicit ToneMap(const WallpaperSettings& settings);

  bool identity() const { return mode_ == Mode::kNone; }

  // Tones |count| pixels: reads blue, green, red at src, src + srcStep, ... and writes three bytes
  // per pixel from dst on. The ranges must not overlap.
  void Row(const std::uint8_t* src, std::size_t srcStep, std::uint8_t* dst,
           std::size_t count) const;

  // The grey value of one pixel (the integer part of the weighted sum).
  static std::uint32_t Grey(std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    const std::uint64_t sum = green * kGreenScaled + blue * kBlueScaled + red * kRedScaled;
    return static_cast<std::uint32_t>(sum >> kScaleBits);
  }

 private:
  enum class Mode { kNone, kGrey, kSepia };
  static constexpr int kScaleBits = 27;
  static constexpr std::uint64_t kGreenScaled =
      static_cast<std::uint64_t>(kGreenWeight * (1 << kScaleBits));
  static constexpr std::uint64_t kBlueScaled =
      static_cast<std::uint64_t>(kBlueWeight * (1 << kScaleBits));
  static constexpr std::uint64_t kRedScaled =
      static_cast<std::uint64_t>(kRedWeight * (1 << kScaleBits));
  static_assert(kGreenScaled == kGreenWeight * (1 << kScaleBits));
  static_assert(kBlueScaled == kBlueWeight * (1 << kScaleBits));
  static_assert(kRedScaled == kRedWeight * (1 << kScaleBits));

  Mode mode_ = Mode::kNone;
  std::array<std::array<std::uint8_t, 3>, 256> sepia_{};  // blue, green, red of each grey value
};

}  // namespace tilora
