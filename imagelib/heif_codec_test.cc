// Tests of the HEIF codec: HEIC files made with heif-enc (x265) and AVIF files made with avifenc,
// with and without alpha and thumbnails, and malformed, cut-short and oversized files.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "imagelib/codec.h"
#include "imagelib/codec_test_support.h"
#include "testsupport/temp_files.h"

namespace tilora::codec {
namespace {

using testing::Bytes;
using testing::Rgb;

// A smooth picture that lossy coding keeps close.
Rgb Smooth(int x, int y) { return {40 + x, 60 + y, 200 - (x + y) / 2}; }  // x, y < 150

class HeifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HaveTool("heif-enc")) GTEST_SKIP() << "heif-enc absent (libheif-examples)";
  }
  void TearDown() override {
    SetLimitsForTesting(Limits());
    UseLibheifHevcDecoderForTesting(false);
  }

  // Encodes a width x height picture of |colour| (and |alpha|) with |command| ("heif-enc ...").
  Bytes Encode(const std::string& command, int width, int height,
               const std::function<Rgb(int, int)>& colour, const std::string& extension,
               const std::function<int(int, int)>& alpha = nullptr) {
    const std::string png = folder_ / "in.png", out = folder_ / ("out." + extension);
    EXPECT_TRUE(testing::WritePng(png, width, height, colour, alpha));
    EXPECT_TRUE(testing::Run(command + " -o " + out + " " + png)) << command;
    return testing::ReadWholeFile(out);
  }

  // A 70x45 grid of 16x16 HEVC tiles of Smooth with a 24x16 thumbnail (or none), as the bench's
  // maker writes it; |layout| holds the maker's options for where the items' data lie and how
  // they are listed (the grid's descriptor in the meta box's idat, as some phones write it).
  Bytes Grid(bool thumbnail = true, const std::string& layout = "") {
    constexpr int kTile = 16, kWidth = 70, kHeight = 45;
    for (int row = 0; row * kTile < kHeight; ++row) {
      for (int column = 0; column * kTile < kWidth; ++column) {
        char name[32];
        std::snprintf(name, sizeof name, "tile%04d.png",
                      row * ((kWidth + kTile - 1) / kTile) + column);
        EXPECT_TRUE(testing::WritePng(folder_ / name, kTile, kTile, [&](int x, int y) {
          return Smooth(std::min(column * kTile + x, kWidth - 1),
                        std::min(row * kTile + y, kHeight - 1));
        }));
      }
    }
    EXPECT_TRUE(testing::WritePng(folder_ / "thumb.png", 24, 16, [](int x, int y) {
      return Smooth(x * kWidth / 24, y * kHeight / 16);
    }));
    const std::string heic = folder_ / "grid.heic";
    EXPECT_TRUE(testing::Run("bench/make_grid_heic.py --tile 16 --jobs 1 --tiles-in " +
                             folder_.path() +
                             (thumbnail ? " --thumb-png " + folder_ / "thumb.png" : "") +
                             " " + layout + " 70x45 " + heic));
    return testing::ReadWholeFile(heic);
  }

  TempFolder folder_;
};

// A small picture of the tables below, encoded with |command| into a file of |extension|.
struct EncodeCase {
  const char* name;
  const char* command;
  const char* extension;
  int width, height;
  bool alpha;
};

// The alpha of a case that has one: opaque left of x = 20, transparent from there on.
std::function<int(int, int)> AlphaFor(const EncodeCase& c) {
  if (!c.alpha) return nullptr;
  return [](int x, int) { return x < 20 ? 255 : 0; };
}

TEST_F(HeifTest, PicturesDecodeCloseAtTheirOwnSize) {
  const EncodeCase cases[] = {
      {"HEIC 64x48", "heif-enc -q 90", "heic", 64, 48, false},
      {"HEIC of odd size 37x23", "heif-enc -q 90", "heic", 37, 23, false},
      {"HEIC with alpha", "heif-enc -q 90", "heic", 40, 32, true},
      {"AVIF 64x48", "heif-enc -A -q 90", "avif", 64, 48, false},
  };
  for (const EncodeCase& c : cases) {
    const Bytes file = Encode(c.command, c.width, c.height, Smooth, c.extension, AlphaFor(c));
    ASSERT_TRUE(IsHeif(file)) << c.name;
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadHeifHeader(file, &header)) << c.name;
    EXPECT_EQ(header.width, c.width) << c.name;
    EXPECT_EQ(header.height, c.height) << c.name;
    EXPECT_EQ(header.bitCount, c.alpha ? 32 : 24) << c.name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeHeif(file, &image).ok()) << c.name;
    ASSERT_EQ(image.header.width, c.width) << c.name;
    ASSERT_EQ(image.header.height, c.height) << c.name;
    ASSERT_EQ(image.header.bitCount, header.bitCount) << c.name;
    EXPECT_LT(testing::MeanDifference(image, Smooth), 4.0) << c.name;
    if (c.alpha) {
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          ASSERT_EQ(testing::FourthByteAt(image, x, y), 0) << c.name << " x " << x << " y " << y;
        }
      }
    }
  }
}

