// Test fixtures for the compositing tests: tiny pictures and canvases built in code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "compose/canvas.h"
#include "compose/compose.h"
#include "imagelib/imagelib.h"

namespace tilora::testing_support {

inline constexpr std::uint8_t kPaddingGarbage = 0xEE;

// The colour that encodes picture pixel (column j, row i): blue j, green i, red a mix of both.
inline Bgr PositionColour(std::int64_t j, std::int64_t i) {
  return Bgr{static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(i),
             static_cast<std::uint8_t>(j * 7 + i * 3 + 1)};
}

// The stored bytes of a width x height picture at |bits| (24 or 32) whose pixel (j, i) is
// colour(j, i), with kPaddingGarbage in row padding and in the fourth byte of 32-bit pixels.
inline std::vector<std::uint8_t> PictureBytes(
    std::int32_t width, std::int32_t height, int bits,
    const std::function<Bgr(std::int64_t, std::int64_t)>& colour = PositionColour) {
  const std::size_t stride = RowStride(width, bits);
  std::vector<std::uint8_t> pixels(stride * height, kPaddingGarbage);
  const int b = bits / 8;
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; ++j) {
      const Bgr c = colour(j, i);
      std::uint8_t* p = pixels.data() + i * stride + j * b;
      p[0] = c.blue;
      p[1] = c.green;
      p[2] = c.red;
    }
  }
  return pixels;
}

// Makes an image of PictureBytes(width, height, bits, colour). The caller frees it.
inline ImageHandle MakePicture(
    std::int32_t width, std::int32_t height, int bits,
    const std::function<Bgr(std::int64_t, std::int64_t)>& colour = PositionColour) {
  std::vector<std::uint8_t> pixels = PictureBytes(width, height, bits, colour);
  pixels.push_back(0);  // never empty, so the address is never null
  BitmapInfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = static_cast<std::uint16_t>(bits);
  header.sizeImage = static_cast<std::uint32_t>(pixels.size() - 1);
  return ImgCreate(header, pixels.data());
}

// The four colours of the palette pictures, by index (mod 4).
inline Bgr PaletteColour(int index) {
  static const Bgr kColours[4] = {{10, 20, 30}, {200, 100, 50}, {0, 255, 1}, {77, 66, 55}};
  return kColours[index & 3];
}

// Makes an 8-bit palette picture of PaletteColour whose pixel (j, i) has index (j + 2 * i) mod 4,
// with index 3 in the row padding. The caller frees it.
inline ImageHandle MakePalettePicture(std::int32_t width, std::int32_t height) {
  const std::size_t stride = RowStride(width, 8);
  std::vector<std::uint8_t> pixels(stride * height + 1, 3);  // padding: a valid but wrong index
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; ++j) pixels[i * stride + j] = (j + 2 * i) % 4;
  }
  std::uint8_t palette[16];
  for (int n = 0; n < 4; ++n) {
    const Bgr c = PaletteColour(n);
    palette[n * 4] = c.blue;
    palette[n * 4 + 1] = c.green;
    palette[n * 4 + 2] = c.red;
    palette[n * 4 + 3] = 0;
  }
  BitmapInfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = 8;
  header.clrUsed = 4;
  return ImgCreate(header, pixels.data(), palette);
}

// One canvas pixel as the three planes hold it.
struct CanvasPixel {
  Bgr colour;
  std::uint8_t layer;
  std::uint8_t mark;
  bool operator==(const CanvasPixel&) const = default;
};

inline std::string Describe(const CanvasPixel& p) {
  std::ostringstream out;
  out << "(b=" << int{p.colour.blue} << " g=" << int{p.colour.green} << " r=" << int{p.colour.red}
      << " layer=" << int{p.layer} << " mark=" << int{p.mark} << ")";
  return out.str();
}

inline CanvasPixel PixelOf(const Canvas& canvas, std::int64_t u, std::int64_t v) {
  const std::size_t index = static_cast<std::size_t>(v * canvas.width + u);
  const std::uint8_t* c = canvas.colourPlane.get() + index * 3;
  return CanvasPixel{{c[0], c[1], c[2]}, canvas.layerPlane[index],
                     static_cast<std::uint8_t>(canvas.ShadowMarked(index) ? 1 : 0)};
}

inline void SetPixel(Canvas& canvas, std::int64_t u, std::int64_t v, const CanvasPixel& p) {
  const std::size_t index = static_cast<std::size_t>(v * canvas.width + u);
  std::uint8_t* c = canvas.colourPlane.get() + index * 3;
  c[0] = p.colour.blue;
  c[1] = p.colour.green;
  c[2] = p.colour.red;
  canvas.layerPlane[index] = p.layer;
  canvas.SetShadowMark(index, p.mark != 0);
}

// A canvas of width x height whose every pixel is |fill|.
inline Canvas MakeCanvas(std::int32_t width, std::int32_t height, const CanvasPixel& fill) {
  Canvas canvas;
  EXPECT_TRUE(AllocateCanvas(&canvas, width, height).ok());
  for (std::int32_t v = 0; v < height; ++v) {
    for (std::int32_t u = 0; u < width; ++u) SetPixel(canvas, u, v, fill);
  }
  return canvas;
}

// Compares every pixel of |canvas| with expected(u, v); reports the first mismatches with their
// position and both values.
inline ::testing::AssertionResult CanvasMatches(
    const Canvas& canvas, const std::function<CanvasPixel(std::int64_t, std::int64_t)>& expected) {
  int mismatches = 0;
  std::ostringstream out;
  for (std::int64_t v = 0; v < canvas.height; ++v) {
    for (std::int64_t u = 0; u < canvas.width; ++u) {
      const CanvasPixel want = expected(u, v);
      const CanvasPixel got = PixelOf(canvas, u, v);
      if (want == got) continue;
      if (++mismatches <= 8) {
        out << "\n  at u=" << u << " v=" << v << ": expected " << Describe(want) << ", got "
            << Describe(got);
      }
    }
  }
  if (mismatches == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << mismatches << " pixels differ" << out.str();
}

inline Bgr Halved(const Bgr& c) {
  return Bgr{static_cast<std::uint8_t>(c.blue >> 1), static_cast<std::uint8_t>(c.green >> 1),
             static_cast<std::uint8_t>(c.red >> 1)};
}

// Writes a width x height BMP file of one colour at |path|; fails the test when it cannot.
inline void WriteSolidPicture(const std::string& path, std::int32_t width, std::int32_t height,
                              const Bgr& colour) {
  const ImageHandle image =
      MakePicture(width, height, 24, [&](std::int64_t, std::int64_t) { return colour; });
  ASSERT_NE(image, 0u);
  EXPECT_TRUE(ImgSaveBmp(path, image).ok()) << path;
  ImgFree(image);
}

// Whether the picture file at |path| shows |colour| at some pixel.
inline bool PictureShows(const std::string& path, const Bgr& colour) {
  ImageHandle image = 0;
  if (!LoadPicture(path, &image) || image == 0) return false;
  bool found = false;
  if (ImgTo24Bit(image)) {
    if (const ImageRecord* record = ImgDecode(image); record != nullptr) {
      const std::int32_t width = record->header->width;
      const std::size_t stride = RowStride(width, 24);
      for (std::int32_t y = 0; y < record->header->height && !found; ++y) {
        const std::uint8_t* p = record->pixels + y * stride;
        for (std::int32_t x = 0; x < width && !found; ++x, p += 3) {
          found = p[0] == colour.blue && p[1] == colour.green && p[2] == colour.red;
        }
      }
    }
  }
  ImgFree(image);
  return found;
}

}  // namespace tilora::testing_support
