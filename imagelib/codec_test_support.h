// Test support for the codec tests: pictures whose pixels encode their position, exact pixel
// reads, and fixture files made with the system's encoder tools.
#pragma once

#include <gtest/gtest.h>
#include <spng.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/imagelib.h"
#include "testsupport/codec_pictures.h"

namespace tilora::codec::testing {

using codec::Bytes;
using codec::ColourAt;
using codec::Rgb;
using codec::Show;
using Rgba = std::array<int, 4>;  // red, green, blue, alpha

// Pixel colours that encode the position and are never the fill colour (black).
inline Rgb PositionColour(int x, int y) {
  return {(x * 37 + 11) % 256, (y * 23 + 7) % 256, 1 + (x * 5 + y * 3) % 255};
}

// The fourth byte of pixel (x, y) of a 32-bit picture.
inline int FourthByteAt(const PixelBuffer& image, int x, int y) {
  const std::size_t row = static_cast<std::size_t>(image.header.height - 1 - y);
  return image
      .pixels[row * RowStride(image.header.width, 32) + static_cast<std::size_t>(x) * 4 + 3];
}

// Expects every pixel of |image| to be colour(x, y), naming the first that is not.
inline void ExpectPixels(const PixelBuffer& image, const std::function<Rgb(int, int)>& colour,
                         const std::string& name) {
  for (int y = 0; y < image.header.height; ++y) {
    for (int x = 0; x < image.header.width; ++x) {
      const Rgb got = ColourAt(image, x, y), want = colour(x, y);
      if (got != want) {
        FAIL() << name << ": pixel x " << x << " y " << y << " is " << Show(got) << ", want "
               << Show(want);
      }
    }
  }
}

// The mean absolute channel difference between |image| and colour(x, y).
inline double MeanDifference(const PixelBuffer& image, const std::function<Rgb(int, int)>& colour) {
  double sum = 0;
  for (int y = 0; y < image.header.height; ++y) {
    for (int x = 0; x < image.header.width; ++x) {
      const Rgb got = ColourAt(image, x, y), want = colour(x, y);
      for (int c = 0; c < 3; ++c) sum += std::abs(got[c] - want[c]);
    }
  }
  return sum / (3.0 * image.header.width * image.header.height);
}

inline Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Prefix(const Bytes& file, std::size_t length) {
  return Bytes(file.begin(),
               file.begin() + static_cast<std::ptrdiff_t>(std::min(length, file.size())));
}

// True when |tool| is on the PATH.
inline bool HaveTool(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command quietly; true when it succeeded.
inline bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes an 8-bit RGBA PNG (with |alpha|) or RGB PNG of width x height pixels, the pixel at
// (x, y) from the top being colour(x, y) with alpha(x, y). Returns false when it cannot.
inline bool WritePng(const std::string& path, int width, int height,
                     const std::function<Rgb(int, int)>& colour,
                     const std::function<int(int, int)>& alpha = nullptr) {
  const int channels = alpha ? 4 : 3;
  Bytes pixels(static_cast<std::size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * channels;
      const Rgb c = colour(x, y);
      for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(c[i]);
      if (alpha) p[3] = static_cast<std::uint8_t>(alpha(x, y));
    }
  }
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  if (ctx == nullptr) return false;
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr = {};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
  bool ok =
      spng_set_ihdr(ctx, &ihdr) == 0 &&
      spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0;
  std::size_t size = 0;
  int error = 0;
  void* png = ok ? spng_get_png_buffer(ctx, &size, &error) : nullptr;
  if (png != nullptr) {
    WriteWholeFile(path,
                   Bytes(static_cast<std::uint8_t*>(png), static_cast<std::uint8_t*>(png) + size));
    std::free(png);
  }
  spng_ctx_free(ctx);
  return ok && png != nullptr;
}

}  // namespace tilora::codec::testing
