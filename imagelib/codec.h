// Internal interface between the image library's core and its file-format codecs.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "imagelib/imagelib.h"
#include "imagelib/limits.h"
#include "base/large_memory.h"
#include "base/status.h"

namespace tilora::codec {

// The limits in force on the calling thread: those of the innermost ScopedDecodeBounds, else the
// thread's own (the constants unless SetLimitsForTesting changed them).
using Limits = DecodeLimits;
const Limits& ActiveLimits();

// Replaces the calling thread's own limits, in force where no ScopedDecodeBounds is (Limits()
// restores the constants). For tests and fuzz targets, which decode on their own thread.
void SetLimitsForTesting(const Limits& limits);

// Replaces the calling thread's own deadline clock (nullptr restores its CPU time), as
// SetLimitsForTesting.
using tilora::DeadlineClock;
void SetDeadlineClockForTesting(DeadlineClock clock);

// The CPU time one decode or resize may take on its thread, from its construction on: a pause of
// the process changes nothing. Passed() is cheap enough to call once per row and must be called
// on the thread that made the object; it is also true once the stop flag of the bounds in force
// at the construction is set. Work that finds it true ends there, the rest of its pixels being
// fill. The thread's CPU clock (a system call) is read only when the steady clock (which is not)
// says the budget may be spent: a thread uses no more CPU time than passes.
class Deadline {
 public:
  Deadline();
  bool Passed() const;

 private:
  std::chrono::steady_clock::time_point end_;
  DeadlineClock clock_ = nullptr;
  const std::atomic<bool>* stop_ = nullptr;
  // The last reading of the thread's CPU clock and the steady clock's time then.
  mutable std::chrono::steady_clock::time_point cpuRead_;
  mutable std::chrono::steady_clock::time_point steadyRead_;
};

// The region of a decoded picture a caller needs, as a function of the size the decode gives
// (width, height, in the stored orientation): a scaled decode learns its size only once it reads
// the file.
using PartNeeded = std::function<ImageRegion(std::int32_t width, std::int32_t height)>;

// The bytes of a picture's pixels: a large picture's in huge pages (base/large_memory.h).
using PixelBytes = std::vector<std::uint8_t, LargeAllocator<std::uint8_t>>;

// Pixels of one image in the library's layout (see imagelib.h): bitCount 8 (palette), 24 or 32,
// rows bottom-up, RowStride(width, bitCount) bytes each.
struct PixelBuffer {
  BitmapInfoHeader header;             // width, height (positive), bitCount; sizeImage = pixels.size()
  PixelBytes pixels;
  std::vector<std::uint8_t> palette;   // 8-bit only: 4 bytes per entry (blue, green, red, 0)
};

// Pixels to encode, in the layout of PixelBuffer, held by someone else (a PixelBuffer, or a
// caller's buffer lent to a borrowed image).
struct PixelView {
  PixelView(const PixelBuffer& image) : header(image.header), pixels(image.pixels) {}  // NOLINT
  PixelView(const BitmapInfoHeader& header, std::span<const std::uint8_t> pixels)
      : header(header), pixels(pixels) {}
  BitmapInfoHeader header;
  std::span<const std::uint8_t> pixels;
};

// Where an encoder puts the bytes of a file, in order. Write returns false when they could not be
// kept (a full disk, no memory); the encoder then stops and returns an error.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

// A sink that appends to a vector it does not own.
class VectorSink final : public ByteSink {
 public:
  explicit VectorSink(std::vector<std::uint8_t>* out) : out_(out) {}
  bool Write(const std::uint8_t* data, std::size_t size) override;

 private:
  std::vector<std::uint8_t>* out_;
};

// What each codec offers. All take the whole file in memory (at most kMaxFileBytes).
//
// Sniff*: whether the first bytes of a file carry the kind's signature (a few bytes; |head| may
// be shorter than the signature, which is then no match).
// Read*Header: checks the signature and the header; fills *header (width, height, the bitCount
// the decode will give: 8, 24 or 32). Returns false for a file of another kind, an invalid
// header, a size of 0, or more than kMaxPixels / kMaxDecodeBytes.
// Decode*: decodes the body into *out, whose header matches Read*Header's. A body that is cut
// short or corrupt, or whose decode outlives its Deadline, is decoded as far as it goes, the rest
// of the pixels being the fill colour of limits.h (JPEG: as libjpeg decodes it, see
// jpeg_codec.cc), and still returns OK. Returns an error only
// when the header no longer reads or memory cannot be had. Never reads outside |file|.
//
// Encode*: encodes a 24-bit image (the only depth callers save) into |sink| as it goes, so that
// a file is written without holding it whole. On an error the sink may have part of the file.
// The overloads taking a vector fill it with the whole file (empty on an error).
//
// *FirstRowDecodes: the load-time probe of whether the decode gives any row of the picture at
// all: it decodes the first row (or the first band the decoder gives, the first pixel of a BMP,
// or checks the structure where the decoder works in one call) and nothing more. |file| is the
// file's first bytes, |fileSize| the size of the whole file; a probe that finds the bytes too few
// returns false, for the caller to try again with the whole file. A probe that outlives its
// Deadline returns true: a decode ended by its deadline is a picture cut short, not one that fails
// to load.
bool SniffBmp(std::span<const std::uint8_t> head);
bool ReadBmpHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header);
Status DecodeBmp(std::span<const std::uint8_t> file, PixelBuffer* out);
bool BmpFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t fileSize);
Status EncodeBmp(const PixelView& image, ByteSink* sink);
Status EncodeBmp(const PixelView& image, std::vector<std::uint8_t>* out);

