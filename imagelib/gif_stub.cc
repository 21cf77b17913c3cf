// Placeholder until the Gif codec lands: reads and writes nothing.
#include "imagelib/codec.h"

namespace tilora::codec {

bool ReadGifHeader(std::span<const std::uint8_t>, BitmapInfoHeader*) { return false; }
Status DecodeGif(std::span<const std::uint8_t>, PixelBuffer*) { return Status::Error("no codec"); }
Status EncodeGif(const PixelBuffer&, std::vector<std::uint8_t>*) { return Status::Error("no codec"); }

}  // namespace tilora::codec
