// The area-averaging resampler behind ImgResize.
#pragma once

#include <cstdint>

#include "imagelib/codec.h"

namespace tilora::internal {

// Resamples |source| (24 or 32 bits) to width x height (either may be 0) into *dest, keeping the
// depth: destination pixel j covers the source span [j * sourceSize / destSize, (j + 1) *
// sourceSize / destSize) on each axis, weighted by exact overlap. Past the decode deadline the
// rows not done yet stay the fill colour. Returns an error for a size over the limits or no
// memory; *dest is the caller's.
Status Resample(const codec::PixelBuffer& source, std::int32_t width, std::int32_t height,
                codec::PixelBuffer* dest);

}  // namespace tilora::internal