TEST_F(HeifTest, AvifencFilesAreRead) {
  if (!testing::HaveTool("avifenc")) GTEST_SKIP() << "avifenc absent (libavif-bin)";
  ASSERT_TRUE(testing::WritePng(folder_ / "in.png", 30, 20, Smooth));
  ASSERT_TRUE(testing::Run("avifenc -s 10 " + folder_ / "in.png" + " " + folder_ / "out.avif"));
  const Bytes file = testing::ReadWholeFile(folder_ / "out.avif");
  ASSERT_TRUE(IsHeif(file));
  PixelBuffer image;
  ASSERT_TRUE(DecodeHeif(file, &image).ok());
  EXPECT_EQ(image.header.width, 30);
  EXPECT_EQ(image.header.height, 20);
  EXPECT_LT(testing::MeanDifference(image, Smooth), 4.0);
}

// The picture |image| reduced by |reduction| as the scaled decode reduces: each pixel the
// rounded mean of its block, the blocks at the right and bottom edges cut short.
Rgb BlockMean(const PixelBuffer& image, int reduction, int x, int y) {
  int sums[3] = {}, count = 0;
  for (int v = y * reduction; v < std::min((y + 1) * reduction, image.header.height); ++v) {
    for (int u = x * reduction; u < std::min((x + 1) * reduction, image.header.width); ++u) {
      const Rgb c = testing::ColourAt(image, u, v);
      for (int i = 0; i < 3; ++i) sums[i] += c[i];
      ++count;
    }
  }
  return {(sums[0] + count / 2) / count, (sums[1] + count / 2) / count,
          (sums[2] + count / 2) / count};
}

TEST_F(HeifTest, PixelsAreExactlyLibheifsOwnRgb) {
  // heif-convert writes libheif's interleaved RGB as PNG; the codec asks libheif for its planar
  // RGB instead and lays it out itself, which must change no pixel.
  if (!testing::HaveTool("heif-convert")) GTEST_SKIP() << "heif-convert absent";
  const EncodeCase cases[] = {
      {"HEIC 64x48", "heif-enc -q 60", "heic", 64, 48, false},
      {"HEIC of odd size 37x23", "heif-enc -q 60", "heic", 37, 23, false},
      {"HEIC with alpha", "heif-enc -q 60", "heic", 40, 32, true},
      {"HEIC limited range BT.709", "heif-enc -q 60 --full_range_flag 0 --matrix_coefficients 1",
       "heic", 48, 32, false},
      {"AVIF 64x48", "heif-enc -A -q 60", "avif", 64, 48, false},
  };
  for (const EncodeCase& c : cases) {
    const Bytes file =
        Encode(c.command, c.width, c.height, testing::PositionColour, c.extension, AlphaFor(c));
    const std::string heif = folder_ / ("check." + std::string(c.extension));
    const std::string png = folder_ / "libheif.png";
    testing::WriteWholeFile(heif, file);
    ASSERT_TRUE(testing::Run("heif-convert " + heif + " " + png)) << c.name;
    PixelBuffer want;
    ASSERT_TRUE(DecodePng(testing::ReadWholeFile(png), &want).ok()) << c.name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeHeif(file, &image).ok()) << c.name;
    ASSERT_EQ(image.header.width, want.header.width) << c.name;
    ASSERT_EQ(image.header.height, want.header.height) << c.name;
    testing::ExpectPixels(
        image, [&](int x, int y) { return testing::ColourAt(want, x, y); }, c.name);
  }
}

TEST_F(HeifTest, HevcDecodesAsLibheifsOwnDecoderDecodes) {
  // The same pixels whichever HEVC decoder libheif is given: HEVC decoding is exact, and libheif
  // converts both decoders' YCbCr the same way (the colour description travels with the planes).
  const auto grey = [](int x, int y) { return Rgb{40 + x + y, 40 + x + y, 40 + x + y}; };
  struct Case {
    const char* name;
    const char* command;
    int width, height;
    std::function<Rgb(int, int)> colour;
    const char* convert;  // ImageMagick's conversion of the PNG before coding, if any
  };
  const Case cases[] = {
      {"4:2:0", "heif-enc -q 50", 64, 48, Smooth, nullptr},
      {"4:2:0 of odd size", "heif-enc -q 50", 37, 23, Smooth, nullptr},
      {"4:2:2", "heif-enc -q 50 -p chroma=422", 40, 32, Smooth, nullptr},
      {"4:4:4", "heif-enc -q 50 -p chroma=444", 40, 32, Smooth, nullptr},
      {"limited range BT.709", "heif-enc -q 50 --full_range_flag 0 --matrix_coefficients 1", 48,
       32, Smooth, nullptr},
      {"10 bits", "heif-enc -q 50 -b 10", 40, 32, Smooth, "-depth 16 PNG48:"},
      {"grey", "heif-enc -q 50", 40, 32, grey, "-colorspace Gray -depth 8 PNG:"},
  };
  for (const Case& c : cases) {
    std::string png = folder_ / "in.png";
    ASSERT_TRUE(testing::WritePng(png, c.width, c.height, c.colour)) << c.name;
    if (c.convert != nullptr) {
      if (!testing::HaveTool("convert")) continue;  // ImageMagick (scripts/deps installs it)
      const std::string converted = folder_ / "converted.png";
      ASSERT_TRUE(testing::Run("convert " + png + " " + c.convert + converted)) << c.name;
      png = converted;
    }
    const std::string heic = folder_ / "out.heic";
    ASSERT_TRUE(testing::Run(std::string(c.command) + " -o " + heic + " " + png)) << c.name;
    const Bytes file = testing::ReadWholeFile(heic);
    PixelBuffer ours, libheifs;
    ASSERT_TRUE(DecodeHeif(file, &ours).ok()) << c.name;
    UseLibheifHevcDecoderForTesting(true);
    ASSERT_TRUE(DecodeHeif(file, &libheifs).ok()) << c.name;
    UseLibheifHevcDecoderForTesting(false);
    ASSERT_EQ(ours.header.width, c.width) << c.name;
    ASSERT_EQ(ours.header.height, c.height) << c.name;
    EXPECT_LT(testing::MeanDifference(ours, c.colour), 4.0) << c.name;
    testing::ExpectPixels(
        ours, [&](int x, int y) { return testing::ColourAt(libheifs, x, y); }, c.name);
  }
}

