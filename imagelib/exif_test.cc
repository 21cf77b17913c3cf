// Tests of the Exif orientation: the tag read from hand-made TIFF structures (both byte orders,
// malformed ones), from JPEG, PNG and WebP files tagged by exiftool and by hand, and the eight
// turns applied to tiny pictures whose pixels encode their position.

#include "imagelib/exif.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imagelib/codec_test_support.h"
#include "testsupport/temp_files.h"

namespace tilora::codec {
namespace {

using testing::Bytes;
using testing::Rgb;

// One 12-byte IFD entry before it is serialized. MakeTiff writes entries out in either byte order,
// unvalidated, so a test can describe impossible ones. The resulting TIFF is then used bare,
// behind WithExifHeader, inside a JPEG Segment or PNG Chunk, or as hexadecimal from
// RawProfileText, and Concat sets the order of the pieces in the file. The turning tests at the
// end use no files: they compare StoredPicture with kTurns.
struct Entry {
  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  std::uint32_t value;  // SHORT values sit in the first two bytes of the field
};

// Appends the low |bytes| bytes of |value|; higher bits are dropped. For 0x0112 in two bytes,
// big-endian shifts by 8 then 0 and gives 01 12, little-endian shifts by 0 then 8 and gives 12 01.
void Put(Bytes* out, std::uint32_t value, int bytes, bool bigEndian) {
  for (int i = 0; i < bytes; ++i) {
    const int shift = bigEndian ? (bytes - 1 - i) * 8 : i * 8;
    out->push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// A TIFF structure whose IFD0 (at |ifdOffset|, 8 when it follows the header) holds |entries|.
// |declaredEntries| overrides the entry count stored (-1: the real count).
Bytes MakeTiff(bool bigEndian, const std::vector<Entry>& entries, std::uint32_t ifdOffset = 8,
               int declaredEntries = -1) {
  Bytes out = bigEndian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
  // The offset is stored as given, but the padding after it is only added for offsets below 64.
  // With 0xFFFFFFF0 the IFD is still written at byte 8 while the header points far past the end,
  // without allocating gigabytes.
  Put(&out, ifdOffset, 4, bigEndian);
  while (out.size() < ifdOffset && ifdOffset < 64) out.push_back(0);
  // Only the stored count follows |declaredEntries|; the entries written below are still the real
  // ones, so 65535 over one entry makes a count the bytes cannot back.
  Put(&out,
      declaredEntries < 0 ? static_cast<std::uint32_t>(entries.size())
                          : static_cast<std::uint32_t>(declaredEntries),
      2, bigEndian);
  for (const Entry& entry : entries) {
    Put(&out, entry.tag, 2, bigEndian);
    Put(&out, entry.type, 2, bigEndian);
    Put(&out, entry.count, 4, bigEndian);
    // A SHORT is left-aligned in its four-byte field. Written as a four-byte number, a big-endian
    // 6 would be 00 00 00 06, and a reader of the first two bytes would see 0; in two parts it is
    // 00 06 00 00.
    if (entry.type == 3) {
      Put(&out, entry.value, 2, bigEndian);
      Put(&out, 0, 2, bigEndian);
    } else {
      Put(&out, entry.value, 4, bigEndian);
    }
  }
  Put(&out, 0, 4, bigEndian);  // no next IFD
  return out;
}

// Only the four letters are copied: the zero fill supplies the two NUL bytes that complete the
// six-byte header. Offsets inside the TIFF keep counting from its own first byte, so they need no
// adjustment.
Bytes WithExifHeader(const Bytes& tiff) {
  Bytes out(6 + tiff.size(), 0);
  std::copy_n("Exif", 4, out.begin());
  std::copy(tiff.begin(), tiff.end(), out.begin() + 6);
  return out;
}

TEST(ExifTest, ReadsEveryOrientationInBothByteOrders) {
  for (const bool bigEndian : {false, true}) {
    for (int value = 1; value <= 8; ++value) {
      // The tag 0x010F comes first so that the reader has to step over an unrelated entry before
      // it meets the Orientation tag.
      const Bytes tiff = MakeTiff(bigEndian, {{0x010F, 2, 4, 0}, {0x0112, 3, 1, uint32_t(value)}});
      EXPECT_EQ(ReadTiffOrientation(tiff), value) << "big-endian " << bigEndian;
      EXPECT_EQ(ReadTiffOrientation(WithExifHeader(tiff)), value) << "big-endian " << bigEndian;
    }
  }
}

// Apart from the two cases that test the value itself, the structures carry 6, so one accepted by
// mistake would show up as 6 instead of 1.
TEST(ExifTest, MalformedStructuresGiveNormal) {
  // This is 26 bytes: 8 of header, 2 of entry count, 12 of entry and 4 of next-IFD offset. The
  // first 16 therefore end in the middle of the entry's count field.
  const Bytes good = MakeTiff(true, {{0x0112, 3, 1, 6}});
  Bytes badMagic = good;
  // In big-endian order the 42 sits in the second byte of its field, at index 3.
  badMagic[3] = 43;
  struct Case {
    const char* name;
    Bytes tiff;
  } cases[] = {
      {"empty", {}},
      {"header only", Bytes(good.begin(), good.begin() + 8)},
      {"entry cut short", Bytes(good.begin(), good.begin() + 16)},
      {"bad magic", badMagic},
      {"IFD past the end", MakeTiff(false, {{0x0112, 3, 1, 6}}, 0xFFFFFFF0u)},
      {"count far past the entries", MakeTiff(false, {{0x0100, 3, 1, 6}}, 8, 65535)},
      {"tag absent", MakeTiff(false, {{0x0100, 3, 1, 6}})},
      {"value 0", MakeTiff(false, {{0x0112, 3, 1, 0}})},
      {"value 9", MakeTiff(false, {{0x0112, 3, 1, 9}})},
      {"value count 0", MakeTiff(false, {{0x0112, 3, 0, 6}})},
      {"ASCII type", MakeTiff(false, {{0x0112, 2, 1, 6}})},
      {"LONG type, two values", MakeTiff(false, {{0x0112, 4, 2, 6}})},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadTiffOrientation(c.tiff), 1) << c.name;
  // A LONG of one value is taken.
  EXPECT_EQ(ReadTiffOrientation(MakeTiff(false, {{0x0112, 4, 1, 8}})), 8);
}

// A JPEG segment: marker, then length and payload.
Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  Bytes out(4 + payload.size());
  out[0] = 0xFF;
  out[1] = marker;
  // The length counts its own two bytes but not the marker: a payload of 10 bytes stores 12. A
  // payload over 65533 bytes would overflow the field.
  out[2] = static_cast<std::uint8_t>((payload.size() + 2) >> 8);
  out[3] = static_cast<std::uint8_t>(payload.size() + 2);
  std::copy(payload.begin(), payload.end(), out.begin() + 4);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(ExifTest, JpegSegmentsAreWalkedUpToTheFirstScan) {
  const Bytes soi = {0xFF, 0xD8};
  const Bytes exif = Segment(0xE1, WithExifHeader(MakeTiff(true, {{0x0112, 3, 1, 3}})));
  // XMP shares the APP1 marker with Exif, so the reader has to tell them apart by payload and keep
  // walking after this one.
  const Bytes xmp = Segment(0xE1, Bytes{'h', 't', 't', 'p', ':', '/', '/'});
  const Bytes app0 = Segment(0xE0, Bytes{'J', 'F', 'I', 'F', 0});
  const Bytes scan = Segment(0xDA, Bytes(10, 0));
  // One hundred segments exceed the few dozen the reader looks at, so the valid Exif segment
  // appended after them must go unseen.
  Bytes manyApps = soi;
  for (int i = 0; i < 100; ++i) manyApps = Concat({manyApps, app0});
  // The four bytes removed next are the next-IFD offset that ends the TIFF. The segment's length
  // then runs past the file while the Orientation entry is still whole, so 3 is still expected.
  Bytes exifLongerThanFile = Concat({soi, exif});
  exifLongerThanFile.resize(exifLongerThanFile.size() - 4);  // the tag itself still present
  // Cases that must stop early still hold a readable Exif segment with value 3, except "no Exif".
  // A length of 0 is impossible, since the field counts itself, and must end the walk rather than
  // be stepped over.
  struct Case {
    const char* name;
    Bytes file;
    int want;
  } cases[] = {
      {"after APP0 and an XMP APP1", Concat({soi, app0, xmp, exif, scan}), 3},
      {"with fill bytes before the marker", Concat({soi, {0xFF, 0xFF}, exif}), 3},
      {"after the first scan", Concat({soi, app0, scan, exif}), 1},
      {"no Exif", Concat({soi, app0, scan}), 1},
      {"segment length 0", Concat({soi, {0xFF, 0xE0, 0, 0}, exif}), 1},
      {"past the segment cap", Concat({manyApps, exif}), 1},
      {"Exif segment cut short", exifLongerThanFile, 3},
      {"no SOI", Concat({app0, exif}), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(JpegOrientation(c.file), c.want) << c.name;
}

// A PNG chunk of |type| around |payload|, its CRC left 0 (not checked here).
Bytes Chunk(const char* type, const Bytes& payload) {
  // Four bytes of length, four of type, the payload and four of CRC. The length covers the payload
  // alone, so IHDR's 13 bytes are stored as 00 00 00 0D in a chunk of 25 bytes.
  Bytes out(8 + payload.size() + 4, 0);
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    out[4 + i] = static_cast<std::uint8_t>(type[i]);
  }
  std::copy(payload.begin(), payload.end(), out.begin() + 8);
  return out;
}

TEST(ExifTest, PngExifChunkBeforeTheImageData) {
  const Bytes signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const Bytes ihdr = Chunk("IHDR", Bytes(13, 0));
  const Bytes exif = Chunk("eXIf", MakeTiff(false, {{0x0112, 3, 1, 8}}));
  const Bytes idat = Chunk("IDAT", Bytes(5, 0));
  Bytes hugeLength = Chunk("tEXt", Bytes(4, 0));
  // Turns the length 4 into 0xFF000004, which no walk can step over within the file, so the eXIf
  // chunk behind it must not be found.
  hugeLength[0] = 0xFF;
  struct Case {
    const char* name;
    Bytes file;
    int want;
  } cases[] = {
      {"before IDAT", Concat({signature, ihdr, exif, idat}), 8},
      {"after IDAT", Concat({signature, ihdr, idat, exif}), 1},
      {"chunk length past the end", Concat({signature, ihdr, hugeLength, exif}), 1},
      {"no signature", Concat({ihdr, exif}), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(PngOrientation(c.file), c.want) << c.name;
}

// The text ImageMagick writes for a raw profile: the name, the byte count, then the bytes in
// hexadecimal, 36 to a line.
std::string RawProfileText(const Bytes& bytes, std::size_t declared) {
  // The width of 8 is a minimum: 1 << 30 prints all its ten digits. Even a 20-digit count needs
  // only 26 characters and the terminator, so 32 are enough.
  char head[32];
  std::snprintf(head, sizeof head, "\nexif\n%8zu", declared);
  std::string text = head;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // True for the first byte as well, so this newline also ends the line with the byte count.
    if (i % 36 == 0) text += '\n';
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
  }
  return text + '\n';
}

// A tEXt chunk, or a zTXt chunk of |text| deflated, under |keyword|.
Bytes TextChunk(const std::string& keyword, const std::string& text, bool compressed) {
  Bytes payload(keyword.begin(), keyword.end());
  payload.push_back(0);
  if (!compressed) {
    payload.insert(payload.end(), text.begin(), text.end());
    return Chunk("tEXt", payload);
  }
  payload.push_back(0);  // deflate
  // compressBound gives the worst case, and compress then overwrites |size| with the length really
  // used. Only that many bytes go into the payload, so no unused buffer tail follows the stream.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  Bytes deflated(size);
  compress(deflated.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  payload.insert(payload.end(), deflated.begin(),
                 deflated.begin() + static_cast<std::ptrdiff_t>(size));
  return Chunk("zTXt", payload);
}

TEST(ExifTest, PngRawProfileTextChunk) {
  const Bytes signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const Bytes ihdr = Chunk("IHDR", Bytes(13, 0));
  const Bytes idat = Chunk("IDAT", Bytes(5, 0));
  // 32 bytes, so the hexadecimal fits on one line of 64 digits and the whole text is 80
  // characters. The first 40 hold 15 of heading and 25 digits: 12 whole bytes, fewer than the 14
  // that the Exif and TIFF headers take.
  const Bytes exif = WithExifHeader(MakeTiff(true, {{0x0112, 3, 1, 6}}));
  const std::string text = RawProfileText(exif, exif.size());
  const std::string keyword = "Raw profile type exif";
  std::string notHex = text;
  // Index 75 of 80 is the high digit of byte 30, inside the next-IFD offset and after the
  // Orientation entry. Expecting 1 means that a bad digit rejects the profile even where the tag
  // itself is intact.
  notHex[notHex.size() - 5] = 'g';
  // A text that inflates far past the bound (the hexadecimal of a long profile, then zeros).
  const std::string huge = RawProfileText(exif, 1 << 30) + std::string(8 << 20, '0');
  struct Case {
    const char* name;
    Bytes file;
    int want;
  } cases[] = {
      {"zTXt", Concat({signature, ihdr, TextChunk(keyword, text, true), idat}), 6},
      {"tEXt", Concat({signature, ihdr, TextChunk(keyword, text, false), idat}), 6},
      {"after another text",
       Concat({signature, ihdr, TextChunk("Comment", "exif 1 00", false),
               TextChunk(keyword, text, true), idat}),
       6},
      {"declared length past the text, huge",
       Concat({signature, ihdr, TextChunk(keyword, huge, true), idat}), 6},
      {"after IDAT", Concat({signature, ihdr, idat, TextChunk(keyword, text, true)}), 1},
      {"other keyword",
       Concat({signature, ihdr, TextChunk("Raw profile type iptc", text, true), idat}), 1},
      {"not hexadecimal", Concat({signature, ihdr, TextChunk(keyword, notHex, false), idat}), 1},
      {"cut short", Concat({signature, ihdr, TextChunk(keyword, text.substr(0, 40), false), idat}),
       1},
      {"not deflated",
       Concat({signature, ihdr, Chunk("zTXt", Bytes{'R', 'a', 'w', 0, 0, 1, 2}), idat}), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PngOrientation(c.file), c.want) << c.name;
    // The entry point that goes by kind must agree, because PNG decoding leaves the stored turn to
    // be applied.
    EXPECT_EQ(OrientationToApply(kKindPng, c.file), c.want) << c.name;
  }
}

// Files of each kind tagged by exiftool, as cameras and editors leave them.
TEST(ExifTest, FilesTaggedByExiftool) {
  if (!testing::HaveTool("exiftool")) GTEST_SKIP() << "exiftool absent (libimage-exiftool-perl)";
  TempFolder folder;
  // The lambda lets the picture be const. It uses EXPECT_TRUE because a fatal assertion returns
  // without a value and does not compile in a function that returns one.
  const PixelBuffer picture = [] {
    PixelBuffer image;
    EXPECT_TRUE(AllocatePixels(8, 6, 24, &image).ok());
    return image;
  }();
  Bytes jpeg, png;
  ASSERT_TRUE(EncodeJpeg(picture, 90, &jpeg).ok());
  ASSERT_TRUE(EncodePng(picture, &png).ok());
  testing::WriteWholeFile(folder / "a.jpg", jpeg);
  testing::WriteWholeFile(folder / "a.png", png);
  std::vector<std::pair<std::string, ImageKind>> files = {{"a.jpg", kKindJpeg},
                                                          {"a.png", kKindPng}};
  // A missing cwebp drops only the WebP file, not the test. The conversion comes before the loop
  // below, while a.png is still untagged.
  if (testing::HaveTool("cwebp")) {
    ASSERT_TRUE(testing::Run("cwebp -quiet " + folder / "a.png" + " -o " + folder / "a.webp"));
    files.push_back({"a.webp", kKindWebp});
  }
  for (const auto& [name, kind] : files) {
    for (const int value : {6, 3}) {  // a new tag, then one rewritten
      // With -n the value is taken as the tag's number rather than its descriptive text, and
      // -overwrite_original keeps exiftool from leaving a backup copy in the folder.
      ASSERT_TRUE(testing::Run("exiftool -q -overwrite_original -n -Orientation=" +
                               std::to_string(value) + " " + folder / name))
          << name;
      EXPECT_EQ(OrientationToApply(kind, testing::ReadWholeFile(folder / name)), value) << name;
    }
  }
}

TEST(ExifTest, HeifPicturesAreAlreadyTurned) {
  // Whatever the bytes, a HEIF picture's orientation was applied by its decoder.
  const Bytes tiff = MakeTiff(false, {{0x0112, 3, 1, 6}});
  // Shows first that these bytes do carry a 6, so the two results of 1 below can only come from
  // the kind.
  EXPECT_EQ(OrientationToApply(kKindTiff, tiff), 6);
  EXPECT_EQ(OrientationToApply(kKindHeif, tiff), 1);
  EXPECT_EQ(OrientationToApply(kKindBmp, tiff), 1);
}

TEST(ExifTest, OrientedSizeSwapsForTheTransposingOrientations) {
  // 0 and 9 are the nearest values outside the range and must keep the 5 x 3 size, as 1 to 4 do.
  for (int orientation = 0; orientation <= 9; ++orientation) {
    std::int32_t width = 0, height = 0;
    OrientedSize(orientation, 5, 3, &width, &height);
    const bool swapped = orientation >= 5 && orientation <= 8;
    EXPECT_EQ(width, swapped ? 3 : 5) << "orientation " << orientation;
    EXPECT_EQ(height, swapped ? 5 : 3) << "orientation " << orientation;
  }
}

// A stored 3x2 picture
//   a b c
//   d e f
// and how each orientation shows it, one string per row.
struct TurnCase {
  int orientation;
  std::vector<std::string> shown;
};
// For orientation 6 the stored first column, a over d, read from the bottom up becomes the top row
// "da"; the 3 x 2 picture is then 2 wide and 3 high.
const TurnCase kTurns[] = {
    {1, {"abc", "def"}},     {2, {"cba", "fed"}},     {3, {"fed", "cba"}},
    {4, {"def", "abc"}},     {5, {"ad", "be", "cf"}}, {6, {"da", "eb", "fc"}},
    {7, {"fc", "eb", "da"}}, {8, {"cf", "be", "ad"}},
};

// The colour standing for letter |letter| ('a'..'f') of the stored picture.
Rgb LetterColour(char letter) {
  // Letters number the stored pixels row by row: 'e' is 4, which is column 1 of row 1. The palette
  // indices in StoredPicture use the same numbering.
  const int i = letter - 'a';
  return testing::PositionColour(i % 3, i / 3);
}

// The stored 3x2 picture at |bitCount|, padding and fourth bytes set to 0xA5.
PixelBuffer StoredPicture(int bitCount) {
  PixelBuffer image;
  EXPECT_TRUE(AllocatePixels(3, 2, bitCount, &image).ok());
  // Must come before the pixels are written: whatever they do not cover keeps 0xA5, which the
  // 32-bit check later looks for in the fourth bytes.
  std::fill(image.pixels.begin(), image.pixels.end(), 0xA5);
  const std::size_t stride = RowStride(3, bitCount);
  if (bitCount == 8) {
    image.palette.assign(6 * 4, 0);
    for (int i = 0; i < 6; ++i) {
      const Rgb c = LetterColour(static_cast<char>('a' + i));
      // Palette entries are four bytes with blue first, while Rgb holds red first, hence the
      // reversed indices.
      image.palette[i * 4] = static_cast<std::uint8_t>(c[2]);
      image.palette[i * 4 + 1] = static_cast<std::uint8_t>(c[1]);
      image.palette[i * 4 + 2] = static_cast<std::uint8_t>(c[0]);
    }
    image.header.clrUsed = 6;
  }
  for (int y = 0; y < 2; ++y) {
    // Rows are stored bottom-up: the picture's top row, y = 0, goes into the second stride of the
    // buffer.
    std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(1 - y) * stride;
    for (int x = 0; x < 3; ++x) {
      if (bitCount == 8) {
        row[x] = static_cast<std::uint8_t>(y * 3 + x);
        continue;
      }
      const Rgb c = testing::PositionColour(x, y);
      std::uint8_t* p = row + x * (bitCount / 8);
      p[0] = static_cast<std::uint8_t>(c[2]);
      p[1] = static_cast<std::uint8_t>(c[1]);
      p[2] = static_cast<std::uint8_t>(c[0]);
    }
  }
  return image;
}

TEST(ExifTest, ApplyOrientationTurnsEveryDepthExactly) {
  for (const int bitCount : {8, 24, 32}) {
    for (const TurnCase& turn : kTurns) {
      PixelBuffer image = StoredPicture(bitCount);
      // Kept to show that an 8-bit turn moves the indices and leaves the colours they refer to in
      // place.
      const std::vector<std::uint8_t> palette = image.palette;
      ASSERT_TRUE(ApplyOrientation(turn.orientation, &image).ok());
      const std::string name = "orientation " + std::to_string(turn.orientation) + ", " +
                               std::to_string(bitCount) + " bits";
      const int width = static_cast<int>(turn.shown[0].size());
      const int height = static_cast<int>(turn.shown.size());
      ASSERT_EQ(image.header.width, width) << name;
      ASSERT_EQ(image.header.height, height) << name;
      ASSERT_EQ(image.header.bitCount, bitCount) << name;
      // The stride has to be worked out anew from the turned width: a 2 x 3 result does not have
      // the row padding of the 3 x 2 original.
      ASSERT_EQ(image.pixels.size(), RowStride(width, bitCount) * height) << name;
      EXPECT_EQ(image.palette, palette) << name;
      testing::ExpectPixels(
          image, [&](int x, int y) { return LetterColour(turn.shown[y][x]); }, name);
      if (bitCount == 32) {  // the fourth byte travels with its pixel
        // A 32-bit row is a multiple of four bytes and needs no padding, so stepping by four from
        // byte 3 meets just the fourth bytes of pixels.
        for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
          ASSERT_EQ(image.pixels[i], 0xA5) << name << " byte " << i;
        }
      }
    }
  }
}

TEST(ExifTest, ApplyOrientationLeavesOthersAlone) {
  for (const int orientation : {0, 1, 9, -3}) {
    PixelBuffer image = StoredPicture(24);
    // The whole buffer is compared, row padding included, so even a rewrite that kept the colours
    // but changed the filler would fail.
    const PixelBytes before = image.pixels;
    ASSERT_TRUE(ApplyOrientation(orientation, &image).ok()) << orientation;
    EXPECT_EQ(image.pixels, before) << orientation;
  }
  // One byte less than the header calls for. Orientation 6 would make the width 2, so a width
  // still at 3 shows that the header was not touched before the error.
  PixelBuffer shortPixels = StoredPicture(24);
  shortPixels.pixels.pop_back();
  EXPECT_FALSE(ApplyOrientation(6, &shortPixels).ok());
  EXPECT_EQ(shortPixels.header.width, 3);  // unchanged on an error
}

}  // namespace
}  // namespace tilora::codec
