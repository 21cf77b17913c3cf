// The image library: identifies, loads, converts, resizes, creates and saves pictures.
//
// Pictures are held by the library and named by an ImageHandle (0: no image). Pixels follow the
// bottom-up bitmap layout: the first stored row is the picture's bottom row, bytes blue, green,
// red; rows of 8- and 24-bit pictures are padded to a multiple of 4 bytes, rows of 32-bit pictures
// (blue, green, red, one ignored byte) need none. 8-bit pictures carry a palette of at most 256
// colours and report 8 bits per pixel so that callers convert them with ImgTo24Bit.
//
// Rule for every loader: whether a file loads is decided by its kind, its header and whether its
// body gives a first row. ImgLoad succeeds when the kind is known, the header is valid and within
// the limits below, and the codec's cheap probe finds that at least one row decodes (a body that
// gives none, such as a download cut short right after its header, fails like a broken header);
// the body is decoded when the pixels are first needed (ImgDecode, ImgTo24Bit, ImgResize, a save).
// A body that is cut short or corrupt later gives a picture decoded as far as its data goes,
// every pixel not decoded being kFillBlue/kFillGreen/kFillRed; a JPEG's is drawn as libjpeg
// decodes it (corrupt data as libjpeg repairs it, libjpeg's mid-grey where the data runs out).
// It never gives "no image" after a successful load, never crashes, never reads outside a buffer.
//
// Limits (limits.h; every file is untrusted). The kind is sniffed from the content, never the
// name. A file over kMaxFileBytes is refused before it is read. Before any allocation the header
// must give a width and height of at least 1 and, in 64-bit arithmetic, at most kMaxPixels
// pixels and kMaxDecodeBytes of decoded pixels; a multi-scan JPEG's coefficients count against
// kMaxDecodeBytes too, which also caps libjpeg's own memory. A multi-scan JPEG shows at most its
// first kMaxJpegScans scans. A PNG's ancillary chunks other than tRNS (text, profiles, Exif) are
// skipped unread; any other chunk but image data longer than kMaxPngChunkBytes refuses the file.
// The profile, gAMA and cHRM chunks are read apart for the picture's colours (below). An
// embedded colour profile larger than kMaxColourProfileBytes, or one Little CMS refuses, is
// ignored: the picture is drawn as sRGB, never refused.
// A GIF may hold kMaxGifExtensions extension records before its first frame (more refuse it),
// and only records up to that frame are read. Every decode and every resize has kDecodeDeadline
// of wall-clock time, checked in the codecs' callbacks and the library's own loops: past it the
// work ends and the pixels not done yet are the fill colour, as for a body cut short.
//
// Picture kinds: each kind is one codec (<kind>_codec.cc) and one row of the table of picture
// kinds (codec.h, codec_table.cc): its signature, header reader, decoder, an optional scaled
// decoder (JPEG's DCT scaling, libwebp's scaler, HEIF thumbnails; used by ImgResize), an optional
// encoder with the extension of its files, its orientation rule and the names a search summary
// gives it. The table also names kinds the library does not read (ImgPictureKindNames). WebP,
// HEIF and TIFF are read only.
//
// Colours: a picture is drawn in sRGB. The colour profile a JPEG (APP2), PNG (iCCP; else gAMA
// and cHRM), WebP (ICCP), HEIF (colr: a profile, or nclx primaries and curve) or TIFF (tag
// 34675) carries converts its decoded pixels, after any scaled decode (colour_profile.h); a
// picture with no profile or an sRGB one keeps its decoded pixels byte for byte.
//
// Orientation: a picture is shown upright. The Exif orientation a JPEG (APP1), PNG (eXIf), WebP
// (EXIF chunk) or TIFF file carries is read at load time, as its row's orientation rule says; the
// header then gives the turned size (the sides swap for the four orientations that turn by 90
// degrees) and the decoded pixels are turned to match, after any scaled decode. HEIF pictures
// come turned from their decoder. The core goes through the table alone:
// handle_table.cc names the images, lazy_decode.cc reads files and decodes them when first
// needed, resample.cc is the area filter, image_save.cc encodes into a file written atomically,
// pixel_buffer.cc holds the row layout and buffer helpers, image.cc the calls below.
//
// Thread safety: the handle table is safe to use from several threads; one image must not be
// used by two threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/limits.h"
#include "base/status.h"