TEST_F(HeifTest, ScaledDecodeReducesByWholeBlocks) {
  // 37x23 leaves cut-short blocks at the right and bottom edges for most reductions.
  const Bytes file = Encode("heif-enc -q 60", 37, 23, testing::PositionColour, "heic");
  PixelBuffer whole;
  ASSERT_TRUE(DecodeHeif(file, &whole).ok());
  struct Case {
    int width, height, reduction;
  } cases[] = {
      {37, 23, 1},  // the whole size
      {40, 40, 1},  // larger than the picture
      {18, 11, 2},  // 19x12
      {12, 3, 3},   // 13x8: the narrower side sets the reduction
      {5, 2, 7},    // 6x4
      {1, 1, 23},   // 2x1
  };
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
    PixelBuffer image;
    ASSERT_TRUE(DecodeHeifScaled(file, c.width, c.height, &image).ok()) << name;
    ASSERT_EQ(image.header.width, (37 - 1) / c.reduction + 1) << name;
    ASSERT_EQ(image.header.height, (23 - 1) / c.reduction + 1) << name;
    testing::ExpectPixels(
        image, [&](int x, int y) { return BlockMean(whole, c.reduction, x, y); }, name);
  }
}

// How a turned, mirrored or cropped picture is drawn: its size and the stored pixel each drawn
// pixel shows.
struct TransformCase {
  const char* name;
  const char* options;  // avifenc's
  int width, height;    // drawn
  std::function<std::array<int, 2>(int, int)> source;
};

constexpr int kStoredWidth = 40, kStoredHeight = 24;

// avifenc's transforms of a 40x24 picture: irot turns anticlockwise, imir 0 mirrors top to
// bottom and 1 left to right, a crop is applied before the turn.
std::vector<TransformCase> TransformCases() {
  using Point = std::array<int, 2>;
  return {
      {"irot 1", "--irot 1", 24, 40,
       [](int x, int y) {
         return Point{39 - y, x};
       }},
      {"irot 2", "--irot 2", 40, 24,
       [](int x, int y) {
         return Point{39 - x, 23 - y};
       }},
      {"irot 3", "--irot 3", 24, 40,
       [](int x, int y) {
         return Point{y, 23 - x};
       }},
      {"imir 0", "--imir 0", 40, 24,
       [](int x, int y) {
         return Point{x, 23 - y};
       }},
      {"imir 1", "--imir 1", 40, 24,
       [](int x, int y) {
         return Point{39 - x, y};
       }},
      {"crop", "--crop 4,2,20,16", 20, 16,
       [](int x, int y) {
         return Point{4 + x, 2 + y};
       }},
      {"crop and irot 1", "--crop 4,2,20,16 --irot 1", 16, 20,
       [](int x, int y) {
         return Point{23 - y, 2 + x};
       }},
      {"irot 1 and imir 0", "--irot 1 --imir 0", 24, 40,
       [](int x, int y) {
         return Point{y, x};
       }},
  };
}

// Checks that |file| is drawn as |c| says at its whole size, each channel within |tolerance| of
// the stored pixel (neighbours differ by 23 or more), and reduced by 2, 3 and 4 (every drawn
// pixel exactly the mean of its block of the whole picture).
void ExpectDrawnAs(const Bytes& file, const TransformCase& c, const std::string& name,
                   int tolerance = 0) {
  BitmapInfoHeader header;
  ASSERT_TRUE(ReadHeifHeader(file, &header)) << name;
  EXPECT_EQ(header.width, c.width) << name;
  EXPECT_EQ(header.height, c.height) << name;
  PixelBuffer whole;
  ASSERT_TRUE(DecodeHeif(file, &whole).ok()) << name;
  ASSERT_EQ(whole.header.width, c.width) << name;
  ASSERT_EQ(whole.header.height, c.height) << name;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const auto [u, v] = c.source(x, y);
      const Rgb got = testing::ColourAt(whole, x, y), want = testing::PositionColour(u, v);
      for (int channel = 0; channel < 3; ++channel) {
        ASSERT_LE(std::abs(got[channel] - want[channel]), tolerance)
            << name << ": pixel x " << x << " y " << y << " is " << testing::Show(got) << ", want "
            << testing::Show(want);
      }
    }
  }
  for (const int reduction : {2, 3, 4}) {
    PixelBuffer image;
    ASSERT_TRUE(DecodeHeifScaled(file, c.width / reduction, c.height / reduction, &image).ok());
    const std::string shrunk = name + " reduced by " + std::to_string(reduction);
    ASSERT_EQ(image.header.width, (c.width - 1) / reduction + 1) << shrunk;
    ASSERT_EQ(image.header.height, (c.height - 1) / reduction + 1) << shrunk;
    testing::ExpectPixels(
        image, [&](int x, int y) { return BlockMean(whole, reduction, x, y); }, shrunk);
  }
}

