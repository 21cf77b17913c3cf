// Tests of encoding in bands: PNG and JPEG files compressed band by band on several threads decode
// to the pixels of the serial encode, are accepted by other decoders, and a save that fails part
// way leaves no file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/codec_test_support.h"
#include "imagelib/imagelib.h"
#include "testsupport/temp_files.h"

namespace tilora::codec {
namespace {

using testing::ReadWholeFile;
using testing::WriteWholeFile;

// Sizes that cut bands in odd places: one row, one column, a band and one row, odd widths, a
// height short of a whole block; with bands of 8 or 16 rows and more threads than bands.
struct BandCase {
  int width;
  int height;
  std::int32_t bandRows;
  int threads;
};
constexpr BandCase kBandCases[] = {
    {1, 1, 8, 2},  {17, 1, 8, 3},   {1, 9, 8, 2},    {33, 17, 16, 2},  {31, 8, 8, 2},
    {5, 23, 8, 4}, {64, 65, 16, 3}, {301, 97, 8, 2}, {123, 200, 0, 2},
};

std::string Name(const BandCase& c) {
  return std::to_string(c.width) + "x" + std::to_string(c.height) + " bands of " +
         std::to_string(c.bandRows) + " on " + std::to_string(c.threads);
}

TEST(BandEncodeTest, PngBandsDecodeToThePixelsOfTheSerialEncode) {
  for (const BandCase& c : kBandCases) {
    const PixelBuffer picture = MakePicture(c.width, c.height, NoisyColour);
    Bytes serial, banded;
    VectorSink serialSink(&serial), bandedSink(&banded);
    ASSERT_TRUE(EncodePng(picture, &serialSink).ok()) << Name(c);
    ASSERT_TRUE(EncodePngBands(picture, EncodeBands{c.bandRows, c.threads}, &bandedSink).ok())
        << Name(c);
    PixelBuffer fromSerial, fromBanded;
    ASSERT_TRUE(DecodePng(serial, &fromSerial).ok()) << Name(c);
    ASSERT_TRUE(DecodePng(banded, &fromBanded).ok()) << Name(c);
    ExpectSamePixels(fromBanded, fromSerial, Name(c));
    ExpectSamePixels(fromBanded, picture, Name(c));
  }
}

// The zlib stream of a PNG's IDAT chunks inflated: the filtered rows. Empty when it does not
// inflate whole, or when a chunk's length runs past the file.
Bytes FilteredRows(const Bytes& png) {
  Bytes stream;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                               (std::size_t{png[at + 2]} << 8) | png[at + 3];
    if (at + 12 + length > png.size()) return {};
    if (std::equal(png.begin() + at + 4, png.begin() + at + 8, "IDAT")) {
      stream.insert(stream.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    }
    at += 12 + length;
  }
  Bytes rows(1 << 20);
  uLongf size = rows.size();
  if (uncompress(rows.data(), &size, stream.data(), stream.size()) != Z_OK) return {};
  rows.resize(size);
  return rows;
}

TEST(BandEncodeTest, PngBandsFilterEachRowAsTheSerialEncode) {
  // The stream inflates (its check value right) to the very bytes of the serial encode: each row
  // with the same filter, whatever band it is in.
  for (const auto& colour : {SmoothColour, NoisyColour, PositionColour}) {
    const PixelBuffer picture = MakePicture(151, 77, colour);
    Bytes serial, banded;
    VectorSink serialSink(&serial), bandedSink(&banded);
    ASSERT_TRUE(EncodePng(picture, &serialSink).ok());
    ASSERT_TRUE(EncodePngBands(picture, EncodeBands{7, 3}, &bandedSink).ok());
    const Bytes serialRows = FilteredRows(serial), bandedRows = FilteredRows(banded);
    ASSERT_EQ(serialRows.size(), 77u * (151 * 3 + 1));
    ASSERT_EQ(bandedRows.size(), serialRows.size());
    for (std::size_t row = 0; row < 77; ++row) {
      const std::size_t at = row * (151 * 3 + 1);
      ASSERT_TRUE(std::equal(serialRows.begin() + at, serialRows.begin() + at + 151 * 3 + 1,
                             bandedRows.begin() + at))
          << "row " << row << ": filter " << int{serialRows[at]} << " serially, "
          << int{bandedRows[at]} << " in bands";
    }
  }
}

TEST(BandEncodeTest, JpegBandsAreTheSerialEncodeWithRestartMarkers) {
  for (const BandCase& c : kBandCases) {
    const std::int32_t bandRows = c.bandRows == 0 ? 8 : c.bandRows;
    const PixelBuffer picture = MakePicture(c.width, c.height, NoisyColour);
    for (const int quality : {100, 75}) {
      const std::string name = Name(c) + " quality " + std::to_string(quality);
      Bytes plain, restarts, banded;
      VectorSink plainSink(&plain), restartsSink(&restarts), bandedSink(&banded);
      ASSERT_TRUE(EncodeJpeg(picture, quality, &plainSink).ok()) << name;
      ASSERT_TRUE(EncodeJpegWithRestarts(picture, quality, bandRows, &restartsSink).ok()) << name;
      ASSERT_TRUE(
          EncodeJpegBands(picture, quality, EncodeBands{bandRows, c.threads}, &bandedSink).ok())
          << name;
      EXPECT_EQ(banded, restarts) << name;
      // A restart marker resets the prediction of the blocks' mean only: the pixels stay.
      PixelBuffer fromPlain, fromBanded;
      ASSERT_TRUE(DecodeJpeg(plain, &fromPlain).ok()) << name;
      ASSERT_TRUE(DecodeJpeg(banded, &fromBanded).ok()) << name;
      ExpectSamePixels(fromBanded, fromPlain, name);
    }
  }
}

TEST(BandEncodeTest, JpegBandsOfTheCodecsChoiceDecodeAsTheSerialEncode) {
  // Wide enough that a restart interval holds at most a few rows of blocks.
  const PixelBuffer picture = MakePicture(4099, 41, NoisyColour);
  Bytes plain, banded;
  VectorSink plainSink(&plain), bandedSink(&banded);
  ASSERT_TRUE(EncodeJpeg(picture, 100, &plainSink).ok());
  ASSERT_TRUE(EncodeJpegBands(picture, 100, EncodeBands{0, 2}, &bandedSink).ok());
  PixelBuffer fromPlain, fromBanded;
  ASSERT_TRUE(DecodeJpeg(plain, &fromPlain).ok());
  ASSERT_TRUE(DecodeJpeg(banded, &fromBanded).ok());
  ExpectSamePixels(fromBanded, fromPlain, "4099x41");
}

// A sink that takes |room| bytes and refuses the rest.
class ShortSink final : public ByteSink {
 public:
  explicit ShortSink(std::size_t room) : room_(room) {}
  bool Write(const std::uint8_t*, std::size_t size) override {
    if (size > room_) return false;
    room_ -= size;
    return true;
  }

