// Fuzz target: the HEIF/AVIF reader, whole, through its thumbnail path and in part.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "imagelib/codec.h"

// libdav1d 1.0 (Debian 12) keeps a 40-byte block when libheif hands it an AV1 item of no data;
// the leak is the library's, not ours, and would end every run that finds such a file.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdav1d.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tilora::fuzz::UseScaledLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  tilora::fuzz::CheckCodec(input, tilora::codec::ReadHeifHeader, tilora::codec::DecodeHeif);
  if (size >= 1 && (data[size - 1] & 1) != 0) {
    tilora::codec::PixelBuffer image;
    if (tilora::codec::DecodeHeifScaled(input, 8, 8, &image).ok() &&
        image.pixels.size() != tilora::RowStride(image.header.width, image.header.bitCount) *
                                   static_cast<std::size_t>(image.header.height)) {
      __builtin_trap();
    }
  }
  if (size >= 2 && (data[size - 1] & 2) != 0) {
    // A part of the picture only, its corner taken from the input: a grid's tiles outside it are
    // not decoded.
    const int corner = data[size - 2];
    const tilora::codec::PartNeeded needed = [corner](std::int32_t width, std::int32_t height) {
      return tilora::ImageRegion{width * (corner & 3) / 4, height * ((corner >> 2) & 3) / 4, width,
                                 height};
    };
    tilora::codec::PixelBuffer image;
    if (tilora::codec::DecodeHeifScaledPart(input, 8 + (corner >> 4), 8, needed, &image).ok() &&
        image.pixels.size() != tilora::RowStride(image.header.width, image.header.bitCount) *
                                   static_cast<std::size_t>(image.header.height)) {
      __builtin_trap();
    }
  }
  // Through the library's public path too, as a run meets the file: loaded, turned upright,
  // resized before or after the first lock.
  const bool resizeFirst = size > 0 && (data[0] & 1) != 0;
  tilora::fuzz::ExercisePublicPath(tilora::fuzz::WriteInput(input), tilora::kKindHeif, resizeFirst);
  return 0;
}
