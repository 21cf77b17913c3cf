// Saving images: encoded straight into a file written atomically.

#include "imagelib/image_save.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "base/file_util.h"
#include "imagelib/lazy_decode.h"

namespace tilora::internal {
namespace {

// A sink onto a file being written atomically.
class FileSink final : public codec::ByteSink {
 public:
  explicit FileSink(AtomicFile* file) : file_(file) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    // A save stopped by the bounds in force (a cancelled run) ends as a failed one: its
    // temporary file goes and nothing takes the name.
    if (StopRequested()) return false;
    return file_->Write(data, size);
  }

 private:
  AtomicFile* file_;
};

// Images of at least this many pixels are encoded in bands on every hardware thread when their
// codec can (see codec::EncodeBands); smaller ones on the calling thread alone, where starting
// threads would cost about what they save.
constexpr std::uint64_t kBandedEncodePixels = 2'000'000;

// How |pixels| are encoded with |codec|: in bands on several threads, or (threads 1) serially.
codec::EncodeBands BandsFor(const codec::PixelView& pixels, const codec::Codec& codec) {
  codec::EncodeBands bands;
  const std::uint64_t count = static_cast<std::uint64_t>(pixels.header.width) *
                              static_cast<std::uint64_t>(pixels.header.height);
  if (codec.encodeBands != nullptr && count >= kBandedEncodePixels) {
    bands.threads = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  }
  return bands;
}

// Encodes |pixels| straight into a temporary file beside |path|, which replaces |path| once
// complete and flushed (or takes a free name, told in *writtenPath, when that is set). On any
// failure the temporary file is removed and |path| is left as it was.
Status EncodeToFile(const std::string& path, const codec::PixelView& pixels,
                    const codec::Codec& codec, int quality, std::string* writtenPath) {
  if (writtenPath != nullptr) writtenPath->clear();
  AtomicFile file;
  if (Status status = file.Open(path); !status.ok()) return status;
  FileSink sink(&file);
  const codec::EncodeBands bands = BandsFor(pixels, codec);
  Status status = bands.threads > 1 ? codec.encodeBands(pixels, quality, bands, &sink)
                                    : codec.encode(pixels, quality, &sink);
  if (file.error() != 0) {
    // A failed write is the reason even when the encoder then gave up in its own words.
    file.Abort();
    return Status::FromErrno(file.error(), path);
  }
  if (!status.ok()) return status;  // the file's destruction removes the temporary file
  return writtenPath != nullptr ? file.CommitNew(writtenPath) : file.Commit();
}

}  // namespace

Status SaveImage(const std::string& path, ImageHandle handle, const codec::Codec& codec,
                 int quality, std::string* writtenPath) {
  if (writtenPath != nullptr) writtenPath->clear();
  if (codec.encode == nullptr) {
    return Status::Error(ErrorKind::kUnsupported, codec.name);
  }
  Image* image = FindDecoded(handle);
  if (image == nullptr) return Status::Error(ErrorKind::kInvalidArgument, "image", handle);
  const codec::PixelBuffer& source = image->buffer;
  if (source.header.bitCount == 24) {
    return EncodeToFile(path, image->View(), codec, quality, writtenPath);
  }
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
  return EncodeToFile(path, copy, codec, quality, writtenPath);
}

}  // namespace tilora::internal