TEST_F(HeifTest, TurnedMirroredAndCroppedAvifIsDrawnUprightAndWhole) {
  if (!testing::HaveTool("avifenc")) GTEST_SKIP() << "avifenc absent (libavif-bin)";
  ASSERT_TRUE(
      testing::WritePng(folder_ / "in.png", kStoredWidth, kStoredHeight, testing::PositionColour));
  for (const TransformCase& c : TransformCases()) {
    const std::string avif = folder_ / "out.avif";
    ASSERT_TRUE(testing::Run(std::string("avifenc -s 10 -l ") + c.options + " " +
                             folder_ / "in.png" + " " + avif))
        << c.name;
    ExpectDrawnAs(testing::ReadWholeFile(avif), c, c.name);
  }
}

// The payload of a box: its type and bytes, with the size written in front.
Bytes BoxOf(const char* type, const Bytes& payload) {
  Bytes box(8);
  const auto size = static_cast<std::uint32_t>(8 + payload.size());
  for (int i = 0; i < 4; ++i) {
    box[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    box[4 + i] = static_cast<std::uint8_t>(type[i]);
  }
  box.insert(box.end(), payload.begin(), payload.end());
  return box;
}

std::uint32_t BigEndianAt(const Bytes& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes[at + i];
  return value;
}

void PutBigEndian(Bytes* bytes, std::size_t at, int size, std::uint32_t value) {
  for (int i = 0; i < size; ++i)
    (*bytes)[at + i] = static_cast<std::uint8_t>(value >> (8 * (size - 1 - i)));
}

// Gives the primary picture of a heif-enc file the property boxes |properties| (whole boxes),
// associated before the properties it has, so that a reader taking the sizes in the order of the
// associations meets its ispe last. Rewrites the sizes of the boxes around them and moves the
// item locations that lie past them. heif-enc writes 16-bit item ids and 8-bit indices.
Bytes WithProperties(Bytes file, const std::vector<Bytes>& properties) {
  struct Found {
    std::size_t at = 0, end = 0;
  };
  // The box of |type| among the boxes in [from, to).
  auto find = [&](const char* type, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at + 8 <= to;) {
      const std::size_t size = BigEndianAt(file, at, 4);
      if (size < 8) break;
      if (std::memcmp(&file[at + 4], type, 4) == 0) return Found{at, at + size};
      at += size;
    }
    ADD_FAILURE() << "no " << type << " box";
    return Found{};
  };
  const Found meta = find("meta", 0, file.size());
  const Found iprp = find("iprp", meta.at + 12, meta.end);
  const Found ipco = find("ipco", iprp.at + 8, iprp.end);
  const Found ipma = find("ipma", iprp.at + 8, iprp.end);
  const Found iloc = find("iloc", meta.at + 12, meta.end);
  EXPECT_EQ(file[ipma.at + 8], 0) << "ipma version";
  EXPECT_EQ(file[ipma.at + 11] & 1, 0) << "ipma index size";
  const std::uint32_t primary = BigEndianAt(file, find("pitm", meta.at + 12, meta.end).at + 12, 2);
  // The association count of the primary's ipma entry.
  std::size_t countAt = ipma.at + 16;
  for (std::uint32_t entry = BigEndianAt(file, ipma.at + 12, 4); entry > 0; --entry) {
    if (BigEndianAt(file, countAt, 2) == primary) break;
    countAt += 3 + file[countAt + 2];
  }
  countAt += 2;
  EXPECT_LT(countAt, ipma.end) << "no ipma entry of the primary picture";
  std::size_t existing = 0;
  for (std::size_t at = ipco.at + 8; at < ipco.end; at += BigEndianAt(file, at, 4)) ++existing;
  Bytes added, indices;
  for (const Bytes& property : properties) {
    added.insert(added.end(), property.begin(), property.end());
    indices.push_back(static_cast<std::uint8_t>(0x80 | (existing + indices.size() + 1)));
  }
  const auto grow = static_cast<std::uint32_t>(added.size() + indices.size());
  // The item locations past the insertions move by |grow|: the base offset when there is one,
  // else each extent's offset.
  const int version = file[iloc.at + 8];
  const int offsetSize = file[iloc.at + 12] >> 4, lengthSize = file[iloc.at + 12] & 15;
  const int baseSize = file[iloc.at + 13] >> 4;
  const int indexSize = version > 0 ? file[iloc.at + 13] & 15 : 0;
  const int countSize = version < 2 ? 2 : 4;
  auto move = [&](std::size_t at, int size) {
    const std::uint32_t offset = BigEndianAt(file, at, size);
    if (offset >= meta.end) PutBigEndian(&file, at, size, offset + grow);
  };
  std::size_t at = iloc.at + 14;
  const std::uint32_t items = BigEndianAt(file, at, countSize);
  at += countSize;
  for (std::uint32_t item = 0; item < items; ++item) {
    at += countSize;
    const bool inFile = version == 0 || (file[at + 1] & 15) == 0;
    at += (version > 0 ? 2 : 0) + 2;  // construction method, data reference index
    if (inFile && baseSize > 0) move(at, baseSize);
    at += baseSize;
    const std::uint32_t extents = BigEndianAt(file, at, 2);
    at += 2;
    for (std::uint32_t extent = 0; extent < extents; ++extent) {
      at += indexSize;
      if (inFile && baseSize == 0) move(at, offsetSize);
      at += offsetSize + lengthSize;
    }
  }
  file[countAt] = static_cast<std::uint8_t>(file[countAt] + indices.size());
  PutBigEndian(&file, meta.at, 4, BigEndianAt(file, meta.at, 4) + grow);
  PutBigEndian(&file, iprp.at, 4, BigEndianAt(file, iprp.at, 4) + grow);
  PutBigEndian(&file, ipco.at, 4,
               BigEndianAt(file, ipco.at, 4) + static_cast<std::uint32_t>(added.size()));
  PutBigEndian(&file, ipma.at, 4,
               BigEndianAt(file, ipma.at, 4) + static_cast<std::uint32_t>(indices.size()));
  // The later insertion first, so that the earlier one's place still holds.
  const std::pair<std::size_t, const Bytes*> insertions[] = {{countAt + 1, &indices},
                                                             {ipco.end, &added}};
  const bool ipmaFirst = countAt + 1 < ipco.end;
  for (int i = 0; i < 2; ++i) {
    const auto& [where, bytes] = insertions[ipmaFirst ? 1 - i : i];
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(where), bytes->begin(), bytes->end());
  }
  return file;
}

