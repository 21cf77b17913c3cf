// PNG codec of the image library: reads every standard PNG colour type and bit depth,
// interlaced or not, and writes 24-bit pictures, on libspng.
//
// Output depths: palette pictures and grey pictures of at most 8 bits become 8-bit palette
// images (grey through a grey ramp); 16-bit grey, and RGB of 8 or 16 bits, become 24-bit;
// every picture with alpha (grey+alpha, RGBA, or a tRNS chunk) becomes 32-bit BGRX with the
// alpha dropped: the fourth byte is 0 and transparent pixels show their stored colour.
// 16-bit samples keep their high byte. The colour chunks (iCCP, sRGB, gAMA, cHRM) are read apart
// from libspng and the decoded pixels converted to sRGB (colour_profile.h).
//
// Hostile files are bounded by libspng's image limits; ancillary chunks other than tRNS never
// reach libspng (see Reader), other chunks but image data are capped at kMaxPngChunkBytes, a tRNS chunk
// with a bad CRC is skipped; the decode ends at its deadline, which the read callback and the row
// loop check. The body is decoded row by row, so a body
// that ends or turns corrupt keeps every row (for interlaced pictures: every pass row) decoded
// before, the other pixels being the fill colour.

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "imagelib/band_encode.h"
#include "imagelib/codec.h"
#include "imagelib/colour_profile.h"
#include "imagelib/limits.h"

