// Placeholder until the Jpeg codec lands: reads and writes nothing.
#include "imagelib/codec.h"

namespace tilora::codec {

bool ReadJpegHeader(std::span<const std::uint8_t>, BitmapInfoHeader*) { return false; }
Status DecodeJpeg(std::span<const std::uint8_t>, PixelBuffer*) { return Status::Error("no codec"); }
Status EncodeJpeg(const PixelBuffer&, int, std::vector<std::uint8_t>*) { return Status::Error("no codec"); }

}  // namespace tilora::codec