bool SniffJpeg(std::span<const std::uint8_t> head);
bool ReadJpegHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header);
Status DecodeJpeg(std::span<const std::uint8_t> file, PixelBuffer* out);
bool JpegFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t fileSize);
Status EncodeJpeg(const PixelView& image, int quality, ByteSink* sink);
Status EncodeJpeg(const PixelView& image, int quality, std::vector<std::uint8_t>* out);
// Decodes at scaleNumerator/8 of the picture's size (1..8; libjpeg's DCT scaling, each side
// rounded up), otherwise as DecodeJpeg: *out gets the scaled size. Returns an error for a scale
// outside 1..8.
Status DecodeJpegScaled(std::span<const std::uint8_t> file, int scaleNumerator, PixelBuffer* out);
// Decodes at the smallest scale M/8 that still covers width x height (JpegScaleFor), the whole
// picture when no smaller one does; *out gets the size decoded. The JPEG row's scaled decode.
Status DecodeJpegCovering(std::span<const std::uint8_t> file, std::int32_t width,
                          std::int32_t height, PixelBuffer* out);
// As DecodeJpegCovering, decoding only the part |needed| names for the size decoded (see
// PartNeeded): the rows above it are skipped, those below it not read, the columns beside it cut
// off, each with the margin libjpeg's upsampling and smoothing need, so that the part's pixels
// are those of the whole decode, on damaged data too. The rest of the picture is the fill colour.
// Where the part's decode may differ (a libjpeg error, a first row found corrupt) the whole picture
// is decoded instead, giving the whole decode's pixels there too.
Status DecodeJpegCoveringPart(std::span<const std::uint8_t> file, std::int32_t width,
                              std::int32_t height, const PartNeeded& needed, PixelBuffer* out);
// The smallest scale M/8 (1..8) at which a width x height picture, each side rounded up, still
// covers targetWidth x targetHeight; 8 when none smaller does.
int JpegScaleFor(std::int64_t width, std::int64_t height, std::int64_t targetWidth,
                 std::int64_t targetHeight);

bool SniffPng(std::span<const std::uint8_t> head);
bool ReadPngHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header);
Status DecodePng(std::span<const std::uint8_t> file, PixelBuffer* out);
bool PngFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t fileSize);
Status EncodePng(const PixelView& image, ByteSink* sink);
Status EncodePng(const PixelView& image, std::vector<std::uint8_t>* out);

// Encoding in bands, for large images on several threads: the rows cut into bands of |bandRows|
// rows (0: the codec's choice; the last band holds the rest) compressed on up to |threads|
// threads at once and joined in order into one file that decodes to the same pixels as the
// serial encode. The bytes differ from the serial encode's; a failure is as for Encode*.
struct EncodeBands {
  std::int32_t bandRows = 0;
  int threads = 1;
};
// PNG: each band one deflate stream ending on a byte boundary, the rows filtered as EncodePng
// filters them, the streams joined into one zlib stream.
Status EncodePngBands(const PixelView& image, const EncodeBands& bands, ByteSink* sink);
// JPEG: a restart marker at the start of each band but the first (bandRows a multiple of 8, the
// height of a block; others are rounded up to one), each band compressed with the tables of
// EncodeJpeg; the file is byte for byte that of EncodeJpegWithRestarts at the same band height.
Status EncodeJpegBands(const PixelView& image, int quality, const EncodeBands& bands,
                       ByteSink* sink);
// EncodeJpeg with a restart marker every |restartRows| rows (a multiple of 8), on one thread.
Status EncodeJpegWithRestarts(const PixelView& image, int quality, std::int32_t restartRows,
                              ByteSink* sink);

bool SniffGif(std::span<const std::uint8_t> head);
bool ReadGifHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header);
Status DecodeGif(std::span<const std::uint8_t> file, PixelBuffer* out);
bool GifFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t fileSize);
Status EncodeGif(const PixelView& image, ByteSink* sink);
Status EncodeGif(const PixelView& image, std::vector<std::uint8_t>* out);

