// The image library's core: the handle table, lazy decoding, conversion, resampling and saving.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "base/file_util.h"
#include "imagelib/codec.h"
#include "imagelib/imagelib.h"

namespace tilora {
namespace {

struct Image {
  int kind = kKindNone;              // kKindNone for images made by ImgCreate
  std::string path;                  // the file, read whole when the pixels are first needed
  std::vector<std::uint8_t> file;    // what has been read of it so far
  bool wholeFile = false;            // |file| holds all of it
  bool decoded = false;
  codec::PixelBuffer buffer;                   // its pixels are empty while |borrowed| is set
  std::span<const std::uint8_t> borrowed;      // a caller's pixels (ImgCreateBorrowed)
  ImageRecord record;

  void UpdateRecord() {
    const std::size_t size = borrowed.data() != nullptr ? borrowed.size() : buffer.pixels.size();
    buffer.header.sizeImage = static_cast<std::uint32_t>(size);
    record.dataSize = size;
    record.header = &buffer.header;
    record.pixels = borrowed.data() != nullptr ? const_cast<std::uint8_t*>(borrowed.data())
                    : buffer.pixels.empty()    ? nullptr
                                               : buffer.pixels.data();
  }

  // Takes a copy of borrowed pixels, before they are changed. Returns false without memory.
  bool OwnPixels() {
    if (borrowed.data() == nullptr) return true;
    try {
      buffer.pixels.assign(borrowed.begin(), borrowed.end());
    } catch (const std::bad_alloc&) {
      return false;
    }
    borrowed = {};
    UpdateRecord();
    return true;
  }