namespace tilora::codec {
namespace {

// zlib level of saved pictures: level 1 saves a 1920x1080 photo in a fraction of the time of the
// default level for a file a few per cent larger.
constexpr int kSaveCompressionLevel = 1;
constexpr int kSaveFilters = SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP;

// Adam7 passes: first row and row step, first column and column step.
constexpr int kPassRowStart[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassRowStep[7] = {8, 8, 8, 4, 4, 2, 2};

// The Adam7 pass (0..6) that carries pixel (x, y), rows counted from the top.
int PassOf(std::int64_t x, std::int64_t y) {
  if (y % 2 == 1) return 6;
  if (x % 2 == 1) return 5;
  if (y % 4 == 2) return 4;
  if (x % 4 == 2) return 3;
  if (y % 8 == 4) return 2;
  if (x % 8 == 4) return 1;
  return 0;
}

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// libspng's read callback over the file in memory. libspng takes a whole chunk at once from a
// buffer, but from a stream in pieces of a few kilobytes: a stream lets a cut-short data chunk
// give the rows before the cut.
//
// The stream is the file less the ancillary chunks this reader does not use: of them only tRNS
// reaches libspng, so text (compressed or not), colour profiles, Exif and private chunks are
// skipped unread whatever their size or number. A kept chunk other than image data that is
// longer than the chunk limit ends the stream with an error, which refuses the file. A chunk
// cut short by the end of the file is passed on as it stands. Past the deadline the stream
// reports an error, which ends the decode where it is.
struct Reader {
  std::span<const std::uint8_t> file;
  std::size_t position = 0;  // the next byte of |file| to look at
  // Bytes from |position| on that pass through before the next chunk: the signature first.
  std::size_t keep = 8;
  bool refused = false;
  Deadline deadline;
};

std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// At a chunk boundary: skips the chunks the stream leaves out and sets reader->keep for the
// next one. Returns false when the next chunk refuses the file.
bool NextChunk(Reader* reader) {
  const std::uint64_t chunkLimit = ActiveLimits().pngChunkBytes;
  while (reader->position < reader->file.size()) {
    const std::size_t left = reader->file.size() - reader->position;
    const std::uint8_t* chunk = reader->file.data() + reader->position;
    if (left < 12) {  // a header or CRC cut short: libspng finds the end
      reader->keep = left;
      return true;
    }
    const std::uint64_t total = std::uint64_t{ReadBigEndian32(chunk)} + 12;
    const bool ancillary = (chunk[4] & 0x20) != 0;
    const bool transparency = std::memcmp(chunk + 4, "tRNS", 4) == 0;
    if (ancillary && !transparency) {
      if (total >= left) {  // the rest of the file is this chunk: nothing more follows
        reader->position = reader->file.size();
        break;
      }
      reader->position += static_cast<std::size_t>(total);
      continue;
    }
    if (std::memcmp(chunk + 4, "IDAT", 4) != 0 && total - 12 > chunkLimit) return false;
    reader->keep = static_cast<std::size_t>(std::min<std::uint64_t>(total, left));
    return true;
  }
  reader->keep = 0;
  return true;
}

int ReadBytes(spng_ctx*, void* user, void* destination, std::size_t length) {
  auto* reader = static_cast<Reader*>(user);
  if (reader->deadline.Passed() || reader->refused) return SPNG_IO_ERROR;
  auto* out = static_cast<std::uint8_t*>(destination);
  while (length > 0) {
    if (reader->keep == 0) {
      if (!NextChunk(reader)) {
        reader->refused = true;
        return SPNG_IO_ERROR;
      }
      if (reader->keep == 0) return SPNG_IO_EOF;
    }
    const std::size_t available = reader->file.size() - reader->position;
    if (available == 0) return SPNG_IO_EOF;
    const std::size_t count = std::min({length, reader->keep, available});
    std::memcpy(out, reader->file.data() + reader->position, count);
    reader->position += count;
    reader->keep -= count;
    out += count;
    length -= count;
  }
  return 0;
}

// A decoder reading from |reader|, which must outlive it.
Context NewDecoder(Reader* reader) {
  Context ctx(spng_ctx_new(0));
  if (!ctx || reader->file.empty()) return nullptr;
  const Limits& limits = ActiveLimits();
  const auto maxSide =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(limits.pixels, INT32_MAX));
  if (spng_set_image_limits(ctx.get(), maxSide, maxSide) != 0 ||
      // A backstop: the stream already keeps every chunk within the limit.
      spng_set_chunk_limits(ctx.get(), static_cast<std::size_t>(limits.pngChunkBytes),
                            static_cast<std::size_t>(limits.pngChunkBytes) * 2) != 0 ||
      spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD) != 0 ||
      spng_set_option(ctx.get(), SPNG_KEEP_UNKNOWN_CHUNKS, 0) != 0 ||
      spng_set_png_stream(ctx.get(), ReadBytes, reader) != 0) {
    return nullptr;
  }
  return ctx;
}

// How a picture is decoded: the depth it gets, libspng's output format, and the palette.
enum class Layout {
  kPacked,  // indices or grey levels as stored (1, 2, 4 or 8 bits), unpacked to one byte each
  kRgb,     // libspng's RGB8, reordered to BGR
  kRgba,    // libspng's RGBA8, reordered to BGR and 0
};

struct Plan {
  spng_ihdr ihdr{};
  Layout layout = Layout::kRgb;
  int bitCount = 24;
  int format = SPNG_FMT_RGB8;
  std::vector<std::uint8_t> palette;  // 8-bit pictures: blue, green, red, 0 per entry
};

// Reads the header chunks (up to the image data) and chooses the layout. Returns false for a
// file libspng refuses, a size over the limits, or a palette picture without a palette.
bool MakePlan(spng_ctx* ctx, Plan* plan) {
  if (spng_get_ihdr(ctx, &plan->ihdr) != 0) return false;
  const spng_ihdr& ihdr = plan->ihdr;
  spng_trns trns;
  const int trnsResult = spng_get_trns(ctx, &trns);  // also reads every chunk before the data
  if (trnsResult != 0 && trnsResult != SPNG_ECHUNKAVAIL) return false;
  const bool alpha = trnsResult == 0 || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
    spng_plte plte;
    if (spng_get_plte(ctx, &plte) != 0 || plte.n_entries == 0) return false;
    if (!alpha) {
      plan->palette.resize(static_cast<std::size_t>(plte.n_entries) * 4);
      for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
        plan->palette[i * 4] = plte.entries[i].blue;
        plan->palette[i * 4 + 1] = plte.entries[i].green;
        plan->palette[i * 4 + 2] = plte.entries[i].red;
        plan->palette[i * 4 + 3] = 0;
      }
    }
  }
  if (alpha) {
    plan->layout = Layout::kRgba;
    plan->bitCount = 32;
    plan->format = SPNG_FMT_RGBA8;
  } else if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED ||
             (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth <= 8)) {
    plan->layout = Layout::kPacked;
    plan->bitCount = 8;
    plan->format = SPNG_FMT_PNG;
    if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE) {
      const unsigned levels = 1u << ihdr.bit_depth;
      plan->palette.resize(levels * 4);
      for (unsigned i = 0; i < levels; ++i) {
        std::memset(plan->palette.data() + i * 4, static_cast<int>(i * 255 / (levels - 1)), 3);
        plan->palette[i * 4 + 3] = 0;
      }
    }
  } else {
    plan->layout = Layout::kRgb;
    plan->bitCount = 24;
    plan->format = SPNG_FMT_RGB8;
  }
  return ihdr.width > 0 && ihdr.height > 0 &&
         SizeWithinLimits(ihdr.width, ihdr.height, plan->bitCount);
}