 private:
  std::size_t room_;
};

TEST(BandEncodeTest, AWriteThatFailsEndsTheEncodeWithAnError) {
  const PixelBuffer picture = MakePicture(300, 400, NoisyColour);
  for (const std::size_t room : {0ul, 100ul, 20000ul}) {
    ShortSink pngSink(room), jpegSink(room);
    EXPECT_FALSE(EncodePngBands(picture, EncodeBands{8, 3}, &pngSink).ok()) << room;
    EXPECT_FALSE(EncodeJpegBands(picture, 100, EncodeBands{8, 3}, &jpegSink).ok()) << room;
  }
}

// Other decoders: ImageMagick decodes the banded files to the serial files' pixels, and pngcheck
// (when installed) finds the PNG's chunks and zlib stream sound.
TEST(BandEncodeTest, OtherDecodersReadTheBandedFiles) {
  if (!testing::HaveTool("compare")) GTEST_SKIP() << "ImageMagick's compare is not installed";
  TempFolder dir;
  const PixelBuffer picture = MakePicture(257, 131, NoisyColour);
  struct Kind {
    const char* extension;
    std::function<Status(ByteSink*)> serial, banded;
  };
  const Kind kinds[] = {
      {"png", [&](ByteSink* sink) { return EncodePng(picture, sink); },
       [&](ByteSink* sink) {
         return EncodePngBands(picture, EncodeBands{9, 2}, sink);
       }},
      {"jpg", [&](ByteSink* sink) { return EncodeJpeg(picture, 100, sink); },
       [&](ByteSink* sink) {
         return EncodeJpegBands(picture, 100, EncodeBands{16, 2}, sink);
       }},
  };
  for (const Kind& kind : kinds) {
    Bytes serial, banded;
    VectorSink serialSink(&serial), bandedSink(&banded);
    ASSERT_TRUE(kind.serial(&serialSink).ok());
    ASSERT_TRUE(kind.banded(&bandedSink).ok());
    const std::string serialPath = dir.path() + "/serial." + kind.extension;
    const std::string bandedPath = dir.path() + "/banded." + kind.extension;
    WriteWholeFile(serialPath, serial);
    WriteWholeFile(bandedPath, banded);
    // compare prints the count of differing pixels on stderr and fails when it is not 0.
    EXPECT_TRUE(testing::Run("compare -metric AE '" + serialPath + "' '" + bandedPath + "' null:"))
        << kind.extension;
    EXPECT_TRUE(testing::Run("identify -regard-warnings '" + bandedPath + "'")) << kind.extension;
  }
  if (!testing::HaveTool("pngcheck")) GTEST_SKIP() << "pngcheck is not installed";
  EXPECT_TRUE(testing::Run("pngcheck -q '" + dir.path() + "/banded.png'"));
}

TEST(BandEncodeTest, ASaveThatFailsPartWayLeavesNoFile) {
  // Large enough to be saved in bands on every thread. The file-size limit stands in for a full
  // disk: a write past it fails with EFBIG once the signal it would raise is ignored. It is set in
  // a child process so that it binds nothing else.
  TempFolder dir;
  std::vector<std::uint8_t> pixels(2400u * 1800u * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 7 % 251);
  BitmapInfoHeader header;
  header.size = 40;
  header.width = 2400;
  header.height = 1800;
  header.planes = 1;
  header.bitCount = 24;
  for (const ImageKind kind : {kKindPng, kKindJpeg}) {
    const std::string path = dir.path() + "/wallpaper." + ImgSaveExtension(kind);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit = {200000, 200000};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
      const ImageHandle image = ImgCreateBorrowed(header, pixels.data());
      const Status status = ImgSave(kind, path, image, 100);
      ::_exit(status.ok() ? 1 : status.systemError() == EFBIG ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ImgSaveExtension(kind) << ": 1 saved, 2 another error";
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()))
        << std::filesystem::directory_iterator(dir.path())->path();
  }
}

}  // namespace
}  // namespace tilora::codec
