// Fuzz target: colour management: the input as an embedded ICC profile converting small pictures
// of each depth, as a PNG whose chunks describe its colours, and its first bytes as nclx codes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "imagelib/codec.h"
#include "imagelib/colour_profile.h"

namespace {

[[noreturn]] void Fail() { __builtin_trap(); }

// Converts a small picture of |bitCount| filled from |data| and checks that only its colours
// changed: the size, the palette's length and the fourth bytes stay.
void Convert(const tilora::codec::ColourSpace& space, int bitCount,
             std::span<const std::uint8_t> data) {
  using namespace tilora::codec;
  PixelBuffer image;
  if (!AllocatePixels(7, 5, bitCount, &image).ok()) Fail();
  for (std::size_t i = 0; i < image.pixels.size() && !data.empty(); ++i) {
    image.pixels[i] = data[i % data.size()];
  }
  if (bitCount == 32) {
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 0;
  }
  if (bitCount == 8) image.palette.assign(16, 0x80);
  const PixelBuffer before = image;
  ConvertToSrgb(space, &image);
  if (image.pixels.size() != before.pixels.size() ||
      image.palette.size() != before.palette.size() || image.header.width != before.header.width ||
      image.header.height != before.header.height) {
    Fail();
  }
  if (bitCount == 8 && image.pixels != before.pixels) Fail();
  for (std::size_t i = 3; bitCount == 32 && i < image.pixels.size(); i += 4) {
    if (image.pixels[i] != 0) Fail();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tilora::fuzz::UseScaledLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilora::codec;
  const std::span<const std::uint8_t> input(data, size);
  ColourSpace profile;
  profile.profile.assign(input.begin(), input.end());
  const bool srgb = IsSrgb(profile);
  for (const int bitCount : {8, 24, 32}) Convert(profile, bitCount, input);
  // An sRGB description changes no pixel.
  if (srgb) {
    PixelBuffer image;
    if (!AllocatePixels(3, 2, 24, &image).ok()) Fail();
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] = static_cast<std::uint8_t>(i * 41);
    const PixelBuffer before = image;
    ConvertToSrgb(profile, &image);
    if (image.pixels != before.pixels) Fail();
  }
  Convert(PngColourSpace(input), 24, input);
  if (size >= 2) {
    ColourSpace codes;
    codes.hasPrimaries = PrimariesOfCode(data[0], codes.primaries);
    GammaOfCode(data[1], &codes.gamma);
    Convert(codes, 32, input);
  }
  return 0;
}
