// Codec speed on a 1920 x 1080 photo-like picture: saving as JPEG (quality 100), PNG and GIF,
// JPEG and PNG also in bands on one and two threads (wall and process CPU time), and decoding each
// of them back (JPEG also at 1/2 and 1/4 size); the header reads of a load on the photo corpus,
// with and without the first-row probe. Then one phone-size photo (4032 x 3024) decoded to cover
// 360 x 270, the fitted size of bench/photos_bench.sh: as JPEG and as HEIC laid out as phones write
// it, from that script's cache ($TILORA_PHOTOS_CACHE, default /tmp/tilora-photos-bench; skipped
// when the files are not there). Their times are process CPU time, as libheif's HEVC decoder works
// on threads of its own.
//
// The picture is the corpus photograph jpeg-testimages/testorig.jpg enlarged bilinearly, with
// sensor-like noise of +-3 per channel (run from the project root so that ../shared/corpora is
// found); without the corpus it is a synthetic picture of gradients and the same noise.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imagelib/codec.h"

namespace tilora::codec {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// The photograph, or an empty buffer when the corpus is not there.
PixelBuffer LoadSource() {
  std::ifstream in("../shared/corpora/jpeg-testimages/testorig.jpg", std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  PixelBuffer source;
  if (file.empty() || !DecodeJpeg(file, &source).ok() || source.header.bitCount != 24) {
    return PixelBuffer();
  }
  return source;
}

const PixelBuffer& Photo() {
  static const PixelBuffer photo = [] {
    const PixelBuffer source = LoadSource();
    PixelBuffer out;
    if (!AllocatePixels(kWidth, kHeight, 24, &out).ok()) return out;
    const std::size_t outStride = RowStride(kWidth, 24);
    const int sw = source.header.width, sh = source.header.height;
    const std::size_t sourceStride = RowStride(sw, 24);
    std::uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
          double v;
          if (sw > 1 && sh > 1) {
            const double fx = x * (sw - 1.0) / (kWidth - 1), fy = y * (sh - 1.0) / (kHeight - 1);
            const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
            const int ix1 = std::min(ix + 1, sw - 1), iy1 = std::min(iy + 1, sh - 1);
            const double ax = fx - ix, ay = fy - iy;
            auto at = [&](int px, int py) {
              return static_cast<double>(source.pixels[py * sourceStride + px * 3 + c]);
            };
            v = (1 - ax) * (1 - ay) * at(ix, iy) + ax * (1 - ay) * at(ix1, iy) +
                (1 - ax) * ay * at(ix, iy1) + ax * ay * at(ix1, iy1);
          } else {
            v = 128 + 100 * std::sin(x * 0.004 * (c + 1)) * std::cos(y * 0.006 * (3 - c));
          }
          seed = seed * 1103515245u + 12345u;
          v += static_cast<int>((seed >> 16) % 7) - 3;
          out.pixels[y * outStride + x * 3 + c] =
              static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
        }
      }
    }
    return out;
  }();
  return photo;
}