  codec::PixelView View() const {
    return borrowed.data() != nullptr ? codec::PixelView(buffer.header, borrowed)
                                      : codec::PixelView(buffer);
  }
};

class HandleTable {
 public:
  ImageHandle Add(std::unique_ptr<Image> image) {
    std::lock_guard<std::mutex> lock(mutex_);
    do {
      ++next_;
    } while (next_ == 0 || images_.count(next_) != 0);
    images_[next_] = std::move(image);
    return next_;
  }
  Image* Find(ImageHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = images_.find(handle);
    return it == images_.end() ? nullptr : it->second.get();
  }
  void Remove(ImageHandle handle) {
    std::unique_ptr<Image> doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = images_.find(handle);
    if (it == images_.end()) return;
    doomed = std::move(it->second);
    images_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<ImageHandle, std::unique_ptr<Image>> images_;
  ImageHandle next_ = 0;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // never destroyed: usable until exit
  return *table;
}

// Reads at most |limit| bytes of the regular file at |path| into *bytes; *wholeFile tells whether
// they are all of it. Returns false when it cannot be read or is larger than kMaxFileBytes.
bool ReadFileBytes(const std::string& path, std::uint64_t limit, std::vector<std::uint8_t>* bytes,
                   bool* wholeFile) {
  FileRead read;
  if (!ReadRegularFile(path, limit, &read, kMaxFileBytes).ok()) {
    bytes->clear();
    return false;
  }
  *bytes = std::move(read.bytes);
  *wholeFile = !read.truncated;
  return true;
}

bool ReadHeaderOfKind(int kind, std::span<const std::uint8_t> file, BitmapInfoHeader* header) {
  switch (kind) {
    case kKindBmp: return codec::ReadBmpHeader(file, header);
    case kKindJpeg: return codec::ReadJpegHeader(file, header);
    case kKindPng: return codec::ReadPngHeader(file, header);
    case kKindGif: return codec::ReadGifHeader(file, header);
    default: return false;
  }
}

Status DecodeOfKind(int kind, std::span<const std::uint8_t> file, codec::PixelBuffer* out) {
  switch (kind) {
    case kKindBmp: return codec::DecodeBmp(file, out);
    case kKindJpeg: return codec::DecodeJpeg(file, out);
    case kKindPng: return codec::DecodePng(file, out);
    case kKindGif: return codec::DecodeGif(file, out);
    default: return Status::Error(ErrorKind::kUnsupported, "picture kind", static_cast<std::uint64_t>(kind));
  }
}

// Decodes the image's body on first use; a JPEG at |jpegScale|/8 of its size (DCT scaling). The
// header read at load time stays authoritative for the size: a decoder that disagrees is treated
// as having decoded nothing.
bool EnsureDecoded(Image* image, int jpegScale = 8) {
  if (image->decoded) return true;
  if (!image->wholeFile) {
    bool whole = false;
    if (!ReadFileBytes(image->path, kMaxFileBytes, &image->file, &whole)) image->file.clear();
    image->wholeFile = true;  // a file gone or changed since the load decodes as far as it goes
  }
  std::int32_t width = image->buffer.header.width;
  std::int32_t height = image->buffer.header.height;
  codec::PixelBuffer decoded;
  Status status;
  if (image->kind == kKindJpeg && jpegScale < 8) {
    width = static_cast<std::int32_t>((std::int64_t{width} * jpegScale + 7) / 8);
    height = static_cast<std::int32_t>((std::int64_t{height} * jpegScale + 7) / 8);
    status = codec::DecodeJpegScaled(image->file, jpegScale, &decoded);
  } else {
    status = DecodeOfKind(image->kind, image->file, &decoded);
  }
  if (!status.ok() || decoded.header.width != width || decoded.header.height != height) {
    // The header loaded but the body gave nothing usable: the whole picture is fill colour.
    decoded = codec::PixelBuffer();
    if (!codec::AllocatePixels(width, height, 24, &decoded).ok()) return false;
  }
  image->buffer = std::move(decoded);
  image->file.clear();
  image->file.shrink_to_fit();
  image->decoded = true;
  image->UpdateRecord();
  return true;
}

// The smallest DCT scale M/8 at which a width x height JPEG still covers target x target pixels.
int JpegScaleFor(std::int64_t width, std::int64_t height, std::int64_t targetWidth,
                 std::int64_t targetHeight) {
  for (int scale = 1; scale < 8; ++scale) {
    if ((width * scale + 7) / 8 >= targetWidth && (height * scale + 7) / 8 >= targetHeight) {
      return scale;
    }
  }
  return 8;
}

Image* FindDecoded(ImageHandle handle) {
  Image* image = Handles().Find(handle);
  if (image == nullptr || !EnsureDecoded(image)) return nullptr;
  return image;
}

// One axis of the area-averaging filter: destination pixel j covers source positions
// [j * sourceSize / destSize, (j + 1) * sourceSize / destSize). Weights are the exact overlaps in
// units of 1 / destSize of a source pixel, so the weights of one destination pixel sum to
// sourceSize.
struct AxisWeights {
  std::vector<std::int32_t> first;    // first source index of each destination pixel
  std::vector<std::int32_t> count;    // number of source pixels
  std::vector<std::size_t> offset;    // start of its weights in |weights|
  std::vector<std::uint64_t> weights;
};

AxisWeights ComputeAxisWeights(std::int64_t sourceSize, std::int64_t destSize) {
  AxisWeights axis;
  axis.first.resize(static_cast<std::size_t>(destSize));
  axis.count.resize(static_cast<std::size_t>(destSize));
  axis.offset.resize(static_cast<std::size_t>(destSize));
  for (std::int64_t j = 0; j < destSize; ++j) {
    const std::int64_t begin = j * sourceSize;  // in units of 1 / destSize source pixels
    const std::int64_t end = (j + 1) * sourceSize;
    const std::int64_t i0 = begin / destSize;
    const std::int64_t i1 = (end - 1) / destSize;
    axis.first[j] = static_cast<std::int32_t>(i0);
    axis.count[j] = static_cast<std::int32_t>(i1 - i0 + 1);
    axis.offset[j] = axis.weights.size();
    for (std::int64_t i = i0; i <= i1; ++i) {
      const std::int64_t lo = std::max(begin, i * destSize);
      const std::int64_t hi = std::min(end, (i + 1) * destSize);
      axis.weights.push_back(static_cast<std::uint64_t>(hi - lo));
    }
  }
  return axis;
}

// Division by a fixed divisor through a multiplication: exact (floor(n / d)) for every n below
// 2^48, as the resampler's sums are.
class ExactDivider {
 public:
  explicit ExactDivider(std::uint64_t divisor) {
    int bits = 0;
    while ((std::uint64_t{1} << bits) < divisor) ++bits;  // bits = ceil(log2 divisor)
    shift_ = 48 + bits;
    multiplier_ = static_cast<std::uint64_t>(((unsigned __int128){1} << shift_) / divisor) + 1;
  }
  std::uint64_t Divide(std::uint64_t n) const {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * multiplier_) >> shift_);
  }

