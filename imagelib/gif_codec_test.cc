// Tests of the GIF codec: files made with giflib (screens, tables, records, frames), cut-short
// frames, the encoder's exact and quantised colours, and the giflib pictures against their dumps.

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/imagelib.h"
#include "imagelib/limits.h"
#include "testsupport/codec_pictures.h"

namespace tilora::codec {
namespace {

// Entry 0 stays black, because the vector zero-initialises its elements. Four is already a power
// of two, so MakeGif adds no padding and the table takes exactly 12 bytes in the file, a size
// HeaderRefusals counts on to find the frame descriptor.
std::vector<GifColorType> FourColours() {
  std::vector<GifColorType> colours(4);
  colours[1].Red = 255;
  colours[2].Green = 255;
  colours[3].Blue = 255;
  return colours;
}

// A GIF made with giflib for a test: screen, optional global table, records before the frame,
// and one frame of given indices (top-down).
struct GifRecipe {
  int screenWidth = 4, screenHeight = 4;
  int background = 0;
  std::vector<GifColorType> globalColours = FourColours();
  std::vector<GifColorType> localColours;
  int left = 0, top = 0, width = 4, height = 4;
  bool interlace = false;
  // giflib's value for "none" is -1, which no pixel index equals, so by default every frame pixel
  // is drawn.
  int transparent = NO_TRANSPARENT_COLOR;
  int comments = 0;  // comment extensions before the frame
  // Takes coordinates within the frame, not the screen; the results must be valid entries of the
  // table in force.
  std::function<int(int, int)> index = [](int x, int y) { return (x + y) % 4; };
  bool frame = true;
  bool dropGlobalTable = false;  // written, then cut out of the file
};

// giflib's output callback: UserData is the pointer given to EGifOpen. Returning any count but
// |length| would make giflib report a failed write.
int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Writes in the order the format needs (screen, extensions, frame, trailer), then patches the
// finished bytes for what giflib will not write itself. An error from giflib fails the calling
// test through EXPECT but does not stop it.
Bytes MakeGif(const GifRecipe& recipe) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToBytes, &error);
  // Must come before the screen descriptor, which writes the signature; extensions belong to
  // GIF89a.
  EGifSetGifVersion(gif, true);
  auto makeMap = [](const std::vector<GifColorType>& colours) -> ColorMapObject* {
    if (colours.empty()) return nullptr;
    // GifMakeMapObject takes only powers of two, so the table is padded with black: 5 colours
    // become 8, and 200 become 256. An empty list gives nullptr, meaning no table.
    int size = 2;
    while (size < static_cast<int>(colours.size())) size *= 2;
    std::vector<GifColorType> padded(colours);
    padded.resize(size, GifColorType{0, 0, 0});
    return GifMakeMapObject(size, padded.data());
  };
  ColorMapObject* global = makeMap(recipe.globalColours);
  ColorMapObject* local = makeMap(recipe.localColours);
  // giflib writes no frame that leaves the screen: the screen is written large enough and
  // its size put back afterwards.
  const int writtenWidth = std::max(recipe.screenWidth, recipe.left + recipe.width);
  const int writtenHeight = std::max(recipe.screenHeight, recipe.top + recipe.height);
  // For a 6x9 frame at (5, 3) on a 7x5 screen this writes 11x12.
  EXPECT_NE(EGifPutScreenDesc(gif, writtenWidth, writtenHeight, 8, recipe.background, global),
            GIF_ERROR);
  for (int i = 0; i < recipe.comments; ++i) EGifPutComment(gif, "x");
  if (recipe.transparent != NO_TRANSPARENT_COLOR) {
    // The control block applies to the frame that follows it, so it goes after the comments and
    // directly before the image descriptor.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, recipe.transparent};
    GifByteType block[4];
    const std::size_t length = EGifGCBToExtension(&control, block);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
  }
  if (recipe.frame) {
    EXPECT_NE(EGifPutImageDesc(gif, recipe.left, recipe.top, recipe.width, recipe.height,
                               recipe.interlace, local),
              GIF_ERROR);
    // Rows go out in file order: interlaced frames in their four passes.
    std::vector<int> order;
    if (recipe.interlace) {
      // Start row and step of each pass. A frame 37 rows high gives 5, 5, 9 and 18 rows: 0, 8, ...
      // 32, then 4, 12, ... 36, then 2, 6, ... 34, then the odd ones. giflib writes lines as they
      // come, so the reordering has to happen here.
      for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int y = start; y < recipe.height; y += step) order.push_back(y);
      }
    } else {
      for (int y = 0; y < recipe.height; ++y) order.push_back(y);
    }
    std::vector<GifPixelType> line(recipe.width);
    for (int y : order) {
      for (int x = 0; x < recipe.width; ++x)
        line[x] = static_cast<GifPixelType>(recipe.index(x, y));
      EXPECT_NE(EGifPutLine(gif, line.data(), recipe.width), GIF_ERROR);
    }
  }
  // Writes the trailer and frees |gif|; |out| is complete only from here on, so the patches below
  // must follow it.
  EGifCloseFile(gif, &error);
  // The screen size lies after the 6-byte signature, as two little-endian 16-bit numbers: a width
  // of 40 is stored as 28 00 in hex.
  out[6] = static_cast<std::uint8_t>(recipe.screenWidth);
  out[7] = static_cast<std::uint8_t>(recipe.screenWidth >> 8);
  out[8] = static_cast<std::uint8_t>(recipe.screenHeight);
  out[9] = static_cast<std::uint8_t>(recipe.screenHeight >> 8);
  if (recipe.dropGlobalTable && global != nullptr) {
    // Bit 7 of the packed byte says that a global table follows. It has to go together with the
    // table, or a reader would take the frame's bytes for colours. The table starts at offset 13,
    // so four colours remove bytes 13 to 24.
    out[10] &= 0x7F;
    out.erase(out.begin() + 13, out.begin() + 13 + 3 * global->ColorCount);
  }
  // giflib keeps copies of its own, so both maps are still owned here. They are freed last because
  // the cut above reads ColorCount; a null map is accepted.
  GifFreeMapObject(global);
  GifFreeMapObject(local);
  return out;
}

