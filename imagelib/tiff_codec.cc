// TIFF codec of the image library: reads the first page of a TIFF file on libtiff, from memory.
//
// libtiff's RGBA reader does most of the work: strips or tiles, 1 to 16 bits per sample, grey,
// palette, RGB, separated (CMYK), YCbCr and CIE Lab pictures in every compression libtiff was
// built with. Pages it does not take (grey, RGB or CMYK samples of other depths such as 12 bits,
// 32-bit integers or floats, CMYK of 16 bits), CMYK pages with an ICC profile, for Little CMS to
// convert, and CMYK in planes are read by a sample reader of this file from libtiff's decoded
// strips and tiles.
// Either is driven one band of rows at a time (a strip's or a tile row's height), so that a band
// that does not decode leaves only its own rows in the fill colour and the deadline is checked
// between bands. Pixels keep their stored order; the Orientation tag is read by exif.h.
//
// CMYK without a profile is made RGB as libtiff's RGBA reader and ImageMagick do: each of red,
// green and blue is (1 - C) x (1 - K), (1 - M) x (1 - K), (1 - Y) x (1 - K) of full scale.
//
// Group 3 fax pages of one-dimensional rows stored without the EOL code before each row (which
// libtiff's Group 3 decoder searches for) are decoded as the rows of Modified Huffman, which have
// none.
//
// Bounds: libtiff's largest single allocation is the decode-memory limit, the size is checked
// against the limits before any pixel is allocated, each band's RGBA rows are capped, and every
// libtiff message is dropped (none ends the process).

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/colour_profile.h"
#include "imagelib/limits.h"

namespace tilora::codec {
namespace {

// The RGBA rows of one band are held at most this large; a band of taller strips is cut into
// several of this size.
constexpr std::uint64_t kMaxBandBytes = 16u << 20;

// The file in memory as libtiff's client I/O sees it.
struct MemoryFile {
  std::span<const std::uint8_t> data;
  std::uint64_t position = 0;
  int messages = 0;  // errors and warnings libtiff gave about the file (all dropped)
};

tmsize_t ReadBytes(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size <= 0 || file->position >= file->data.size()) return 0;
  const std::uint64_t count =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file->data.size() - file->position);
  std::memcpy(buffer, file->data.data() + file->position, count);
  file->position += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteBytes(thandle_t, void*, tmsize_t) { return 0; }

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  std::uint64_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = file->position;
      break;
    case SEEK_END:
      base = file->data.size();
      break;
    default:
      return static_cast<toff_t>(-1);
  }
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  file->position = base + offset;  // past the end is allowed; reads there give nothing
  return file->position;
}

int Close(thandle_t) { return 0; }

toff_t Size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->data.size(); }

// libtiff reads strips and tiles in place from the "mapped" file; it never writes to it.
int Map(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<MemoryFile*>(handle);
  *base = const_cast<std::uint8_t*>(file->data.data());
  *size = file->data.size();
  return 1;
}

void Unmap(thandle_t, void*, toff_t) {}

// Counts a libtiff message about *user_data (a MemoryFile) and drops it.
int DropMessage(TIFF*, void* user_data, const char*, const char*, va_list) {
  if (user_data != nullptr) ++static_cast<MemoryFile*>(user_data)->messages;
  return 1;
}

struct TiffDeleter {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffDeleter>;

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Whether the first strip of a one-dimensional Group 3 page starts without an EOL code (eleven
// zero bits, after any fill): no row code starts with more than seven.
bool FaxLacksEol(TIFF* tiff, const MemoryFile& file) {
  std::uint16_t compression = 0;
  std::uint32_t options = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (compression != COMPRESSION_CCITTFAX3 || TIFFIsTiled(tiff)) return false;
  if (TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &options) && (options & GROUP3OPT_2DENCODING)) {
    return false;  // the EOL code's tag bit says which rows are 2-D: not readable without it
  }
  int error = 0;
  const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, 0, &error);
  const std::uint64_t count = TIFFGetStrileByteCountWithErr(tiff, 0, &error);
  if (error != 0 || count < 2 || offset > file.data.size() || file.data.size() - offset < 2) {
    return false;
  }
  std::uint8_t first = file.data[offset], second = file.data[offset + 1];
  std::uint16_t fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
  if (fillOrder == FILLORDER_LSB2MSB) {
    TIFFReverseBits(&first, 1);
    TIFFReverseBits(&second, 1);
  }
  return ((first << 8 | second) >> 5) != 0;
}

