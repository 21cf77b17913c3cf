// Shared pieces of the libFuzzer targets.

#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "imagelib/imagelib.h"

namespace tilora::fuzz {
namespace {

// Abort ends the process with a signal, so libFuzzer reports a crash and keeps the input that
// caused it; the message tells which check failed.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace

void UseScaledLimits() {
  codec::Limits limits;
  limits.pixels = 1u << 20;
  // At the full 1,048,576 pixels this leaves eight bytes for each one.
  limits.decodeBytes = 8u << 20;
  limits.jpegScans = 20;
  limits.pngChunkBytes = 256u << 10;
  limits.gifExtensions = 50;
  limits.decodeDeadline = std::chrono::seconds(1);
  codec::SetLimitsForTesting(limits);
}

std::string WriteInput(std::span<const std::uint8_t> data) {
  // The descriptor is made on the first call and stays open, so the returned path stays usable.
  // Truncating to zero keeps the tail of a longer earlier input out of a shorter one.
  static const int fd = ::memfd_create("tilora-fuzz-input", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) Fail("memfd");
  std::size_t done = 0;
  while (done < data.size()) {
    // pwrite may take fewer bytes than asked, so the loop goes on from |done|. Empty data skips
    // the loop and leaves an empty file.
    const ssize_t n = ::pwrite(fd, data.data() + done, data.size() - done, done);
    if (n <= 0) Fail("memfd write");
    done += static_cast<std::size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

void CheckCodec(std::span<const std::uint8_t> data,
                bool (*readHeader)(std::span<const std::uint8_t>, BitmapInfoHeader*),
                Status (*decode)(std::span<const std::uint8_t>, codec::PixelBuffer*)) {
  BitmapInfoHeader header;
  const bool readable = readHeader(data, &header);
  codec::PixelBuffer image;
  const Status status = decode(data, &image);
  // A refused header requires a refused decode. The reverse, a readable header with a failed
  // decode, is let through below.
  if (!readable) {
    if (status.ok()) Fail("decode took a file whose header was refused");
    return;
  }
  // A decode may still fail when memory runs out or its deadline cut the header's second
  // reading short; what it gives must match the header.
  if (!status.ok()) return;
  // A palette picture whose body gave not every pixel comes out 24-bit.
  const bool depthAgrees = image.header.bitCount == header.bitCount ||
                           (header.bitCount == 8 && image.header.bitCount == 24);
  if (image.header.width != header.width || image.header.height != header.height || !depthAgrees) {
    Fail("decoded picture differs from its header");
  }
  // The stride comes from the decoded picture's own depth, because a palette picture widened to
  // 24-bit has longer rows than its header announced.
  if (image.pixels.size() !=
      RowStride(image.header.width, image.header.bitCount) * image.header.height) {
    Fail("pixel buffer size");
  }
  if (image.header.bitCount == 8 && (image.palette.empty() || image.palette.size() > 256 * 4)) {
    Fail("palette size");
  }
}

// Checks that |record| describes width x height pixels of a depth the library gives, and reads
// every byte of them so that the sanitizers see a short buffer.
void CheckRecord(const ImageRecord* record, std::int32_t width, std::int32_t height) {
  if (record == nullptr) Fail("a loaded picture gave no pixels");
  const BitmapInfoHeader& header = *record->header;
  if (header.width != width || header.height != height) Fail("record size differs");
  if (header.bitCount != 8 && header.bitCount != 24 && header.bitCount != 32) Fail("depth");
  const std::size_t need = RowStride(width, header.bitCount) * static_cast<std::size_t>(height);
  if (record->dataSize != need || (need != 0 && record->pixels == nullptr)) Fail("data size");
  // Being volatile, the sum keeps the compiler from dropping reads whose result nobody uses.
  volatile unsigned sum = 0;
  for (std::size_t i = 0; i < need; ++i) sum = sum + record->pixels[i];
}

void ExercisePublicPath(const std::string& path, ImageKind kind, bool resizeFirst) {
  ImageHandle image = 0;
  if (kind == kKindNone) {
    // A refused load is a normal end for arbitrary input; the checks below bind only what did
    // load.
    if (!LoadPicture(path, &image)) return;
  } else {
    image = ImgLoad(kind, path);
  }
  if (image == 0) return;
  BitmapInfoHeader header;
  if (!ImgGetHeader(image, &header)) Fail("header of a loaded picture");
  if (header.width <= 0 || header.height <= 0) Fail("loaded size");
  // Adding one keeps both sides above zero: 1 x 1 stays 1 x 1, and 100 x 100 becomes 34 x 51.
  const int width = header.width / 3 + 1;
  const int height = header.height / 2 + 1;
  if (resizeFirst) {
    if (!ImgResize(image, width, height)) Fail("resize of a loaded picture");
    CheckRecord(ImgDecode(image), width, height);
  } else {
    // The record is fetched anew after each change, so the pixels are checked as loaded, as 24-bit
    // and as resized. The conversion must keep the size.
    CheckRecord(ImgDecode(image), header.width, header.height);
    if (!ImgTo24Bit(image)) Fail("conversion of a loaded picture");
    CheckRecord(ImgDecode(image), header.width, header.height);
    if (!ImgResize(image, width, height)) Fail("resize of a loaded picture");
    CheckRecord(ImgDecode(image), width, height);
  }
  ImgFree(image);
}

}  // namespace tilora::fuzz