// A clean aperture of width x height centred |right| and |down| pixels off the centre.
Bytes CleanAperture(int width, int height, int right, int down) {
  Bytes payload(32);
  const std::uint32_t values[8] = {
      static_cast<std::uint32_t>(width), 1, static_cast<std::uint32_t>(height), 1,
      static_cast<std::uint32_t>(right), 1, static_cast<std::uint32_t>(down),   1};
  for (int i = 0; i < 8; ++i) PutBigEndian(&payload, 4 * i, 4, values[i]);
  return BoxOf("clap", payload);
}

TEST_F(HeifTest, HeicWhoseTurnIsListedBeforeItsSizeIsDrawnUprightAndWhole) {
  // 40x24 HEIC, near lossless so that every pixel tells where it came from.
  const Bytes plain = Encode("heif-enc -L -p chroma=444 --matrix_coefficients 0", kStoredWidth,
                             kStoredHeight, testing::PositionColour, "heic");
  using Point = std::array<int, 2>;
  struct Case {
    TransformCase drawn;
    std::vector<Bytes> properties;
  } cases[] = {
      {{"irot 1", "", 24, 40,
        [](int x, int y) {
          return Point{39 - y, x};
        }},
       {BoxOf("irot", {1})}},
      {{"clap 20x16 at (4, 2)", "", 20, 16,
        [](int x, int y) {
          return Point{4 + x, 2 + y};
        }},
       {CleanAperture(20, 16, -6, -2)}},
      {{"clap then irot 3", "", 16, 20,
        [](int x, int y) {
          return Point{4 + y, 17 - x};
        }},
       {CleanAperture(20, 16, -6, -2), BoxOf("irot", {3})}},
      {{"irot 1 then imir 1", "", 24, 40,
        [](int x, int y) {
          return Point{39 - y, 23 - x};
        }},
       {BoxOf("irot", {1}), BoxOf("imir", {1})}},
  };
  for (const Case& c : cases) {
    ExpectDrawnAs(WithProperties(plain, c.properties), c.drawn, c.drawn.name, 2);
  }
}

