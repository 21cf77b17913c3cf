// The codec table: one row per picture kind the library reads.

#include <iterator>

#include "imagelib/codec.h"

namespace tilora::codec {
namespace {

// Signatures do not overlap, so the order of the rows decides nothing.
constexpr Codec kCodecs[] = {
    {kKindBmp, "bmp", SniffBmp, ReadBmpHeader, DecodeBmp, BmpFirstRowDecodes, nullptr,
     [](const PixelView& image, int, ByteSink* sink) { return EncodeBmp(image, sink); }, "bmp"},
    {kKindJpeg, "jpeg", SniffJpeg, ReadJpegHeader, DecodeJpeg, JpegFirstRowDecodes,
     DecodeJpegCovering,
     [](const PixelView& image, int quality, ByteSink* sink) {
       return EncodeJpeg(image, quality, sink);
     },
     "jpg", DecodeJpegCoveringPart, EncodeJpegBands},
    {kKindPng, "png", SniffPng, ReadPngHeader, DecodePng, PngFirstRowDecodes, nullptr,
     [](const PixelView& image, int, ByteSink* sink) { return EncodePng(image, sink); }, "png", nullptr,
     [](const PixelView& image, int, const EncodeBands& bands, ByteSink* sink) {
       return EncodePngBands(image, bands, sink);
     }},
    {kKindGif, "gif", SniffGif, ReadGifHeader, DecodeGif, GifFirstRowDecodes, nullptr,
     [](const PixelView& image, int, ByteSink* sink) { return EncodeGif(image, sink); }, "gif"},
    // Read only: wallpapers are saved in the four kinds above.
    {kKindWebp, "webp", IsWebp, ReadWebpHeader, DecodeWebp, WebpFirstRowDecodes, DecodeWebpScaled,
     nullptr, nullptr},
    {kKindHeif, "heif", IsHeif, ReadHeifHeader, DecodeHeif, HeifFirstRowDecodes, DecodeHeifScaled,
     nullptr, nullptr, DecodeHeifScaledPart},
    {kKindTiff, "tiff", IsTiff, ReadTiffHeader, DecodeTiff, TiffFirstRowDecodes, nullptr, nullptr,
     nullptr},
};

}  // namespace

const Codec* FindCodec(int kind) {
  for (const Codec& codec : kCodecs) {
    if (codec.kind == kind) return &codec;
  }
  return nullptr;
}

int SniffKind(std::span<const std::uint8_t> head) {
  for (const Codec& codec : kCodecs) {
    if (codec.sniff(head)) return codec.kind;
  }
  return kKindNone;
}

}  // namespace tilora::codec

namespace tilora {

bool ImgReadsKind(const std::string& codecName) {
  for (const codec::Codec& codec : codec::kCodecs) {
    if (codecName == codec.name) return true;
  }
  return false;
}

}  // namespace tilora
