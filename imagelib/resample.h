// The area-averaging resampler behind ImgResize.
#pragma once

#include <cstdint>

#include "imagelib/codec.h"

namespace tilora::internal {

// Resamples |source| (24 or 32 bits) to width x height (either may be 0) into *dest, keeping the
// depth: destination pixel j covers the source span [j * sourceSize / destSize, (j + 1) *
// sourceSize / destSize) on each axis, weighted by exact overlap. With |needed| only the
// destination pixels inside it are computed (the others stay the fill colour) and only the source
// pixels that feed them (SourceSpan) are read. Past the decode deadline the rows not done yet stay
// the fill colour. Returns an error for a size over the limits or no memory; *dest is the
// caller's.
Status Resample(const codec::PixelBuffer& source, std::int32_t width, std::int32_t height,
                codec::PixelBuffer* dest, const ImageRegion* needed = nullptr);

// The source pixels [*first, *end) of one axis that Resample reads for the destination pixels
// [destFirst, destEnd) of that axis, going from sourceSize to destSize pixels (both at least 1;
// the range within 0..destSize). An empty range gives an empty span.
void SourceSpan(std::int64_t destFirst, std::int64_t destEnd, std::int64_t sourceSize,
                std::int64_t destSize, std::int32_t* first, std::int32_t* end);

}  // namespace tilora::internal
