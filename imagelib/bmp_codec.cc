// BMP codec of the image library: a bounds-checked reader of Windows and OS/2 bitmaps and a
// writer of 24-bit bottom-up bitmaps.
//
// The reader takes BITMAPFILEHEADER followed by an information header of 12 bytes (OS/2 1.x),
// 16 to 64 bytes (OS/2 2.x), or 40, 52, 56, 108 or 124 bytes (Windows); 1, 2, 4 and 8 bits per
// pixel with a palette, uncompressed or run-length encoded (8 and 4 bits); 16 and 32 bits with
// the default or explicit channel masks; 24 bits. Palette pictures decode to 8-bit palette images
// whose palette has one entry per possible index: entries the file does not give are the fill
// colour, so an index past the file's palette shows as fill. 16 and 24 bits decode to 24 bits,
// 32 bits to 32 bits (blue, green, red, 0; any alpha channel is dropped).
//
// A palette picture whose body does not give every pixel (cut short, or RLE that skips pixels)
// becomes a 24-bit image in which the pixels not given are the fill colour. A decode that outlives
// its deadline ends where it is, as if the body ended there.

#include <algorithm>
#include <iterator>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imagelib/codec.h"

namespace tilora::codec {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;

// Compression values of the information header.
constexpr std::uint32_t kCompressionRgb = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitfields = 3;       // Windows headers only
constexpr std::uint32_t kCompressionAlphaBitfields = 6;  // Windows headers only

std::uint16_t Read16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void Write16(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

void Write32(std::uint8_t* p, std::uint32_t value) {
  Write16(p, value);
  Write16(p + 2, value >> 16);
}

// One colour channel of a 16- or 32-bit pixel: the bits under |mask|, scaled to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;          // position of the mask's lowest bit
  std::uint32_t max = 0;  // mask >> shift: the channel's largest value, 0 for an absent channel
};

// Makes the channel of |mask|. Returns false for a mask whose bits are not contiguous.
bool MakeChannel(std::uint32_t mask, Channel* channel) {
  channel->mask = mask;
  channel->shift = mask == 0 ? 0 : std::countr_zero(mask);
  channel->max = mask >> channel->shift;
  return (channel->max & (channel->max + 1ull)) == 0;
}

// Scales a channel value 0..max to 0..255 by replicating its bits downward, as the bits of a
// channel narrower than 8 are conventionally widened (5 bits abcde -> abcdeabc); wider channels
// keep their top 8 bits.
std::uint8_t ScaleChannel(std::uint32_t value, std::uint32_t max) {
  if (max == 0) return 0;
  const int width = std::bit_width(max);
  if (width >= 8) return static_cast<std::uint8_t>(value >> (width - 8));
  std::uint32_t result = 0;
  int filled = 0;
  while (filled < 8) {
    result = (result << width) | value;
    filled += width;
  }
  return static_cast<std::uint8_t>(result >> (filled - 8));
}

// Everything the body's decoding needs, read and checked from the headers.
struct Layout {
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive
  bool topDown = false;     // rows stored top row first
  int bits = 0;             // bits per stored pixel
  std::uint32_t compression = kCompressionRgb;
  Channel red, green, blue;           // 16 and 32 bits
  std::size_t paletteOffset = 0;      // palette pictures: first entry in the file
  std::size_t paletteEntries = 0;     // entries the file gives, at most 2^bits
  std::size_t paletteEntryBytes = 4;  // 3 for OS/2 1.x
  std::size_t pixelOffset = 0;        // first byte of the body, inside the file
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  int outBits = 0;  // 8, 24 or 32
};

bool IsValidDepth(int bits, std::uint32_t compression) {
  switch (compression) {
    case kCompressionRgb:
      return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
             bits == 32;
    case kCompressionRle8:
      return bits == 8;
    case kCompressionRle4:
      return bits == 4;
    case kCompressionBitfields:
    case kCompressionAlphaBitfields:
      return bits == 16 || bits == 32;
    default:
      return false;  // embedded JPEG or PNG, OS/2 Huffman and RLE24 are not read
  }
}

// Reads and checks the headers of |file|. Returns false for anything that is not a BMP this
// reader decodes, or whose size is over the limits.
bool ReadLayout(std::span<const std::uint8_t> file, Layout* layout) {
  if (file.size() < kFileHeaderBytes + 4 || file[0] != 'B' || file[1] != 'M') return false;
  const std::uint32_t pixelOffset = Read32(&file[10]);
  const std::uint32_t headerSize = Read32(&file[14]);
  const bool coreHeader = headerSize == 12;
  const bool windowsHeader = headerSize == 40 || headerSize == 52 || headerSize == 56 ||
                             headerSize == 108 || headerSize == 124;
  const bool os2Header = !windowsHeader && headerSize >= 16 && headerSize <= 64;
  if (!coreHeader && !windowsHeader && !os2Header) return false;
  if (file.size() - kFileHeaderBytes < headerSize) return false;
  const std::uint8_t* info = &file[kFileHeaderBytes];
  // Fields past the end of a short OS/2 2.x header are 0.
  auto field32 = [&](std::uint32_t offset) -> std::uint32_t {
    return offset + 4 <= headerSize ? Read32(info + offset) : 0;
  };

  std::int64_t width, height;
  std::uint16_t planes, bits;
  std::uint32_t compression = kCompressionRgb, colorsUsed = 0;
  if (coreHeader) {
    width = Read16(info + 4);
    height = Read16(info + 6);
    planes = Read16(info + 8);
    bits = Read16(info + 10);
  } else {
    width = static_cast<std::int32_t>(Read32(info + 4));
    height = static_cast<std::int32_t>(Read32(info + 8));
    planes = Read16(info + 12);
    bits = Read16(info + 14);
    compression = field32(16);
    layout->xPelsPerMeter = static_cast<std::int32_t>(field32(24));
    layout->yPelsPerMeter = static_cast<std::int32_t>(field32(28));
    colorsUsed = field32(32);
  }
  layout->topDown = height < 0;
  height = std::abs(height);  // 64-bit: INT32_MIN becomes 2^31 and fails the limits below
  if (width <= 0 || height <= 0 || planes != 1) return false;
  if (!IsValidDepth(bits, compression)) return false;
  const bool bitfields =
      compression == kCompressionBitfields || compression == kCompressionAlphaBitfields;
  if (os2Header && compression != kCompressionRgb && compression != kCompressionRle8 &&
      compression != kCompressionRle4) {
    return false;  // 3 and 4 mean Huffman 1D and RLE24 in OS/2 headers
  }
  const bool rle = compression == kCompressionRle8 || compression == kCompressionRle4;
  if (rle && layout->topDown) return false;  // run-length bodies are bottom-up only

  layout->outBits = bits <= 8 ? 8 : bits == 32 ? 32 : 24;
  if (!SizeWithinLimits(width, height, layout->outBits)) return false;
  // A palette picture cut short becomes 24-bit.
  if (layout->outBits == 8 && !SizeWithinLimits(width, height, 24)) return false;

  // Channel masks of 16- and 32-bit pixels: in the header from 52 bytes on, else after it.
  std::uint64_t headersEnd = kFileHeaderBytes + headerSize;
  if (bits == 16 || bits == 32) {
    std::uint32_t masks[3];
    if (bitfields) {
      const std::uint8_t* stored = info + 40;
      if (headerSize < 52) {
        headersEnd += compression == kCompressionAlphaBitfields ? 16 : 12;
        if (headersEnd > file.size()) return false;
        stored = &file[kFileHeaderBytes + headerSize];
      }
      for (int i = 0; i < 3; ++i) masks[i] = Read32(stored + 4 * i);
    } else if (bits == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
    const std::uint32_t pixelBits = bits == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    for (std::uint32_t mask : masks) {
      if ((mask & ~pixelBits) != 0) return false;
    }
    if (!MakeChannel(masks[0], &layout->red) || !MakeChannel(masks[1], &layout->green) ||
        !MakeChannel(masks[2], &layout->blue)) {
      return false;
    }
  }

  // The body starts after the headers and inside the file.
  if (pixelOffset < headersEnd || pixelOffset >= file.size()) return false;

  // The palette follows the headers. Its declared size is clrUsed (0: 2^bits); a palette that
  // would run into the body is as long as the room before the body (OS/2 1.x files have no
  // clrUsed and give a short palette that way).
  if (bits <= 8) {
    const std::uint64_t possible = 1u << bits;
    const std::uint64_t entryBytes = coreHeader ? 3 : 4;
    const std::uint64_t declared = colorsUsed == 0 ? possible : colorsUsed;
    const std::uint64_t room = (pixelOffset - headersEnd) / entryBytes;
    if (declared > possible && declared > room) return false;  // more colours than can exist
    const std::uint64_t entries = std::min({declared, possible, room});
    if (entries == 0) return false;
    layout->paletteOffset = static_cast<std::size_t>(headersEnd);
    layout->paletteEntries = static_cast<std::size_t>(entries);
    layout->paletteEntryBytes = static_cast<std::size_t>(entryBytes);
  }

  layout->width = static_cast<std::int32_t>(width);
  layout->height = static_cast<std::int32_t>(height);
  layout->bits = bits;
  layout->compression = compression;
  layout->pixelOffset = pixelOffset;
  return true;
}

// The header of the decoded image of |layout|.
BitmapInfoHeader OutputHeader(const Layout& layout) {
  BitmapInfoHeader header;
  header.width = layout.width;
  header.height = layout.height;
  header.bitCount = static_cast<std::uint16_t>(layout.outBits);
  header.sizeImage =
      static_cast<std::uint32_t>(RowStride(layout.width, layout.outBits) * layout.height);
  header.xPelsPerMeter = layout.xPelsPerMeter;
  header.yPelsPerMeter = layout.yPelsPerMeter;
  header.clrUsed = layout.outBits == 8 ? 1u << layout.bits : 0;
  return header;
}

// The output palette: the file's entries, then fill-colour entries up to 2^bits.
std::vector<std::uint8_t> ReadPalette(std::span<const std::uint8_t> file, const Layout& layout) {
  const std::size_t possible = std::size_t{1} << layout.bits;
  std::vector<std::uint8_t> palette(possible * 4, 0);
  for (std::size_t i = 0; i < possible; ++i) {
    std::uint8_t* entry = &palette[i * 4];
    if (i < layout.paletteEntries) {
      std::memcpy(entry, &file[layout.paletteOffset + i * layout.paletteEntryBytes], 3);
    } else {
      entry[0] = kFillBlue, entry[1] = kFillGreen, entry[2] = kFillRed;
    }
  }
  return palette;
}

// Look-up from a channel value to 0..255; channels wider than 16 bits are scaled directly.
class ChannelScale {
 public:
  explicit ChannelScale(const Channel& channel) : channel_(channel) {
    if (channel.max <= 0xFFFF) {
      table_.resize(channel.max + 1);
      for (std::uint32_t v = 0; v <= channel.max; ++v) table_[v] = ScaleChannel(v, channel.max);
    }
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    const std::uint32_t value = (pixel & channel_.mask) >> channel_.shift;
    return table_.empty() ? ScaleChannel(value, channel_.max) : table_[value];
  }

 private:
  Channel channel_;
  std::vector<std::uint8_t> table_;
};

// Decodes the first |count| pixels of one stored row |in| into the output row |out|.
void DecodeRow(const Layout& layout, const std::uint8_t* in, std::int32_t count,
               const ChannelScale* scales, std::uint8_t* out) {
  switch (layout.bits) {
    case 1:
    case 2:
    case 4: {
      const int bits = layout.bits;
      const unsigned mask = (1u << bits) - 1;
      for (std::int32_t x = 0; x < count; ++x) {
        const std::int64_t bit = static_cast<std::int64_t>(x) * bits;
        out[x] = static_cast<std::uint8_t>((in[bit >> 3] >> (8 - bits - (bit & 7))) & mask);
      }
      break;
    }
    case 8:
      std::memcpy(out, in, static_cast<std::size_t>(count));
      break;
    case 24:
      std::memcpy(out, in, static_cast<std::size_t>(count) * 3);
      break;
    case 16:
      for (std::int32_t x = 0; x < count; ++x) {
        const std::uint32_t pixel = Read16(in + 2 * x);
        out[3 * x] = scales[2](pixel);
        out[3 * x + 1] = scales[1](pixel);
        out[3 * x + 2] = scales[0](pixel);
      }
      break;
    case 32:
      for (std::int32_t x = 0; x < count; ++x) {
        const std::uint32_t pixel = Read32(in + 4 * x);
        out[4 * x] = scales[2](pixel);
        out[4 * x + 1] = scales[1](pixel);
        out[4 * x + 2] = scales[0](pixel);
        out[4 * x + 3] = 0;
      }
      break;
  }
}

// Decodes an uncompressed body into |image|. Returns how many pixels were decoded, counted in
// stored order (row by row as stored, each row left to right); a body cut short stops there.
std::uint64_t DecodeUncompressed(std::span<const std::uint8_t> file, const Layout& layout,
                                 const Deadline& deadline, PixelBuffer* image) {
  std::vector<ChannelScale> scales;
  if (layout.bits == 16 || layout.bits == 32) {
    scales = {ChannelScale(layout.red), ChannelScale(layout.green), ChannelScale(layout.blue)};
  }
  const std::uint64_t inStride =
      (static_cast<std::uint64_t>(layout.width) * layout.bits + 31) / 32 * 4;
  const std::size_t outStride = RowStride(layout.width, layout.outBits);
  std::uint64_t decoded = 0;
  for (std::int32_t stored = 0; stored < layout.height; ++stored) {
    const std::uint64_t start = layout.pixelOffset + stored * inStride;
    if (start >= file.size() || deadline.Passed()) break;
    const std::uint64_t present = std::min<std::uint64_t>(inStride, file.size() - start);
    const auto count =
        static_cast<std::int32_t>(std::min<std::uint64_t>(layout.width, present * 8 / layout.bits));
    const std::int32_t row = layout.topDown ? layout.height - 1 - stored : stored;
    DecodeRow(layout, &file[start], count, scales.data(),
              image->pixels.data() + static_cast<std::size_t>(row) * outStride);
    decoded += static_cast<std::uint64_t>(count);
    if (count < layout.width) break;
  }
  return decoded;
}

// Paints pixels from..to (exclusive) of the 24-bit |row| in the fill colour.
void PaintFill(std::uint8_t* row, std::int32_t from, std::int32_t to) {
  for (std::int32_t x = from; x < to; ++x) {
    row[3 * x] = kFillBlue;
    row[3 * x + 1] = kFillGreen;
    row[3 * x + 2] = kFillRed;
  }
}

// Which pixels a run-length body wrote, one bit per pixel in row-major order.
class WrittenMask {
 public:
  Status Allocate(std::uint64_t pixels) {
    try {
      bits_.assign((pixels + 63) / 64, 0);
    } catch (const std::bad_alloc&) {
      return Status::Error(ErrorKind::kNoMemory, "bmp", (pixels + 63) / 64 * 8);
    }
    return Status::Ok();
  }
  void Set(std::uint64_t i) { bits_[i >> 6] |= std::uint64_t{1} << (i & 63); }
  bool Get(std::uint64_t i) const { return (bits_[i >> 6] >> (i & 63)) & 1; }

 private:
  std::vector<std::uint64_t> bits_;
};

// Decodes a run-length body (RLE8 or RLE4, bottom-up) into the 8-bit |image|, marking every
// pixel written in |written|. Returns how many pixels were written. Writes that fall past the
// right edge are dropped; a delta or end of line past the top ends the picture; a body cut short
// ends it where its data ends.
std::uint64_t DecodeRunLength(std::span<const std::uint8_t> file, const Layout& layout,
                              const Deadline& deadline, PixelBuffer* image, WrittenMask* written) {
  const bool rle4 = layout.compression == kCompressionRle4;
  const std::size_t stride = RowStride(layout.width, 8);
  const std::int64_t width = layout.width;
  std::int64_t x = 0, y = 0;  // next pixel; y counts rows from the bottom
  std::uint64_t count = 0;
  // Writes |n| pixels at the current position; pixel i has index pick(i). Advances x by n.
  auto put = [&](std::int64_t n, auto pick) {
    const std::int64_t visible = std::clamp<std::int64_t>(width - x, 0, n);
    std::uint8_t* row = image->pixels.data() + static_cast<std::size_t>(y) * stride;
    const std::uint64_t first = static_cast<std::uint64_t>(y) * width;
    for (std::int64_t i = 0; i < visible; ++i) {
      row[x + i] = pick(i);
      written->Set(first + static_cast<std::uint64_t>(x + i));
    }
    count += static_cast<std::uint64_t>(visible);
    x += n;
  };

  std::size_t pos = layout.pixelOffset;
  const std::size_t end = file.size();
  for (std::uint32_t step = 1; y < layout.height && end - pos >= 2; ++step) {
    if (step % 4096 == 1 && deadline.Passed()) break;
    const std::uint8_t n = file[pos];
    const std::uint8_t value = file[pos + 1];
    pos += 2;
    if (n > 0) {  // a run of n pixels
      if (rle4) {
        const std::uint8_t pair[2] = {static_cast<std::uint8_t>(value >> 4),
                                      static_cast<std::uint8_t>(value & 15)};
        put(n, [&](std::int64_t i) { return pair[i & 1]; });
      } else {
        put(n, [&](std::int64_t) { return value; });
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta: move right and up
      if (end - pos < 2) break;
      x += file[pos];
      y += file[pos + 1];
      pos += 2;
    } else {  // absolute: |value| literal pixels, padded to an even number of bytes
      const std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
      const std::size_t present = std::min(bytes, end - pos);
      const std::int64_t pixels = std::min<std::int64_t>(value, rle4 ? 2 * present : present);
      const std::uint8_t* literal = &file[pos];
      if (rle4) {
        put(pixels, [&](std::int64_t i) {
          return static_cast<std::uint8_t>(i & 1 ? literal[i >> 1] & 15 : literal[i >> 1] >> 4);
        });
      } else {
        put(pixels, [&](std::int64_t i) { return literal[i]; });
      }
      if (present < bytes) break;
      pos += std::min(bytes + (bytes & 1), end - pos);
    }
  }
  return count;
}

// Whether the codes of a run-length body write any pixel, walked as DecodeRunLength walks them up
// to the first pixel it would write.
bool RunLengthWritesAPixel(std::span<const std::uint8_t> file, const Layout& layout,
                           const Deadline& deadline) {
  const bool rle4 = layout.compression == kCompressionRle4;
  const std::int64_t width = layout.width;
  std::int64_t x = 0, y = 0;
  std::size_t pos = layout.pixelOffset;
  const std::size_t end = file.size();
  for (std::uint32_t step = 1; y < layout.height && end - pos >= 2; ++step) {
    if (step % 4096 == 1 && deadline.Passed()) return true;
    const std::uint8_t n = file[pos];
    const std::uint8_t value = file[pos + 1];
    pos += 2;
    if (n > 0) {
      if (x < width) return true;
      x += n;
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (end - pos < 2) break;
      x += file[pos];
      y += file[pos + 1];
      pos += 2;
    } else {
      const std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
      const std::size_t present = std::min(bytes, end - pos);
      const std::int64_t pixels = std::min<std::int64_t>(value, rle4 ? 2 * present : present);
      if (pixels > 0 && x < width) return true;
      if (present < bytes) break;
      x += pixels;
      pos += std::min(bytes + (bytes & 1), end - pos);
    }
  }
  return false;
}

}  // namespace

bool SniffBmp(std::span<const std::uint8_t> head) {
  constexpr std::uint8_t kSignature[] = {'B', 'M'};
  return head.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), head.begin());
}

