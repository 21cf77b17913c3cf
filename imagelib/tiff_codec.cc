// TIFF codec of the image library: reads the first page of a TIFF file on libtiff, from memory.
//
// libtiff's RGBA reader does the work: strips or tiles, 1 to 16 bits per sample, grey, palette,
// RGB, separated (CMYK), YCbCr and CIE Lab pictures in every compression libtiff was built with.
// It is driven one band of rows at a time (a strip's or a tile row's height), so that a band
// that does not decode leaves only its own rows in the fill colour and the deadline is checked
// between bands. Pixels keep their stored order; the Orientation tag is read by exif.h.
//
// Bounds: libtiff's largest single allocation is the decode-memory limit, the size is checked
// against the limits before any pixel is allocated, each band's RGBA rows are capped, and every
// libtiff message is dropped (none ends the process).

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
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

int DropMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffDeleter {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffDeleter>;

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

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
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DropMessage, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropMessage, nullptr);
  return Tiff(TIFFClientOpenExt("memory", "r", file, ReadBytes, WriteBytes, Seek, Close, Size, Map,
                                Unmap, options.get()));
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

// The picture's size and depth from its first page. Returns false for a page libtiff's RGBA
// reader cannot convert, or a size of 0 or over the limits.
bool ReadSize(TIFF* tiff, RgbaReader* reader, std::int32_t* width, std::int32_t* height,
              int* bitCount) {
  std::uint32_t tagWidth = 0, tagHeight = 0;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &tagWidth) ||
      !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &tagHeight) || tagWidth == 0 || tagHeight == 0) {
    return false;
  }
  // A size over the limits is refused before libtiff's RGBA reader sets up its tables.
  if (!SizeWithinLimits(tagWidth, tagHeight, 24)) return false;
  if (!reader->started()) return false;
  *width = static_cast<std::int32_t>(tagWidth);
  *height = static_cast<std::int32_t>(tagHeight);
  *bitCount = reader->image()->alpha != 0 ? 32 : 24;
  return SizeWithinLimits(*width, *height, *bitCount);
}

// Rows of one band: a strip's or a tile row's height, within kMaxBandBytes of RGBA rows.
std::int32_t BandRows(TIFF* tiff, std::int32_t width, std::int32_t height) {
  std::uint32_t unit = 0;
  if (TIFFIsTiled(tiff)) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
  }
  const std::uint64_t capRows =
      std::max<std::uint64_t>(1, kMaxBandBytes / (std::uint64_t{4} * width));
  const std::uint64_t rows = std::clamp<std::uint64_t>(unit, 1, capRows);
  return static_cast<std::int32_t>(std::min<std::uint64_t>(rows, height));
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
        if (alpha != 255) {
          for (int c = 0; c < 3; ++c) {
            p[c] = alpha == 0 ? p[c]
                              : static_cast<std::uint8_t>(std::min<std::uint32_t>(
                                    255, (p[c] * 255u + alpha / 2) / alpha));
          }
        }
        p[3] = 0;
      }
    }
  }
}

// The first page of a file, opened for reading its bands: libtiff's handle and RGBA reader, the
// picture's size and depth, and the rows of one band.
struct Page {
  MemoryFile memory;
  Tiff tiff;
  std::unique_ptr<RgbaReader> reader;  // after |tiff|, so that it ends first
  std::int32_t width = 0, height = 0, bandRows = 0;
  int bitCount = 24;
};

// Opens the first page of |file| (which must outlive *page; *page must not move afterwards).
// Returns false as ReadSize does, or when libtiff refuses the file.
bool OpenPage(std::span<const std::uint8_t> file, Page* page) {
  page->memory.data = file;
  page->tiff = Open(&page->memory);
  if (!page->tiff) return false;
  page->reader = std::make_unique<RgbaReader>(page->tiff.get());
  if (!ReadSize(page->tiff.get(), page->reader.get(), &page->width, &page->height,
                &page->bitCount)) {
    return false;
  }
  page->bandRows = BandRows(page->tiff.get(), page->width, page->height);
  return true;
}

// Makes *raster the size of one band of RGBA rows. Returns false when memory cannot be had.
bool AllocateBand(const Page& page, std::vector<std::uint32_t>* raster) {
  try {
    raster->resize(static_cast<std::size_t>(page.bandRows) * page.width);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Reads the band of rows from |first| on into *raster. Returns false when libtiff fails it.
bool ReadBand(Page* page, std::int32_t first, std::vector<std::uint32_t>* raster) {
  TIFFRGBAImage* image = page->reader->image();
  image->row_offset = first;
  image->col_offset = 0;
  const std::int32_t count = std::min(page->bandRows, page->height - first);
  return TIFFRGBAImageGet(image, raster->data(), static_cast<std::uint32_t>(page->width),
                          static_cast<std::uint32_t>(count)) != 0;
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
  std::vector<std::uint32_t> raster;
  if (!OpenPage(file, &page) || !AllocateBand(page, &raster)) return false;
  // The first band as DecodeTiff reads it: libtiff reads a strip or tile whole or not at all.
  return deadline.Passed() || ReadBand(&page, 0, &raster);
}

Status DecodeTiff(std::span<const std::uint8_t> file, PixelBuffer* out) {
  const Deadline deadline;
  Page page;
  if (!OpenPage(file, &page)) return Status::Error(ErrorKind::kCorrupt, "tiff");
  Status status = AllocatePixels(page.width, page.height, page.bitCount, out);
  if (!status.ok()) return status;
  std::vector<std::uint32_t> raster;
  if (!AllocateBand(page, &raster)) return Status::Error(ErrorKind::kNoMemory, "tiff");
  for (std::int32_t first = 0; first < page.height && !deadline.Passed(); first += page.bandRows) {
    // A band that fails keeps the fill colour AllocatePixels gave it.
    if (ReadBand(&page, first, &raster)) {
      StoreRows(raster.data(), first, std::min(page.bandRows, page.height - first), out);
    }
  }
  // The page's ICC profile (tag 34675), for the colours of the converted pixels.
  ColourSpace space;
  std::uint32_t profileBytes = 0;
  const std::uint8_t* profile = nullptr;
  if (TIFFGetField(page.tiff.get(), TIFFTAG_ICCPROFILE, &profileBytes, &profile) &&
      profile != nullptr && profileBytes <= kMaxColourProfileBytes) {
    space.profile.assign(profile, profile + profileBytes);
  }
  ConvertToSrgb(space, out);
  return Status::Ok();
}

}  // namespace tilora::codec
