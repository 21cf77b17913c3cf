// Test support for the codec tests: pictures whose pixels encode their position, exact pixel
// comparison, corpus replay, mutated files and encoders that stream into a sink.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "testsupport/corpus.h"

namespace tilora::codec {

using Bytes = std::vector<std::uint8_t>;
using Rgb = std::array<int, 3>;  // red, green, blue

inline constexpr Rgb kFill = {kFillRed, kFillGreen, kFillBlue};

// Writes the low 16 or 32 bits of |value| little-endian at (*file)[at], which must be in the file.
void Put16Le(Bytes* file, std::size_t at, std::uint32_t value);
void Put32Le(Bytes* file, std::size_t at, std::uint32_t value);

// "(r,g,b)", for failure messages.
std::string Show(const Rgb& c);

// The colour of pixel (x, y) of an 8-, 24- or 32-bit picture; y counts rows from the top.
// Indices past the palette read as -1.
Rgb ColourAt(const PixelBuffer& image, int x, int y);

// A 24-bit picture whose pixel (x, y) (top-down) is colour(x, y), with garbage in row padding.
PixelBuffer MakePicture(int width, int height, const std::function<Rgb(int, int)>& colour);

// The reference decoder's picture as a 24-bit picture (width 0 when it has none).
PixelBuffer FromReference(const ReferencePicture& reference);

// Pixel colours that encode the position and are never the fill colour.
Rgb PositionColour(int x, int y);
// A smooth picture that lossy coding keeps close.
Rgb SmoothColour(int x, int y);
// A noisy picture whose high frequencies matter.
Rgb NoisyColour(int x, int y);

// Largest channel difference between two pictures of one size, and the mean absolute one.
struct Difference {
  int largest = 0;
  double mean = 0;
  int x = 0, y = 0;  // where the largest is
};
Difference Compare(const PixelBuffer& a, const PixelBuffer& b);

// Expects every pixel of |got| to be exactly the colour of |want|, naming the first that is not
// with its x, y and both colours.
void ExpectSamePixels(const PixelBuffer& got, const PixelBuffer& want, const std::string& name);

// Expects each pixel of |image| to be either the original's or the fill colour, |decoded|
// telling which, and both kinds to be present.
void ExpectDecodedOrFill(const PixelBuffer& image, const PixelBuffer& original,
                         const std::function<bool(int, int)>& decoded, const std::string& name);

// The first |length| bytes of |file| (all of it when shorter).
Bytes Prefix(const Bytes& file, std::size_t length);

using HeaderReader = bool (*)(std::span<const std::uint8_t>, BitmapInfoHeader*);
using Decoder = Status (*)(std::span<const std::uint8_t>, PixelBuffer*);

// Reads and decodes every file of a corpus. Good files must decode to their header's size;
// others may be refused but never crash or disagree with their header. |check| compares good
// files with a reference. Returns the number of good files.
int ReplayCorpus(
    const std::map<std::string, std::string>& labels, HeaderReader readHeader, Decoder decode,
    const std::function<void(const std::string&, const Bytes&, const PixelBuffer&)>& check);

// Random byte changes to every good corpus file of |corpus| and to files made by |encode|: the
// header and the decode must agree and nothing may crash or read outside the file (run under
// the sanitizers to see the latter).
void ExpectMutantsDecodeSafely(const std::string& corpus, const std::string& extension,
                               HeaderReader readHeader, Decoder decode,
                               Status (*encode)(const PixelView&, std::vector<std::uint8_t>*));

// An encoder streams: through a sink it gives the bytes the vector form gives, and a sink that
// fills up (a full disk) ends the encode with an error, whatever byte it fills up at.
void ExpectEncoderStreams(const char* name, const std::function<Status(ByteSink*)>& toSink,
                          const std::function<Status(Bytes*)>& toVector);

}  // namespace tilora::codec
