// Test support for the codec tests.

#include "testsupport/codec_pictures.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

namespace tilora::codec {
namespace {

// A sink that keeps at most |capacity| bytes and refuses the write that would pass it.
class LimitedSink final : public ByteSink {
 public:
  explicit LimitedSink(std::size_t capacity) : capacity_(capacity) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    // A write that does not fit is refused whole: with capacity 10 and 8 bytes held, a write of 3
    // adds nothing.
    if (bytes.size() + size > capacity_) return false;
    bytes.insert(bytes.end(), data, data + size);
    ++writes;
    return true;
  }
  Bytes bytes;
  int writes = 0;

 private:
  std::size_t capacity_;
};

}  // namespace

// The casts drop all higher bits, so 0x1234 is stored as 34 12. There is no bounds check and the
// vector does not grow.
void Put16Le(Bytes* file, std::size_t at, std::uint32_t value) {
  (*file)[at] = static_cast<std::uint8_t>(value);
  (*file)[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32Le(Bytes* file, std::size_t at, std::uint32_t value) {
  // Put16Le ignores the upper half, so value needs no mask here: 0x12345678 becomes 78 56 34 12.
  Put16Le(file, at, value);
  Put16Le(file, at + 2, value >> 16);
}

std::string Show(const Rgb& c) {
  std::ostringstream text;
  text << "(" << c[0] << "," << c[1] << "," << c[2] << ")";
  return text.str();
}

Rgb ColourAt(const PixelBuffer& image, int x, int y) {
  const int bits = image.header.bitCount;
  // Rows are stored bottom-up while y counts from the top: in a picture 29 high, y 0 is stored row
  // 28.
  const std::size_t row = static_cast<std::size_t>(image.header.height - 1 - y);
  const std::uint8_t* p = image.pixels.data() + row * RowStride(image.header.width, bits);
  if (bits == 8) {
    const std::size_t index = p[x];
    // Palette entries take 4 bytes, blue first. With an 8-byte palette, index 2 gives 2 * 4 + 3 =
    // 11, which is past the end. The -1 channels cannot equal a real colour, so a comparison with
    // a valid picture fails instead of reading outside the palette.
    if (index * 4 + 3 >= image.palette.size()) return {-1, -1, -1};
    const std::uint8_t* entry = image.palette.data() + index * 4;
    return {entry[2], entry[1], entry[0]};
  }
  // Steps 3 bytes a pixel at 24 bits and 4 at 32; the fourth byte is not looked at.
  p += static_cast<std::size_t>(x) * (bits / 8);
  return {p[2], p[1], p[0]};
}

PixelBuffer MakePicture(int width, int height, const std::function<Rgb(int, int)>& colour) {
  PixelBuffer image;
  EXPECT_TRUE(AllocatePixels(width, height, 24, &image).ok());
  const std::size_t stride = RowStride(width, 24);
  // The loops below overwrite the pixels only, so bytes that RowStride adds after width * 3 keep
  // this value. Code that mistakes padding for pixels then gives visibly wrong colours.
  std::fill(image.pixels.begin(), image.pixels.end(), 0xA5);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      p[x * 3] = static_cast<std::uint8_t>(c[2]);
      p[x * 3 + 1] = static_cast<std::uint8_t>(c[1]);
      p[x * 3 + 2] = static_cast<std::uint8_t>(c[0]);
    }
  }
  return image;
}

// Blue is 1 plus a remainder of 0 to 254, so it is never 0. Pixel (40, 20) gives (280 % 256, 260 %
// 256, 1 + 60) = (24, 4, 61).
Rgb PositionColour(int x, int y) { return {(x * 7) % 256, (y * 13) % 256, 1 + (x + y) % 255}; }

Rgb SmoothColour(int x, int y) {
  // The amplitudes keep each channel inside a byte without clamping: red and green stay within
  // 38..218, blue within 68..188.
  return {static_cast<int>(128 + 90 * std::sin(x * 0.11)),
          static_cast<int>(128 + 90 * std::cos(y * 0.13)),
          static_cast<int>(128 + 60 * std::sin((x + y) * 0.07))};
}

