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

Status Resample(const codec::PixelBuffer& source, std::int32_t width, std::int32_t height,
                codec::PixelBuffer* dest) {
  const int bits = source.header.bitCount;
  const int channels = bits / 8;
  Status status = codec::AllocatePixels(width, height, bits, dest);
  if (!status.ok() || width == 0 || height == 0) return status;
  const std::int32_t sourceWidth = source.header.width;
  const std::int32_t sourceHeight = source.header.height;
  if (sourceWidth <= 0 || sourceHeight <= 0) return Status::Ok();  // nothing to sample: fill
  const std::size_t sourceStride = RowStride(sourceWidth, bits);
  const std::size_t destStride = RowStride(width, bits);
  const AxisWeights across = ComputeAxisWeights(sourceWidth, width);
  const AxisWeights up = ComputeAxisWeights(sourceHeight, height);

  // Horizontal pass into 16-bit fixed point (value * 256), one row per source row.
  std::vector<std::uint16_t> rows;
  try {
    rows.resize(static_cast<std::size_t>(sourceHeight) * width * channels);
  } catch (const std::bad_alloc&) {
    return Status::Error(ErrorKind::kNoMemory, "resize", static_cast<std::uint64_t>(sourceHeight) * width * channels * 2);
  }
  const std::uint64_t sourceWidthUnits = static_cast<std::uint64_t>(sourceWidth);
  const ExactDivider byWidth(sourceWidthUnits);
  // Past the deadline the passes stop; destination rows not computed stay the fill colour.
  const codec::Deadline deadline;
  std::int32_t sampled = sourceHeight;  // source rows of |rows| computed
  for (std::int32_t row = 0; row < sourceHeight; ++row) {
    if (deadline.Passed()) {
      sampled = row;
      break;
    }
    const std::size_t rowStart = static_cast<std::size_t>(row) * sourceStride;
    if (rowStart + static_cast<std::size_t>(sourceWidth) * channels > source.pixels.size()) break;
    const std::uint8_t* in = source.pixels.data() + rowStart;
    std::uint16_t* out = rows.data() + static_cast<std::size_t>(row) * width * channels;
    for (std::int32_t j = 0; j < width; ++j) {
      const std::uint64_t* w = across.weights.data() + across.offset[j];
      const std::uint8_t* p = in + static_cast<std::size_t>(across.first[j]) * channels;
      for (int c = 0; c < channels; ++c) {
        std::uint64_t sum = 0;
        for (std::int32_t k = 0; k < across.count[j]; ++k) sum += p[k * channels + c] * w[k];
        out[j * channels + c] =
            static_cast<std::uint16_t>(byWidth.Divide(sum * 256 + sourceWidthUnits / 2));
      }
    }
  }
  // Vertical pass.
  const std::uint64_t divisor = static_cast<std::uint64_t>(sourceHeight) * 256;
  const ExactDivider byHeight(divisor);
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * channels);
  for (std::int32_t j = 0; j < height; ++j) {
    if (up.first[j] + up.count[j] > sampled || deadline.Passed()) break;
    std::fill(sums.begin(), sums.end(), 0);
    const std::uint64_t* w = up.weights.data() + up.offset[j];
    for (std::int32_t k = 0; k < up.count[j]; ++k) {
      const std::uint16_t* in =
          rows.data() + static_cast<std::size_t>(up.first[j] + k) * width * channels;
      for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += in[i] * w[k];
    }
    std::uint8_t* out = dest->pixels.data() + static_cast<std::size_t>(j) * destStride;
    for (std::size_t i = 0; i < sums.size(); ++i) {
      out[i] = static_cast<std::uint8_t>(byHeight.Divide(sums[i] + divisor / 2));
    }
  }
  return Status::Ok();
}

}  // namespace tilora::internal