 private:
  std::uint64_t multiplier_;
  int shift_;
};

// Resamples |source| (24 or 32 bits) to width x height into |dest|.
Status Resample(const codec::PixelBuffer& source, std::int32_t width, std::int32_t height,
                codec::PixelBuffer* dest) {
  const int bits = source.header.bitCount;
  const int channels = bits / 8;
  Status status = codec::AllocatePixels(width, height, bits, dest);
  if (!status.ok() || width == 0 || height == 0) return status;
  const std::int32_t sourceWidth = source.header.width;
  const std::int32_t sourceHeight = source.header.height;
  if (sourceWidth <= 0 || sourceHeight <= 0) return Status::Ok();  // nothing to sample: fill
  const std::size_t sourceStride = RowStride(sourceWidth, bits);
  const std::size_t destStride = RowStride(width, bits);
  const AxisWeights across = ComputeAxisWeights(sourceWidth, width);
  const AxisWeights up = ComputeAxisWeights(sourceHeight, height);

  // Horizontal pass into 16-bit fixed point (value * 256), one row per source row.
  std::vector<std::uint16_t> rows;
  try {
    rows.resize(static_cast<std::size_t>(sourceHeight) * width * channels);
  } catch (const std::bad_alloc&) {
    return Status::Error(ErrorKind::kNoMemory, "resize", static_cast<std::uint64_t>(sourceHeight) * width * channels * 2);
  }
  const std::uint64_t sourceWidthUnits = static_cast<std::uint64_t>(sourceWidth);
  const ExactDivider byWidth(sourceWidthUnits);
  // Past the deadline the passes stop; destination rows not computed stay the fill colour.
  const codec::Deadline deadline;
  std::int32_t sampled = sourceHeight;  // source rows of |rows| computed
  for (std::int32_t row = 0; row < sourceHeight; ++row) {
    if (deadline.Passed()) {
      sampled = row;
      break;
    }
    const std::size_t rowStart = static_cast<std::size_t>(row) * sourceStride;
    if (rowStart + static_cast<std::size_t>(sourceWidth) * channels > source.pixels.size()) break;
    const std::uint8_t* in = source.pixels.data() + rowStart;
    std::uint16_t* out = rows.data() + static_cast<std::size_t>(row) * width * channels;
    for (std::int32_t j = 0; j < width; ++j) {
      const std::uint64_t* w = across.weights.data() + across.offset[j];
      const std::uint8_t* p = in + static_cast<std::size_t>(across.first[j]) * channels;
      for (int c = 0; c < channels; ++c) {
        std::uint64_t sum = 0;
        for (std::int32_t k = 0; k < across.count[j]; ++k) sum += p[k * channels + c] * w[k];
        out[j * channels + c] =
            static_cast<std::uint16_t>(byWidth.Divide(sum * 256 + sourceWidthUnits / 2));
      }
    }
  }
  // Vertical pass.
  const std::uint64_t divisor = static_cast<std::uint64_t>(sourceHeight) * 256;
  const ExactDivider byHeight(divisor);
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * channels);
  for (std::int32_t j = 0; j < height; ++j) {
    if (up.first[j] + up.count[j] > sampled || deadline.Passed()) break;
    std::fill(sums.begin(), sums.end(), 0);
    const std::uint64_t* w = up.weights.data() + up.offset[j];
    for (std::int32_t k = 0; k < up.count[j]; ++k) {
      const std::uint16_t* in =
          rows.data() + static_cast<std::size_t>(up.first[j] + k) * width * channels;
      for (std::size_t i = 0; i < sums.size(); ++i) sums[i] += in[i] * w[k];
    }
    std::uint8_t* out = dest->pixels.data() + static_cast<std::size_t>(j) * destStride;
    for (std::size_t i = 0; i < sums.size(); ++i) {
      out[i] = static_cast<std::uint8_t>(byHeight.Divide(sums[i] + divisor / 2));
    }
  }
  return Status::Ok();
}

