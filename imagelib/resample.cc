// The area-averaging resampler behind ImgResize: exact integer weights, fixed results.

#include "imagelib/resample.h"

#include <algorithm>
#include <new>
#include <vector>

namespace tilora::internal {
namespace {

// One axis of the area-averaging filter: destination pixel j covers source positions
// [j * sourceSize / destSize, (j + 1) * sourceSize / destSize). Weights are the exact overlaps in
// units of 1 / destSize of a source pixel, so the weights of one destination pixel sum to
// sourceSize.
struct AxisWeights {
  std::vector<std::int32_t> first;    // first source index of each destination pixel
  std::vector<std::int32_t> count;    // number of source pixels
  std::vector<std::size_t> offset;    // start of its weights in |weights|
  std::vector<std::uint64_t> weights;
};

AxisWeights ComputeAxisWeights(std::int64_t sourceSize, std::int64_t destSize) {
  AxisWeights axis;
  axis.first.resize(static_cast<std::size_t>(destSize));
  axis.count.resize(static_cast<std::size_t>(destSize));
  axis.offset.resize(static_cast<std::size_t>(destSize));
  for (std::int64_t j = 0; j < destSize; ++j) {
    const std::int64_t begin = j * sourceSize;  // in units of 1 / destSize source pixels
    const std::int64_t end = (j + 1) * sourceSize;
    const std::int64_t i0 = begin / destSize;
    const std::int64_t i1 = (end - 1) / destSize;
    axis.first[j] = static_cast<std::int32_t>(i0);
    axis.count[j] = static_cast<std::int32_t>(i1 - i0 + 1);
    axis.offset[j] = axis.weights.size();
    for (std::int64_t i = i0; i <= i1; ++i) {
      const std::int64_t lo = std::max(begin, i * destSize);
      const std::int64_t hi = std::min(end, (i + 1) * destSize);
      axis.weights.push_back(static_cast<std::uint64_t>(hi - lo));
    }
  }
  return axis;
}

// Division by a fixed divisor through a multiplication: exact (floor(n / d)) for every n below
// 2^48, as the resampler's sums are.
class ExactDivider {
 public:
  explicit ExactDivider(std::uint64_t divisor) {
    int bits = 0;
    while ((std::uint64_t{1} << bits) < divisor) ++bits;  // bits = ceil(log2 divisor)
    shift_ = 48 + bits;
    multiplier_ = static_cast<std::uint64_t>(((unsigned __int128){1} << shift_) / divisor) + 1;
  }
  std::uint64_t Divide(std::uint64_t n) const {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * multiplier_) >> shift_);
  }

 private:
  std::uint64_t multiplier_;
  int shift_;
};

}  // namespace

void SourceSpan(std::int64_t destFirst, std::int64_t destEnd, std::int64_t sourceSize,
                std::int64_t destSize, std::int32_t* first, std::int32_t* end) {
  if (destFirst >= destEnd) {
    *first = *end = 0;
    return;
  }
  // As ComputeAxisWeights: pixel j reads j * sourceSize / destSize .. ((j + 1) * sourceSize - 1)
  // / destSize, both ends growing with j.
  *first = static_cast<std::int32_t>(destFirst * sourceSize / destSize);
  *end = static_cast<std::int32_t>((destEnd * sourceSize - 1) / destSize + 1);
}

