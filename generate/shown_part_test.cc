// Decoding, resampling and drawing only the part of a picture that can show: once the pictures
// drawn later cover the rest, every byte of the canvas is what drawing the whole picture gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compose/canvas.h"
#include "compose/compose.h"
#include "compose/footprint.h"
#include "generate/visibility.h"
#include "imagelib/imagelib.h"
#include "settings/settings.h"
#include "testsupport/jpeg_builder.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 203;   // neither side a multiple of an iMCU
constexpr int kHeight = 157;

// How a test picture is stored.
struct JpegKind {
  const char* name;
  bool grey = false;
  bool progressive = false;
  bool fullChroma = false;       // 4:4:4
  bool halfWidthChroma = false;  // 4:2:2; neither: 4:2:0
  int orientation = 1;           // the Exif orientation, 1 for none
  // kCorrupt: stray markers every 97 bytes from the middle of the data on; kBadCode: 32 one bits
  // (no Huffman code) in one row of the first scan, or the third of a progressive picture.
  enum { kWhole, kCutShort, kCorrupt, kBadCode } damage = kWhole;
};

// |jpeg| with an APP1 Exif segment right after its SOI giving |orientation|.
Bytes WithOrientation(const Bytes& jpeg, int orientation) {
  const Bytes payload = {'E', 'x', 'i', 'f', 0, 0,                  // Exif header
                         'I', 'I', 42, 0, 8, 0, 0, 0,               // TIFF, IFD0 at 8
                         1, 0,                                      // one entry
                         0x12, 0x01, 3, 0, 1, 0, 0, 0,              // Orientation, SHORT, 1
                         static_cast<std::uint8_t>(orientation), 0, 0, 0,
                         0, 0, 0, 0};                               // no next IFD
  Bytes file(jpeg.begin(), jpeg.begin() + 2);
  const std::size_t length = payload.size() + 2;
  file.insert(file.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length & 0xFF)});
  file.insert(file.end(), payload.begin(), payload.end());
  file.insert(file.end(), jpeg.begin() + 2, jpeg.end());
  return file;
}

// A picture whose colours change with position both smoothly and from pixel to pixel, so that a
// pixel taken from the wrong place, or chroma upsampled from the wrong neighbours, shows.
Bytes MakeJpeg(const JpegKind& kind) {
  const int components = kind.grey ? 1 : 3;
  Bytes samples(static_cast<std::size_t>(kWidth) * kHeight * components);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned noise = (static_cast<unsigned>(x) * 2654435761u) ^ (y * 40503u);
      std::uint8_t* p = samples.data() + (static_cast<std::size_t>(y) * kWidth + x) * components;
      p[0] = static_cast<std::uint8_t>(x + y + (noise >> 27));
      if (kind.grey) continue;
      p[1] = static_cast<std::uint8_t>(3 * x - 2 * y + ((noise >> 20) & 15));
      p[2] = static_cast<std::uint8_t>(x * y / 64 + ((noise >> 12) & 31));
    }
  }
  Bytes file = CompressJpeg(kWidth, kHeight, kind.grey ? JCS_GRAYSCALE : JCS_RGB, components,
                            samples, 85, {}, kind.progressive, kind.fullChroma,
                            kind.halfWidthChroma);
  if (kind.orientation != 1) file = WithOrientation(file, kind.orientation);
  const std::size_t scan = FindMarker(file, 0xDA);
  if (kind.damage == JpegKind::kBadCode) {
    const std::size_t start = FindMarker(file, 0xDA, kind.progressive ? 3 : 1);
    const std::size_t end = std::min(FindMarker(file, 0xDA, kind.progressive ? 4 : 2), file.size());
    std::size_t at = start + (end - start) * 2 / 5;
    while (file[at - 1] == 0xFF) ++at;
    for (std::size_t i = 0; i < 8; ++i) file[at + i] = i % 2 == 0 ? 0xFF : 0x00;
  }
  if (kind.damage == JpegKind::kCutShort) file.resize(scan + (file.size() - scan) * 11 / 20);
  if (kind.damage == JpegKind::kCorrupt) {
    for (std::size_t at = scan + (file.size() - scan) / 2; at < file.size() - 40; at += 97) {
      file[at] = 0xFF;
      file[at + 1] = static_cast<std::uint8_t>(0xD0 + at % 3);
    }
  }
  return file;
}