Rgb NoisyColour(int x, int y) {
  // Unsigned arithmetic wraps by definition, so the same position gives the same colour on each
  // run. Red is then kept to 1..255.
  const unsigned h = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u);
  return {1 + static_cast<int>(h % 255), static_cast<int>((h >> 8) % 256),
          static_cast<int>((h >> 16) % 256)};
}

Difference Compare(const PixelBuffer& a, const PixelBuffer& b) {
  Difference d;
  std::uint64_t sum = 0;
  for (int y = 0; y < a.header.height; ++y) {
    for (int x = 0; x < a.header.width; ++x) {
      // Both pictures are read at the coordinates of the first, so they must have the same size.
      const Rgb p = ColourAt(a, x, y), q = ColourAt(b, x, y);
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(p[c] - q[c]);
        sum += diff;
        // The strict comparison keeps the first pixel that reaches the largest difference. The
        // mean is reset to 0 here and filled in after the loops.
        if (diff > d.largest) d = {diff, 0, x, y};
      }
    }
  }
  d.mean = static_cast<double>(sum) / (3.0 * a.header.width * a.header.height);
  return d;
}

void ExpectSamePixels(const PixelBuffer& got, const PixelBuffer& want, const std::string& name) {
  // The sizes come first because ColourAt does not check its coordinates. A failed assertion
  // leaves this function only; the caller goes on.
  ASSERT_EQ(got.header.width, want.header.width) << name;
  ASSERT_EQ(got.header.height, want.header.height) << name;
  for (int y = 0; y < want.header.height; ++y) {
    for (int x = 0; x < want.header.width; ++x) {
      const Rgb g = ColourAt(got, x, y), w = ColourAt(want, x, y);
      if (g != w) {
        FAIL() << name << ": pixel x " << x << " y " << y << " is " << Show(g) << ", want "
               << Show(w);
      }
    }
  }
}

void ExpectDecodedOrFill(const PixelBuffer& image, const PixelBuffer& original,
                         const std::function<bool(int, int)>& decoded, const std::string& name) {
  int kept = 0, filled = 0;
  for (int y = 0; y < original.header.height; ++y) {
    for (int x = 0; x < original.header.width; ++x) {
      const Rgb got = ColourAt(image, x, y);
      const Rgb want = decoded(x, y) ? ColourAt(original, x, y) : kFill;
      ASSERT_EQ(got, want) << name << ": pixel x " << x << " y " << y << " is " << Show(got)
                           << ", want " << Show(want);
      (decoded(x, y) ? kept : filled)++;
    }
  }
  // Without both counts the test could pass on a picture that was decoded completely or not at
  // all.
  EXPECT_GT(kept, 0) << name;
  EXPECT_GT(filled, 0) << name;
}

Bytes Prefix(const Bytes& file, std::size_t length) {
  return Bytes(file.begin(), file.begin() + std::min(length, file.size()));
}

PixelBuffer FromReference(const ReferencePicture& reference) {
  if (reference.width <= 0) return PixelBuffer();
  return MakePicture(reference.width, reference.height, [&](int x, int y) {
    // Reference rows run top-down without padding, matching the y that MakePicture passes;
    // MakePicture does the flip to bottom-up storage.
    const std::uint8_t* p = reference.rgb.data() + (static_cast<std::size_t>(y) * reference.width + x) * 3;
    return Rgb{p[0], p[1], p[2]};
  });
}

int ReplayCorpus(
    const std::map<std::string, std::string>& labels, HeaderReader readHeader, Decoder decode,
    const std::function<void(const std::string&, const Bytes&, const PixelBuffer&)>& check) {
  int good = 0;
  for (const auto& [path, label] : labels) {
    if (label == "ref") continue;
    SCOPED_TRACE(path + " (" + label + ")");
    const Bytes file = ReadWholeFile(std::string(kCorpora) + "/" + path);
    EXPECT_FALSE(file.empty());
    BitmapInfoHeader header;
    const bool readable = readHeader(file, &header);
    PixelBuffer image;
    const Status status = decode(file, &image);
    // Holds for each label that is decoded: a file whose header is accepted must decode, and one
    // whose header is refused must not.
    EXPECT_EQ(status.ok(), readable);
    if (readable && status.ok()) {
      EXPECT_EQ(image.header.width, header.width);
      EXPECT_EQ(image.header.height, header.height);
      EXPECT_EQ(image.pixels.size(),
                RowStride(image.header.width, image.header.bitCount) * image.header.height);
    }
    if (label == "good") {
      ++good;
      EXPECT_TRUE(readable);
      // The callback gets a picture only after a successful decode, so it need not handle an empty
      // one.
      if (readable && status.ok()) {
        EXPECT_EQ(image.header.bitCount, header.bitCount);
        check(path, file, image);
      }
    } else if (label == "bomb") {
      EXPECT_FALSE(readable);
    }
    // Every prefix of the file decodes safely too (a sample of lengths).
    for (std::size_t length = 1; length < file.size(); length += 1 + file.size() / 7) {
      const Bytes prefix = Prefix(file, length);
      const bool prefixReadable = readHeader(prefix, &header);
      PixelBuffer part;
      EXPECT_EQ(decode(prefix, &part).ok(), prefixReadable) << "prefix " << length;
    }
  }
  return good;
}

