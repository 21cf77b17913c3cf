// The image library's public calls: loading, decoding, converting, resizing, creating, saving.

#include <algorithm>
#include <cstring>
#include <memory>

#include "imagelib/codec.h"
#include "imagelib/handle_table.h"
#include "imagelib/image_save.h"
#include "imagelib/imagelib.h"
#include "imagelib/lazy_decode.h"
#include "imagelib/resample.h"

namespace tilora {

using internal::AddImage;
using internal::ConvertColours;
using internal::EnsureDecoded;
using internal::FindDecoded;
using internal::FindImage;
using internal::IdentifyFile;
using internal::Image;
using internal::LoadHeader;
using internal::RemoveImage;
using internal::Resample;
using internal::SaveImage;

ImageKind ImgIdentify(const std::string& path) { return IdentifyFile(path); }

ImageHandle ImgLoad(ImageKind kind, const std::string& path) {
  const codec::Codec* codec = codec::FindCodec(kind);
  if (codec == nullptr) return 0;
  std::unique_ptr<Image> image = LoadHeader(*codec, path);
  return image ? AddImage(std::move(image)) : 0;
}

bool LoadPicture(const std::string& path, ImageHandle* image) {
  const ImageKind kind = ImgIdentify(path);
  if (codec::FindCodec(kind) == nullptr) return false;
  *image = ImgLoad(kind, path);
  return true;
}

bool ImgGetHeader(ImageHandle handle, BitmapInfoHeader* header) {
  Image* image = FindImage(handle);
  if (image == nullptr) return false;
  *header = image->buffer.header;
  return true;
}

ImageRecord* ImgDecode(ImageHandle handle) {
  Image* image = FindDecoded(handle);
  return image == nullptr ? nullptr : &image->record;
}

bool ImgTo24Bit(ImageHandle handle) {
  Image* image = FindDecoded(handle);
  if (image == nullptr) return false;
  if (!codec::ConvertTo24(&image->buffer).ok()) return false;
  image->UpdateRecord();
  return true;
}

bool ImgResize(ImageHandle handle, int width, int height, const ImageRegion* needed) {
  if (width < 0 || height < 0) return false;
  Image* image = FindImage(handle);
  if (image == nullptr) return false;
  ImageRegion part;
  if (needed != nullptr) {
    part = ImageRegion{std::clamp(needed->left, 0, width), std::clamp(needed->bottom, 0, height),
                       std::clamp(needed->right, 0, width), std::clamp(needed->top, 0, height)};
    needed = &part;
    // Not one pixel needed: a picture not decoded yet is not read at all.
    if (part.Empty() && !image->decoded) return FillUndecoded(image, width, height);
  }
  // A picture of a kind with a scaled decode (JPEG's DCT scaling, libwebp's scaler, a HEIF
  // thumbnail) that is not decoded yet is decoded straight at a smaller size that still covers
  // the new one; the area filter below does the rest. This is the library's filter for such
  // pictures: the same calls give the same pixels, whenever they are made.
  // The colours are made sRGB at the new size, after the resampling: the picture's own colours
  // are resampled as sRGB values are, and the conversion costs the drawn size's pixels only.
  if (!EnsureDecoded(image, true, width, height, needed) || !image->OwnPixels()) return false;
  if (image->buffer.header.bitCount != 8 && image->buffer.header.width == width &&
      image->buffer.header.height == height) {
    ConvertColours(image);
    image->UpdateRecord();
    return true;  // resampling to the same size gives the same pixels
  }
  if (image->buffer.header.bitCount == 8) {
    if (!codec::ConvertTo24(&image->buffer).ok()) return false;
    image->UpdateRecord();
  }
  codec::PixelBuffer resized;
  if (!Resample(image->buffer, width, height, &resized, needed).ok()) return false;
  resized.header.xPelsPerMeter = image->buffer.header.xPelsPerMeter;
  resized.header.yPelsPerMeter = image->buffer.header.yPelsPerMeter;
  image->buffer = std::move(resized);
  ConvertColours(image);
  image->UpdateRecord();
  return true;
}

void ImgFree(ImageHandle handle) {
  if (handle != 0) RemoveImage(handle);
}

ImageHandle ImgCreate(const BitmapInfoHeader& header, const std::uint8_t* pixels,
                      const std::uint8_t* palette) {
  const int bits = header.bitCount;
  if (pixels == nullptr || header.width < 0 || header.height < 0 || header.compression != 0 ||
      (bits != 8 && bits != 24 && bits != 32) || (bits == 8 && palette == nullptr)) {
    return 0;
  }
  auto image = std::make_unique<Image>();
  if (!codec::AllocatePixels(header.width, header.height, bits, &image->buffer).ok()) return 0;
  if (!image->buffer.pixels.empty()) {
    std::memcpy(image->buffer.pixels.data(), pixels, image->buffer.pixels.size());
  }
  if (bits == 8) {
    const std::uint32_t entries = header.clrUsed == 0 ? 256 : std::min<std::uint32_t>(header.clrUsed, 256);
    image->buffer.palette.assign(palette, palette + entries * 4);
    image->buffer.header.clrUsed = entries;
  }
  image->buffer.header.xPelsPerMeter = header.xPelsPerMeter;
  image->buffer.header.yPelsPerMeter = header.yPelsPerMeter;
  image->decoded = true;
  image->UpdateRecord();
  return AddImage(std::move(image));
}

ImageHandle ImgCreateBorrowed(const BitmapInfoHeader& header, const std::uint8_t* pixels) {
  if (pixels == nullptr || header.width < 0 || header.height < 0 || header.compression != 0 ||
      header.bitCount != 24 || !codec::SizeWithinLimits(header.width, header.height, 24)) {
    return 0;
  }
  auto image = std::make_unique<Image>();
  image->buffer.header = BitmapInfoHeader();
  image->buffer.header.width = header.width;
  image->buffer.header.height = header.height;
  image->buffer.header.xPelsPerMeter = header.xPelsPerMeter;
  image->buffer.header.yPelsPerMeter = header.yPelsPerMeter;
  image->borrowed = std::span<const std::uint8_t>(
      pixels, RowStride(header.width, 24) * static_cast<std::size_t>(header.height));
  image->decoded = true;
  image->UpdateRecord();
  return AddImage(std::move(image));
}

Status ImgSaveBmp(const std::string& path, ImageHandle image, std::string* writtenPath) {
  return SaveImage(path, image, *codec::FindCodec(kKindBmp), 0, writtenPath);
}

Status ImgSaveJpeg(const std::string& path, ImageHandle image, int quality,
                   std::string* writtenPath) {
  return SaveImage(path, image, *codec::FindCodec(kKindJpeg), std::clamp(quality, 1, 100),
                   writtenPath);
}

Status ImgSavePng(const std::string& path, ImageHandle image, std::string* writtenPath) {
  return SaveImage(path, image, *codec::FindCodec(kKindPng), 0, writtenPath);
}

Status ImgSaveGif(const std::string& path, ImageHandle image, std::string* writtenPath) {
  return SaveImage(path, image, *codec::FindCodec(kKindGif), 0, writtenPath);
}

Status ImgSave(ImageKind kind, const std::string& path, ImageHandle image, int quality,
               std::string* writtenPath) {
  const codec::Codec* found = codec::FindCodec(kind);
  if (found == nullptr || found->encode == nullptr) {
    if (writtenPath != nullptr) writtenPath->clear();
    return Status::Error(ErrorKind::kUnsupported, found == nullptr ? "" : found->name, kind);
  }
  return SaveImage(path, image, *found, std::clamp(quality, 1, 100), writtenPath);
}

const char* ImgSaveExtension(ImageKind kind) {
  const codec::Codec* found = codec::FindCodec(kind);
  return found == nullptr || found->encode == nullptr ? nullptr : found->extension;
}

}  // namespace tilora