// How far the body decoded: every row of the passes before |pass|, and the first |rows| rows
// of |pass| (a picture that is not interlaced has the one pass 0).
struct Progress {
  bool complete = false;
  bool interlaced = false;
  int pass = 0;
  std::uint32_t rows = 0;

  bool Decoded(std::int64_t x, std::int64_t y) const {
    if (complete) return true;
    if (!interlaced) return y < rows;
    const int p = PassOf(x, y);
    return p < pass || (p == pass && (y - kPassRowStart[p]) / kPassRowStep[p] < rows);
  }
};

// Turns libspng's rows, as decoded into *out, into the library's layout: one byte per index or
// grey level, or blue-green-red order.
void Reorder(const Plan& plan, PixelBuffer* out) {
  const std::int32_t width = out->header.width;
  const std::size_t stride = RowStride(width, plan.bitCount);
  const unsigned depth = plan.ihdr.bit_depth;
  for (std::int32_t row = 0; row < out->header.height; ++row) {
    std::uint8_t* p = out->pixels.data() + static_cast<std::size_t>(row) * stride;
    switch (plan.layout) {
      case Layout::kPacked:
        if (depth < 8) {
          // Backwards, so that no packed byte is overwritten before it is read.
          const unsigned mask = (1u << depth) - 1;
          for (std::int32_t x = width - 1; x >= 0; --x) {
            const std::size_t bit = static_cast<std::size_t>(x) * depth;
            p[x] = static_cast<std::uint8_t>((p[bit / 8] >> (8 - depth - bit % 8)) & mask);
          }
        }
        break;
      case Layout::kRgb:
        for (std::int32_t x = 0; x < width; ++x, p += 3) std::swap(p[0], p[2]);
        break;
      case Layout::kRgba:
        for (std::int32_t x = 0; x < width; ++x, p += 4) {
          std::swap(p[0], p[2]);
          p[3] = 0;
        }
        break;
    }
  }
}

// Starts libspng's row-by-row decode in the plan's format. Returns the bytes of one row as
// libspng gives it, at most a row of the library's layout; 0 when the decode does not start.
std::size_t StartRows(spng_ctx* ctx, const Plan& plan) {
  std::size_t imageBytes = 0;
  if (spng_decoded_image_size(ctx, plan.format, &imageBytes) != 0) return 0;
  const std::size_t rowBytes = imageBytes / plan.ihdr.height;
  if (rowBytes > RowStride(static_cast<std::int32_t>(plan.ihdr.width), plan.bitCount) ||
      spng_decode_image(ctx, nullptr, 0, plan.format, SPNG_DECODE_PROGRESSIVE) != 0) {
    return 0;
  }
  return rowBytes;
}

// Paints every pixel the body did not give in the fill colour; 8-bit pictures become 24-bit.
Status FillMissingPixels(const Progress& progress, PixelBuffer* out) {
  Status status = ConvertTo24(out);
  if (!status.ok()) return status;
  const std::int32_t width = out->header.width;
  const std::int32_t height = out->header.height;
  const int channels = out->header.bitCount / 8;
  const std::size_t stride = RowStride(width, out->header.bitCount);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* p = out->pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    for (std::int32_t x = 0; x < width; ++x, p += channels) {
      if (progress.Decoded(x, y)) continue;
      p[0] = kFillBlue;
      p[1] = kFillGreen;
      p[2] = kFillRed;
      if (channels == 4) p[3] = 0;
    }
  }
  return Status::Ok();
}

// Encoding in bands. The rows are filtered as libspng filters them for the serial encode (the
// filter of each row chosen from kSaveFilters by the same sum, against the row above it), each
// band deflated on its own as a raw deflate stream that ends on a byte boundary (a sync flush,
// the last band a final block), and the streams joined behind one zlib header into one zlib
// stream whose check value combines those of the bands. A band goes out as IDAT chunks.

