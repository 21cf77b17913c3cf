// Fuzz target: the TIFF reader and the Orientation tag of its first directory.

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
  tilora::fuzz::CheckCodec(input, tilora::codec::ReadTiffHeader, tilora::codec::DecodeTiff);
  const int orientation = tilora::codec::OrientationToApply(tilora::kKindTiff, input);
  if (orientation < 1 || orientation > 8) __builtin_trap();
  // Through the library's public path too, as a run meets the file: loaded, turned upright,
  // resized before or after the first lock.
  const bool resizeFirst = size > 0 && (data[0] & 1) != 0;
  tilora::fuzz::ExercisePublicPath(tilora::fuzz::WriteInput(input), tilora::kKindTiff, resizeFirst);
  return 0;
}
