// Placeholder until the Png codec lands: reads and writes nothing.
#include "imagelib/codec.h"

namespace tilora::codec {

bool ReadPngHeader(std::span<const std::uint8_t>, BitmapInfoHeader*) { return false; }
Status DecodePng(std::span<const std::uint8_t>, PixelBuffer*) { return Status::Error("no codec"); }
Status EncodePng(const PixelBuffer&, std::vector<std::uint8_t>*) { return Status::Error("no codec"); }

}  // namespace tilora::codec