// Makes libtiff read a one-dimensional Group 3 page stored without EOL codes (FaxLacksEol) as
// Modified Huffman rows, which have none: rows one after the other, or each starting on a byte
// when the first strip reads cleanly only so.
void ReadFaxWithoutEol(TIFF* tiff, MemoryFile* file) {
  if (!FaxLacksEol(tiff, *file)) return;
  const tmsize_t stripBytes = TIFFStripSize(tiff);
  if (stripBytes <= 0 || static_cast<std::uint64_t>(stripBytes) > ActiveLimits().decodeBytes ||
      !TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE)) {
    return;
  }
  std::vector<std::uint8_t> strip;
  try {
    strip.resize(static_cast<std::size_t>(stripBytes));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (const int align : {0, FAXMODE_BYTEALIGN}) {
    TIFFSetField(tiff, TIFFTAG_FAXMODE, FAXMODE_NORTC | FAXMODE_NOEOL | align);
    file->messages = 0;
    if (TIFFReadEncodedStrip(tiff, 0, strip.data(), stripBytes) >= 0 && file->messages == 0) {
      return;
    }
  }
  TIFFSetField(tiff, TIFFTAG_FAXMODE, FAXMODE_NORTC | FAXMODE_NOEOL);
}

// Opens the first page of *file (which must outlive the result). nullptr when libtiff refuses it.
Tiff Open(MemoryFile* file) {
  // Messages from places that have no handle yet go to the process-wide handlers: none.
  static const bool silenced = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)silenced;
  if (!IsTiff(file->data)) return nullptr;
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                      static_cast<tmsize_t>(ActiveLimits().decodeBytes));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DropMessage, file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropMessage, file);
  Tiff tiff(TIFFClientOpenExt("memory", "r", file, ReadBytes, WriteBytes, Seek, Close, Size, Map,
                              Unmap, options.get()));
  if (tiff) ReadFaxWithoutEol(tiff.get(), file);
  return tiff;
}

// libtiff's RGBA reader over an open file; ended when it goes out of scope.
class RgbaReader {
 public:
  explicit RgbaReader(TIFF* tiff) {
    char message[1024] = {};
    started_ = TIFFRGBAImageOK(tiff, message) && TIFFRGBAImageBegin(&image_, tiff, 1, message);
    if (started_) {
      // Stored order, top row first: no flip whatever the Orientation tag says.
      image_.orientation = ORIENTATION_TOPLEFT;
      image_.req_orientation = ORIENTATION_TOPLEFT;
    }
  }
  ~RgbaReader() {
    if (started_) TIFFRGBAImageEnd(&image_);
  }
  RgbaReader(const RgbaReader&) = delete;
  RgbaReader& operator=(const RgbaReader&) = delete;

  bool started() const { return started_; }
  TIFFRGBAImage* image() { return &image_; }

 private:
  TIFFRGBAImage image_{};
  bool started_ = false;
};

// A page as the sample reader takes it: grey, RGB or CMYK samples of 1 to 16, 24 or 32 bits
// each (32 also as floating point, 0 to 1), an alpha sample or none, the samples of a pixel
// together or one plane per sample, in strips or tiles.
struct SampleLayout {
  int bits = 0;
  bool floating = false;
  int samples = 0;           // per pixel: the colours, then any extra samples
  int colours = 0;           // 1 grey, 3 RGB, 4 CMYK
  int alpha = -1;            // the alpha sample's index, or -1
  bool associated = false;   // colours multiplied by alpha
  bool whiteIsZero = false;  // grey: 0 is white
  bool planar = false;
  bool tiled = false;
  std::uint32_t unitWidth = 0, unitHeight = 0;  // a tile's size, or a strip's (the page's width)
  std::uint64_t unitBytes = 0, rowBytes = 0;    // of one plane's tile or strip, and of its rows
};