// Data bytes of the IDAT chunks a band is cut into.
constexpr std::size_t kIdatBytes = 256 * 1024;
// Raw (filtered) bytes of a band when the caller leaves the band's height to the codec: large
// enough that a band's flush costs nothing measurable, small enough for a few per thread.
constexpr std::size_t kBandRawBytes = 1024 * 1024;

void PutBigEndian32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<std::uint8_t>(value >> shift));
}

// Appends a chunk of |type| holding |data| (length, type, data, CRC).
void AppendChunk(std::vector<std::uint8_t>* out, const char* type, const std::uint8_t* data,
                 std::size_t length) {
  PutBigEndian32(out, static_cast<std::uint32_t>(length));
  const std::size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data, data + length);
  const uLong crc = crc32(0, out->data() + start, static_cast<uInt>(out->size() - start));
  PutBigEndian32(out, static_cast<std::uint32_t>(crc));
}

// libspng's measure of a filtered row: the sum of its bytes read as signed magnitudes.
std::int64_t FilteredSum(const std::uint8_t* filtered, std::size_t length) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < length; ++i)
    sum += filtered[i] < 128 ? filtered[i] : 256 - filtered[i];
  return sum;
}

// Row |y| (from the top) of |image| as PNG stores it: red, green, blue.
void RgbRow(const PixelView& image, std::int32_t y, std::uint8_t* row) {
  const std::int32_t width = image.header.width;
  const std::uint8_t* in =
      image.pixels.data() +
      static_cast<std::size_t>(image.header.height - 1 - y) * RowStride(width, 24);
  for (std::int32_t x = 0; x < width; ++x) {
    row[x * 3] = in[x * 3 + 2];
    row[x * 3 + 1] = in[x * 3 + 1];
    row[x * 3 + 2] = in[x * 3];
  }
}

// One band's part of the file: rows [first, end) filtered and deflated, framed as IDAT chunks
// (the zlib header before the first band's data); *check gets the Adler-32 of the band's filtered
// bytes. Returns false when zlib fails or memory cannot be had.
bool CompressPngBand(const PixelView& image, std::int32_t first, std::int32_t end, bool last,
                     std::vector<std::uint8_t>* out, uLong* check) {
  static_assert(kSaveCompressionLevel < 2, "the zlib header below is that of the fastest levels");
  const std::size_t rowBytes = static_cast<std::size_t>(image.header.width) * 3;
  // The row above (zeros above the first row, as libspng), the row, its two filterings, and the
  // data of the IDAT chunk being filled.
  std::vector<std::uint8_t> above(rowBytes, 0), row(rowBytes), sub(rowBytes + 1), up(rowBytes + 1),
      chunk(kIdatBytes);
  if (first > 0) RgbRow(image, first - 1, above.data());
  z_stream z{};
  if (deflateInit2(&z, kSaveCompressionLevel, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) return false;
  std::size_t filled = 0;
  if (first == 0) {
    // The zlib header: deflate with a 32 KiB window, the fastest-level flag, no dictionary.
    chunk[filled++] = 0x78;
    chunk[filled++] = 0x01;
  }
  *check = adler32(0, nullptr, 0);
  // Deflates |length| bytes at |data| with |flush|, a full chunk going out as it fills.
  auto deflateBytes = [&](const std::uint8_t* data, std::size_t length, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(length);
    for (;;) {
      z.next_out = chunk.data() + filled;
      z.avail_out = static_cast<uInt>(kIdatBytes - filled);
      const int result = deflate(&z, flush);
      if (result == Z_STREAM_ERROR) return false;
      const bool stuck = result == Z_BUF_ERROR && z.avail_out != 0;
      filled = kIdatBytes - z.avail_out;
      if (filled == kIdatBytes) {
        AppendChunk(out, "IDAT", chunk.data(), filled);
        filled = 0;
        continue;
      }
      // Room was left over: everything asked for is done.
      if (flush != Z_FINISH || result == Z_STREAM_END) return true;
      if (stuck) return false;
    }
  };
  const bool unfiltered = rowBytes > static_cast<std::size_t>(INT32_MAX / 128);
  bool ok = true;
  try {
    out->clear();
    out->reserve(rowBytes * static_cast<std::size_t>(end - first) / 2 + 1024);
    for (std::int32_t y = first; y < end && ok; ++y) {
      RgbRow(image, y, row.data());
      sub[0] = 1;
      up[0] = 2;
      for (std::size_t i = 0; i < rowBytes; ++i) {
        sub[i + 1] = static_cast<std::uint8_t>(row[i] - (i >= 3 ? row[i - 3] : 0));
        up[i + 1] = static_cast<std::uint8_t>(row[i] - above[i]);
      }
      // Up only when strictly better, as libspng weighs the filters in their order; a row too long
      // for libspng's sum gets no filter, as there.
      if (unfiltered) {
        sub[0] = 0;
        std::copy(row.begin(), row.end(), sub.begin() + 1);
      }
      const std::vector<std::uint8_t>& chosen =
          !unfiltered &&
                  FilteredSum(up.data() + 1, rowBytes) < FilteredSum(sub.data() + 1, rowBytes)
              ? up
              : sub;
      *check = adler32(*check, chosen.data(), static_cast<uInt>(chosen.size()));
      const bool lastRow = y + 1 == end;
      ok = deflateBytes(chosen.data(), chosen.size(),
                        !lastRow ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH));
      row.swap(above);
    }
    if (ok && filled > 0) AppendChunk(out, "IDAT", chunk.data(), filled);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  deflateEnd(&z);
  return ok;
}

// spng's write callback: passes the bytes on to the sink behind |user|.
int WriteToSink(spng_ctx*, void* user, void* data, std::size_t length) {
  auto* sink = static_cast<ByteSink*>(user);
  return sink->Write(static_cast<const std::uint8_t*>(data), length) ? 0 : SPNG_IO_ERROR;
}

}  // namespace