// A sink onto a file being written atomically.
class FileSink final : public codec::ByteSink {
 public:
  explicit FileSink(AtomicFile* file) : file_(file) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    return file_->Write(data, size);
  }

 private:
  AtomicFile* file_;
};

using Encoder = std::function<Status(const codec::PixelView&, codec::ByteSink*)>;

// Encodes |pixels| straight into a temporary file beside |path|, which replaces |path| once
// complete and flushed. On any failure the temporary file is removed and |path| is left as it was.
Status WriteFileAtomically(const std::string& path, const codec::PixelView& pixels,
                           const Encoder& encode) {
  AtomicFile file;
  if (Status status = file.Open(path); !status.ok()) return status;
  FileSink sink(&file);
  Status status = encode(pixels, &sink);
  if (file.error() != 0) {
    // A failed write is the reason even when the encoder then gave up in its own words.
    file.Abort();
    return Status::FromErrno(file.error(), path);
  }
  if (!status.ok()) return status;  // the file's destruction removes the temporary file
  return file.Commit();
}

Status SaveWith(const std::string& path, ImageHandle handle, const Encoder& encode) {
  Image* image = FindDecoded(handle);
  if (image == nullptr) return Status::Error(ErrorKind::kInvalidArgument, "image", handle);
  const codec::PixelBuffer& source = image->buffer;
  if (source.header.bitCount == 24) return WriteFileAtomically(path, image->View(), encode);
  codec::PixelBuffer copy;
  Status status;
  if (source.header.bitCount == 32) {  // drop the fourth byte
    status = codec::AllocatePixels(source.header.width, source.header.height, 24, &copy);
    if (status.ok()) {
      const std::size_t inStride = RowStride(source.header.width, 32);
      const std::size_t outStride = RowStride(source.header.width, 24);
      for (std::int32_t row = 0; row < source.header.height; ++row) {
        const std::uint8_t* in = source.pixels.data() + row * inStride;
        std::uint8_t* out = copy.pixels.data() + row * outStride;
        for (std::int32_t x = 0; x < source.header.width; ++x) {
          std::memcpy(out + x * 3, in + x * 4, 3);
        }
      }
    }
  } else {
    try {
      copy = source;
    } catch (const std::bad_alloc&) {
      return Status::Error(ErrorKind::kNoMemory, "image", source.pixels.size());
    }
    status = codec::ConvertTo24(&copy);
  }
  if (!status.ok()) return status;
  return WriteFileAtomically(path, copy, encode);
}

}  // namespace

std::size_t RowStride(std::int64_t width, int bitCount) {
  if (width <= 0) return 0;
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * static_cast<unsigned>(bitCount / 8);
  return bitCount == 32 ? static_cast<std::size_t>(bytes)
                        : static_cast<std::size_t>((bytes + 3) & ~std::uint64_t{3});
}