// Whether the page's ICC profile (tag 34675) is there; *profile points into libtiff's copy.
bool PageProfile(TIFF* tiff, std::span<const std::uint8_t>* profile) {
  std::uint32_t bytes = 0;
  const std::uint8_t* data = nullptr;
  if (!TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &bytes, &data) || data == nullptr || bytes == 0) {
    return false;
  }
  *profile = std::span<const std::uint8_t>(data, bytes);
  return true;
}

bool IsCmyk(TIFF* tiff) {
  std::uint16_t photometric = 0;
  return TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) &&
         photometric == PHOTOMETRIC_SEPARATED;
}

// Fills *layout and returns true when the sample reader takes the page.
bool ReadLayout(TIFF* tiff, std::uint32_t width, std::uint32_t height, SampleLayout* layout) {
  std::uint16_t bits = 0, samples = 0, format = SAMPLEFORMAT_UINT, photometric = 0,
                planar = PLANARCONFIG_CONTIG, inkSet = INKSET_CMYK;
  if (!TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) ||
      !TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) ||
      !TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) {
    return false;
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  layout->floating = format == SAMPLEFORMAT_IEEEFP && bits == 32;
  if (!layout->floating &&
      (format != SAMPLEFORMAT_UINT || bits < 1 || (bits > 16 && bits != 24 && bits != 32))) {
    return false;
  }
  layout->bits = bits;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
      layout->whiteIsZero = true;
      [[fallthrough]];
    case PHOTOMETRIC_MINISBLACK:
      layout->colours = 1;
      break;
    case PHOTOMETRIC_RGB:
      layout->colours = 3;
      break;
    case PHOTOMETRIC_SEPARATED:
      TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet);
      if (inkSet != INKSET_CMYK) return false;
      layout->colours = 4;
      break;
    default:
      return false;
  }
  if (samples < layout->colours) return false;
  layout->samples = samples;
  std::uint16_t extraCount = 0;
  const std::uint16_t* extra = nullptr;
  if (samples > layout->colours && TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) &&
      extraCount > 0 && extra != nullptr &&
      (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
    layout->alpha = layout->colours;
    layout->associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  layout->planar = planar == PLANARCONFIG_SEPARATE;
  layout->tiled = TIFFIsTiled(tiff) != 0;
  if (layout->tiled) {
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout->unitWidth) ||
        !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout->unitHeight)) {
      return false;
    }
    layout->unitBytes = TIFFTileSize64(tiff);
    layout->rowBytes = TIFFTileRowSize64(tiff);
  } else {
    layout->unitWidth = width;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &layout->unitHeight);
    layout->unitHeight = std::min(layout->unitHeight, height);
    layout->unitBytes = TIFFStripSize64(tiff);
    layout->rowBytes = TIFFScanlineSize64(tiff);
  }
  const std::uint64_t planes = layout->planar ? layout->samples : 1;
  // One unit of every plane is held at a time: within the decode-memory limit.
  return layout->unitWidth > 0 && layout->unitHeight > 0 && layout->rowBytes > 0 &&
         layout->unitBytes / layout->unitHeight >= layout->rowBytes &&
         layout->unitBytes <= ActiveLimits().decodeBytes / planes;
}

// The first page of a file, opened for reading its bands: libtiff's handle, the reader (libtiff's
// RGBA reader or the sample reader), the picture's size and depth, and the rows of one band.
struct Page {
  MemoryFile memory;
  Tiff tiff;
  std::unique_ptr<RgbaReader> reader;  // after |tiff|, so that it ends first
  bool samplePath = false;             // read by the sample reader with |layout|
  SampleLayout layout;
  ColourSpace cmykSpace;  // a CMYK page's profile, for the sample reader's conversion
  std::int32_t width = 0, height = 0, bandRows = 0;
  int bitCount = 24;
};

