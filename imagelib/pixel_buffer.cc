// Pixel buffers and byte sinks: row layout, allocation within the limits, palette conversion.

#include <algorithm>
#include <cstring>
#include <new>

#include "imagelib/codec.h"
#include "imagelib/imagelib.h"

namespace tilora {

// Bytes from one row to the next. Rows of 8 and 24 bits are padded to a multiple of four: width 5
// at 24 bits is 15 bytes, rounded up to 16. Rows of 32 bits are already a multiple of four. A zero
// or negative width gives 0.
std::size_t RowStride(std::int64_t width, int bitCount) {
  if (width <= 0) return 0;
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<unsigned>(bitCount / 8);
  return bitCount == 32 ? static_cast<std::size_t>(bytes)
                        : static_cast<std::size_t>((bytes + 3) & ~std::uint64_t{3});
}

namespace codec {

// Appends to the vector. Running out of memory comes back as false, so the exception does not
// travel through the encoder.
bool VectorSink::Write(const std::uint8_t* data, std::size_t size) {
  try {
    out_->insert(out_->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

namespace {

// Runs |encode| into *out: the whole file, or nothing when the encoder fails.
template <typename EncodeFn>
Status EncodeToVector(std::vector<std::uint8_t>* out, EncodeFn encode) {
  // The sink only appends, so old contents would otherwise end up in front of the new file.
  out->clear();
  VectorSink sink(out);
  Status status = encode(&sink);
  if (!status.ok()) out->clear();
  return status;
}

}  // namespace

Status EncodeBmp(const PixelView& image, std::vector<std::uint8_t>* out) {
  return EncodeToVector(out, [&](ByteSink* sink) { return EncodeBmp(image, sink); });
}
Status EncodeJpeg(const PixelView& image, int quality, std::vector<std::uint8_t>* out) {
  return EncodeToVector(out, [&](ByteSink* sink) { return EncodeJpeg(image, quality, sink); });
}
Status EncodePng(const PixelView& image, std::vector<std::uint8_t>* out) {
  return EncodeToVector(out, [&](ByteSink* sink) { return EncodePng(image, sink); });
}
Status EncodeGif(const PixelView& image, std::vector<std::uint8_t>* out) {
  return EncodeToVector(out, [&](ByteSink* sink) { return EncodeGif(image, sink); });
}

// Negative sizes are refused before the casts to unsigned, and the INT32_MAX bound keeps both
// products within 64 bits. A zero width or height passes.
bool SizeWithinLimits(std::int64_t width, std::int64_t height, int bitCount) {
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return false;
  if (bitCount != 8 && bitCount != 24 && bitCount != 32) return false;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > ActiveLimits().pixels) return false;
  // Counts the row padding too: a 24-bit picture one pixel wide costs 4 bytes a row, not 3.
  const std::uint64_t bytes = static_cast<std::uint64_t>(RowStride(width, bitCount)) *
                              static_cast<std::uint64_t>(height);
  return bytes <= ActiveLimits().decodeBytes;
}

Status AllocatePixels(std::int32_t width, std::int32_t height, int bitCount, PixelBuffer* out) {
  // Clamping at 0 keeps a negative side from being reported as a huge pixel count.
  if (!SizeWithinLimits(width, height, bitCount)) return Status::Error(ErrorKind::kTooLarge, "pixels", static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0)));
  out->header = BitmapInfoHeader();
  out->header.width = width;
  out->header.height = height;
  out->header.bitCount = static_cast<std::uint16_t>(bitCount);
  out->palette.clear();
  const std::size_t stride = RowStride(width, bitCount);
  try {
    AssignZeroed(&out->pixels, stride * static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    out->pixels.clear();
    return Status::Error(ErrorKind::kNoMemory, "pixels", stride * static_cast<std::size_t>(height));
  }
  // The buffer is already zeroed, so painting is needed only for a fill colour other than black.
  // 8-bit pixels are palette indices and stay 0, as does the fourth byte of 32-bit pixels.
  if (bitCount != 8 && (kFillBlue | kFillGreen | kFillRed) != 0) {
    const int channels = bitCount / 8;
    for (std::int32_t row = 0; row < height; ++row) {
      std::uint8_t* p = out->pixels.data() + row * stride;
      for (std::int32_t x = 0; x < width; ++x) {
        p[x * channels] = kFillBlue;
        p[x * channels + 1] = kFillGreen;
        p[x * channels + 2] = kFillRed;
      }
    }
  }
  out->header.sizeImage = static_cast<std::uint32_t>(out->pixels.size());
  return Status::Ok();
}

// Expands palette indices into a separate buffer that replaces *image only at the end, so a failed
// allocation leaves the picture as it was. 24-bit and 32-bit pictures are returned untouched.
Status ConvertTo24(PixelBuffer* image) {
  if (image->header.bitCount != 8) return Status::Ok();
  const std::int32_t width = image->header.width;
  const std::int32_t height = image->header.height;
  PixelBuffer converted;
  Status status = AllocatePixels(width, height, 24, &converted);
  if (!status.ok()) return status;
  // AllocatePixels starts from a fresh header, so the resolution has to be carried over by hand.
  converted.header.xPelsPerMeter = image->header.xPelsPerMeter;
  converted.header.yPelsPerMeter = image->header.yPelsPerMeter;
  const std::size_t entries = image->palette.size() / 4;
  const std::size_t inStride = RowStride(width, 8);
  const std::size_t outStride = RowStride(width, 24);
  for (std::int32_t row = 0; row < height; ++row) {
    const std::size_t inStart = static_cast<std::size_t>(row) * inStride;
    // Pixel data that ends early stops the copy, and the remaining rows keep the fill colour. The
    // test uses width, not stride, so a last row without its padding still counts.
    if (inStart + width > image->pixels.size()) break;
    const std::uint8_t* in = image->pixels.data() + inStart;
    std::uint8_t* out = converted.pixels.data() + static_cast<std::size_t>(row) * outStride;
    for (std::int32_t x = 0; x < width; ++x) {
      // Palette entries are four bytes, of which three are copied: index 1 takes bytes 4 to 6. An
      // index past the palette's end leaves the fill colour.
      if (in[x] < entries) std::memcpy(out + x * 3, image->palette.data() + in[x] * 4, 3);
    }
  }
  *image = std::move(converted);
  return Status::Ok();
}

}  // namespace codec
}  // namespace tilora
