// Exif orientation: the tag read from JPEG, PNG, WebP and TIFF metadata, and the eight turns.

#include "imagelib/exif.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tilora::codec {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
// IFD0 entries looked at: real files have a few dozen.
constexpr std::uint32_t kMaxIfdEntries = 512;
// JPEG segments before the first scan, PNG chunks before the image data: past these the file
// is taken to carry no orientation.
constexpr int kMaxJpegSegments = 64;
constexpr int kMaxPngChunks = 256;

constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// The Exif ImageMagick keeps in a PNG text chunk ("Raw profile type exif", the segment's bytes in
// hexadecimal): the text, inflated for a zTXt chunk, is read up to this many bytes, twice a JPEG
// segment's largest payload and room for the line breaks.
constexpr std::size_t kMaxRawProfileText = 160 << 10;
constexpr char kRawExifKeyword[] = "Raw profile type exif";

// Reads integers of one byte order from a span, refusing reads past its end.
class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> data, bool bigEndian)
      : data_(data), bigEndian_(bigEndian) {}

  bool Read16(std::uint64_t at, std::uint16_t* value) const {
    if (at > data_.size() || data_.size() - at < 2) return false;
    const std::uint8_t* p = data_.data() + at;
    *value = bigEndian_ ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                        : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
    return true;
  }
  bool Read32(std::uint64_t at, std::uint32_t* value) const {
    std::uint16_t first = 0, second = 0;
    if (!Read16(at, &first) || !Read16(at + 2, &second)) return false;
    *value =
        bigEndian_ ? (std::uint32_t{first} << 16 | second) : (std::uint32_t{second} << 16 | first);
    return true;
  }

 private:
  std::span<const std::uint8_t> data_;
  bool bigEndian_;
};

std::uint32_t BigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool StartsWith(std::span<const std::uint8_t> data, const std::uint8_t* prefix, std::size_t size) {
  return data.size() >= size && std::memcmp(data.data(), prefix, size) == 0;
}

// Where the stored pixel shown at (x, y) of the turned picture lies; y counts rows from the top,
// |width| and |height| are the stored sizes.
void SourceOf(int orientation, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height, std::int32_t* sourceX, std::int32_t* sourceY) {
  switch (orientation) {
    case kOrientationMirror:
      *sourceX = width - 1 - x, *sourceY = y;
      break;
    case kOrientationRotate180:
      *sourceX = width - 1 - x, *sourceY = height - 1 - y;
      break;
    case kOrientationFlip:
      *sourceX = x, *sourceY = height - 1 - y;
      break;
    case kOrientationTranspose:
      *sourceX = y, *sourceY = x;
      break;
    case kOrientationRotate90:
      *sourceX = y, *sourceY = height - 1 - x;
      break;
    case kOrientationTransverse:
      *sourceX = width - 1 - y, *sourceY = height - 1 - x;
      break;
    case kOrientationRotate270:
      *sourceX = width - 1 - y, *sourceY = x;
      break;
    default:
      *sourceX = x, *sourceY = y;
      break;
  }
}

}  // namespace

int ReadTiffOrientation(std::span<const std::uint8_t> tiff) {
  if (StartsWith(tiff, kExifHeader, sizeof kExifHeader)) tiff = tiff.subspan(sizeof kExifHeader);
  if (tiff.size() < 8) return kOrientationNormal;
  bool bigEndian = false;
  if (tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0) {
    bigEndian = false;
  } else if (tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42) {
    bigEndian = true;
  } else {
    return kOrientationNormal;
  }
  const TiffReader reader(tiff, bigEndian);
  std::uint32_t ifd = 0;
  std::uint16_t entries = 0;
  if (!reader.Read32(4, &ifd) || !reader.Read16(ifd, &entries)) return kOrientationNormal;
  const std::uint32_t count = std::min<std::uint32_t>(entries, kMaxIfdEntries);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = std::uint64_t{ifd} + 2 + std::uint64_t{i} * 12;
    std::uint16_t tag = 0, type = 0;
    std::uint32_t valueCount = 0;
    if (!reader.Read16(entry, &tag) || !reader.Read16(entry + 2, &type) ||
        !reader.Read32(entry + 4, &valueCount)) {
      break;  // the directory runs past the data
    }
    if (tag != kOrientationTag) continue;
    if (valueCount < 1) return kOrientationNormal;
    std::uint32_t value = 0;
    if (type == kTypeShort) {
      std::uint16_t shortValue = 0;
      if (!reader.Read16(entry + 8, &shortValue)) return kOrientationNormal;
      value = shortValue;
    } else if (type == kTypeLong && valueCount == 1) {
      if (!reader.Read32(entry + 8, &value)) return kOrientationNormal;
    } else {
      return kOrientationNormal;
    }
    return value >= 1 && value <= 8 ? static_cast<int>(value) : kOrientationNormal;
  }
  return kOrientationNormal;
}