bool ReadBmpHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header) {
  Layout layout;
  if (!ReadLayout(file, &layout)) return false;
  *header = OutputHeader(layout);
  return true;
}

bool BmpFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t) {
  Layout layout;
  if (!ReadLayout(file, &layout)) return false;
  if (layout.compression == kCompressionRle8 || layout.compression == kCompressionRle4) {
    const Deadline deadline;
    return RunLengthWritesAPixel(file, layout, deadline);
  }
  // DecodeUncompressed gives every whole pixel of the first stored row the file holds.
  return (file.size() - layout.pixelOffset) * 8 >= static_cast<std::uint64_t>(layout.bits);
}

Status DecodeBmp(std::span<const std::uint8_t> file, PixelBuffer* out) {
  const Deadline deadline;
  Layout layout;
  if (!ReadLayout(file, &layout)) return Status::Error(ErrorKind::kCorrupt, "bmp");
  PixelBuffer image;
  Status status = AllocatePixels(layout.width, layout.height, layout.outBits, &image);
  if (!status.ok()) return status;
  image.header = OutputHeader(layout);
  if (layout.outBits == 8) image.palette = ReadPalette(file, layout);

  const std::uint64_t total = static_cast<std::uint64_t>(layout.width) * layout.height;
  const bool rle = layout.compression == kCompressionRle8 || layout.compression == kCompressionRle4;
  WrittenMask written;
  std::uint64_t decoded;
  if (rle) {
    status = written.Allocate(total);
    if (!status.ok()) return status;
    decoded = DecodeRunLength(file, layout, deadline, &image, &written);
  } else {
    decoded = DecodeUncompressed(file, layout, deadline, &image);
  }

  // 24- and 32-bit images start as the fill colour; a palette image holds indices, so it is made
  // 24-bit and the pixels the body did not give are painted.
  if (layout.outBits == 8 && decoded < total) {
    status = ConvertTo24(&image);
    if (!status.ok()) return status;
    const std::size_t stride = RowStride(layout.width, 24);
    for (std::int32_t row = 0; row < layout.height; ++row) {
      std::uint8_t* pixels = image.pixels.data() + static_cast<std::size_t>(row) * stride;
      if (rle) {
        const std::uint64_t first = static_cast<std::uint64_t>(row) * layout.width;
        for (std::int32_t x = 0; x < layout.width; ++x) {
          if (!written.Get(first + x)) PaintFill(pixels, x, x + 1);
        }
      } else {
        // Stored row |stored| holds pixels [stored * width, (stored + 1) * width) of the body.
        const std::int32_t stored = layout.topDown ? layout.height - 1 - row : row;
        const std::uint64_t first = static_cast<std::uint64_t>(stored) * layout.width;
        if (first + layout.width <= decoded) continue;
        const auto from = static_cast<std::int32_t>(decoded > first ? decoded - first : 0);
        PaintFill(pixels, from, layout.width);
      }
    }
  }
  *out = std::move(image);
  return Status::Ok();
}