TEST_F(HeifTest, GridPicturesDecodeTheSameEveryTime) {
  // Cameras write a grid of HEVC tiles; the bench's maker writes one the same way, here from
  // 16x16 tiles cut in the test. libheif's parallel tile decoding (as heif-convert uses it) gives
  // pixels that change from run to run, so the reference is the codec's own whole decode,
  // checked for repeatability (the tiles are decoded ahead on several threads) and against
  // libheif's own HEVC decoder decoding the tiles one after another.
  if (!testing::HaveTool("python3")) GTEST_SKIP() << "python3 absent";
  const Bytes file = Grid();
  PixelBuffer whole;
  ASSERT_TRUE(DecodeHeif(file, &whole).ok());
  ASSERT_EQ(whole.header.width, 70);
  ASSERT_EQ(whole.header.height, 45);
  EXPECT_LT(testing::MeanDifference(whole, Smooth), 4.0);
#if TILORA_HAVE_LIBAVCODEC
  EXPECT_EQ(HeifTilesDecodedAheadForTesting(), 15);  // 5 x 3 tiles
#endif
  for (int run = 1; run < 20; ++run) {
    PixelBuffer again;
    ASSERT_TRUE(DecodeHeif(file, &again).ok());
    testing::ExpectPixels(
        again, [&](int x, int y) { return testing::ColourAt(whole, x, y); },
        "grid, decode " + std::to_string(run));
  }
  PixelBuffer fromItemData;  // the same grid with its descriptor in idat, listed first
  ASSERT_TRUE(DecodeHeif(Grid(true, "--grid-in-idat"), &fromItemData).ok());
  testing::ExpectPixels(
      fromItemData, [&](int x, int y) { return testing::ColourAt(whole, x, y); },
      "grid whose descriptor is in idat");
  UseLibheifHevcDecoderForTesting(true);
  PixelBuffer libheifs;
  ASSERT_TRUE(DecodeHeif(file, &libheifs).ok());
  EXPECT_EQ(HeifTilesDecodedAheadForTesting(), 0);
  UseLibheifHevcDecoderForTesting(false);
  testing::ExpectPixels(
      libheifs, [&](int x, int y) { return testing::ColourAt(whole, x, y); },
      "grid, libheif's own HEVC decoder");
  PixelBuffer reduced;  // 30x20 is wider than the 24x16 thumbnail: the grid, reduced by 2
  ASSERT_TRUE(DecodeHeifScaled(file, 30, 20, &reduced).ok());
  ASSERT_EQ(reduced.header.width, 35);
  ASSERT_EQ(reduced.header.height, 23);
  testing::ExpectPixels(
      reduced, [&](int x, int y) { return BlockMean(whole, 2, x, y); }, "grid, reduced");
}

TEST_F(HeifTest, GridDecodedInPartIsTheWholeDecodeInsideThePart) {
  // Only the tiles whose pixels the part reads are decoded (laid out by the codec for a grid
  // without transforms, handed to libheif as flat stand-ins otherwise); inside the part every
  // pixel is the whole decode's, at every reduction, for parts that meet tile edges and the
  // picture's edges, on grids turned, mirrored and cropped.
#if !TILORA_HAVE_LIBAVCODEC
  GTEST_SKIP() << "built without libavcodec: libheif decodes every tile";
#endif
  if (!testing::HaveTool("python3")) GTEST_SKIP() << "python3 absent";
  const Bytes plain = Grid(false), inItemData = Grid(false, "--grid-in-idat"),
              inItemDataAfterTiles = Grid(false, "--grid-in-idat --iloc-version 2 --tiles-first"),
              afterTiles = Grid(false, "--iloc-version 1 --tiles-first");
  struct Grid {
    const char* name;
    Bytes file;
  } grids[] = {
      {"grid", plain},
      {"grid whose descriptor is in idat, listed before its tiles", inItemData},
      {"grid in idat, listed after its tiles by an iloc of version 2", inItemDataAfterTiles},
      {"grid in mdat, listed after its tiles by an iloc of version 1", afterTiles},
      {"grid turned by irot 1", WithProperties(plain, {BoxOf("irot", {1})})},
      {"grid mirrored by imir 1", WithProperties(plain, {BoxOf("imir", {1})})},
      {"grid cropped to 60x40 then turned by irot 3",
       WithProperties(plain, {CleanAperture(60, 40, -3, 1), BoxOf("irot", {3})})},
  };
  // Parts as fractions of the decoded size (left, bottom, right, top in 1/100, rows bottom-up).
  struct Part {
    int left, bottom, right, top;
  } parts[] = {
      {0, 0, 100, 100},  // the whole
      {30, 40, 45, 55},  // a few tiles in the middle
      {0, 80, 10, 100},  // the top left corner
      {90, 0, 100, 7},   // the bottom right corner, where tiles are cut short
      {50, 0, 51, 100},  // one column
      {20, 20, 20, 60},  // empty
  };
  for (const Grid& grid : grids) {
    PixelBuffer whole;
    ASSERT_TRUE(DecodeHeif(grid.file, &whole).ok()) << grid.name;
    for (const int reduction : {1, 2, 3}) {
      const int width = whole.header.width / reduction, height = whole.header.height / reduction;
      PixelBuffer reduced;
      ASSERT_TRUE(DecodeHeifScaled(grid.file, width, height, &reduced).ok()) << grid.name;
      for (const Part& p : parts) {
        const std::string name = std::string(grid.name) + " reduced by " +
                                 std::to_string(reduction) + ", part " + std::to_string(p.left) +
                                 " " + std::to_string(p.bottom) + " " + std::to_string(p.right) +
                                 " " + std::to_string(p.top);
        ImageRegion region;
        const PartNeeded needed = [&](std::int32_t w, std::int32_t h) {
          region = {w * p.left / 100, h * p.bottom / 100, w * p.right / 100, h * p.top / 100};
          return region;
        };
        PixelBuffer part;
        ASSERT_TRUE(DecodeHeifScaledPart(grid.file, width, height, needed, &part).ok()) << name;
        ASSERT_EQ(part.header.width, reduced.header.width) << name;
        ASSERT_EQ(part.header.height, reduced.header.height) << name;
        const int tilesUsed = HeifTilesDecodedAheadForTesting();
        const int standIns = HeifTilesStoodInForTesting();
        if (p.right - p.left <= 15 && p.top - p.bottom <= 20) {
          EXPECT_TRUE(tilesUsed < 15 || standIns > 0)
              << name << ": " << tilesUsed << " tiles decoded, " << standIns << " stood in";
        }
        for (int y = 0; y < part.header.height; ++y) {
          const int row = part.header.height - 1 - y;  // stored, from the bottom
          for (int x = 0; x < part.header.width; ++x) {
            if (x < region.left || x >= region.right || row < region.bottom || row >= region.top) {
              continue;
            }
            const Rgb got = testing::ColourAt(part, x, y), want = testing::ColourAt(reduced, x, y);
            ASSERT_EQ(got, want) << name << ": pixel x " << x << " y " << y << " is "
                                 << testing::Show(got) << ", the whole decode's "
                                 << testing::Show(want);
          }
        }
      }
    }
  }
}