// Chooses the page's reader and reads its size and depth. Returns false for a page neither reader
// takes, or a size of 0 or over the limits.
bool ReadSize(Page* page) {
  TIFF* tiff = page->tiff.get();
  std::uint32_t tagWidth = 0, tagHeight = 0;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &tagWidth) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &tagHeight) || tagWidth == 0 || tagHeight == 0) {
    return false;
  }
  // A size over the limits is refused before libtiff's RGBA reader sets up its tables.
  if (!SizeWithinLimits(tagWidth, tagHeight, 24)) return false;
  std::span<const std::uint8_t> profile;
  const bool cmykProfile =
      IsCmyk(tiff) && PageProfile(tiff, &profile) && profile.size() <= kMaxColourProfileBytes;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  page->reader = std::make_unique<RgbaReader>(tiff);
  // CMYK with a profile is for Little CMS, which needs the inks; libtiff's RGBA reader declares
  // alpha for CMYK planes that have none.
  page->samplePath =
      !page->reader->started() || cmykProfile || (IsCmyk(tiff) && planar == PLANARCONFIG_SEPARATE);
  if (page->samplePath) {
    if (!ReadLayout(tiff, tagWidth, tagHeight, &page->layout)) return false;
    if (cmykProfile) page->cmykSpace.profile.assign(profile.begin(), profile.end());
    page->bitCount = page->layout.alpha >= 0 ? 32 : 24;
  } else {
    page->bitCount = page->reader->image()->alpha != 0 ? 32 : 24;
  }
  page->width = static_cast<std::int32_t>(tagWidth);
  page->height = static_cast<std::int32_t>(tagHeight);
  return SizeWithinLimits(page->width, page->height, page->bitCount);
}

// Rows of one band: a strip's or a tile row's height, within kMaxBandBytes of RGBA rows for
// libtiff's RGBA reader (the sample reader reads whole strips and tile rows).
std::int32_t BandRows(const Page& page) {
  if (page.samplePath) {
    return static_cast<std::int32_t>(
        std::min<std::uint64_t>(page.layout.unitHeight, static_cast<std::uint64_t>(page.height)));
  }
  TIFF* tiff = page.tiff.get();
  std::uint32_t unit = 0;
  if (TIFFIsTiled(tiff)) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  const std::uint64_t capRows =
      std::max<std::uint64_t>(1, kMaxBandBytes / (std::uint64_t{4} * page.width));
  const std::uint64_t rows = std::clamp<std::uint64_t>(unit, 1, capRows);
  return static_cast<std::int32_t>(std::min<std::uint64_t>(rows, page.height));
}

// Divides a colour multiplied by |alpha| back (a colour of alpha 0 is left as it is).
std::uint8_t Unmultiply(std::uint32_t colour, std::uint32_t alpha) {
  if (alpha == 0 || alpha == 255) return static_cast<std::uint8_t>(colour);
  return static_cast<std::uint8_t>(
      std::min<std::uint32_t>(255, (colour * 255u + alpha / 2) / alpha));
}

// Copies |count| RGBA rows (top-down, ABGR words) to rows first.. of *out, from the top.
void StoreRows(const std::uint32_t* raster, std::int32_t first, std::int32_t count,
               PixelBuffer* out) {
  const std::int32_t width = out->header.width;
  const std::int32_t height = out->header.height;
  const int channels = out->header.bitCount / 8;
  const std::size_t stride = RowStride(width, out->header.bitCount);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint32_t* in = raster + static_cast<std::size_t>(i) * width;
    std::uint8_t* p =
        out->pixels.data() + static_cast<std::size_t>(height - 1 - first - i) * stride;
    for (std::int32_t x = 0; x < width; ++x, p += channels) {
      p[0] = static_cast<std::uint8_t>(TIFFGetB(in[x]));
      p[1] = static_cast<std::uint8_t>(TIFFGetG(in[x]));
      p[2] = static_cast<std::uint8_t>(TIFFGetR(in[x]));
      if (channels == 4) {
        // libtiff gives colours multiplied by alpha (associated or not): they are divided back,
        // so that a half-transparent pixel shows its own colour as in every other kind.
        const std::uint32_t alpha = TIFFGetA(in[x]);
        for (int c = 0; c < 3; ++c) p[c] = Unmultiply(p[c], alpha);
        p[3] = 0;
      }
    }
  }
}

