// Reading picture files: the head at load time, the whole file and its decode when first needed.

#include "imagelib/lazy_decode.h"

#include <algorithm>

#include "base/file_util.h"
#include "imagelib/exif.h"
#include "imagelib/resample.h"

namespace tilora::internal {
namespace {

// Only the head of a file is read at load time: a picture that never shows is never read whole.
constexpr std::uint64_t kHeadBytes = 256 << 10;

// Reads at most |limit| bytes of the regular file at |path| into *bytes; *wholeFile tells whether
// they are all of it, *fileSize (when given) how large it is. Returns false when it cannot be read
// or is larger than kMaxFileBytes.
bool ReadFileBytes(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>* bytes,
                   bool* wholeFile, std::uint64_t* fileSize = nullptr) {
  FileRead read;
  read.bytes = std::move(*bytes);  // its memory is reused
  if (!ReadRegularFile(path, limit, &read, kMaxFileBytes).ok()) {
    bytes->clear();
    return false;
  }
  *bytes = std::move(read.bytes);
  *wholeFile = !read.truncated;
  if (fileSize != nullptr) *fileSize = read.fileSize;
  return true;
}

// Whether the body of the picture gives any row: the codec's probe on the bytes read so far
// (image->file), then on the whole file when they were too few. The whole file read for that is
// not kept: the decode reads it again, as for any picture read by its head.
bool FirstRowDecodes(const codec::Codec& codec, std::uint64_t fileSize, Image* image) {
  if (codec.firstRowDecodes == nullptr) return true;
  if (codec.firstRowDecodes(image->file, std::max<std::uint64_t>(fileSize, image->file.size()))) {
    return true;
  }
  if (image->wholeFile) return false;
  std::vector<std::uint8_t> whole;
  bool isWhole = false;
  return ReadFileBytes(image->path, kMaxFileBytes, &whole, &isWhole, &fileSize) &&
         codec.firstRowDecodes(whole, std::max<std::uint64_t>(fileSize, whole.size()));
}

}  // namespace

ImageKind IdentifyFile(const std::string& path) {
  FileRead read;
  if (!ReadRegularFile(path, 16, &read).ok() || read.bytes.empty()) return kKindNone;
  return codec::SniffKind(read.bytes);
}

namespace {

// The memory of the last head read on this thread that no picture kept: the next read reuses
// it, so that reading the headers of a folder does not take fresh memory for every file.
std::vector<std::uint8_t>& SpareHead() {
  thread_local std::vector<std::uint8_t> spare;
  return spare;
}

}  // namespace

std::unique_ptr<Image> LoadHeader(const codec::Codec& codec, const std::string& path) {
  auto image = std::make_unique<Image>();
  image->file.swap(SpareHead());
  // Whatever the outcome, the picture keeps no bytes of its file (its decode reads the file
  // again): the buffer they were read into becomes the spare head when it is no larger than a
  // head, and a whole file read for a header is freed. Kept bytes would take fresh memory for
  // every picture, most of which are never decoded (hidden under later ones).
  struct ReturnSpare {
    Image* image;
    ~ReturnSpare() {
      std::vector<std::uint8_t> buffer;
      buffer.swap(image->file);
      image->wholeFile = false;
      buffer.clear();
      if (buffer.capacity() <= kHeadBytes) buffer.swap(SpareHead());
    }
  } returnSpare{image.get()};
  std::uint64_t fileSize = 0;
  if (!ReadFileBytes(path, kHeadBytes, &image->file, &image->wholeFile, &fileSize)) return nullptr;
  if (codec::SniffKind(image->file) != codec.kind) return nullptr;
  BitmapInfoHeader header;
  if (!codec.readHeader(image->file, &header)) {
    // A header that lies past the head (long metadata segments): try the whole file.
    bool whole = false;
    if (image->wholeFile || !ReadFileBytes(path, kMaxFileBytes, &image->file, &whole, &fileSize)) {
      return nullptr;
    }
    image->wholeFile = true;
    if (!codec.readHeader(image->file, &header)) return nullptr;
  }
  image->path = path;
  if (header.width <= 0 || header.height <= 0 ||
      !codec::SizeWithinLimits(header.width, header.height, header.bitCount)) {
    return nullptr;
  }
  // A picture from which not one row decodes (a download cut short after its header) fails to
  // load like any other broken file: a slot knows it before it takes its place on the wallpaper.
  if (!FirstRowDecodes(codec, fileSize, image.get())) return nullptr;
  image->codec = &codec;
  image->storedWidth = header.width;
  image->storedHeight = header.height;
  // The header gives the size as shown: the planner lays out what will be drawn.
  image->orientation = codec::OrientationToApply(codec.kind, image->file);
  codec::OrientedSize(image->orientation, header.width, header.height, &header.width,
                      &header.height);
  image->buffer.header = header;
  image->buffer.header.size = 40;
  image->buffer.header.planes = 1;
  image->buffer.header.compression = 0;
  return image;
}

bool EnsureDecoded(Image* image, bool scaled, std::int32_t targetWidth,
                   std::int32_t targetHeight, const ImageRegion* needed) {
  if (image->decoded) return true;
  if (!image->wholeFile) {
    bool whole = false;
    if (!ReadFileBytes(image->path, kMaxFileBytes, &image->file, &whole)) image->file.clear();
    image->wholeFile = true;  // a file gone or changed since the load decodes as far as it goes
  }
  const std::int32_t width = image->storedWidth;
  const std::int32_t height = image->storedHeight;
  // The target as stored: the sides swap for the orientations that turn by 90 degrees.
  std::int32_t storedTargetWidth = 0, storedTargetHeight = 0;
  codec::OrientedSize(image->orientation, std::max(targetWidth, 1), std::max(targetHeight, 1),
                      &storedTargetWidth, &storedTargetHeight);
  const std::int32_t leastWidth = std::min(storedTargetWidth, width);
  const std::int32_t leastHeight = std::min(storedTargetHeight, height);
  codec::PixelBuffer decoded;
  Status status;
  // The codec's conversion to sRGB is left for ConvertColours, after any resize.
  codec::ScopedColourDeferral deferral;
  scaled = scaled && image->codec != nullptr && image->codec->decodeScaled != nullptr;
  if (image->codec == nullptr) {
    status = Status::Error(ErrorKind::kUnsupported, "picture kind");
  } else if (scaled && needed != nullptr && image->codec->decodeScaledPart != nullptr) {
    // What the area filter reads of a picture decoded at width x height (stored) for the region
    // needed: the spans of each axis as shown, seen from the stored side.
    const int orientation = image->orientation;
    const std::int64_t shownWidth = std::max(targetWidth, 1);
    const std::int64_t shownHeight = std::max(targetHeight, 1);
    const ImageRegion region = *needed;
    const codec::PartNeeded part = [orientation, shownWidth, shownHeight, region](
                                       std::int32_t width, std::int32_t height) {
      std::int32_t turnedWidth = 0, turnedHeight = 0;
      codec::OrientedSize(orientation, width, height, &turnedWidth, &turnedHeight);
      ImageRegion source;
      SourceSpan(region.left, region.right, turnedWidth, shownWidth, &source.left, &source.right);
      SourceSpan(region.bottom, region.top, turnedHeight, shownHeight, &source.bottom,
                 &source.top);
      return codec::StoredRegion(orientation, source, width, height);
    };
    status = image->codec->decodeScaledPart(image->file, storedTargetWidth, storedTargetHeight,
                                            part, &decoded);
  } else if (scaled) {
    status = image->codec->decodeScaled(image->file, storedTargetWidth, storedTargetHeight,
                                        &decoded);
  } else {
    status = image->codec->decode(image->file, &decoded);
  }
  const std::int32_t gotWidth = decoded.header.width, gotHeight = decoded.header.height;
  const bool sizeAgrees = scaled ? gotWidth >= leastWidth && gotWidth <= width &&
                                       gotHeight >= leastHeight && gotHeight <= height
                                 : gotWidth == width && gotHeight == height;
  if (!status.ok() || !sizeAgrees) {
    // The header loaded but the body gave nothing usable: the whole picture is fill colour.
    decoded = codec::PixelBuffer();
    deferral.space() = codec::ColourSpace();
    if (!codec::AllocatePixels(scaled ? leastWidth : width, scaled ? leastHeight : height, 24,
                               &decoded)
             .ok()) {
      return false;
    }
  }
  // Turned after the decode, so a scaled decode turns only its small result.
  if (!codec::ApplyOrientation(image->orientation, &decoded).ok()) return false;
  image->buffer = std::move(decoded);
  image->colour = std::move(deferral.space());
  image->file.clear();
  image->file.shrink_to_fit();
  image->decoded = true;
  image->UpdateRecord();
  return true;
}

bool FillUndecoded(Image* image, std::int32_t width, std::int32_t height) {
  if (image->decoded) return true;
  codec::PixelBuffer filled;
  if (!codec::AllocatePixels(width, height, image->buffer.header.bitCount == 32 ? 32 : 24, &filled)
           .ok()) {
    return false;
  }
  image->buffer = std::move(filled);
  image->file.clear();
  image->file.shrink_to_fit();
  image->decoded = true;
  image->UpdateRecord();
  return true;
}

void ConvertColours(Image* image) {
  if (image->colour.Empty()) return;
  codec::ConvertToSrgb(image->colour, &image->buffer);
  image->colour = codec::ColourSpace();
}

Image* FindDecoded(ImageHandle handle) {
  Image* image = FindImage(handle);
  if (image == nullptr || !EnsureDecoded(image)) return nullptr;
  ConvertColours(image);
  return image;
}

}  // namespace tilora::internal