int JpegOrientation(std::span<const std::uint8_t> file) {
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8) return kOrientationNormal;
  std::size_t position = 2;
  for (int segment = 0; segment < kMaxJpegSegments; ++segment) {
    // Fill bytes (0xFF) may come before a marker.
    while (position + 1 < file.size() && file[position] == 0xFF && file[position + 1] == 0xFF) {
      ++position;
    }
    if (position + 4 > file.size() || file[position] != 0xFF) return kOrientationNormal;
    const std::uint8_t marker = file[position + 1];
    if (marker == 0xDA || marker == 0xD9) return kOrientationNormal;  // first scan, or the end
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {       // no length follows
      position += 2;
      continue;
    }
    const std::size_t length =
        static_cast<std::size_t>(file[position + 2]) << 8 | file[position + 3];
    if (length < 2) return kOrientationNormal;
    const std::size_t payload = position + 4;
    const std::size_t payloadSize = std::min(length - 2, file.size() - payload);
    if (marker == 0xE1 &&
        StartsWith(file.subspan(payload, payloadSize), kExifHeader, sizeof kExifHeader)) {
      return ReadTiffOrientation(file.subspan(payload, payloadSize));
    }
    position = payload + (length - 2);
  }
  return kOrientationNormal;
}

// The text of a tEXt or zTXt chunk whose keyword is |keyword|, at most kMaxRawProfileText bytes
// (a longer one is cut); empty for another keyword or a stream that does not inflate.
std::string ChunkText(std::span<const std::uint8_t> chunk, bool compressed, const char* keyword) {
  const std::size_t keywordSize = std::strlen(keyword) + 1;  // with its terminating 0
  if (chunk.size() < keywordSize + (compressed ? 1 : 0) ||
      std::memcmp(chunk.data(), keyword, keywordSize) != 0) {
    return {};
  }
  chunk = chunk.subspan(keywordSize);
  if (!compressed) {
    return std::string(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                          chunk.size(), kMaxRawProfileText)));
  }
  if (chunk[0] != 0) return {};  // the only compression method: zlib's deflate
  chunk = chunk.subspan(1);
  std::string text(kMaxRawProfileText, '\0');
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  stream.next_in = const_cast<Bytef*>(chunk.data());
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(chunk.size(), UINT32_MAX));
  stream.next_out = reinterpret_cast<Bytef*>(text.data());
  stream.avail_out = static_cast<uInt>(text.size());
  const int result = inflate(&stream, Z_FINISH);
  text.resize(stream.total_out);
  inflateEnd(&stream);
  // A text cut at the bound still gives the orientation, which lies near its start.
  if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK) return {};
  return text;
}

// The bytes of an ImageMagick raw profile text: its name line ("exif"), the number of bytes in
// decimal, then the bytes as hexadecimal digits, any white space between. Empty when malformed;
// as many bytes as the text holds when it is cut short.
std::vector<std::uint8_t> RawProfileBytes(std::string_view text) {
  std::size_t at = 0;
  const auto skipSpace = [&] {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  };
  skipSpace();
  if (text.substr(at, 4) != "exif") return {};
  at += 4;
  skipSpace();
  std::size_t declared = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    // Past the text's length the count no longer matters: it is held there.
    declared = std::min(declared * 10 + static_cast<std::size_t>(text[at] - '0'), text.size());
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::min(declared, text.size() / 2));
  int high = -1;
  for (; at < text.size() && bytes.size() < declared; ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (std::isspace(c)) continue;
    if (!std::isxdigit(c)) return {};
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high << 4 | digit));
      high = -1;
    }
  }
  return bytes;
}