// Sample |index| of a decoded row of |bits|-bit samples: 8, 16, 24 and 32 bits in the machine's
// order (libtiff swaps them), other depths packed from the most significant bit.
std::uint32_t SampleAt(const std::uint8_t* row, std::uint64_t index, int bits) {
  switch (bits) {
    case 8:
      return row[index];
    case 16: {
      std::uint16_t value;
      std::memcpy(&value, row + index * 2, 2);
      return value;
    }
    case 24: {
      const std::uint8_t* p = row + index * 3;
      return std::endian::native == std::endian::little
                 ? static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16)
                 : static_cast<std::uint32_t>(p[2] | p[1] << 8 | p[0] << 16);
    }
    case 32: {
      std::uint32_t value;
      std::memcpy(&value, row + index * 4, 4);
      return value;
    }
    default: {
      std::uint64_t bit = index * static_cast<std::uint64_t>(bits);
      std::uint32_t value = 0;
      for (int i = 0; i < bits; ++i, ++bit) {
        value = value << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
      }
      return value;
    }
  }
}

// The full scale of the levels LevelOf gives for |layout|.
std::uint32_t FullScale(const SampleLayout& layout) {
  return layout.bits >= 16 || layout.floating ? 65535u : (1u << layout.bits) - 1;
}

// A stored sample as a level from 0 to FullScale: samples of more than 16 bits keep their top 16,
// floating-point ones are clamped to 0..1.
std::uint32_t LevelOf(const SampleLayout& layout, std::uint32_t sample) {
  if (layout.floating) {
    float value;
    std::memcpy(&value, &sample, 4);
    if (!(value > 0)) return 0;  // NaN too
    return value >= 1 ? 65535u : static_cast<std::uint32_t>(std::lround(value * 65535.0f));
  }
  return layout.bits > 16 ? sample >> (layout.bits - 16) : sample;
}

// A level of full scale |scale| as a byte, rounded.
std::uint8_t ToByte(std::uint64_t level, std::uint32_t scale) {
  return static_cast<std::uint8_t>((level * 255 + scale / 2) / scale);
}

// Converts the decoded rows of one unit (a strip, or a tile in the tile row) with its left edge at
// column |left|, one buffer per plane, to rows first.. of *out. *inks is room for a row of CMYK
// levels.
void StoreSampleRows(const Page& page, const std::vector<std::vector<std::uint8_t>>& planes,
                     std::int32_t left, std::int32_t first, std::int32_t rows,
                     const CmykConverter* converter, std::vector<std::uint16_t>* inks,
                     PixelBuffer* out) {
  const SampleLayout& layout = page.layout;
  const auto columns = static_cast<std::int32_t>(
      std::min<std::int64_t>(layout.unitWidth, std::int64_t{page.width} - left));
  const int channels = out->header.bitCount / 8;
  const std::size_t stride = RowStride(page.width, out->header.bitCount);
  const std::uint32_t scale = FullScale(layout);
  const std::uint64_t square = std::uint64_t{scale} * scale;
  const bool profile = converter != nullptr && converter->ok();
  for (std::int32_t r = 0; r < rows; ++r) {
    std::uint8_t* p = out->pixels.data() +
                      static_cast<std::size_t>(out->header.height - 1 - first - r) * stride +
                      static_cast<std::size_t>(left) * channels;
    const std::uint64_t rowStart = static_cast<std::uint64_t>(r) * layout.rowBytes;
    // Level of sample |s| of column |x| of this row.
    auto level = [&](std::int32_t x, int s) {
      const std::uint8_t* row = planes[layout.planar ? s : 0].data() + rowStart;
      const std::uint64_t index = layout.planar
                                      ? static_cast<std::uint64_t>(x)
                                      : static_cast<std::uint64_t>(x) * layout.samples + s;
      return LevelOf(layout, SampleAt(row, index, layout.bits));
    };
    bool converted = false;
    if (layout.colours == 4 && profile) {
      for (std::int32_t x = 0; x < columns; ++x) {
        for (int s = 0; s < 4; ++s) {
          (*inks)[static_cast<std::size_t>(x) * 4 + s] =
              static_cast<std::uint16_t>(std::uint64_t{level(x, s)} * 65535 / scale);
        }
      }
      if (channels == 3) {
        converter->Convert(inks->data(), p, columns);
      } else {
        std::vector<std::uint8_t> bgr(static_cast<std::size_t>(columns) * 3);
        converter->Convert(inks->data(), bgr.data(), columns);
        for (std::int32_t x = 0; x < columns; ++x) {
          std::memcpy(p + static_cast<std::size_t>(x) * 4, bgr.data() + x * 3, 3);
        }
      }
      converted = true;
    }
    for (std::int32_t x = 0; x < columns; ++x, p += channels) {
      if (!converted) {
        if (layout.colours == 1) {
          const std::uint32_t grey = level(x, 0);
          p[0] = p[1] = p[2] = ToByte(layout.whiteIsZero ? scale - grey : grey, scale);
        } else if (layout.colours == 3) {
          for (int c = 0; c < 3; ++c) p[2 - c] = ToByte(level(x, c), scale);
        } else {
          const std::uint64_t white = scale - level(x, 3);
          for (int c = 0; c < 3; ++c) {
            p[2 - c] = static_cast<std::uint8_t>(
                ((scale - level(x, c)) * white * 255 + square / 2) / square);
          }
        }
      }
      if (channels == 4) {
        if (layout.associated) {
          const std::uint8_t alpha = ToByte(level(x, layout.alpha), scale);
          for (int c = 0; c < 3; ++c) p[c] = Unmultiply(p[c], alpha);
        }
        p[3] = 0;
      }
    }
  }
}