// A clock of one millisecond a reading.
std::chrono::steady_clock::time_point TickingClock() {
  static thread_local std::int64_t ticks = 0;
  return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ticks++));
}

TEST_F(HeifTest, GridWhoseTilesOutliveTheDeadlineIsTheFillColour) {
  // The tiles are decoded ahead with the deadline read before each: a deadline that passes among
  // them leaves the whole picture fill (nothing half decoded), one that does not the picture.
#if !TILORA_HAVE_LIBAVCODEC
  GTEST_SKIP() << "built without libavcodec: libheif decodes the tiles in one call";
#endif
  if (!testing::HaveTool("python3")) GTEST_SKIP() << "python3 absent";
  const Bytes file = Grid();
  PixelBuffer whole;
  ASSERT_TRUE(DecodeHeif(file, &whole).ok());
  for (const int budget : {4, 100000}) {
    Limits limits;
    limits.decodeDeadline = std::chrono::milliseconds(budget);
    SetLimitsForTesting(limits);
    SetDeadlineClockForTesting(TickingClock);
    PixelBuffer image, part;
    const Status status = DecodeHeif(file, &image);
    const int tilesTaken = HeifTilesDecodedAheadForTesting();
    // A part (the whole picture, at its own size) goes through the codec's own layout of tiles.
    const Status partStatus = DecodeHeifScaledPart(
        file, 70, 45, [](std::int32_t w, std::int32_t h) { return ImageRegion{0, 0, w, h}; },
        &part);
    SetDeadlineClockForTesting(nullptr);
    SetLimitsForTesting(Limits());
    ASSERT_TRUE(status.ok()) << budget;
    ASSERT_TRUE(partStatus.ok()) << budget;
    const std::string name = std::to_string(budget) + " ms";
    // Stopped among the tiles, the decode ends there: libheif never takes them.
    EXPECT_EQ(tilesTaken, budget < 100 ? 0 : 15) << name;
    const auto expected = [&](int x, int y) {
      return budget < 100 ? Rgb{kFillRed, kFillGreen, kFillBlue} : testing::ColourAt(whole, x, y);
    };
    testing::ExpectPixels(image, expected, name);
    testing::ExpectPixels(part, expected, name + ", in part");
  }
}

TEST_F(HeifTest, ScaledDecodeUsesACoveringThumbnail) {
  const Bytes file = Encode("heif-enc -q 90 -t 32", 128, 96, Smooth, "heic");
  struct Case {
    int width, height, wantWidth, wantHeight;
  } cases[] = {
      {16, 12, 16, 12},     // the 32x24 thumbnail covers it, reduced by 2
      {32, 24, 32, 24},     // the thumbnail exactly
      {33, 10, 43, 32},     // wider than the thumbnail: the primary picture, reduced by 3
      {200, 200, 128, 96},  // larger than the picture
  };
  for (const Case& c : cases) {
    PixelBuffer image;
    ASSERT_TRUE(DecodeHeifScaled(file, c.width, c.height, &image).ok());
    EXPECT_EQ(image.header.width, c.wantWidth) << c.width << "x" << c.height;
    EXPECT_EQ(image.header.height, c.wantHeight) << c.width << "x" << c.height;
    const double scale = 128.0 / image.header.width;
    EXPECT_LT(testing::MeanDifference(image,
                                      [&](int x, int y) {
                                        return Smooth(static_cast<int>((x + 0.5) * scale),
                                                      static_cast<int>((y + 0.5) * scale));
                                      }),
              6.0)
        << c.width << "x" << c.height;
  }
  PixelBuffer image;
  EXPECT_FALSE(DecodeHeifScaled(file, 10, 0, &image).ok());
}

