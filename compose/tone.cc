// The grey and sepia tones of one pixel, and their row-at-a-time form.

#include <cstring>

#include "compose/compose.h"
#include "compose/tone_map.h"

namespace tilora {
namespace {

// Takes a grey of 0 to 255 and truncates: 128 at scale 145 gives 72.78, so 72. Grey 255 gives the
// scale itself, so a scale above 255 would not fit the byte.
std::uint8_t SepiaChannel(std::uint32_t grey, double scale) {
  const double t = grey / 255.0;
  return static_cast<std::uint8_t>(t * scale);
}

}  // namespace

Bgr ApplyTone(std::uint8_t blue, std::uint8_t green, std::uint8_t red,
              const WallpaperSettings& settings) {
  if (settings.tone == Tone::kNone) return Bgr{blue, green, red};
  // Every product and the sum are exact in double precision.
  const double sum = green * kGreenWeight + blue * kBlueWeight + red * kRedWeight;
  // Truncation makes the single-precision weights matter: blue 0, green 60, red 220 sums to just
  // under 101 and gives 100, where the decimal weights would give 101.
  const std::uint32_t grey = static_cast<std::uint32_t>(sum);
  if (settings.tone == Tone::kSepia) {
    return Bgr{SepiaChannel(grey, 145), SepiaChannel(grey, 200), SepiaChannel(grey, 240)};
  }
  const std::uint8_t y = static_cast<std::uint8_t>(grey);
  return Bgr{y, y, y};
}

// Any tone other than sepia or grey leaves the mode at kNone. The table shares SepiaChannel and
// its scales with ApplyTone; change them in both places or the two disagree.
ToneMap::ToneMap(const WallpaperSettings& settings) {
  if (settings.tone == Tone::kSepia) {
    mode_ = Mode::kSepia;
  } else if (settings.tone == Tone::kGrey) {
    mode_ = Mode::kGrey;
  }
  for (std::uint32_t grey = 0; grey < 256; ++grey) {
    sepia_[grey] = {SepiaChannel(grey, 145), SepiaChannel(grey, 200), SepiaChannel(grey, 240)};
  }
}

void ToneMap::Row(const std::uint8_t* src, std::size_t srcStep, std::uint8_t* dst,
                  std::size_t count) const {
  switch (mode_) {
    case Mode::kNone:
      // Only packed pixels can be copied whole; with a step of 4 the fourth byte must be dropped.
      if (srcStep == 3) {
        std::memcpy(dst, src, count * 3);
      } else {
        for (std::size_t i = 0; i < count; ++i, src += srcStep, dst += 3) {
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
        }
      }
      break;
    case Mode::kGrey:
      for (std::size_t i = 0; i < count; ++i, src += srcStep, dst += 3) {
        const std::uint8_t y = static_cast<std::uint8_t>(Grey(src[0], src[1], src[2]));
        dst[0] = y;
        dst[1] = y;
        dst[2] = y;
      }
      break;
    case Mode::kSepia:
      for (std::size_t i = 0; i < count; ++i, src += srcStep, dst += 3) {
        // The scaled weights add up to 2^27 + 1, so white gives 255 and the index stays inside the
        // table.
        const auto& bgr = sepia_[Grey(src[0], src[1], src[2])];
        dst[0] = bgr[0];
        dst[1] = bgr[1];
        dst[2] = bgr[2];
      }
      break;
  }
}

}  // namespace tilora