// WebP (webp_codec.cc): still pictures, and the first frame of an animated one on its canvas
// (what the frame leaves uncovered is the fill colour). A picture with alpha decodes to 32 bits
// with the fourth byte 0, as PNG does; others to 24 bits. The body is decoded incrementally, so
// a file cut short keeps the rows decoded before the cut.
bool IsWebp(std::span<const std::uint8_t> head);  // "RIFF" size "WEBP"
bool ReadWebpHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header);
Status DecodeWebp(std::span<const std::uint8_t> file, PixelBuffer* out);
bool WebpFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t fileSize);
// Decodes a still picture without alpha straight at width x height (libwebp's own scaler) when
// that is smaller than the picture on both sides, otherwise as DecodeWebp (a picture with alpha
// too, so that the colour under its transparent pixels is the same at every size); *out gets the
// size decoded. Returns an error for a size below 1.
Status DecodeWebpScaled(std::span<const std::uint8_t> file, std::int32_t width, std::int32_t height,
                        PixelBuffer* out);
// The payload of the file's EXIF chunk (a TIFF structure), pointing into |file|; empty when the
// file has none or is no WebP.
std::span<const std::uint8_t> WebpExifChunk(std::span<const std::uint8_t> file);

// HEIF (heif_codec.cc): HEIC and AVIF files, the primary picture (at most 32768 pixels a side).
// libheif applies the file's own crop, rotation and mirroring (the header's size is the cropped
// and turned one), so an Exif orientation never applies on top (see exif.h). Alpha as for PNG.
// libheif decodes in one call: the deadline is checked around it, not within it; the size limits
// bound it instead.
bool IsHeif(std::span<const std::uint8_t> head);  // an "ftyp" box of a HEIF or AVIF brand
bool ReadHeifHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header);
Status DecodeHeif(std::span<const std::uint8_t> file, PixelBuffer* out);
// The probe of HEIF files is structural (libheif decodes in one call, all or nothing): every
// top-level box, and every item's data extent, lies within the file.
bool HeifFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t fileSize);
// Decodes the smallest embedded thumbnail that covers width x height, or else the picture, reduced
// by the largest whole factor that still covers it (each pixel the rounded mean of its block, the
// blocks at the right and bottom edges cut short); *out gets the size decoded (the caller
// resizes). Returns an error for a size below 1.
Status DecodeHeifScaled(std::span<const std::uint8_t> file, std::int32_t width, std::int32_t height,
                        PixelBuffer* out);
// As DecodeHeifScaled, but only the part |needed| names (see PartNeeded) must be right: the tiles
// of a grid picture that no pixel of the part reads are not decoded (the rest of *out is then
// whatever libheif makes of flat stand-ins for them). The pixels of the part are those of
// DecodeHeifScaled.
Status DecodeHeifScaledPart(std::span<const std::uint8_t> file, std::int32_t width,
                            std::int32_t height, const PartNeeded& needed, PixelBuffer* out);
// HEVC is decoded by libavcodec when the build has it (the tiles of a grid picture decoded ahead
// on several threads, each by a decoder of its own), else by libheif's own decoder. For tests:
// use libheif's own decoder on the calling thread; how many tiles the last decode on the calling
// thread took from those decoded ahead.
void UseLibheifHevcDecoderForTesting(bool use);
int HeifTilesDecodedAheadForTesting();
// How many tiles the last decode on the calling thread stood in for (see DecodeHeifScaledPart).
int HeifTilesStoodInForTesting();

// TIFF (tiff_codec.cc): the first page, strips or tiles, every colour model and compression
// libtiff converts to RGBA, and grey, RGB and CMYK samples of any depth up to 32 bits (floats
// too); CMYK through its profile when it has one; Group 3 fax rows with or without EOL codes.
// Pixels stay in stored order: the Orientation tag is for exif.h to apply. Extra alpha gives 32
// bits as for PNG. libtiff's messages are silenced; a band of rows that does not decode is the
// fill colour.
// "II*\0" or "MM\0*", and BigTIFF's "II+\0" or "MM\0+".
bool IsTiff(std::span<const std::uint8_t> head);
bool ReadTiffHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header);
Status DecodeTiff(std::span<const std::uint8_t> file, PixelBuffer* out);
bool TiffFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t fileSize);

// The reading of a kind's stored orientation (exif.h): the Orientation tag its files carry, as
// 1..8. Returns kOrientationNormal (1) when the file has none.
using OrientationRule = int (*)(std::span<const std::uint8_t> file);

