// Fuzz target: the WebP reader (whole and scaled decodes) and its EXIF chunk lookup.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "imagelib/codec.h"
#include "imagelib/exif.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tilora::fuzz::UseScaledLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  tilora::fuzz::CheckCodec(input, tilora::codec::ReadWebpHeader, tilora::codec::DecodeWebp);
  // A requested size from the last two bytes, as a shrunk picture asks for.
  if (size >= 2) {
    tilora::codec::PixelBuffer image;
    const int width = 1 + data[size - 1] % 64, height = 1 + data[size - 2] % 64;
    if (tilora::codec::DecodeWebpScaled(input, width, height, &image).ok() &&
        image.pixels.size() != tilora::RowStride(image.header.width, image.header.bitCount) *
                                   static_cast<std::size_t>(image.header.height)) {
      __builtin_trap();
    }
  }
  const std::span<const std::uint8_t> exif = tilora::codec::WebpExifChunk(input);
  if (!exif.empty() && (exif.data() < data || exif.data() + exif.size() > data + size)) {
    __builtin_trap();
  }
  (void)tilora::codec::WebpOrientation(input);
  // Through the library's public path too, as a run meets the file: loaded, turned upright,
  // resized before or after the first lock.
  const bool resizeFirst = size > 0 && (data[0] & 1) != 0;
  tilora::fuzz::ExercisePublicPath(tilora::fuzz::WriteInput(input), tilora::kKindWebp, resizeFirst);
  return 0;
}
