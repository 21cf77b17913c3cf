// Reading picture files: their kind and header at load time, their body when first needed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imagelib/handle_table.h"

namespace tilora::internal {

// The kind of the file at |path| from its first bytes; kKindNone when it is no picture the
// library reads or cannot be read.
ImageKind IdentifyFile(const std::string& path);

// Reads the head of the file at |path| (the whole file only when the header lies past it) and
// checks it as a picture of |codec|'s kind. Returns the image, its pixels not decoded yet, or
// nullptr when the file cannot be read, is of another kind, or its header is invalid or over
// the limits. The caller owns the image; it holds none of the file's bytes (the decode reads the
// file again).
std::unique_ptr<Image> LoadHeader(const codec::Codec& codec, const std::string& path);

// Decodes the image's body on first use and turns it upright (its Exif orientation), leaving its
// colours in the file's own (image->colour) for ConvertColours. With a
// target size (|scaled|, width and height as shown, 0 counting as 1) a codec with a scaled decode
// may give a smaller picture that still covers it, for the caller to resample. The header read at
// load time stays authoritative for the size: a decoder that disagrees is taken to have decoded
// nothing. With |needed| (a region of the target size, as shown) only the pixels that the area
// filter from the decoded size to the target reads for that region must be right: a codec with a
// part decode decodes no more (the rest is the fill colour). Returns false only when memory
// cannot be had.
bool EnsureDecoded(Image* image, bool scaled = false, std::int32_t targetWidth = 0,
                   std::int32_t targetHeight = 0, const ImageRegion* needed = nullptr);

// Gives a picture not decoded yet the pixels of a width x height picture in the fill colour
// without reading its body: what ImgResize makes when none of its pixels is needed. Returns false
// when memory cannot be had or the size is over the limits.
bool FillUndecoded(Image* image, std::int32_t width, std::int32_t height);

// Converts the image's pixels from the colours its file gave them to sRGB, once: a picture that is
// resized is converted at its new size, after the resampling, where it costs little. A picture
// without a profile or with an sRGB one is left as it is.
void ConvertColours(Image* image);

// The image named |handle| with its pixels decoded and in sRGB, or nullptr for no image or no
// memory.
Image* FindDecoded(ImageHandle handle);

}  // namespace tilora::internal
