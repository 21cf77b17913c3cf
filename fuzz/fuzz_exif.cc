// Fuzz target: the Exif orientation readers over JPEG, PNG, WebP and bare TIFF structures, and
// the turn of a small picture to what they read.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "imagelib/codec.h"
#include "imagelib/exif.h"

namespace {

[[noreturn]] void Fail() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tilora::fuzz::UseScaledLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tilora::codec;
  const std::span<const std::uint8_t> input(data, size);
  const int orientations[] = {ReadTiffOrientation(input), JpegOrientation(input),
                              PngOrientation(input), WebpOrientation(input)};
  for (const int orientation : orientations) {
    if (orientation < 1 || orientation > 8) Fail();
  }
  // Turn a picture sized from the input to the first orientation found, checking its size.
  if (size < 2) return 0;
  const int bitCounts[] = {8, 24, 32};
  const int bitCount = bitCounts[data[0] % 3];
  const std::int32_t width = 1 + data[1] % 17, height = 1 + data[size - 1] % 13;
  PixelBuffer image;
  if (!AllocatePixels(width, height, bitCount, &image).ok()) Fail();
  for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = data[i % size];
  int orientation = 1;
  for (const int o : orientations) orientation = o != 1 ? o : orientation;
  if (!ApplyOrientation(orientation, &image).ok()) Fail();
  std::int32_t wantWidth = 0, wantHeight = 0;
  OrientedSize(orientation, width, height, &wantWidth, &wantHeight);
  if (image.header.width != wantWidth || image.header.height != wantHeight ||
      image.pixels.size() != tilora::RowStride(wantWidth, bitCount) * wantHeight) {
    Fail();
  }
  return 0;
}