// The sample reader: reads the band of rows from |first| on into *out, one strip or tile of every
// plane at a time into *planes. Returns false when any of its strips or tiles did not decode
// (those keep the fill colour).
bool ReadSampleBand(Page* page, std::int32_t first, std::vector<std::vector<std::uint8_t>>* planes,
                    const CmykConverter* converter, std::vector<std::uint16_t>* inks,
                    PixelBuffer* out) {
  TIFF* tiff = page->tiff.get();
  const SampleLayout& layout = page->layout;
  const std::int32_t rows = std::min(page->bandRows, page->height - first);
  const std::uint64_t needed = static_cast<std::uint64_t>(rows) * layout.rowBytes;
  bool whole = true;
  for (std::int64_t left = 0; left < page->width; left += layout.unitWidth) {
    bool read = true;
    for (std::size_t plane = 0; plane < planes->size() && read; ++plane) {
      const auto sample = static_cast<std::uint16_t>(plane);
      std::vector<std::uint8_t>& buffer = (*planes)[plane];
      const tmsize_t size = static_cast<tmsize_t>(buffer.size());
      const tmsize_t got =
          layout.tiled
              ? TIFFReadEncodedTile(tiff,
                                    TIFFComputeTile(tiff, static_cast<std::uint32_t>(left),
                                                    static_cast<std::uint32_t>(first), 0, sample),
                                    buffer.data(), size)
              : TIFFReadEncodedStrip(
                    tiff, TIFFComputeStrip(tiff, static_cast<std::uint32_t>(first), sample),
                    buffer.data(), size);
      read = got >= 0 && static_cast<std::uint64_t>(got) >= needed;
    }
    if (read) {
      StoreSampleRows(*page, *planes, static_cast<std::int32_t>(left), first, rows, converter, inks,
                      out);
    }
    whole = whole && read;
  }
  return whole;
}

// Opens the first page of |file| (which must outlive *page; *page must not move afterwards).
// Returns false as ReadSize does, or when libtiff refuses the file.
bool OpenPage(std::span<const std::uint8_t> file, Page* page) {
  page->memory.data = file;
  page->tiff = Open(&page->memory);
  if (!page->tiff || !ReadSize(page)) return false;
  page->bandRows = BandRows(*page);
  return true;
}

// Buffers for reading bands of |page|: RGBA rows for libtiff's reader; for the sample reader a
// strip or tile per plane, and for CMYK with a profile its converter and a row of inks. Returns
// false when memory cannot be had.
struct BandBuffers {
  std::vector<std::uint32_t> raster;
  std::vector<std::vector<std::uint8_t>> planes;
  std::unique_ptr<CmykConverter> converter;
  std::vector<std::uint16_t> inks;
};