// A rectangle given as fractions of the drawn picture's rectangle (0..1 its own extent, beyond
// reaching past it).
struct Fraction {
  double left, bottom, right, top;
};

// What covers the picture afterwards, as the pictures drawn later would.
struct Cover {
  const char* name;
  std::vector<Fraction> rects;
};

const Cover kCovers[] = {
    {"nothing", {}},
    {"left side", {{-0.1, -0.1, 0.4, 1.1}}},
    {"right side", {{0.63, -0.1, 1.1, 1.1}}},
    {"bottom side", {{-0.1, -0.1, 1.1, 0.35}}},
    {"top side", {{-0.1, 0.58, 1.1, 1.1}}},
    {"bottom-left corner", {{-0.1, -0.1, 0.71, 0.6}}},
    {"top-right corner", {{0.29, 0.45, 1.1, 1.1}}},
    {"two sides", {{-0.1, -0.1, 0.52, 1.1}, {-0.1, 0.61, 1.1, 1.1}}},
    {"middle band across", {{-0.1, 0.3, 1.1, 0.7}}},
    {"middle band up", {{0.3, -0.1, 0.7, 1.1}}},
    {"window hole",
     {{-0.1, -0.1, 1.1, 0.37}, {-0.1, 0.79, 1.1, 1.1}, {-0.1, -0.1, 0.33, 1.1},
      {0.61, -0.1, 1.1, 1.1}}},
    {"all but the last column", {{-0.1, -0.1, 0.995, 1.1}}},
    {"all but the first row", {{-0.1, 0.01, 1.1, 1.1}}},
    {"everything", {{-0.1, -0.1, 1.1, 1.1}}},
};

// The canvas rectangles of |cover| over a picture drawn at x, y, w x h.
std::vector<PixelRect> CoverRects(const Cover& cover, std::int64_t x, std::int64_t y,
                                  std::int64_t w, std::int64_t h) {
  std::vector<PixelRect> rects;
  for (const Fraction& f : cover.rects) {
    rects.push_back(PixelRect{x + static_cast<std::int64_t>(f.left * w),
                              y + static_cast<std::int64_t>(f.bottom * h),
                              x + static_cast<std::int64_t>(f.right * w),
                              y + static_cast<std::int64_t>(f.top * h)});
  }
  return rects;
}

// Loads |path| and draws it on a fresh canvas, with |shown| or without, then paints |covers| as a
// later picture's frame would (colour, layer byte and shadow mark set outright).
void DrawCovered(const std::string& path, const WallpaperSettings& settings, std::int32_t x,
                 std::int32_t y, const std::vector<PixelRect>& covers, const PixelRect* shown,
                 Canvas* canvas) {
  ASSERT_TRUE(AllocateCanvas(canvas, 240, 240).ok());
  for (std::size_t i = 0; i < canvas->PixelCount(); ++i) {  // a background with layer bytes
    canvas->colourPlane[i * 3] = static_cast<std::uint8_t>(i * 13);
    canvas->colourPlane[i * 3 + 1] = static_cast<std::uint8_t>(i / 240 * 5);
    canvas->colourPlane[i * 3 + 2] = 90;
    canvas->layerPlane[i] = static_cast<std::uint8_t>(i % 3);
  }
  ImageHandle picture = 0;
  ASSERT_TRUE(LoadPicture(path, &picture));
  ASSERT_NE(picture, 0u) << path;
  BitmapInfoHeader header;
  ASSERT_TRUE(ImgGetHeader(picture, &header));
  DrawPicture(*canvas, picture, settings, x, y, header.width, header.height, 5, shown);
  ImgFree(picture);
  for (const PixelRect& r : covers) {
    const PixelRect inside = r.Intersect(PixelRect{0, 0, canvas->width, canvas->height});
    for (std::int64_t v = inside.bottom; v < inside.top; ++v) {
      for (std::int64_t u = inside.left; u < inside.right; ++u) {
        const std::size_t index = static_cast<std::size_t>(v * canvas->width + u);
        std::fill_n(canvas->colourPlane.get() + index * 3, 3, 0x5A);
        canvas->layerPlane[index] = 200;
        canvas->SetShadowMark(index, false);
      }
    }
  }
}