// A kind's technical name as a search summary names it ("HEIC") and the file name extensions
// that suggest it (lower case, separated by blanks): how a file the library does not read is
// counted by what its name says it is.
struct SearchName {
  const char* name = nullptr;
  const char* extensions = nullptr;
};

// One row of the table of picture kinds (codec_table.cc): everything the library knows of a kind
// of picture file. The core sniffs, loads, decodes, turns and saves through these rows alone, so
// a new kind of picture is a codec file with the functions above and a row in codec_table.cc.
// A kind the library does not read (JPEG XL, camera raw, ...) has a row with only its name and
// search names: kind kKindNone and no functions.
struct Codec {
  ImageKind kind = kKindNone;  // kKindNone for a kind the library does not read
  const char* name = nullptr;  // short lower-case name ("png"), the detail of the codec's errors
  bool (*sniff)(std::span<const std::uint8_t> head) = nullptr;
  bool (*readHeader)(std::span<const std::uint8_t> file, BitmapInfoHeader* header) = nullptr;
  Status (*decode)(std::span<const std::uint8_t> file, PixelBuffer* out) = nullptr;
  // Whether the decode gives any row at all (see *FirstRowDecodes): a picture that gives none
  // fails to load, so that a slot learns it when the picture's header is read.
  bool (*firstRowDecodes)(std::span<const std::uint8_t> file, std::uint64_t fileSize) = nullptr;
  // Decodes a picture that still covers width x height (both at least 1, in the stored
  // orientation) but may be smaller than the whole: JPEG's DCT scaling, libwebp's scaler, a HEIF
  // thumbnail. *out gets the size decoded, between the asked size and the whole picture's on each
  // side; the caller resamples the rest of the way. nullptr when the kind has no cheaper way to
  // a smaller picture. ImgResize uses it for pictures not decoded yet.
  Status (*decodeScaled)(std::span<const std::uint8_t> file, std::int32_t width,
                         std::int32_t height, PixelBuffer* out) = nullptr;
  // As decodeScaled, but only the part |needed| names must be right: the rest of *out may be the
  // fill colour. nullptr when the kind decodes no less for a part (decodeScaled is used then).
  Status (*decodeScaledPart)(std::span<const std::uint8_t> file, std::int32_t width,
                             std::int32_t height, const PartNeeded& needed,
                             PixelBuffer* out) = nullptr;
  // Encodes a 24-bit image into |sink|; |quality| (1..100) is for lossy kinds, ignored by the
  // others. nullptr for a kind that is read only.
  Status (*encode)(const PixelView& image, int quality, ByteSink* sink) = nullptr;
  // Encodes as encode does, in bands on several threads (see EncodeBands): the same pixels, other
  // bytes. nullptr for a kind whose encode cannot be split.
  Status (*encodeBands)(const PixelView& image, int quality, const EncodeBands& bands,
                        ByteSink* sink) = nullptr;
  const char* extension = nullptr;  // of a saved file, without the dot; nullptr without an encoder
  // How the file's own orientation applies to the decoded pixels: the rule that reads it, or
  // nullptr when the pixels are shown as decoded (no orientation is stored, or the decoder has
  // already turned them).
  OrientationRule orientation = nullptr;
  // The kind's names for a search summary (one kind may go by two: HEIC and AVIF); unused
  // entries have no name.
  SearchName searchNames[2] = {};
};

// The row of |kind|, or nullptr when no row reads it (kKindNone included).
const Codec* FindCodec(ImageKind kind);

// Whether every row that reads its kind has every function a load and a decode need, an encoder
// goes with an extension, and a row that does not read its kind has none of them. (Checked by a
// test: a sanitizer build cannot compare functions' addresses at compile time.)
bool CodecTableIsWhole();

// The kind of a file from its first bytes (kKindNone when no codec's signature matches).
ImageKind SniffKind(std::span<const std::uint8_t> head);

// Checks width x height at bitCount against the pixel and decode-memory limits (kMaxPixels and
// kMaxDecodeBytes unless scaled down), in 64-bit arithmetic.
bool SizeWithinLimits(std::int64_t width, std::int64_t height, int bitCount);

// Fills *out's header for a width x height picture at bitCount and allocates its pixels:
// 24 and 32 bits start as the fill colour, 8 bits as index 0 (palette left to the caller).
// Returns an error when memory cannot be had or the size is over the limits.
Status AllocatePixels(std::int32_t width, std::int32_t height, int bitCount, PixelBuffer* out);

// Converts an 8-bit palette image to 24 bits in place (indices past the palette give the fill
// colour); 24- and 32-bit images are left as they are. A palette codec whose body is cut short
// converts its result with this and then paints the pixels it could not decode in the fill colour.
Status ConvertTo24(PixelBuffer* image);

}  // namespace tilora::codec