Status Resample(const codec::PixelBuffer& source, std::int32_t width, std::int32_t height,
                codec::PixelBuffer* dest, const ImageRegion* needed) {
  const int bits = source.header.bitCount;
  const int channels = bits / 8;
  Status status = codec::AllocatePixels(width, height, bits, dest);
  if (!status.ok() || width == 0 || height == 0) return status;
  const std::int32_t sourceWidth = source.header.width;
  const std::int32_t sourceHeight = source.header.height;
  if (sourceWidth <= 0 || sourceHeight <= 0) return Status::Ok();  // nothing to sample: fill
  // The destination pixels to compute, and the source rows they read.
  ImageRegion part{0, 0, width, height};
  if (needed != nullptr) {
    part = ImageRegion{std::clamp(needed->left, 0, width), std::clamp(needed->bottom, 0, height),
                       std::clamp(needed->right, 0, width), std::clamp(needed->top, 0, height)};
    if (part.Empty()) return Status::Ok();
  }
  std::int32_t rowFirst = 0, rowEnd = 0;
  SourceSpan(part.bottom, part.top, sourceHeight, height, &rowFirst, &rowEnd);
  const std::int32_t columns = part.right - part.left;
  const std::size_t sourceStride = RowStride(sourceWidth, bits);
  const std::size_t destStride = RowStride(width, bits);
  const AxisWeights across = ComputeAxisWeights(sourceWidth, width);
  const AxisWeights up = ComputeAxisWeights(sourceHeight, height);

  // The two passes go down the picture together: each source row is filtered across into 16-bit
  // fixed point (value * 256) once, when the first destination row that reads it is computed,
  // into a window of the rows that destination rows still to come may read; each destination
  // row is then the weighted sum of its rows in the window. A row past the source's pixels
  // filters to zeros.
  const std::size_t rowValues = static_cast<std::size_t>(columns) * channels;
  std::int32_t windowRows = 1;
  for (std::int32_t j = part.bottom; j < part.top; ++j) windowRows = std::max(windowRows, up.count[j]);
  std::vector<std::uint16_t> window;
  try {
    window.resize(static_cast<std::size_t>(windowRows) * rowValues);
  } catch (const std::bad_alloc&) {
    return Status::Error(ErrorKind::kNoMemory, "resize",
                         static_cast<std::uint64_t>(windowRows) * rowValues * 2);
  }
  auto windowRow = [&](std::int32_t row) {
    return window.data() + static_cast<std::size_t>((row - rowFirst) % windowRows) * rowValues;
  };
  const std::uint64_t sourceWidthUnits = static_cast<std::uint64_t>(sourceWidth);
  const ExactDivider byWidth(sourceWidthUnits);
  auto filterAcross = [&](std::int32_t row) {
    std::uint16_t* out = windowRow(row);
    const std::size_t rowStart = static_cast<std::size_t>(row) * sourceStride;
    if (rowStart + static_cast<std::size_t>(sourceWidth) * channels > source.pixels.size()) {
      std::fill_n(out, rowValues, std::uint16_t{0});
      return;
    }
    const std::uint8_t* in = source.pixels.data() + rowStart;
    for (std::int32_t j = part.left; j < part.right; ++j, out += channels) {
      const std::uint64_t* w = across.weights.data() + across.offset[j];
      const std::uint8_t* p = in + static_cast<std::size_t>(across.first[j]) * channels;
      for (int c = 0; c < channels; ++c) {
        std::uint64_t sum = 0;
        for (std::int32_t k = 0; k < across.count[j]; ++k) sum += p[k * channels + c] * w[k];
        out[c] = static_cast<std::uint16_t>(byWidth.Divide(sum * 256 + sourceWidthUnits / 2));
      }
    }
  };
  // Past the deadline the passes stop; destination rows not computed stay the fill colour.
  const codec::Deadline deadline;
  const std::uint64_t divisor = static_cast<std::uint64_t>(sourceHeight) * 256;
  const ExactDivider byHeight(divisor);
  std::vector<std::uint64_t> sums(rowValues);
  std::int32_t filteredEnd = rowFirst;  // source rows filtered so far: rowFirst..filteredEnd-1
  for (std::int32_t j = part.bottom; j < part.top; ++j) {
    const std::int32_t readEnd = up.first[j] + up.count[j];
    for (; filteredEnd < readEnd; ++filteredEnd) {
      if (deadline.Passed()) return Status::Ok();
      filterAcross(filteredEnd);
    }
    if (deadline.Passed()) break;
    std::fill(sums.begin(), sums.end(), 0);
    const std::uint64_t* w = up.weights.data() + up.offset[j];
    for (std::int32_t k = 0; k < up.count[j]; ++k) {
      const std::uint16_t* in = windowRow(up.first[j] + k);
      for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += in[i] * w[k];
    }
    std::uint8_t* out = dest->pixels.data() + static_cast<std::size_t>(j) * destStride +
                        static_cast<std::size_t>(part.left) * channels;
    for (std::size_t i = 0; i < sums.size(); ++i) {
      out[i] = static_cast<std::uint8_t>(byHeight.Divide(sums[i] + divisor / 2));
    }
  }
  return Status::Ok();
}

}  // namespace tilora::internal