void ExpectMutantsDecodeSafely(const std::string& corpus, const std::string& extension,
                               HeaderReader readHeader, Decoder decode,
                               Status (*encode)(const PixelView&, std::vector<std::uint8_t>*)) {
  std::vector<Bytes> originals;
  for (const auto& [path, label] : CorpusLabels(corpus, extension)) {
    if (label == "good") originals.push_back(ReadWholeFile(std::string(kCorpora) + "/" + path));
  }
  // Adds two encoded pictures to the good corpus files, so there is something to mutate even when
  // the manifest yields nothing.
  for (const auto& colour : {SmoothColour, NoisyColour}) {
    Bytes file;
    ASSERT_TRUE(encode(MakePicture(37, 29, colour), &file).ok());
    originals.push_back(file);
  }
  // The fixed seed repeats the same mutations for the same inputs, so the file and round in a
  // failure message are enough to reproduce it.
  std::mt19937 random(4321);
  for (std::size_t i = 0; i < originals.size(); ++i) {
    const Bytes& original = originals[i];
    for (int round = 0; round < 60; ++round) {
      Bytes file = original;
      const int changes = 1 + static_cast<int>(random() % 6);
      for (int k = 0; k < changes; ++k) {
        // Half the changes fall in the first 200 bytes, where the headers are.
        const std::size_t span =
            random() % 2 ? std::min<std::size_t>(file.size(), 200) : file.size();
        file[random() % span] = static_cast<std::uint8_t>(random());
      }
      // About one file in four is also cut, after its byte changes, to a length from 0 to one less
      // than its size.
      if (random() % 4 == 0) file.resize(random() % file.size());
      BitmapInfoHeader header;
      const bool readable = readHeader(file, &header);
      // A changed size decodes the same code at greater cost: skip the large ones.
      if (readable && std::int64_t{header.width} * header.height > (1 << 22)) continue;
      PixelBuffer image;
      const Status status = decode(file, &image);
      ASSERT_EQ(status.ok(), readable) << "file " << i << " round " << round;
      if (readable) {
        ASSERT_EQ(image.header.width, header.width) << "file " << i << " round " << round;
        ASSERT_EQ(image.pixels.size(),
                  RowStride(image.header.width, image.header.bitCount) * image.header.height)
            << "file " << i << " round " << round;
      }
    }
  }
}


void ExpectEncoderStreams(const char* name, const std::function<Status(ByteSink*)>& toSink,
                          const std::function<Status(Bytes*)>& toVector) {
  Bytes whole;
  ASSERT_TRUE(toVector(&whole).ok()) << name;
  // A sink with exactly enough room must succeed, which shows that the failures below come from
  // the missing bytes alone.
  LimitedSink all(whole.size());
  ASSERT_TRUE(toSink(&all).ok()) << name;
  EXPECT_EQ(all.bytes, whole) << name;
  // For a file of 1000 bytes these are 0, 1, 500 and 999: failure at the first write, near the
  // start, midway and on the last byte.
  for (const std::size_t capacity :
       {std::size_t{0}, std::size_t{1}, whole.size() / 2, whole.size() - 1}) {
    LimitedSink full(capacity);
    EXPECT_FALSE(toSink(&full).ok()) << name << " sink of " << capacity << " bytes";
  }
}

}  // namespace tilora::codec