Rgb ColourOf(const GifColorType& c) { return {c.Red, c.Green, c.Blue}; }

// Works out each screen pixel from the recipe alone and compares it with the decoder's, so
// position, clipping, pass order, transparency and choice of table are all checked by one loop.
TEST(GifCodecTest, FrameOverBackgroundClippedToTheScreen) {
  struct Case {
    std::string name;
    GifRecipe recipe;
  };
  std::vector<Case> cases;
  cases.push_back({"whole screen", GifRecipe()});
  GifRecipe inside;
  inside.screenWidth = 7;
  inside.screenHeight = 5;
  inside.background = 2;
  inside.left = 2;
  inside.top = 1;
  inside.width = 3;
  inside.height = 3;
  cases.push_back({"inside, background 2", inside});
  // Only two columns and two rows of this frame fall on the 7x5 screen; the rest must be dropped
  // without disturbing the rows that are kept.
  GifRecipe over = inside;
  over.left = 5;
  over.top = 3;
  over.width = 6;
  over.height = 9;
  cases.push_back({"past the right and bottom", over});
  // A height that is no multiple of 8 makes the passes end unevenly, and the screen keeps
  // background rows above and below the frame.
  GifRecipe interlaced = inside;
  interlaced.screenHeight = 40;
  interlaced.height = 37;
  interlaced.interlace = true;
  interlaced.index = [](int x, int y) { return (x + y / 3) % 4; };
  cases.push_back({"interlaced", interlaced});
  // Index 3 occurs inside the frame at (2, 1) and (1, 2); there the green background must show
  // instead of blue.
  GifRecipe transparent = inside;
  transparent.transparent = 3;
  cases.push_back({"transparent index 3", transparent});
  // The frame takes its colours from the local table while the background still comes from the
  // global one, so one picture needs both.
  GifRecipe local = inside;
  local.localColours = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  cases.push_back({"local table", local});
  GifRecipe noTable = inside;
  noTable.dropGlobalTable = true;
  cases.push_back({"no colour table", noTable});

  for (const Case& c : cases) {
    const GifRecipe& s = c.recipe;
    const Bytes file = MakeGif(s);
    BitmapInfoHeader header;
    ASSERT_TRUE(ReadGifHeader(file, &header)) << c.name;
    EXPECT_EQ(header.width, s.screenWidth) << c.name;
    EXPECT_EQ(header.height, s.screenHeight) << c.name;
    EXPECT_EQ(header.bitCount, 8) << c.name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeGif(file, &image).ok()) << c.name;
    ASSERT_EQ(image.header.bitCount, 8) << c.name;
    ASSERT_EQ(image.header.width, s.screenWidth) << c.name;
    auto colourOfIndex = [&](int index) -> Rgb {
      if (s.dropGlobalTable) return {index, index, index};  // the grey ramp
      return ColourOf((s.localColours.empty() ? s.globalColours : s.localColours)[index]);
    };
    // Without a global table the background index means nothing: index 0.
    const Rgb background =
        s.dropGlobalTable ? colourOfIndex(0) : ColourOf(s.globalColours[s.background]);
    for (int y = 0; y < s.screenHeight; ++y) {
      for (int x = 0; x < s.screenWidth; ++x) {
        // Frame coordinates, negative to the left of or above the frame. In the "inside" case
        // pixel (3, 1) becomes (1, 0), index 1, red; pixel (0, 0) becomes (-2, -1) and stays
        // background.
        const int fx = x - s.left, fy = y - s.top;
        Rgb want = background;
        if (fx >= 0 && fx < s.width && fy >= 0 && fy < s.height &&
            s.index(fx, fy) != s.transparent) {
          want = colourOfIndex(s.index(fx, fy));
        }
        const Rgb got = ColourAt(image, x, y);
        ASSERT_EQ(got, want) << c.name << ": pixel x " << x << " y " << y << " is " << Show(got)
                             << ", want " << Show(want);
      }
    }
  }
}

