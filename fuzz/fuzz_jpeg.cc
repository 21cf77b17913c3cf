// Fuzz target: the JPEG reader, directly and through the library's public load path.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_support.h"
#include "imagelib/codec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tilora::fuzz::UseScaledLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  tilora::fuzz::CheckCodec(input, tilora::codec::ReadJpegHeader, tilora::codec::DecodeJpeg);
  const bool resizeFirst = size > 0 && (data[size - 1] & 1) != 0;
  tilora::fuzz::ExercisePublicPath(tilora::fuzz::WriteInput(input), tilora::kKindJpeg, resizeFirst);
  return 0;
}
