// Exif orientation of the image library: reads the Orientation tag a camera leaves in a picture
// file, and turns decoded pixels the way it says.
//
// Reading is strictly bounded: only the metadata before the picture data is walked (a JPEG's
// segments up to its first scan, a PNG's chunks up to its first image data), every offset is
// checked against the bytes at hand, and the segments, chunks and IFD entries looked at are
// capped, so a hostile file costs a few hundred steps at most. Nothing here decodes pixels.
#pragma once

#include <cstdint>
#include <span>

#include "imagelib/codec.h"

namespace tilora::codec {

// The eight orientations of the Exif Orientation tag: how the stored pixels must be turned to
// show the picture upright. The name says where the stored first row and first column belong.
enum Orientation : int {
  kOrientationNormal = 1,      // top row at the top, first column at the left
  kOrientationMirror = 2,      // mirrored left to right
  kOrientationRotate180 = 3,   // upside down
  kOrientationFlip = 4,        // mirrored top to bottom
  kOrientationTranspose = 5,   // rows become columns: mirrored along the main diagonal
  kOrientationRotate90 = 6,    // shown turned 90 degrees clockwise
  kOrientationTransverse = 7,  // mirrored along the other diagonal
  kOrientationRotate270 = 8,   // shown turned 90 degrees counter-clockwise
};

// Reads the Orientation tag (0x0112) of IFD0 from a TIFF structure (the payload of an Exif
// segment or chunk, or a TIFF file), either byte order. A leading "Exif\0\0" is skipped.
// Returns 1..8, or kOrientationNormal when the tag is absent, malformed or out of range.
int ReadTiffOrientation(std::span<const std::uint8_t> tiff);

// The orientation stored in a JPEG's APP1 Exif segment, found among its first segments only
// (up to the first scan, at most a few dozen segments). kOrientationNormal when there is none.
int JpegOrientation(std::span<const std::uint8_t> file);

// The orientation stored in a PNG's eXIf chunk before the image data, or in a tEXt or zTXt chunk
// "Raw profile type exif" there (as ImageMagick keeps Exif; its text read up to a bound).
// kOrientationNormal when there is none.
int PngOrientation(std::span<const std::uint8_t> file);

// The orientation stored in a WebP's EXIF chunk. kOrientationNormal when there is none.
int WebpOrientation(std::span<const std::uint8_t> file);

// The orientation still to apply to the decoded pixels of a file of |kind|, by the orientation
// rule of its row in the table of picture kinds (codec.h): the stored tag for JPEG, PNG, WebP and
// TIFF; kOrientationNormal for HEIF, whose decoder has already turned the picture, and for every
// other kind (kKindNone included).
int OrientationToApply(ImageKind kind, std::span<const std::uint8_t> file);

// The size of a width x height picture once turned to |orientation|: the sides swap for 5..8.
// Orientations outside 1..8 count as kOrientationNormal.
void OrientedSize(int orientation, std::int32_t width, std::int32_t height,
                  std::int32_t* orientedWidth, std::int32_t* orientedHeight);

// The region of a width x height stored picture (its size before the turn) whose pixels the
// region |shown| of the picture turned to |orientation| shows: the same rectangle seen from the
// stored side. An empty region gives an empty one.
ImageRegion StoredRegion(int orientation, const ImageRegion& shown, std::int32_t width,
                         std::int32_t height);

// Turns the pixels of |image| (8, 24 or 32 bits; a palette is kept) to |orientation| in place:
// afterwards its header has the oriented size. kOrientationNormal and values outside 1..8 leave
// it unchanged. Returns an error, leaving the image unchanged, when memory for the turned copy
// cannot be had or the image's depth or pixel size is not one of the library's.
Status ApplyOrientation(int orientation, PixelBuffer* image);

}  // namespace tilora::codec