// Each refused file must fail in both ReadGifHeader and DecodeGif, so that a caller who skips the
// header check gets the same answer. The files are good ones with a single property changed.
TEST(GifCodecTest, HeaderRefusals) {
  auto with = [](const std::function<void(GifRecipe*)>& change) {
    GifRecipe recipe;
    change(&recipe);
    return MakeGif(recipe);
  };
  Bytes zeroScreen = MakeGif(GifRecipe());
  zeroScreen[6] = zeroScreen[7] = 0;  // logical screen width
  Bytes zeroFrame = MakeGif(GifRecipe());
  const std::size_t descriptor = 13 + 3 * 4;  // header, screen, 4-entry global table
  // Guards the patches below: 0x2C opens an image descriptor. Were the layout different, they
  // would corrupt other bytes and the refusals would prove nothing. Left and top take the next
  // four bytes, so the width lies at +5 and the height at +7.
  ASSERT_EQ(zeroFrame[descriptor], 0x2C);
  zeroFrame[descriptor + 5] = zeroFrame[descriptor + 6] = 0;  // frame width
  Bytes hugeFrame = MakeGif(GifRecipe());
  for (int i = 5; i <= 8; ++i) hugeFrame[descriptor + i] = 0xFF;  // 65535 x 65535
  struct Case {
    std::string name;
    Bytes file;
    bool readable;
  };
  // The cuts fall inside fixed structures: 9 bytes end within the 13-byte header and screen, and
  // 16 bytes leave one of the four colours. The pair 1000 and 1001 pins the extension limit from
  // both sides.
  const Case cases[] = {
      {"good", MakeGif(GifRecipe()), true},
      {"no frame", with([](GifRecipe* s) { s->frame = false; }), false},
      {"zero screen", zeroScreen, false},
      {"zero frame", zeroFrame, false},
      {"frame over the limits", hugeFrame, false},
      {"screen over the limits",
       with([](GifRecipe* s) { s->screenWidth = s->screenHeight = 65535; }), false},
      {"1000 extensions first", with([](GifRecipe* s) { s->comments = 1000; }), true},
      {"1001 extensions first", with([](GifRecipe* s) { s->comments = 1001; }), false},
      {"cut in the screen", Prefix(MakeGif(GifRecipe()), 9), false},
      {"cut in the table", Prefix(MakeGif(GifRecipe()), 16), false},
      {"empty", {}, false},
      {"garbage", Bytes(64, 0x47), false},
  };
  for (const Case& c : cases) {
    BitmapInfoHeader header;
    EXPECT_EQ(ReadGifHeader(c.file, &header), c.readable) << c.name;
    if (!c.readable) {
      PixelBuffer image;
      EXPECT_FALSE(DecodeGif(c.file, &image).ok()) << c.name;
    }
  }
}