bool AllocateBand(const Page& page, BandBuffers* buffers) {
  try {
    if (page.samplePath) {
      const SampleLayout& layout = page.layout;
      buffers->planes.assign(layout.planar ? layout.samples : 1,
                             std::vector<std::uint8_t>(layout.unitBytes));
      if (!page.cmykSpace.profile.empty()) {
        buffers->converter = std::make_unique<CmykConverter>(page.cmykSpace);
        buffers->inks.resize(std::uint64_t{4} *
                             std::min<std::uint64_t>(layout.unitWidth, page.width));
      }
    } else {
      buffers->raster.resize(static_cast<std::size_t>(page.bandRows) * page.width);
    }
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// Reads the band of rows from |first| on into *out. Returns false when libtiff fails any of it.
bool ReadBand(Page* page, std::int32_t first, BandBuffers* buffers, PixelBuffer* out) {
  if (page->samplePath) {
    return ReadSampleBand(page, first, &buffers->planes, buffers->converter.get(), &buffers->inks,
                          out);
  }
  TIFFRGBAImage* image = page->reader->image();
  image->row_offset = first;
  image->col_offset = 0;
  const std::int32_t count = std::min(page->bandRows, page->height - first);
  if (TIFFRGBAImageGet(image, buffers->raster.data(), static_cast<std::uint32_t>(page->width),
                       static_cast<std::uint32_t>(count)) == 0) {
    return false;
  }
  if (out != nullptr) StoreRows(buffers->raster.data(), first, count, out);
  return true;
}

}  // namespace

bool IsTiff(std::span<const std::uint8_t> head) {
  // 42 for classic TIFF, 43 for BigTIFF (64-bit offsets), which libtiff reads alike.
  return head.size() >= 4 &&
         ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
          (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43)));
}

bool ReadTiffHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header) {
  Page page;
  if (!OpenPage(file, &page)) return false;
  *header = BitmapInfoHeader();
  header->width = page.width;
  header->height = page.height;
  header->bitCount = static_cast<std::uint16_t>(page.bitCount);
  return true;
}

bool TiffFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t) {
  const Deadline deadline;
  Page page;
  BandBuffers buffers;
  if (!OpenPage(file, &page) || !AllocateBand(page, &buffers)) return false;
  if (deadline.Passed()) return true;
  // The first band as DecodeTiff reads it: libtiff reads a strip or tile whole or not at all.
  if (!page.samplePath) return ReadBand(&page, 0, &buffers, nullptr);
  PixelBuffer band;
  return AllocatePixels(page.width, page.bandRows, page.bitCount, &band).ok() &&
         ReadBand(&page, 0, &buffers, &band);
}

Status DecodeTiff(std::span<const std::uint8_t> file, PixelBuffer* out) {
  const Deadline deadline;
  Page page;
  if (!OpenPage(file, &page)) return Status::Error(ErrorKind::kCorrupt, "tiff");
  Status status = AllocatePixels(page.width, page.height, page.bitCount, out);
  if (!status.ok()) return status;
  BandBuffers buffers;
  if (!AllocateBand(page, &buffers)) return Status::Error(ErrorKind::kNoMemory, "tiff");
  for (std::int32_t first = 0; first < page.height && !deadline.Passed(); first += page.bandRows) {
    // A band that fails keeps the fill colour AllocatePixels gave it.
    ReadBand(&page, first, &buffers, out);
  }
  // The page's RGB ICC profile, for the colours of the converted pixels (a CMYK one was used by
  // the sample reader; ConvertToSrgb ignores it).
  ColourSpace space;
  std::span<const std::uint8_t> profile;
  if (page.cmykSpace.profile.empty() && PageProfile(page.tiff.get(), &profile) &&
      profile.size() <= kMaxColourProfileBytes) {
    space.profile.assign(profile.begin(), profile.end());
  }
  ConvertToSrgb(space, out);
  return Status::Ok();
}

}  // namespace tilora::codec