bool SniffPng(std::span<const std::uint8_t> head) {
  constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return head.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), head.begin());
}

bool ReadPngHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header) {
  Reader reader;
  reader.file = file;
  Context ctx = NewDecoder(&reader);
  Plan plan;
  if (!ctx || !MakePlan(ctx.get(), &plan)) return false;
  *header = BitmapInfoHeader();
  header->width = static_cast<std::int32_t>(plan.ihdr.width);
  header->height = static_cast<std::int32_t>(plan.ihdr.height);
  header->bitCount = static_cast<std::uint16_t>(plan.bitCount);
  header->clrUsed = static_cast<std::uint32_t>(plan.palette.size() / 4);
  return true;
}

bool PngFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t) {
  Reader reader;
  reader.file = file;
  Context ctx = NewDecoder(&reader);
  Plan plan;
  if (!ctx || !MakePlan(ctx.get(), &plan)) return false;
  // The first row as DecodePng decodes it.
  const std::size_t rowBytes = StartRows(ctx.get(), plan);
  if (rowBytes == 0) return reader.deadline.Passed();
  std::vector<std::uint8_t> row;
  try {
    row.resize(rowBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int result = spng_decode_row(ctx.get(), row.data(), rowBytes);
  return result == 0 || result == SPNG_EOI || reader.deadline.Passed();
}

namespace {

// The chunks read before the image data for the picture's colours, at most this many.
constexpr int kMaxColourChunks = 1000;

// The inflated payload of a zlib stream, or empty when it is corrupt or inflates to more than
// kMaxColourProfileBytes.
std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> stream) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  std::vector<std::uint8_t> out;
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  while (result == Z_OK) {
    if (out.size() >= kMaxColourProfileBytes) {
      result = Z_MEM_ERROR;
      break;
    }
    const std::size_t done = out.size();
    const std::size_t more = std::min<std::size_t>(64 * 1024, kMaxColourProfileBytes - done);
    out.resize(done + more);
    z.next_out = out.data() + done;
    z.avail_out = static_cast<uInt>(more);
    result = inflate(&z, Z_NO_FLUSH);
    out.resize(done + more - z.avail_out);
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) out.clear();
  return out;
}

// Decodes the pixels as they are stored.
Status DecodePixels(std::span<const std::uint8_t> file, PixelBuffer* out) {
  Reader reader;
  reader.file = file;
  Context ctx = NewDecoder(&reader);
  Plan plan;
  if (!ctx || !MakePlan(ctx.get(), &plan)) return Status::Error(ErrorKind::kCorrupt, "png");
  const auto width = static_cast<std::int32_t>(plan.ihdr.width);
  const auto height = static_cast<std::int32_t>(plan.ihdr.height);
  Status status = AllocatePixels(width, height, plan.bitCount, out);
  if (!status.ok()) return status;
  out->palette = std::move(plan.palette);
  out->header.clrUsed = static_cast<std::uint32_t>(out->palette.size() / 4);

  Progress progress;
  progress.interlaced = plan.ihdr.interlace_method != SPNG_INTERLACE_NONE;
  if (const std::size_t rowBytes = StartRows(ctx.get(), plan); rowBytes > 0) {
    // libspng writes a row's pixels at their final places, and (for interlaced pictures of
    // fewer than 8 bits) ORs them into the row, which therefore starts as zeros.
    const std::size_t stride = RowStride(width, plan.bitCount);
    spng_row_info info;
    while (!reader.deadline.Passed() && spng_get_row_info(ctx.get(), &info) == 0 &&
           info.row_num < plan.ihdr.height) {
      std::uint8_t* row = out->pixels.data() + (height - 1 - info.row_num) * stride;
      const int result = spng_decode_row(ctx.get(), row, rowBytes);
      if (result != 0 && result != SPNG_EOI) break;
      progress.pass = info.pass;
      progress.rows = info.scanline_idx + 1;
      if (result == SPNG_EOI) {
        progress.complete = true;
        break;
      }
    }
  }
  // A picture whose last pass is short of the seventh ends without SPNG_EOI from its last row.
  spng_row_info last;
  if (spng_get_row_info(ctx.get(), &last) == SPNG_EOI) progress.complete = true;

  Reorder(plan, out);
  if (progress.complete) return Status::Ok();
  return FillMissingPixels(progress, out);
}

// Whether the PNG encoders take |image|: 24 bits, a size, and the pixels of every row.
Status CheckSaveable(const PixelView& image) {
  const std::int32_t width = image.header.width;
  const std::int32_t height = image.header.height;
  if (image.header.bitCount != 24 || width <= 0 || height <= 0 ||
      image.pixels.size() < RowStride(width, 24) * static_cast<std::size_t>(height)) {
    return Status::Error(ErrorKind::kUnsupported, "png", image.header.bitCount);
  }
  return Status::Ok();
}

}  // namespace

