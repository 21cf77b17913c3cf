// Fuzz target: the HEVC decoding on libavcodec, as the HEIF codec uses it for a grid's tiles.
// The input is one to four tile streams (NAL units after 4-byte lengths): the first byte gives
// their number, the rest is cut into that many equal parts. The tiles are decoded ahead on two
// threads twice, and each time taken as libheif takes them; the pictures must agree.

#include <libheif/heif.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "imagelib/hevc_decoder.h"

namespace {

// A picture's planes as bytes: its size, then each plane's rows.
std::vector<std::uint8_t> Fingerprint(const heif_image* picture) {
  std::vector<std::uint8_t> bytes;
  for (heif_channel channel : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr}) {
    if (!heif_image_has_channel(picture, channel)) continue;
    const int width = heif_image_get_width(picture, channel);
    const int height = heif_image_get_height(picture, channel);
    const int bits = heif_image_get_bits_per_pixel(picture, channel);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(picture, channel, &stride);
    if (plane == nullptr || width <= 0 || height <= 0 || bits <= 0 || stride < width) {
      __builtin_trap();  // a decoded picture without a usable plane
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * ((bits + 7) / 8);
    for (int y = 0; y < height; ++y) {
      bytes.insert(bytes.end(), plane + static_cast<std::size_t>(y) * stride,
                   plane + static_cast<std::size_t>(y) * stride + rowBytes);
    }
    bytes.push_back(static_cast<std::uint8_t>(width));
    bytes.push_back(static_cast<std::uint8_t>(height));
  }
  return bytes;
}

std::vector<std::vector<std::uint8_t>> DecodeAll(
    const std::vector<std::vector<std::uint8_t>>& streams) {
  tilora::codec::PredecodedHevc predecoded;
  predecoded.Decode(streams, 2);
  std::vector<std::vector<std::uint8_t>> pictures;
  for (const auto& stream : streams) {
    heif_image* picture = predecoded.Take(stream);
    pictures.push_back(picture != nullptr ? Fingerprint(picture) : std::vector<std::uint8_t>());
    if (picture != nullptr) heif_image_release(picture);
  }
  return pictures;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tilora::fuzz::UseScaledLimits();
  heif_init(nullptr);
  tilora::codec::RegisterHevcDecoder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t count = 1 + data[0] % 4;
  const std::size_t part = (size - 1) / count;
  std::vector<std::vector<std::uint8_t>> streams;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* first = data + 1 + i * part;
    const std::uint8_t* last = i + 1 == count ? data + size : first + part;
    streams.emplace_back(first, last);
  }
  if (DecodeAll(streams) != DecodeAll(streams)) __builtin_trap();  // pixels differ between runs
  return 0;
}