// Half a file must still decode, with the rows that arrived equal to those of the whole file and
// the others in the fill colour.
TEST(GifCodecTest, CutShortFrameKeepsDecodedRows) {
  for (const bool interlace : {false, true}) {
    const std::string name = interlace ? "interlaced" : "sequential";
    GifRecipe recipe;
    recipe.screenWidth = recipe.width = 64;
    recipe.screenHeight = recipe.height = 64;
    recipe.interlace = interlace;
    std::vector<GifColorType> colours;
    // Red equals the index, so all 256 entries differ and a wrong index shows up as a wrong
    // colour.
    for (int i = 0; i < 256; ++i) {
      colours.push_back({static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), 7});
    }
    recipe.globalColours = colours;
    // Noise keeps the compressed size roughly in step with the number of rows, so cutting the file
    // in half really cuts the frame partway.
    recipe.index = [](int x, int y) { return NoisyColour(x, y)[0]; };  // barely compressible
    const Bytes file = MakeGif(recipe);
    PixelBuffer whole;
    ASSERT_TRUE(DecodeGif(file, &whole).ok()) << name;
    ASSERT_EQ(whole.header.bitCount, 8) << name;
    PixelBuffer image;
    ASSERT_TRUE(DecodeGif(Prefix(file, file.size() / 2), &image).ok()) << name;
    // The whole file decodes to 8 bits with a palette, the cut one to 24 bits.
    ASSERT_EQ(image.header.bitCount, 24) << name;
    // Sequential: the top rows; interlaced: the first pass (every 8th row) at least.
    int rows = 0;
    while (rows < 64 && ColourAt(image, 0, interlace ? 0 : rows) != kFill && !interlace) ++rows;
    // |rows| counts the leading rows whose first pixel is not fill. For an interlaced file the
    // loop above ends at once with 0, and this predicate is replaced below.
    std::function<bool(int, int)> decoded = [&](int, int y) { return y < rows; };
    if (interlace) {
      // Which rows came is known from the pass order; check rows 0, 8, ... are there and the
      // odd rows (the last pass) are not.
      for (int y = 0; y < 64; y += 8)
        EXPECT_NE(ColourAt(image, 3, y), kFill) << name << " row " << y;
      // The first three passes hold 8 + 8 + 16 = 32 rows, half the frame. The header and the
      // 768-byte table use up part of the kept half, so the data ends before the odd rows begin.
      for (int y = 1; y < 64; y += 2)
        EXPECT_EQ(ColourAt(image, 3, y), kFill) << name << " row " << y;
      decoded = [&](int, int y) { return ColourAt(image, 0, y) != kFill; };
    }
    ExpectDecodedOrFill(image, whole, decoded, name);
  }
}

TEST(GifCodecTest, FewColoursRoundTripExactly) {
  // 200 colours: kept as they are.
  const PixelBuffer original = MakePicture(33, 17, [](int x, int y) {
    // The 561 pixels go through all 200 values, and red alone keeps them distinct. Value 100 gives
    // (100, 155, 44), as 300 % 256 is 44.
    const int i = (x + y * 33) % 200;
    return Rgb{i, 255 - i, (i * 3) % 256};
  });
  Bytes file;
  ASSERT_TRUE(EncodeGif(original, &file).ok());
  BitmapInfoHeader header;
  ASSERT_TRUE(ReadGifHeader(file, &header));
  EXPECT_EQ(header.width, 33);
  EXPECT_EQ(header.height, 17);
  PixelBuffer decoded;
  ASSERT_TRUE(DecodeGif(file, &decoded).ok());
  ASSERT_EQ(decoded.header.bitCount, 8);
  ExpectSamePixels(decoded, original, "200 colours");
}

// |image| averaged over 4x4 blocks: what error diffusion keeps.
PixelBuffer Blur(const PixelBuffer& image) {
  // Sides are divided rounding down, so columns and rows beyond the last whole block are left out;
  // the 160x92 picture becomes 40x23 with none lost.
  return MakePicture(image.header.width / 4, image.header.height / 4, [&](int bx, int by) {
    Rgb sum = {0, 0, 0};
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c) sum[c] += ColourAt(image, bx * 4 + x, by * 4 + y)[c];
    return Rgb{sum[0] / 16, sum[1] / 16, sum[2] / 16};
  });
}