// The colours of a PNG's pixels from the chunks before its image data: the iCCP profile; else
// sRGB for an sRGB chunk; else the primaries of cHRM and the curve of gAMA (a gamma within
// 0.05 of 2.2 read as the sRGB curve, as PNGs written for sRGB screens mean it).
ColourSpace PngColourSpace(std::span<const std::uint8_t> file) {
  ColourSpace space;
  std::size_t at = 8;
  for (int chunk = 0; chunk < kMaxColourChunks && at + 12 <= file.size(); ++chunk) {
    const std::uint32_t length = ReadBigEndian32(file.data() + at);
    if (length > file.size() - at - 12) break;
    const std::uint8_t* type = file.data() + at + 4;
    const std::span<const std::uint8_t> data = file.subspan(at + 8, length);
    if (std::memcmp(type, "IDAT", 4) == 0) break;
    if (std::memcmp(type, "iCCP", 4) == 0) {
      // A name of 1 to 79 bytes, its terminating zero, the compression method (0), the stream.
      const auto end = std::find(data.begin(), data.begin() + std::min<std::size_t>(80, length), 0);
      const std::size_t nameBytes = static_cast<std::size_t>(end - data.begin());
      if (nameBytes < length && nameBytes + 2 <= length && data[nameBytes + 1] == 0) {
        space.profile = Inflate(data.subspan(nameBytes + 2));
      }
      return space;  // a profile that does not inflate: drawn as sRGB
    }
    if (std::memcmp(type, "sRGB", 4) == 0) return ColourSpace();
    if (std::memcmp(type, "gAMA", 4) == 0 && length == 4) {
      const std::uint32_t gamma = ReadBigEndian32(data.data());
      const double exponent = gamma > 0 ? 100000.0 / gamma : 0;
      space.gamma = exponent > 0 && std::fabs(exponent - 2.2) > 0.05 ? exponent : 0;
    }
    if (std::memcmp(type, "cHRM", 4) == 0 && length == 32) {
      space.hasPrimaries = true;
      for (int i = 0; i < 8; ++i) {
        space.primaries[i] = ReadBigEndian32(data.data() + 4 * i) / 100000.0;
      }
    }
    at += std::size_t{length} + 12;
  }
  return space;
}

Status DecodePng(std::span<const std::uint8_t> file, PixelBuffer* out) {
  const Status status = DecodePixels(file, out);
  if (status.ok()) ConvertToSrgb(PngColourSpace(file), out);
  return status;
}

