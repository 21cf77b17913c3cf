// Fuzz target: kind sniffing and the whole public load path a run takes for any file
// (identify, load by kind, lock, convert, resize).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fuzz/fuzz_support.h"
#include "imagelib/codec.h"
#include "imagelib/imagelib.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tilora::fuzz::UseScaledLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const tilora::ImageKind kind = tilora::codec::SniffKind(input);
  if (kind != tilora::kKindNone && tilora::codec::FindCodec(kind) == nullptr) std::abort();
  const std::string path = tilora::fuzz::WriteInput(input);
  // ImgIdentify reads only the first bytes; it must agree with the sniff of the whole input.
  if (tilora::ImgIdentify(path) != kind) {
    std::fprintf(stderr, "ImgIdentify disagrees with SniffKind\n");
    std::abort();
  }
  const bool resizeFirst = size > 0 && (data[size - 1] & 1) != 0;
  tilora::fuzz::ExercisePublicPath(path, tilora::kKindNone, resizeFirst);
  return 0;
}