namespace codec {

bool VectorSink::Write(const std::uint8_t* data, std::size_t size) {
  try {
    out_->insert(out_->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

namespace {

// Runs |encode| into *out: the whole file, or nothing when the encoder fails.
template <typename EncodeFn>
Status EncodeToVector(std::vector<std::uint8_t>* out, EncodeFn encode) {
  out->clear();
  VectorSink sink(out);
  Status status = encode(&sink);
  if (!status.ok()) out->clear();
  return status;
}

}  // namespace

Status EncodeBmp(const PixelView& image, std::vector<std::uint8_t>* out) {
  return EncodeToVector(out, [&](ByteSink* sink) { return EncodeBmp(image, sink); });
}
Status EncodeJpeg(const PixelView& image, int quality, std::vector<std::uint8_t>* out) {
  return EncodeToVector(out, [&](ByteSink* sink) { return EncodeJpeg(image, quality, sink); });
}
Status EncodePng(const PixelView& image, std::vector<std::uint8_t>* out) {
  return EncodeToVector(out, [&](ByteSink* sink) { return EncodePng(image, sink); });
}
Status EncodeGif(const PixelView& image, std::vector<std::uint8_t>* out) {
  return EncodeToVector(out, [&](ByteSink* sink) { return EncodeGif(image, sink); });
}

int SniffKind(std::span<const std::uint8_t> head) {
  auto starts = [&](std::initializer_list<std::uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  if (starts({'B', 'M'})) return kKindBmp;
  if (starts({0xFF, 0xD8, 0xFF})) return kKindJpeg;
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return kKindPng;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) {
    return kKindGif;
  }
  return kKindNone;
}

bool SizeWithinLimits(std::int64_t width, std::int64_t height, int bitCount) {
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return false;
  if (bitCount != 8 && bitCount != 24 && bitCount != 32) return false;
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  if (pixels > ActiveLimits().pixels) return false;
  const std::uint64_t bytes = static_cast<std::uint64_t>(RowStride(width, bitCount)) *
                              static_cast<std::uint64_t>(height);
  return bytes <= ActiveLimits().decodeBytes;
}

Status AllocatePixels(std::int32_t width, std::int32_t height, int bitCount, PixelBuffer* out) {
  if (!SizeWithinLimits(width, height, bitCount)) return Status::Error(ErrorKind::kTooLarge, "pixels", static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0)));
  out->header = BitmapInfoHeader();
  out->header.width = width;
  out->header.height = height;
  out->header.bitCount = static_cast<std::uint16_t>(bitCount);
  out->palette.clear();
  const std::size_t stride = RowStride(width, bitCount);
  try {
    out->pixels.assign(stride * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    out->pixels.clear();
    return Status::Error(ErrorKind::kNoMemory, "pixels", stride * static_cast<std::size_t>(height));
  }
  if (bitCount != 8 && (kFillBlue | kFillGreen | kFillRed) != 0) {
    const int channels = bitCount / 8;
    for (std::int32_t row = 0; row < height; ++row) {
      std::uint8_t* p = out->pixels.data() + row * stride;
      for (std::int32_t x = 0; x < width; ++x) {
        p[x * channels] = kFillBlue;
        p[x * channels + 1] = kFillGreen;
        p[x * channels + 2] = kFillRed;
      }
    }
  }
  out->header.sizeImage = static_cast<std::uint32_t>(out->pixels.size());
  return Status::Ok();
}

Status ConvertTo24(PixelBuffer* image) {
  if (image->header.bitCount != 8) return Status::Ok();
  const std::int32_t width = image->header.width;
  const std::int32_t height = image->header.height;
  PixelBuffer converted;
  Status status = AllocatePixels(width, height, 24, &converted);
  if (!status.ok()) return status;
  converted.header.xPelsPerMeter = image->header.xPelsPerMeter;
  converted.header.yPelsPerMeter = image->header.yPelsPerMeter;
  const std::size_t entries = image->palette.size() / 4;
  const std::size_t inStride = RowStride(width, 8);
  const std::size_t outStride = RowStride(width, 24);
  for (std::int32_t row = 0; row < height; ++row) {
    const std::size_t inStart = static_cast<std::size_t>(row) * inStride;
    if (inStart + width > image->pixels.size()) break;
    const std::uint8_t* in = image->pixels.data() + inStart;
    std::uint8_t* out = converted.pixels.data() + static_cast<std::size_t>(row) * outStride;
    for (std::int32_t x = 0; x < width; ++x) {
      if (in[x] < entries) std::memcpy(out + x * 3, image->palette.data() + in[x] * 4, 3);
    }
  }
  *image = std::move(converted);
  return Status::Ok();
}

}  // namespace codec

int ImgIdentify(const std::string& path) {
  FileRead read;
  if (!ReadRegularFile(path, 16, &read).ok() || read.bytes.empty()) return kKindNone;
  return codec::SniffKind(read.bytes);
}

ImageHandle ImgLoad(int kind, const std::string& path) {
  // Only the head of the file is read now: a picture that never shows is never read whole.
  constexpr std::uint64_t kHeadBytes = 256 << 10;
  auto image = std::make_unique<Image>();
  if (!ReadFileBytes(path, kHeadBytes, &image->file, &image->wholeFile)) return 0;
  if (codec::SniffKind(image->file) != kind) return 0;
  BitmapInfoHeader header;
  if (!ReadHeaderOfKind(kind, image->file, &header)) {
    // A header that lies past the head (long metadata segments): try the whole file.
    bool whole = false;
    if (image->wholeFile || !ReadFileBytes(path, kMaxFileBytes, &image->file, &whole)) return 0;
    image->wholeFile = true;
    if (!ReadHeaderOfKind(kind, image->file, &header)) return 0;
  }
  image->path = path;
  if (header.width <= 0 || header.height <= 0 ||
      !codec::SizeWithinLimits(header.width, header.height, header.bitCount)) {
    return 0;
  }
  image->kind = kind;
  image->buffer.header = header;
  image->buffer.header.size = 40;
  image->buffer.header.planes = 1;
  image->buffer.header.compression = 0;
  if (!image->wholeFile) {  // the decode reads the file whole again: keep no part of it meanwhile
    image->file.clear();
    image->file.shrink_to_fit();
  }
  return Handles().Add(std::move(image));
}

bool LoadPicture(const std::string& path, ImageHandle* image) {
  const int kind = ImgIdentify(path);
  if (kind < kKindBmp || kind > kKindGif) return false;
  *image = ImgLoad(kind, path);
  return true;
}

bool ImgGetHeader(ImageHandle handle, BitmapInfoHeader* header) {
  Image* image = Handles().Find(handle);
  if (image == nullptr) return false;
  *header = image->buffer.header;
  return true;
}

ImageRecord* ImgLock(ImageHandle handle) {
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

bool ImgResize(ImageHandle handle, int width, int height) {
  if (width < 0 || height < 0) return false;
  Image* image = Handles().Find(handle);
  if (image == nullptr) return false;
  // A JPEG not decoded yet is decoded straight at the smallest DCT scale that still covers the
  // new size; the area filter below does the rest. This is the library's filter for JPEG
  // pictures: the same calls give the same pixels, whenever they are made.
  const int scale = image->kind == kKindJpeg && !image->decoded
                        ? JpegScaleFor(image->buffer.header.width, image->buffer.header.height,
                                       width, height)
                        : 8;
  if (!EnsureDecoded(image, scale) || !image->OwnPixels()) return false;
  if (image->buffer.header.bitCount != 8 && image->buffer.header.width == width &&
      image->buffer.header.height == height) {
    return true;  // resampling to the same size gives the same pixels
  }
  if (image->buffer.header.bitCount == 8) {
    if (!codec::ConvertTo24(&image->buffer).ok()) return false;
    image->UpdateRecord();
  }
  codec::PixelBuffer resized;
  if (!Resample(image->buffer, width, height, &resized).ok()) return false;
  resized.header.xPelsPerMeter = image->buffer.header.xPelsPerMeter;
  resized.header.yPelsPerMeter = image->buffer.header.yPelsPerMeter;
  image->buffer = std::move(resized);
  image->UpdateRecord();
  return true;
}

void ImgFree(ImageHandle handle) {
  if (handle != 0) Handles().Remove(handle);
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
  return Handles().Add(std::move(image));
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
  return Handles().Add(std::move(image));
}

int ImgCheckpoint() { return 0; }

Status ImgSaveBmp(const std::string& path, ImageHandle image) {
  return SaveWith(path, image, [](const codec::PixelView& pixels, codec::ByteSink* sink) {
    return codec::EncodeBmp(pixels, sink);
  });
}

Status ImgSaveJpeg(const std::string& path, ImageHandle image, int quality, int /*flags*/) {
  const int clamped = std::clamp(quality, 1, 100);
  return SaveWith(path, image, [clamped](const codec::PixelView& pixels, codec::ByteSink* sink) {
    return codec::EncodeJpeg(pixels, clamped, sink);
  });
}

Status ImgSavePng(const std::string& path, ImageHandle image, int /*flags*/) {
  return SaveWith(path, image, [](const codec::PixelView& pixels, codec::ByteSink* sink) {
    return codec::EncodePng(pixels, sink);
  });
}

Status ImgSaveGif(const std::string& path, ImageHandle image, int /*flags*/) {
  return SaveWith(path, image, [](const codec::PixelView& pixels, codec::ByteSink* sink) {
    return codec::EncodeGif(pixels, sink);
  });
}

}  // namespace tilora
