// The table of picture kinds: one row per kind of picture file, those the library reads and
// those it only names.

#include <vector>

#include "imagelib/codec.h"
#include "imagelib/exif.h"

namespace tilora::codec {
namespace {

// Signatures do not overlap, so the order of the rows decides nothing for sniffing; it is the
// order in which a search summary tries the kinds' extensions.
constexpr Codec kCodecs[] = {
    {.kind = kKindBmp,
     .name = "bmp",
     .sniff = SniffBmp,
     .readHeader = ReadBmpHeader,
     .decode = DecodeBmp,
     .firstRowDecodes = BmpFirstRowDecodes,
     .encode = [](const PixelView& image, int, ByteSink* sink) { return EncodeBmp(image, sink); },
     .extension = "bmp",
     .searchNames = {{"BMP", "bmp dib"}}},
    {.kind = kKindJpeg,
     .name = "jpeg",
     .sniff = SniffJpeg,
     .readHeader = ReadJpegHeader,
     .decode = DecodeJpeg,
     .firstRowDecodes = JpegFirstRowDecodes,
     .decodeScaled = DecodeJpegCovering,
     .decodeScaledPart = DecodeJpegCoveringPart,
     .encode = [](const PixelView& image, int quality,
                  ByteSink* sink) { return EncodeJpeg(image, quality, sink); },
     .encodeBands = EncodeJpegBands,
     .extension = "jpg",
     .orientation = JpegOrientation,
     .searchNames = {{"JPEG", "jpg jpeg jpe jfif"}}},
    {.kind = kKindPng,
     .name = "png",
     .sniff = SniffPng,
     .readHeader = ReadPngHeader,
     .decode = DecodePng,
     .firstRowDecodes = PngFirstRowDecodes,
     .encode = [](const PixelView& image, int, ByteSink* sink) { return EncodePng(image, sink); },
     .encodeBands = [](const PixelView& image, int, const EncodeBands& bands,
                       ByteSink* sink) { return EncodePngBands(image, bands, sink); },
     .extension = "png",
     .orientation = PngOrientation,
     .searchNames = {{"PNG", "png"}}},
    {.kind = kKindGif,
     .name = "gif",
     .sniff = SniffGif,
     .readHeader = ReadGifHeader,
     .decode = DecodeGif,
     .firstRowDecodes = GifFirstRowDecodes,
     .encode = [](const PixelView& image, int, ByteSink* sink) { return EncodeGif(image, sink); },
     .extension = "gif",
     .searchNames = {{"GIF", "gif"}}},
    // Read only: wallpapers are saved in the four kinds above.
    {.kind = kKindWebp,
     .name = "webp",
     .sniff = IsWebp,
     .readHeader = ReadWebpHeader,
     .decode = DecodeWebp,
     .firstRowDecodes = WebpFirstRowDecodes,
     .decodeScaled = DecodeWebpScaled,
     .orientation = WebpOrientation,
     .searchNames = {{"WebP", "webp"}}},
    // The decoder applies the container's own rotation and mirroring: no orientation on top.
    {.kind = kKindHeif,
     .name = "heif",
     .sniff = IsHeif,
     .readHeader = ReadHeifHeader,
     .decode = DecodeHeif,
     .firstRowDecodes = HeifFirstRowDecodes,
     .decodeScaled = DecodeHeifScaled,
     .decodeScaledPart = DecodeHeifScaledPart,
     .searchNames = {{"HEIC", "heic heif hif"}, {"AVIF", "avif"}}},
    // Pixels come in stored order; the file's own Orientation tag turns them.
    {.kind = kKindTiff,
     .name = "tiff",
     .sniff = IsTiff,
     .readHeader = ReadTiffHeader,
     .decode = DecodeTiff,
     .firstRowDecodes = TiffFirstRowDecodes,
     .orientation = ReadTiffOrientation,
     .searchNames = {{"TIFF", "tif tiff"}}},
    // Kinds the library does not read: a search summary counts their files by extension.
    {.name = "jxl", .searchNames = {{"JPEG XL", "jxl"}}},
    {.name = "jpeg2000", .searchNames = {{"JPEG 2000", "jp2 j2k jpf jpx"}}},
    {.name = "raw", .searchNames = {{"camera raw", "dng cr2 cr3 nef arw raf orf rw2 pef srw"}}},
    {.name = "psd", .searchNames = {{"Photoshop", "psd"}}},
    {.name = "svg", .searchNames = {{"SVG", "svg svgz"}}},
    {.name = "ico", .searchNames = {{"ICO", "ico"}}},
};


}  // namespace

bool CodecTableIsWhole() {
  for (const Codec& codec : kCodecs) {
    const bool reads = codec.kind != kKindNone;
    const bool functions = codec.sniff != nullptr && codec.readHeader != nullptr &&
                           codec.decode != nullptr && codec.firstRowDecodes != nullptr;
    if (reads != functions || codec.name == nullptr || codec.searchNames[0].name == nullptr) {
      return false;
    }
    if ((codec.encode == nullptr) != (codec.extension == nullptr)) return false;
    if (!reads && (codec.decodeScaled != nullptr || codec.encode != nullptr ||
                   codec.orientation != nullptr)) {
      return false;
    }
  }
  return true;
}

const Codec* FindCodec(ImageKind kind) {
  if (kind == kKindNone) return nullptr;
  for (const Codec& codec : kCodecs) {
    if (codec.kind == kind) return &codec;
  }
  return nullptr;
}

ImageKind SniffKind(std::span<const std::uint8_t> head) {
  for (const Codec& codec : kCodecs) {
    if (codec.sniff != nullptr && codec.sniff(head)) return codec.kind;
  }
  return kKindNone;
}

}  // namespace tilora::codec

namespace tilora {

std::vector<PictureKindName> ImgPictureKindNames() {
  std::vector<PictureKindName> names;
  for (const codec::Codec& codec : codec::kCodecs) {
    for (const codec::SearchName& name : codec.searchNames) {
      if (name.name != nullptr) {
        names.push_back({name.name, name.extensions, codec.kind != kKindNone});
      }
    }
  }
  return names;
}

}  // namespace tilora
