// Placeholder until the Bmp codec lands: reads and writes nothing.
#include "imagelib/codec.h"

namespace tilora::codec {

bool ReadBmpHeader(std::span<const std::uint8_t>, BitmapInfoHeader*) { return false; }
Status DecodeBmp(std::span<const std::uint8_t>, PixelBuffer*) { return Status::Error("no codec"); }
Status EncodeBmp(const PixelBuffer&, std::vector<std::uint8_t>*) { return Status::Error("no codec"); }

}  // namespace tilora::codec