// With more colours than a palette holds, the result can only be close. The blurred pictures get
// the tighter mean limit, 3 against 8, as dithering errors should cancel out within a block.
TEST(GifCodecTest, ManyColoursQuantiseClosely) {
  const PixelBuffer original = MakePicture(160, 92, SmoothColour);
  Bytes file;
  ASSERT_TRUE(EncodeGif(original, &file).ok());
  PixelBuffer decoded;
  ASSERT_TRUE(DecodeGif(file, &decoded).ok());
  ASSERT_EQ(decoded.header.bitCount, 8);
  EXPECT_LE(decoded.palette.size(), 256u * 4);
  const Difference d = Compare(decoded, original);
  const Difference blurred = Compare(Blur(decoded), Blur(original));
  // Error diffusion trades exactness of single pixels for the right colour of small areas.
  EXPECT_LT(d.mean, 8.0);
  EXPECT_LT(blurred.mean, 3.0) << "blurred";
  EXPECT_LT(blurred.largest, 24) << "blurred";
}

TEST(GifCodecTest, EncoderRefusesOtherDepthsAndSizes) {
  PixelBuffer image;
  ASSERT_TRUE(AllocatePixels(4, 4, 8, &image).ok());
  Bytes file;
  EXPECT_FALSE(EncodeGif(image, &file).ok());
  // One more than the 65535 that GIF's 16-bit size fields can hold, at a depth the encoder does
  // accept, so that only the width can be the reason for refusal.
  ASSERT_TRUE(AllocatePixels(65536, 1, 24, &image).ok());
  EXPECT_FALSE(EncodeGif(image, &file).ok());
}

TEST(CodecsCorpusTest, GiflibPicturesMatchTheirDumps) {
  const auto labels = CorpusLabels("giflib", ".gif");
  if (labels.empty()) GTEST_SKIP() << "giflib pictures not found under " << kCorpora;
  // The lambda runs on decoded pictures and compares pixels only for the names listed in it; for
  // the others it returns early. The count at the end catches a picture that stops decoding.
  const int good = ReplayCorpus(
      labels, ReadGifHeader, DecodeGif,
      [](const std::string& path, const Bytes&, const PixelBuffer& image) {
        // The dumps are of the whole animation drawn frame over frame with no transparency; they
        // show the first frame where a picture has one frame and no transparent colour.
        const std::string name = path.substr(path.rfind('/') + 1);
        static const char* const kSingleFrame[] = {"gifgrid.gif", "porsche.gif", "solid2.gif",
                                                   "treescap.gif", "treescap-interlaced.gif"};
        if (std::find(std::begin(kSingleFrame), std::end(kSingleFrame), name) ==
            std::end(kSingleFrame)) {
          return;
        }
        // Swaps the four characters of ".gif" for the dump's extension: "solid2.gif" is compared
        // with "solid2.rgb".
        const Bytes dump = ReadWholeFile(std::string(kCorpora) + "/giflib/tests/" +
                                         name.substr(0, name.size() - 4) + ".rgb");
        const int width = image.header.width, height = image.header.height;
        ASSERT_EQ(dump.size(), static_cast<std::size_t>(width) * height * 3) << path;
        ExpectSamePixels(image,
                         MakePicture(width, height,
                                     [&](int x, int y) {
                                       // Dumps are top-down red, green, blue triples without row
                                       // padding: at width 100, pixel (2, 1) starts at byte 306.
                                       const std::uint8_t* p =
                                           dump.data() +
                                           (static_cast<std::size_t>(y) * width + x) * 3;
                                       return Rgb{p[0], p[1], p[2]};
                                     }),
                         path);
      });
  EXPECT_EQ(good, 8);
}

TEST(GifCodecTest, MutatedFilesDecodeSafely) {
  ExpectMutantsDecodeSafely("giflib", ".gif", ReadGifHeader, DecodeGif, EncodeGif);
}

// Noise over 301x203 pixels compresses badly, which gives the sink a long output. The second
// lambda encodes the same picture into a byte vector.
TEST(GifCodecTest, StreamsIntoASinkAndStopsWhenItIsFull) {
  const PixelBuffer image = MakePicture(301, 203, NoisyColour);
  ExpectEncoderStreams(
      "GIF", [&](ByteSink* s) { return EncodeGif(image, s); },
      [&](Bytes* out) { return EncodeGif(image, out); });
}

}  // namespace
}  // namespace tilora::codec