TEST_F(HeifTest, CutShortAndMalformedFilesNeverCrash) {
  const Bytes good = Encode("heif-enc -q 50", 64, 48, Smooth, "heic");
  // Every cut either refuses the file or gives a picture of the header's size.
  for (std::size_t length = 0; length < good.size();
       length += std::max<std::size_t>(1, good.size() / 97)) {
    const Bytes cut = testing::Prefix(good, length);
    BitmapInfoHeader header;
    PixelBuffer image;
    const bool readable = ReadHeifHeader(cut, &header);
    const Status status = DecodeHeif(cut, &image);
    ASSERT_EQ(readable, status.ok()) << "cut at " << length;
    if (readable) {
      EXPECT_EQ(image.header.width, 64) << "cut at " << length;
      EXPECT_EQ(image.header.height, 48) << "cut at " << length;
    }
  }
  // Flipped bytes past the file type box.
  for (std::size_t at = 24; at < good.size(); at += 7) {
    Bytes corrupt = good;
    corrupt[at] ^= 0x5A;
    BitmapInfoHeader header;
    PixelBuffer image;
    if (ReadHeifHeader(corrupt, &header)) {
      ASSERT_TRUE(DecodeHeif(corrupt, &image).ok()) << "byte " << at;
      EXPECT_EQ(image.header.width, header.width) << "byte " << at;
    }
  }
  const Bytes onlyFileType = testing::Prefix(good, 32);
  BitmapInfoHeader header;
  EXPECT_FALSE(ReadHeifHeader(onlyFileType, &header));
  EXPECT_FALSE(ReadHeifHeader({}, &header));
}

TEST_F(HeifTest, CorruptGridBoxesNeverCrashAPartDecode) {
  // The part decode reads the grid's boxes itself (item types, references, locations, the grid's
  // layout, the tiles' sizes and formats): flipped bytes there give a picture or an error.
  if (!testing::HaveTool("python3")) GTEST_SKIP() << "python3 absent";
  const Bytes good = Grid(false);
  const PartNeeded corner = [](std::int32_t w, std::int32_t h) {
    return ImageRegion{0, h / 2, w / 3, h};
  };
  const std::size_t metaAt = BigEndianAt(good, 0, 4);  // after the file type box
  ASSERT_EQ(std::memcmp(&good[metaAt + 4], "meta", 4), 0);
  const std::size_t metaEnd =
      std::min<std::size_t>(good.size(), metaAt + BigEndianAt(good, metaAt, 4));
  for (std::size_t at = metaAt; at < metaEnd; at += 3) {
    for (const std::uint8_t flip : {0x01, 0x80}) {
      Bytes corrupt = good;
      corrupt[at] ^= flip;
      PixelBuffer image;
      if (DecodeHeifScaledPart(corrupt, 35, 22, corner, &image).ok()) {
        EXPECT_EQ(image.pixels.size(),
                  RowStride(image.header.width, image.header.bitCount) * image.header.height)
            << "byte " << at;
      }
    }
  }
}

TEST_F(HeifTest, OversizedPicturesAreRefused) {
  const Bytes file = Encode("heif-enc -q 50", 64, 48, Smooth, "heic");
  Limits limits;
  BitmapInfoHeader header;
  limits.pixels = 64 * 48 - 1;
  SetLimitsForTesting(limits);
  EXPECT_FALSE(ReadHeifHeader(file, &header));
  PixelBuffer image;
  EXPECT_FALSE(DecodeHeif(file, &image).ok());
  limits.pixels = 64 * 48;
  SetLimitsForTesting(limits);
  EXPECT_TRUE(ReadHeifHeader(file, &header));
}

// A file type box of |major| with |compatible| brands; |size| overrides the box size.
Bytes FileType(const char* major, std::vector<const char*> compatible, std::uint32_t size = 0) {
  const std::uint32_t boxSize =
      size != 0 ? size : 16 + 4 * static_cast<std::uint32_t>(compatible.size());
  Bytes out(16 + 4 * compatible.size(), 0);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(boxSize >> (24 - 8 * i));
    out[4 + i] = static_cast<std::uint8_t>("ftyp"[i]);
    out[8 + i] = static_cast<std::uint8_t>(major[i]);
    for (std::size_t b = 0; b < compatible.size(); ++b) {
      out[16 + 4 * b + i] = static_cast<std::uint8_t>(compatible[b][i]);
    }
  }
  return out;
}

TEST(HeifSniffTest, BrandTable) {
  struct Case {
    const char* name;
    Bytes head;
    bool heif;
  } cases[] = {
      {"heic", FileType("heic", {"mif1", "heic"}), true},
      {"heix", FileType("heix", {}), true},
      {"avif", FileType("avif", {"mif1", "miaf"}), true},
      {"avis", FileType("avis", {}), true},
      {"msf1", FileType("msf1", {}), true},
      {"mif1 only as compatible", FileType("xxxx", {"miaf", "mif1"}), true},
      {"MP4 video", FileType("isom", {"iso2", "mp41"}), false},
      {"QuickTime", FileType("qt  ", {}), false},
      {"compatible brand past the box", FileType("isom", {"mp41", "mif1"}, 20), false},
      {"no ftyp", Bytes{0, 0, 0, 16, 'm', 'o', 'o', 'v', 'h', 'e', 'i', 'c', 0, 0, 0, 0}, false},
      {"short", Bytes{0, 0, 0, 16, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c'}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHeif(c.head), c.heif) << c.name;
    EXPECT_FALSE(IsWebp(c.head)) << c.name;
    EXPECT_FALSE(IsTiff(c.head)) << c.name;
  }
}

}  // namespace
}  // namespace tilora::codec