void BM_EncodeJpeg(benchmark::State& state) {
  std::vector<std::uint8_t> file;
  for (auto _ : state) {
    if (!EncodeJpeg(Photo(), 100, &file).ok()) state.SkipWithError("the encoder failed");
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state) {
  std::vector<std::uint8_t> file;
  for (auto _ : state) {
    if (!EncodePng(Photo(), &file).ok()) state.SkipWithError("the encoder failed");
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

void BM_EncodeGif(benchmark::State& state) {
  std::vector<std::uint8_t> file;
  for (auto _ : state) {
    if (!EncodeGif(Photo(), &file).ok()) state.SkipWithError("the encoder failed");
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_EncodeGif)->Unit(benchmark::kMillisecond);

// The same saves in bands (see EncodeBands) on state.range(0) threads, in wall time: what a
// wallpaper of this size gains from its save's threads, against the serial saves above.
void BM_EncodeJpegBands(benchmark::State& state) {
  std::vector<std::uint8_t> file;
  for (auto _ : state) {
    file.clear();
    VectorSink sink(&file);
    const EncodeBands bands{0, static_cast<int>(state.range(0))};
    if (!EncodeJpegBands(Photo(), 100, bands, &sink).ok())
      state.SkipWithError("the encoder failed");
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_EncodeJpegBands)
    ->Arg(1)
    ->Arg(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_EncodePngBands(benchmark::State& state) {
  std::vector<std::uint8_t> file;
  for (auto _ : state) {
    file.clear();
    VectorSink sink(&file);
    const EncodeBands bands{0, static_cast<int>(state.range(0))};
    if (!EncodePngBands(Photo(), bands, &sink).ok()) state.SkipWithError("the encoder failed");
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_EncodePngBands)
    ->Arg(1)
    ->Arg(2)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Decodes the picture saved by |encode|; state.range(0) is the JPEG scale numerator (8: full).
template <typename Encode, typename Decode>
void RunDecode(benchmark::State& state, Encode encode, Decode decode) {
  std::vector<std::uint8_t> file;
  if (!encode(Photo(), &file).ok()) {
    state.SkipWithError("the encoder failed");
    return;
  }
  for (auto _ : state) {
    PixelBuffer image;
    if (!decode(file, &image).ok()) state.SkipWithError("the decoder failed");
    benchmark::DoNotOptimize(image.pixels.data());
  }
}

void BM_DecodeJpeg(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  RunDecode(
      state,
      [](const PixelBuffer& image, std::vector<std::uint8_t>* out) {
        return EncodeJpeg(image, 100, out);
      },
      [scale](std::span<const std::uint8_t> file, PixelBuffer* out) {
        return DecodeJpegScaled(file, scale, out);
      });
}
BENCHMARK(BM_DecodeJpeg)->Arg(8)->Arg(4)->Arg(2)->Unit(benchmark::kMillisecond);

using VectorEncoder = Status (*)(const PixelView&, std::vector<std::uint8_t>*);

void BM_DecodePng(benchmark::State& state) {
  RunDecode(state, static_cast<VectorEncoder>(EncodePng), DecodePng);
}
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);

void BM_DecodeGif(benchmark::State& state) {
  RunDecode(state, static_cast<VectorEncoder>(EncodeGif), DecodeGif);
}
BENCHMARK(BM_DecodeGif)->Unit(benchmark::kMillisecond);

// The load-time work on the photo corpus (bench/make_corpus.sh's jpeg/ and mixed/ folders, under
// $TILORA_PHOTO_CORPUS or /tmp/corpus): each file's head (its first 256 KiB, as a load reads it)
// checked by its codec's header read alone (argument 0) and followed by the first-row probe
// (argument 1). The files are read once, before the timing.
struct CorpusHead {
  const Codec* codec;
  std::vector<std::uint8_t> head;
  std::uint64_t size;
};

const std::vector<CorpusHead>& PhotoHeads() {
  static const std::vector<CorpusHead> heads = [] {
    std::vector<CorpusHead> out;
    const char* folder = std::getenv("TILORA_PHOTO_CORPUS");
    const std::filesystem::path root = folder != nullptr ? folder : "/tmp/corpus";
    for (const char* sub : {"jpeg", "mixed"}) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(root / sub, error)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        const Codec* codec = FindCodec(SniffKind(bytes));
        if (codec == nullptr) continue;
        const std::uint64_t size = bytes.size();
        bytes.resize(std::min<std::size_t>(bytes.size(), 256 << 10));
        out.push_back({codec, std::move(bytes), size});
      }
    }
    return out;
  }();
  return heads;
}

void BM_LoadHeaders(benchmark::State& state) {
  const bool probe = state.range(0) != 0;
  const std::vector<CorpusHead>& heads = PhotoHeads();
  if (heads.empty()) {
    state.SkipWithError("no photo corpus (bench/make_corpus.sh, $TILORA_PHOTO_CORPUS)");
    return;
  }
  for (auto _ : state) {
    int loaded = 0;
    for (const CorpusHead& file : heads) {
      BitmapInfoHeader header;
      if (!file.codec->readHeader(file.head, &header)) continue;
      if (probe && !file.codec->firstRowDecodes(file.head, file.size)) continue;
      ++loaded;
    }
    benchmark::DoNotOptimize(loaded);
  }
  state.counters["files"] = static_cast<double>(heads.size());
  state.counters["per_file_us"] = benchmark::Counter(
      static_cast<double>(heads.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadHeaders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A file of the photos bench's cache, or an empty buffer.
std::vector<std::uint8_t> PhotosBenchFile(const char* name) {
  const char* cache = std::getenv("TILORA_PHOTOS_CACHE");
  std::ifstream in(std::string(cache != nullptr ? cache : "/tmp/tilora-photos-bench") + "/" + name,
                   std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

template <typename Decode>
void RunFittedDecode(benchmark::State& state, const char* name, Decode decode) {
  const std::vector<std::uint8_t> file = PhotosBenchFile(name);
  if (file.empty()) {
    state.SkipWithError("not in the photos bench's cache: run bench/photos_bench.sh once");
    return;
  }
  for (auto _ : state) {
    PixelBuffer image;
    if (!decode(file, &image).ok()) state.SkipWithError("the decoder failed");
    benchmark::DoNotOptimize(image.pixels.data());
  }
}

void BM_FittedPhotoJpeg(benchmark::State& state) {
  RunFittedDecode(state, "photo.jpg", [](std::span<const std::uint8_t> file, PixelBuffer* out) {
    return DecodeJpegCovering(file, 360, 270, out);
  });
}
BENCHMARK(BM_FittedPhotoJpeg)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_FittedPhotoHeic(benchmark::State& state, const char* name) {
  RunFittedDecode(state, name, [](std::span<const std::uint8_t> file, PixelBuffer* out) {
    return DecodeHeifScaled(file, 360, 270, out);
  });
}
BENCHMARK_CAPTURE(BM_FittedPhotoHeic, grid, "grid.heic")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FittedPhotoHeic, grid_thumb480, "grid-thumb480.heic")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tilora::codec
