// WebP codec of the image library: reads still pictures (lossy, lossless, with or without
// alpha) and the first frame of animated ones, on libwebp.
//
// The body goes to libwebp's incremental decoder a slice at a time, so that a file cut short
// keeps the rows decoded before the cut and the deadline is checked between slices. libwebp
// writes the rows top-down straight into the picture's own buffer, which is then turned
// bottom-up in place: a decode needs no second copy of the pixels.

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "imagelib/codec.h"
#include "imagelib/colour_profile.h"
#include "imagelib/limits.h"

namespace tilora::codec {
namespace {

// Bytes given to the incremental decoder at a time: the deadline is checked between slices.
constexpr std::size_t kSliceBytes = 64 * 1024;

struct DemuxDeleter {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxDeleter>;

struct DecoderDeleter {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};
using IncrementalDecoder = std::unique_ptr<WebPIDecoder, DecoderDeleter>;

// The picture as the header gives it: canvas size, depth, and whether it is animated.
struct Features {
  std::int32_t width = 0;
  std::int32_t height = 0;
  int bitCount = 24;
  bool animated = false;
};

bool ReadFeatures(std::span<const std::uint8_t> file, Features* features) {
  if (!IsWebp(file)) return false;
  WebPBitstreamFeatures bitstream;
  if (WebPGetFeatures(file.data(), file.size(), &bitstream) != VP8_STATUS_OK) return false;
  features->width = bitstream.width;
  features->height = bitstream.height;
  features->bitCount = bitstream.has_alpha ? 32 : 24;
  features->animated = bitstream.has_animation != 0;
  return features->width > 0 && features->height > 0 &&
         SizeWithinLimits(features->width, features->height, features->bitCount);
}

// Bytes the load-time probe gives the incremental decoder at a time: it stops at the first slice
// after which a row is out.
constexpr std::size_t kProbeSliceBytes = 4 * 1024;

// Feeds |data| to a decoder that writes |width| x |height| pixels top-down into |rows|
// (|stride| bytes apart, |size| bytes in all; libwebp's own buffer when |rows| is null) in
// |mode|, scaled to that size when |scale|. With |untilFirstRow| it stops once a row is out.
// Returns the number of rows from the top it decoded.
std::int32_t DecodeRows(std::span<const std::uint8_t> data, std::int32_t width, std::int32_t height,
                        bool scale, WEBP_CSP_MODE mode, std::uint8_t* rows, std::size_t stride,
                        std::size_t size, const Deadline& deadline, bool untilFirstRow = false) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return 0;
  config.options.use_threads = 0;
  if (scale) {
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  config.output.colorspace = mode;
  if (rows != nullptr) {
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rows;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = size;
  }
  IncrementalDecoder decoder(WebPIDecode(nullptr, 0, &config));
  if (!decoder) return 0;
  VP8StatusCode status = VP8_STATUS_SUSPENDED;
  const std::size_t sliceBytes = untilFirstRow ? kProbeSliceBytes : kSliceBytes;
  for (std::size_t done = 0; done < data.size() && status == VP8_STATUS_SUSPENDED;) {
    if (deadline.Passed()) break;
    const std::size_t slice = std::min(sliceBytes, data.size() - done);
    status = WebPIAppend(decoder.get(), data.data() + done, slice);
    done += slice;
    int lastRow = 0;
    if (untilFirstRow && status == VP8_STATUS_SUSPENDED &&
        WebPIDecGetRGB(decoder.get(), &lastRow, nullptr, nullptr, nullptr) != nullptr &&
        lastRow > 0) {
      break;
    }
  }
  int decodedRows = 0;
  int decodedWidth = 0, decodedHeight = 0;
  if (status == VP8_STATUS_OK) {
    decodedRows = height;
  } else if (WebPIDecGetRGB(decoder.get(), &decodedRows, &decodedWidth, &decodedHeight, nullptr) ==
                 nullptr ||
             decodedWidth != width || decodedHeight != height) {
    decodedRows = 0;
  }
  WebPFreeDecBuffer(&config.output);  // external memory: frees nothing of ours
  return std::clamp<std::int32_t>(decodedRows, 0, height);
}

// Paints rows [first, end) of a top-down picture in the fill colour.
void FillRows(std::int32_t first, std::int32_t end, PixelBuffer* out) {
  const int channels = out->header.bitCount / 8;
  const std::size_t stride = RowStride(out->header.width, out->header.bitCount);
  for (std::int32_t y = first; y < end; ++y) {
    std::uint8_t* p = out->pixels.data() + static_cast<std::size_t>(y) * stride;
    for (std::int32_t x = 0; x < out->header.width; ++x, p += channels) {
      p[0] = kFillBlue;
      p[1] = kFillGreen;
      p[2] = kFillRed;
      if (channels == 4) p[3] = 0;
    }
  }
}

// Turns the top-down rows of *out bottom-up and clears the alpha byte of 32-bit pixels.
void FinishRows(PixelBuffer* out) {
  const std::int32_t height = out->header.height;
  const std::size_t stride = RowStride(out->header.width, out->header.bitCount);
  std::uint8_t* pixels = out->pixels.data();
  for (std::int32_t y = 0; y < height / 2; ++y) {
    std::swap_ranges(pixels + static_cast<std::size_t>(y) * stride,
                     pixels + static_cast<std::size_t>(y + 1) * stride,
                     pixels + static_cast<std::size_t>(height - 1 - y) * stride);
  }
  if (out->header.bitCount == 32) {
    for (std::size_t i = 3; i < out->pixels.size(); i += 4) pixels[i] = 0;
  }
}

WEBP_CSP_MODE ModeOf(int bitCount) { return bitCount == 32 ? MODE_BGRA : MODE_BGR; }

// The first frame of an animated picture, found by libwebp's demuxer in |file| (which must
// outlive it).
class FirstFrame {
 public:
  explicit FirstFrame(std::span<const std::uint8_t> file) {
    const WebPData data = {file.data(), file.size()};
    WebPDemuxState state;
    demux_.reset(WebPDemuxPartial(&data, &state));
    found_ = demux_ && WebPDemuxGetFrame(demux_.get(), 1, &frame_);
  }
  ~FirstFrame() {
    if (found_) WebPDemuxReleaseIterator(&frame_);
  }
  FirstFrame(const FirstFrame&) = delete;
  FirstFrame& operator=(const FirstFrame&) = delete;