// The first byte where the canvases differ, as " at x X, y Y: whole PLANE W, part P"; empty if
// none.
std::string FirstDifference(const Canvas& whole, const Canvas& part) {
  const std::size_t count = whole.PixelCount();
  for (std::size_t index = 0; index < count; ++index) {
    const std::uint8_t* a = whole.colourPlane.get() + index * 3;
    const std::uint8_t* b = part.colourPlane.get() + index * 3;
    if (std::equal(a, a + 3, b) && whole.layerPlane[index] == part.layerPlane[index] &&
        whole.ShadowMarked(index) == part.ShadowMarked(index)) {
      continue;
    }
    std::ostringstream out;
    out << " at x " << index % whole.width << ", y " << index / whole.width << ": whole ";
    int c = 0;
    while (c < 3 && a[c] == b[c]) ++c;
    if (c < 3) {
      out << "colour " << c << " " << int{a[c]} << ", part " << int{b[c]};
    } else if (whole.layerPlane[index] != part.layerPlane[index]) {
      out << "layer " << int{whole.layerPlane[index]} << ", part " << int{part.layerPlane[index]};
    } else {
      out << "mark " << whole.ShadowMarked(index) << ", part " << part.ShadowMarked(index);
    }
    return out.str();
  }
  return {};
}

// Every kind of JPEG, shrunk by every DCT scale and by odd ratios, placed inside the canvas and
// over its corner, covered from each side, at corners, across the middle, all but a window, all
// but one row or column, and wholly: decoding and drawing only the part that shows gives the
// canvas drawing the whole picture gives.
TEST(ShownPartTest, DrawingOnlyTheShownPartChangesNoByteThatShows) {
  const JpegKind kinds[] = {
      {"4:2:0"},
      {"4:4:4", false, false, true},
      {"4:2:2", false, false, false, true},
      {"grey", true},
      {"progressive 4:2:0", false, true},
      {"progressive 4:4:4", false, true, true},
      {"4:2:0 turned 90 degrees", false, false, false, false, 6},
      {"4:2:0 turned 180 degrees", false, false, false, false, 3},
      {"progressive mirrored and turned 270 degrees", false, true, false, false, 7},
      {"4:2:2 flipped", false, false, false, true, 4},
      {"4:2:0 cut short", false, false, false, false, 1, JpegKind::kCutShort},
      {"4:2:0 corrupt", false, false, false, false, 1, JpegKind::kCorrupt},
      {"progressive cut short", false, true, false, false, 1, JpegKind::kCutShort},
      {"grey cut short", true, false, false, false, 1, JpegKind::kCutShort},
      {"4:2:0 bad code in one row", false, false, false, false, 1, JpegKind::kBadCode},
      {"progressive corrupt", false, true, false, false, 1, JpegKind::kCorrupt},
      {"progressive bad code in one row", false, true, false, false, 1, JpegKind::kBadCode},
  };
  const double ratios[] = {0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.37, 0.61, 0.93};
  TempFolder folder;
  WallpaperSettings settings = DefaultSettings();
  settings.allowShrink = 1;
  settings.whiteFrame = 1;
  settings.frameWidth = 2;
  settings.shadow = 1;
  settings.shadowDistance = 10;
  int compared = 0;
  for (const JpegKind& kind : kinds) {
    const Bytes file = MakeJpeg(kind);
    const std::string path = folder / (std::string("p") + std::to_string(compared) + ".jpg");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    for (const double ratio : ratios) {
      settings.shrinkRatio = ratio;
      std::int32_t w = 0, h = 0;
      const bool turned = kind.orientation >= 5;
      DrawnSize(settings, 240, 240, turned ? kHeight : kWidth, turned ? kWidth : kHeight, &w, &h);
      const std::int32_t positions[][2] = {{11, 7}, {-w / 3, 240 - h * 3 / 4}};
      for (const auto& position : positions) {
        const std::int32_t x = position[0], y = position[1];
        const PixelRect picture =
            PixelRect{x, y, x + w, y + h}.Intersect(PixelRect{0, 0, 240, 240});
        for (const Cover& cover : kCovers) {
          const std::vector<PixelRect> covers = CoverRects(cover, x, y, w, h);
          const PixelRect shown = UncoveredBounds(picture, covers);
          Canvas whole, part;
          DrawCovered(path, settings, x, y, covers, nullptr, &whole);
          DrawCovered(path, settings, x, y, covers, &shown, &part);
          const std::string difference = FirstDifference(whole, part);
          EXPECT_TRUE(difference.empty())
              << kind.name << ", shrink " << ratio << " to " << w << "x" << h << " at " << x
              << ", " << y << ", covered: " << cover.name << difference;
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace tilora
