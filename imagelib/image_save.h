// Saving images through a codec's encoder into a file written atomically.
#pragma once

#include <string>

#include "imagelib/codec.h"
#include "imagelib/imagelib.h"

namespace tilora::internal {

// Decodes the image if needed, narrows it to 24 bits (a copy for 8- and 32-bit images) and
// encodes it with |codec| at |quality| straight into a temporary file beside |path|, renamed
// over it once complete (with |writtenPath| set: given the first free name of |path| and its
// numbered forms instead, told in *writtenPath). Returns kInvalidArgument for no image,
// kUnsupported for a codec without an encoder, the write's or the encoder's error otherwise;
// |path| is then as it was.
Status SaveImage(const std::string& path, ImageHandle handle, const codec::Codec& codec,
                 int quality, std::string* writtenPath = nullptr);

}  // namespace tilora::internal