namespace tilora {

using ImageHandle = std::uint32_t;  // 0 names no image

// The kinds of picture file, decided from the content, never the file name.
enum ImageKind : int {
  kKindNone = 0,
  kKindBmp = 1,
  kKindJpeg = 2,
  kKindPng = 3,
  kKindGif = 4,
  kKindWebp = 5,  // still or animated (first frame)
  kKindHeif = 6,  // HEIC, HEIF and AVIF: one container, one kind
  kKindTiff = 7,  // first page
};

// The 40-byte bitmap information header, little-endian as stored in a BMP file.
// Callers read width (offset 4), height (offset 8, positive) and bitCount (offset 14).
#pragma pack(push, 1)
struct BitmapInfoHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

// The library's description of an image's pixels. It stays current: after ImgResize or
// ImgTo24Bit the same record describes the new pixels, without a new ImgDecode.
struct ImageRecord {
  std::size_t dataSize = 0;                 // bytes of pixel data; callers stop reading at it
  const BitmapInfoHeader* header = nullptr;  // owned by the image
  std::uint8_t* pixels = nullptr;            // first byte of the bottom row; owned by the image
};

// A rectangle of an image's pixels: columns left..right-1 and stored rows bottom..top-1 (row 0 is
// the picture's bottom row); empty when a low end is not below its high end.
struct ImageRegion {
  std::int32_t left = 0, bottom = 0, right = 0, top = 0;
  bool Empty() const { return left >= right || bottom >= top; }
  bool operator==(const ImageRegion&) const = default;
};

// Bytes of one stored row of a picture |width| pixels wide at |bitCount| bits per pixel:
// padded to a multiple of 4 for 8 and 24 bits, unpadded for 32 bits.
std::size_t RowStride(std::int64_t width, int bitCount);

// Returns the kind of the file at |path| (one the library reads) from its first bytes,
// or kKindNone when it is no picture the library reads or cannot be opened.
ImageKind ImgIdentify(const std::string& path);

// A kind of picture file as its technical name and its files' names tell it, for counting files
// by what their names say they are.
struct PictureKindName {
  const char* name;        // the kind's technical name ("HEIC", "JPEG XL"); static
  const char* extensions;  // its file name extensions, lower case, separated by blanks; static
  bool read;               // whether the library reads the kind
};

// The names of every kind of picture file the table of picture kinds has (those the library
// reads and those it does not), in the table's order; a kind may go by more than one name (HEIC
// and AVIF are one kind). Never fails.
std::vector<PictureKindName> ImgPictureKindNames();

// Loads the file at |path| as a picture of |kind|: reads it (at most kMaxFileBytes) and checks
// its header. Returns the new image, or 0 when the file cannot be read, is not of that kind,
// its header is invalid or over the limits, or not one row of its body decodes. The caller
// releases it with ImgFree.
ImageHandle ImgLoad(ImageKind kind, const std::string& path);

// Identifies |path| and loads it with the loader of its kind. Returns true exactly when the kind
// is a picture kind; *image is then the loader's result (possibly 0). On false *image is untouched.
bool LoadPicture(const std::string& path, ImageHandle* image);

// Copies the image's header into *header. Returns false (leaving it untouched) for no image.
bool ImgGetHeader(ImageHandle image, BitmapInfoHeader* header);

// Decodes the image if it is not decoded yet and returns its record, owned by the image and valid
// until ImgFree. Returns nullptr for no image or when its pixels cannot be had (memory).
ImageRecord* ImgDecode(ImageHandle image);

// Converts an image of fewer than 24 bits per pixel to 24 bits in place; other images are left
// as they are. Returns false for no image or when memory cannot be had.
bool ImgTo24Bit(ImageHandle image);

// Resamples the image in place to |width| x |height| (either may be 0) with an area-averaging
// filter, keeping its depth (8-bit images become 24-bit). A JPEG, WebP or HEIF picture whose
// pixels have not been needed yet is first decoded at a smaller size that still covers the new
// one (the smallest DCT scale M/8, libwebp's scaler, a covering thumbnail), so shrinking before
// the first ImgDecode is much cheaper (and gives its own, equally fixed, pixels).
// With |needed| (a region of the new size), only the pixels inside it are sure to be those the
// call without it gives; the others may be anything. The decode and the filter then do only the
// work those pixels need (a JPEG decodes only the rows and columns that feed them, none when the
// region is empty), and the same calls still give the same pixels.
// Returns false for no image, a negative size or a size over the limits; the image is then
// unchanged.
bool ImgResize(ImageHandle image, int width, int height, const ImageRegion* needed = nullptr);

// Releases the image. 0 and unknown handles are ignored.
void ImgFree(ImageHandle image);

// Makes a new image from a bitmap information header and bottom-up pixel rows, copying the
// pixels; the caller keeps |pixels|. 24- and 32-bit headers take |pixels| in the row layout above;
// an 8-bit header takes |palette| (clrUsed entries of blue, green, red, 0; 256 when clrUsed is 0).
// Returns 0 for an unsupported header or a size over the limits.
ImageHandle ImgCreate(const BitmapInfoHeader& header, const std::uint8_t* pixels,
                      const std::uint8_t* palette = nullptr);

// Makes an image of a 24-bit |header| that borrows |pixels| (rows as for ImgCreate) instead of
// copying them: the caller keeps them alive and unchanged until ImgFree. Saves read them in
// place; ImgResize first makes a copy of its own. Returns 0 as ImgCreate does.
ImageHandle ImgCreateBorrowed(const BitmapInfoHeader& header, const std::uint8_t* pixels);

// Write the image to |path|: through a temporary file beside it, given its name only when
// complete, so no half-written file is ever left under a final name. With |writtenPath| null an
// existing file is replaced; otherwise no file is ever replaced: the first free name of |path|,
// "stem_1.ext", "stem_2.ext", ... is taken and *writtenPath gets it (empty on failure). The file
// is encoded straight into the temporary file: a save needs no memory the size of the file.
// Returns the reason on failure (no image, folder missing, disk full, ...).
Status ImgSaveBmp(const std::string& path, ImageHandle image,  // 24-bit, bottom-up
                  std::string* writtenPath = nullptr);
Status ImgSaveJpeg(const std::string& path, ImageHandle image, int quality,  // quality 1..100
                   std::string* writtenPath = nullptr);
Status ImgSavePng(const std::string& path, ImageHandle image, std::string* writtenPath = nullptr);
Status ImgSaveGif(const std::string& path, ImageHandle image,  // one 256-colour frame
                  std::string* writtenPath = nullptr);

// Writes the image to |path| as a picture of |kind|, as the saves above do; |quality| (1..100)
// is for JPEG, ignored by the other kinds. Returns kUnsupported for a kind the library only
// reads (or no kind), and otherwise what the save of that kind returns.
Status ImgSave(ImageKind kind, const std::string& path, ImageHandle image, int quality,
               std::string* writtenPath = nullptr);

// The extension ("jpg", without the dot) of the files ImgSave writes for |kind|, or nullptr for a
// kind the library only reads (or no kind). The string is static.
const char* ImgSaveExtension(ImageKind kind);

}  // namespace tilora