int PngOrientation(std::span<const std::uint8_t> file) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (!StartsWith(file, kSignature, sizeof kSignature)) return kOrientationNormal;
  std::uint64_t position = sizeof kSignature;
  for (int chunk = 0; chunk < kMaxPngChunks && position + 8 <= file.size(); ++chunk) {
    const std::uint8_t* header = file.data() + position;
    const std::uint64_t length = BigEndian32(header);
    if (std::memcmp(header + 4, "IDAT", 4) == 0 || std::memcmp(header + 4, "IEND", 4) == 0) break;
    const std::uint64_t payload = position + 8;
    const std::uint64_t size = std::min<std::uint64_t>(length, file.size() - payload);
    if (std::memcmp(header + 4, "eXIf", 4) == 0) {
      return ReadTiffOrientation(file.subspan(payload, size));
    }
    const bool compressed = std::memcmp(header + 4, "zTXt", 4) == 0;
    if (compressed || std::memcmp(header + 4, "tEXt", 4) == 0) {
      const std::string text = ChunkText(file.subspan(payload, size), compressed, kRawExifKeyword);
      if (!text.empty()) return ReadTiffOrientation(RawProfileBytes(text));
    }
    position = payload + length + 4;  // past the CRC
  }
  return kOrientationNormal;
}

int WebpOrientation(std::span<const std::uint8_t> file) {
  return ReadTiffOrientation(WebpExifChunk(file));
}

int OrientationToApply(ImageKind kind, std::span<const std::uint8_t> file) {
  const Codec* codec = FindCodec(kind);
  if (codec == nullptr || codec->orientation == nullptr) return kOrientationNormal;
  return codec->orientation(file);
}

void OrientedSize(int orientation, std::int32_t width, std::int32_t height,
                  std::int32_t* orientedWidth, std::int32_t* orientedHeight) {
  const bool swapped = orientation >= kOrientationTranspose && orientation <= kOrientationRotate270;
  *orientedWidth = swapped ? height : width;
  *orientedHeight = swapped ? width : height;
}

ImageRegion StoredRegion(int orientation, const ImageRegion& shown, std::int32_t width,
                         std::int32_t height) {
  if (shown.Empty()) return ImageRegion{};
  std::int32_t turnedWidth = 0, turnedHeight = 0;
  OrientedSize(orientation, width, height, &turnedWidth, &turnedHeight);
  // Opposite corner pixels of the region, rows counted from the top as SourceOf counts them; the
  // turn maps each axis onto one axis, so their images are opposite corners too.
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  SourceOf(orientation, shown.left, turnedHeight - shown.top, width, height, &x0, &y0);
  SourceOf(orientation, shown.right - 1, turnedHeight - shown.bottom - 1, width, height, &x1, &y1);
  return ImageRegion{std::min(x0, x1), height - 1 - std::max(y0, y1), std::max(x0, x1) + 1,
                     height - std::min(y0, y1)};
}

Status ApplyOrientation(int orientation, PixelBuffer* image) {
  if (orientation <= kOrientationNormal || orientation > kOrientationRotate270) return Status::Ok();
  const int bitCount = image->header.bitCount;
  const std::int32_t width = image->header.width;
  const std::int32_t height = image->header.height;
  if ((bitCount != 8 && bitCount != 24 && bitCount != 32) || width <= 0 || height <= 0 ||
      image->pixels.size() != RowStride(width, bitCount) * static_cast<std::size_t>(height)) {
    return Status::Error(ErrorKind::kUnsupported, "orientation");
  }
  std::int32_t newWidth = 0, newHeight = 0;
  OrientedSize(orientation, width, height, &newWidth, &newHeight);
  const std::size_t bytesPerPixel = static_cast<std::size_t>(bitCount / 8);
  const std::size_t stride = RowStride(width, bitCount);
  const std::size_t newStride = RowStride(newWidth, bitCount);
  PixelBytes turned;
  try {
    AssignZeroed(&turned, newStride * static_cast<std::size_t>(newHeight));
  } catch (const std::bad_alloc&) {
    return Status::Error(ErrorKind::kNoMemory, "orientation");
  }
  for (std::int32_t y = 0; y < newHeight; ++y) {
    std::uint8_t* out = turned.data() + static_cast<std::size_t>(newHeight - 1 - y) * newStride;
    for (std::int32_t x = 0; x < newWidth; ++x, out += bytesPerPixel) {
      std::int32_t sourceX = 0, sourceY = 0;
      SourceOf(orientation, x, y, width, height, &sourceX, &sourceY);
      const std::uint8_t* in = image->pixels.data() +
                               static_cast<std::size_t>(height - 1 - sourceY) * stride +
                               static_cast<std::size_t>(sourceX) * bytesPerPixel;
      std::memcpy(out, in, bytesPerPixel);
    }
  }
  image->pixels = std::move(turned);
  image->header.width = newWidth;
  image->header.height = newHeight;
  image->header.sizeImage = static_cast<std::uint32_t>(image->pixels.size());
  return Status::Ok();
}

}  // namespace tilora::codec