Status EncodeBmp(const PixelView& image, ByteSink* sink) {
  const BitmapInfoHeader& header = image.header;
  if (header.bitCount != 24 || header.width <= 0 || header.height <= 0) {
    return Status::Error(ErrorKind::kUnsupported, "bmp", header.bitCount);
  }
  const std::size_t stride = RowStride(header.width, 24);
  const std::uint64_t dataBytes = static_cast<std::uint64_t>(stride) * header.height;
  const std::uint64_t fileBytes = kFileHeaderBytes + 40 + dataBytes;
  if (image.pixels.size() < dataBytes) return Status::Error(ErrorKind::kInvalidArgument, "bmp", image.pixels.size());
  if (fileBytes > 0xFFFFFFFFu) return Status::Error(ErrorKind::kTooLarge, "bmp", fileBytes);
  std::vector<std::uint8_t> row;
  try {
    row.assign(std::max<std::size_t>(stride, kFileHeaderBytes + 40), 0);
  } catch (const std::bad_alloc&) {
    return Status::Error(ErrorKind::kNoMemory, "bmp", stride);
  }
  std::uint8_t* p = row.data();
  p[0] = 'B';
  p[1] = 'M';
  Write32(p + 2, static_cast<std::uint32_t>(fileBytes));
  Write32(p + 10, kFileHeaderBytes + 40);
  std::uint8_t* info = p + kFileHeaderBytes;
  Write32(info, 40);
  Write32(info + 4, static_cast<std::uint32_t>(header.width));
  Write32(info + 8, static_cast<std::uint32_t>(header.height));
  Write16(info + 12, 1);
  Write16(info + 14, 24);
  Write32(info + 16, kCompressionRgb);
  Write32(info + 20, static_cast<std::uint32_t>(dataBytes));
  Write32(info + 24, static_cast<std::uint32_t>(header.xPelsPerMeter));
  Write32(info + 28, static_cast<std::uint32_t>(header.yPelsPerMeter));
  if (!sink->Write(p, kFileHeaderBytes + 40)) return Status::Error(ErrorKind::kIoError, "bmp");
  // Pixel bytes row by row; the padding stays 0 whatever the image holds there.
  std::fill(row.begin(), row.end(), 0);
  const std::size_t rowBytes = static_cast<std::size_t>(header.width) * 3;
  for (std::int32_t y = 0; y < header.height; ++y) {
    std::memcpy(row.data(), image.pixels.data() + y * stride, rowBytes);
    if (!sink->Write(row.data(), stride)) return Status::Error(ErrorKind::kIoError, "bmp");
  }
  return Status::Ok();
}

}  // namespace tilora::codec