Status EncodePng(const PixelView& image, ByteSink* sink) {
  if (Status status = CheckSaveable(image); !status.ok()) return status;
  const std::int32_t width = image.header.width;
  const std::int32_t height = image.header.height;
  const std::size_t stride = RowStride(width, 24);
  Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  std::vector<std::uint8_t> row;
  try {
    row.resize(static_cast<std::size_t>(width) * 3);
  } catch (const std::bad_alloc&) {
    return Status::Error(ErrorKind::kNoMemory, "png", static_cast<std::uint64_t>(width) * 3);
  }
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  if (!ctx || spng_set_png_stream(ctx.get(), WriteToSink, sink) != 0 ||
      spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, kSaveCompressionLevel) != 0 ||
      spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, kSaveFilters) != 0 ||
      spng_set_ihdr(ctx.get(), &ihdr) != 0 ||
      spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                        SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
    return Status::Error(ErrorKind::kOther, "png");
  }
  int result = 0;
  for (std::int32_t y = 0; y < height && result == 0; ++y) {
    const std::uint8_t* in =
        image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    for (std::int32_t x = 0; x < width; ++x) {
      row[x * 3] = in[x * 3 + 2];
      row[x * 3 + 1] = in[x * 3 + 1];
      row[x * 3 + 2] = in[x * 3];
    }
    result = spng_encode_row(ctx.get(), row.data(), row.size());
  }
  if (result != SPNG_EOI) {
    return Status::Error(ErrorKind::kOther, "png", static_cast<std::uint64_t>(result));
  }
  return Status::Ok();
}

Status EncodePngBands(const PixelView& image, const EncodeBands& bands, ByteSink* sink) {
  if (Status status = CheckSaveable(image); !status.ok()) return status;
  const std::int32_t width = image.header.width;
  const std::int32_t height = image.header.height;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3 + 1;
  const std::int32_t bandRows =
      bands.bandRows > 0
          ? bands.bandRows
          : static_cast<std::int32_t>(std::max<std::size_t>(1, kBandRawBytes / rowBytes));
  const std::int32_t bandCount =
      static_cast<std::int32_t>((std::int64_t{height} + bandRows - 1) / bandRows);
  std::vector<uLong> checks(static_cast<std::size_t>(bandCount));
  std::vector<std::uint8_t> head = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::uint8_t ihdr[13] = {};
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
  }
  ihdr[8] = 8;  // bits per sample
  ihdr[9] = 2;  // truecolour; compression, filter and interlace methods 0
  AppendChunk(&head, "IHDR", ihdr, sizeof ihdr);
  if (!sink->Write(head.data(), head.size())) return Status::Error(ErrorKind::kOther, "png");

  uLong check = adler32(0, nullptr, 0);
  const auto compress = [&](std::int32_t band, std::vector<std::uint8_t>* bytes) {
    const std::int32_t first = band * bandRows;
    const std::int32_t end =
        static_cast<std::int32_t>(std::min<std::int64_t>(height, std::int64_t{first} + bandRows));
    return CompressPngBand(image, first, end, band == bandCount - 1, bytes,
                           &checks[static_cast<std::size_t>(band)]);
  };
  const auto write = [&](std::int32_t band, const std::vector<std::uint8_t>& bytes) {
    const std::int32_t first = band * bandRows;
    const std::int64_t rows =
        std::min<std::int64_t>(height, std::int64_t{first} + bandRows) - first;
    check = adler32_combine(check, checks[static_cast<std::size_t>(band)],
                            static_cast<z_off_t>(rows * static_cast<std::int64_t>(rowBytes)));
    return sink->Write(bytes.data(), bytes.size());
  };
  if (!EncodeBandsInOrder(bandCount, bands.threads, compress, write)) {
    return Status::Error(ErrorKind::kOther, "png");
  }
  std::vector<std::uint8_t> tail;
  std::uint8_t trailer[4];
  for (int i = 0; i < 4; ++i) trailer[i] = static_cast<std::uint8_t>(check >> (24 - 8 * i));
  AppendChunk(&tail, "IDAT", trailer, sizeof trailer);
  AppendChunk(&tail, "IEND", nullptr, 0);
  if (!sink->Write(tail.data(), tail.size())) return Status::Error(ErrorKind::kOther, "png");
  return Status::Ok();
}

}  // namespace tilora::codec
