// Colour management of decoded pictures: pixels stored in a file's own colours made sRGB.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "imagelib/codec.h"

namespace tilora::codec {

// The colours a file says its pixels are in: an embedded ICC profile, or else primaries and a
// transfer curve (PNG's cHRM and gAMA, HEIF's nclx). Neither means sRGB.
struct ColourSpace {
  std::vector<std::uint8_t> profile;  // an ICC profile; when present the rest is not used
  bool hasPrimaries = false;
  double primaries[8] = {};  // chromaticities of white, red, green and blue: x then y of each
  // The exponent from a stored level to light (2.2 for a power curve, 1 for linear light);
  // 0 for the sRGB curve.
  double gamma = 0;

  bool Empty() const { return profile.empty() && !hasPrimaries && gamma == 0; }
};

// Whether |space| describes sRGB, or nothing, so that a conversion would change no pixel: no
// profile, or a matrix-and-curves profile with sRGB's primaries and curves; primaries and
// curve of sRGB. Cheap: reads a profile's header and a few tags, builds no transform.
bool IsSrgb(const ColourSpace& space);

// Converts the pixels of *image (24 or 32 bits; the palette of an 8-bit image) from |space| to
// sRGB with the perceptual intent, in place; the fourth byte of 32-bit pixels stays 0. Leaves
// them as they are, at the cost of IsSrgb alone, when |space| is sRGB, and also when its profile
// is larger than kMaxColourProfileBytes, is not an RGB profile, or Little CMS refuses it: a
// profile never fails a picture. Rows left when the deadline passes stay unconverted. The
// transforms of the last few descriptions are kept (process-wide, locked) and shared by threads.
// Within a ScopedColourDeferral, only keeps |space| in it.
void ConvertToSrgb(const ColourSpace& space, PixelBuffer* image);

// Converts rows of CMYK pixels (four 16-bit inks each, 0 for none) through the CMYK profile of a
// ColourSpace to sRGB with the perceptual intent. Built once for a picture; ok() is false when the
// space holds no CMYK profile, one larger than kMaxColourProfileBytes, or one Little CMS refuses.
// Transforms of small profiles are kept as ConvertToSrgb's.
class CmykConverter {
 public:
  explicit CmykConverter(const ColourSpace& space);
  bool ok() const { return transform_ != nullptr; }
  // Writes blue, green and red bytes of |count| pixels to |bgr|; nothing when !ok().
  void Convert(const std::uint16_t* cmyk, std::uint8_t* bgr, std::int32_t count) const;

 private:
  std::shared_ptr<void> transform_;
};

// While one lives, ConvertToSrgb on the calling thread converts nothing and keeps its |space| here
// instead, for the caller to convert the pixels later (at the size they are drawn). Scopes nest;
// each must end on the thread that made it.
class ScopedColourDeferral {
 public:
  ScopedColourDeferral();
  ~ScopedColourDeferral();
  ScopedColourDeferral(const ScopedColourDeferral&) = delete;
  ScopedColourDeferral& operator=(const ScopedColourDeferral&) = delete;

  // The description of the last ConvertToSrgb call of the scope (empty: none, sRGB).
  ColourSpace& space() { return space_; }

 private:
  ColourSpace space_;
  ScopedColourDeferral* previous_;
};

// The primaries (white, red, green, blue; x then y) of an ITU-T H.273 colour_primaries code, and
// the exponent of ColourSpace::gamma of a transfer_characteristics code. Return false for a code
// without primaries / a curve that is drawn as sRGB's (unspecified, and the HDR curves).
bool PrimariesOfCode(int code, double primaries[8]);
bool GammaOfCode(int code, double* gamma);

// The colours of a PNG's pixels from the chunks before its image data (png_codec.cc): the iCCP
// profile; else sRGB for an sRGB chunk; else the primaries of cHRM and the curve of gAMA.
ColourSpace PngColourSpace(std::span<const std::uint8_t> file);

}  // namespace tilora::codec
