// Reading picture files: their kind and header at load time, their body when first needed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imagelib/handle_table.h"

namespace tilora::internal {

// The kind of the file at |path| from its first bytes; kKindNone when it is no picture the
// library reads or cannot be read.
int IdentifyFile(const std::string& path);

// Reads the head of the file at |path| (the whole file only when the header lies past it) and
// checks it as a picture of |codec|'s kind. Returns the image, its pixels not decoded yet, or
// nullptr when the file cannot be read, is of another kind, or its header is invalid or over
// the limits. The caller owns the image.
std::unique_ptr<Image> LoadHeader(const codec::Codec& codec, const std::string& path);

// Decodes the image's body on first use; at |scale|/8 of its size (1..8) when its codec has a
// scaled decode. The header read at load time stays authoritative for the size: a decoder that
// disagrees is taken to have decoded nothing. Returns false only when memory cannot be had.
bool EnsureDecoded(Image* image, int scale = 8);

// The image named |handle| with its pixels decoded, or nullptr for no image or no memory.
Image* FindDecoded(ImageHandle handle);

// The smallest scale M/8 at which a width x height picture still covers target x target pixels
// (8 when none smaller does).
int ScaleFor(std::int64_t width, std::int64_t height, std::int64_t targetWidth,
             std::int64_t targetHeight);

}  // namespace tilora::internal