  // Whether there is a first frame and it lies within a canvas of width x height: a frame that
  // does not is not drawn.
  bool OnCanvas(std::int32_t width, std::int32_t height) const {
    return found_ && frame_.width > 0 && frame_.height > 0 && frame_.x_offset >= 0 &&
           frame_.y_offset >= 0 && frame_.x_offset <= width - frame_.width &&
           frame_.y_offset <= height - frame_.height;
  }
  const WebPIterator& frame() const { return frame_; }
  std::span<const std::uint8_t> data() const {
    return {frame_.fragment.bytes, frame_.fragment.size};
  }

 private:
  Demuxer demux_;
  WebPIterator frame_{};
  bool found_ = false;
};

// Decodes the first frame of an animated picture at its place on the canvas *out, whose pixels
// start as the fill colour (top-down).
void DecodeFirstFrame(std::span<const std::uint8_t> file, const Deadline& deadline,
                      PixelBuffer* out) {
  const FirstFrame first(file);
  const std::int32_t canvasWidth = out->header.width;
  if (!first.OnCanvas(canvasWidth, out->header.height)) return;
  const WebPIterator& frame = first.frame();
  const int channels = out->header.bitCount / 8;
  const std::size_t stride = RowStride(canvasWidth, out->header.bitCount);
  const std::size_t start = static_cast<std::size_t>(frame.y_offset) * stride +
                            static_cast<std::size_t>(frame.x_offset) * channels;
  const std::int32_t rows =
      DecodeRows(first.data(), frame.width, frame.height, false, ModeOf(out->header.bitCount),
                 out->pixels.data() + start, stride, out->pixels.size() - start, deadline);
  // The rows libwebp did not finish may hold part of a row: paint them over.
  for (std::int32_t y = frame.y_offset + rows; y < frame.y_offset + frame.height; ++y) {
    std::uint8_t* p = out->pixels.data() + static_cast<std::size_t>(y) * stride +
                      static_cast<std::size_t>(frame.x_offset) * channels;
    for (std::int32_t x = 0; x < frame.width; ++x, p += channels) {
      p[0] = kFillBlue;
      p[1] = kFillGreen;
      p[2] = kFillRed;
      if (channels == 4) p[3] = 0;
    }
  }
}

// Whether the decode of |file| (the first frame of an animated one) gives a first row, read
// with the decoder DecodeRows uses at the picture's own size.
bool FirstRowDecodes(std::span<const std::uint8_t> file) {
  const Deadline deadline;
  Features features;
  if (!ReadFeatures(file, &features)) return false;
  const WEBP_CSP_MODE mode = ModeOf(features.bitCount);
  std::int32_t rows = 0;
  if (features.animated) {
    const FirstFrame first(file);
    if (!first.OnCanvas(features.width, features.height)) return false;
    rows = DecodeRows(first.data(), first.frame().width, first.frame().height, false, mode, nullptr,
                      0, 0, deadline, /*untilFirstRow=*/true);
  } else {
    rows = DecodeRows(file, features.width, features.height, false, mode, nullptr, 0, 0, deadline,
                      /*untilFirstRow=*/true);
  }
  return rows > 0 || deadline.Passed();
}

// The payload of the file's chunk of |type| (its first), pointing into |file|; empty when it has
// none.
std::span<const std::uint8_t> Chunk(std::span<const std::uint8_t> file, const char* type) {
  const WebPData data = {file.data(), file.size()};
  WebPDemuxState state;
  Demuxer demux(WebPDemuxPartial(&data, &state));
  if (!demux) return {};
  WebPChunkIterator chunk;
  std::span<const std::uint8_t> payload;
  if (WebPDemuxGetChunk(demux.get(), type, 1, &chunk)) {
    // The chunk lies inside |file|; checked all the same before a span is made of it.
    const std::uint8_t* begin = chunk.chunk.bytes;
    if (begin >= file.data() && begin <= file.data() + file.size() &&
        chunk.chunk.size <= static_cast<std::size_t>(file.data() + file.size() - begin)) {
      payload = std::span(begin, chunk.chunk.size);
    }
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return payload;
}

// Decodes |file| at width x height (scaled when that differs from the picture's size), and
// converts the pixels from the file's ICC profile to sRGB.
Status Decode(std::span<const std::uint8_t> file, std::int32_t width, std::int32_t height,
              PixelBuffer* out) {
  const Deadline deadline;
  Features features;
  if (!ReadFeatures(file, &features)) return Status::Error(ErrorKind::kCorrupt, "webp");
  // libwebp's scaler premultiplies by alpha, which leaves transparent pixels black where the
  // whole-size decode keeps their stored colour: a picture with alpha is decoded whole, for the
  // caller to shrink as it shrinks every other kind.
  const bool scale = !features.animated && features.bitCount == 24 && width < features.width &&
                     height < features.height;
  if (!scale) {
    width = features.width;
    height = features.height;
  }
  Status status = AllocatePixels(width, height, features.bitCount, out);
  if (!status.ok()) return status;
  if (features.animated) {
    DecodeFirstFrame(file, deadline, out);
  } else {
    const std::size_t stride = RowStride(width, features.bitCount);
    const std::int32_t rows = DecodeRows(file, width, height, scale, ModeOf(features.bitCount),
                                         out->pixels.data(), stride, out->pixels.size(), deadline);
    FillRows(rows, height, out);
  }
  FinishRows(out);
  ColourSpace space;
  const std::span<const std::uint8_t> profile = Chunk(file, "ICCP");
  if (profile.size() <= kMaxColourProfileBytes)
    space.profile.assign(profile.begin(), profile.end());
  ConvertToSrgb(space, out);
  return Status::Ok();
}

}  // namespace

bool IsWebp(std::span<const std::uint8_t> head) {
  return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
         std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

bool ReadWebpHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header) {
  Features features;
  if (!ReadFeatures(file, &features)) return false;
  *header = BitmapInfoHeader();
  header->width = features.width;
  header->height = features.height;
  header->bitCount = static_cast<std::uint16_t>(features.bitCount);
  return true;
}

bool WebpFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t) {
  return FirstRowDecodes(file);
}

Status DecodeWebp(std::span<const std::uint8_t> file, PixelBuffer* out) {
  return Decode(file, INT32_MAX, INT32_MAX, out);
}

Status DecodeWebpScaled(std::span<const std::uint8_t> file, std::int32_t width, std::int32_t height,
                        PixelBuffer* out) {
  if (width < 1 || height < 1) return Status::Error(ErrorKind::kInvalidArgument, "webp");
  return Decode(file, width, height, out);
}

std::span<const std::uint8_t> WebpExifChunk(std::span<const std::uint8_t> file) {
  if (!IsWebp(file)) return {};
  return Chunk(file, "EXIF");
}

}  // namespace tilora::codec
