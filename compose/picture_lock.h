// Locking a picture for drawing: pictures under 24 bits are converted, and the byte step chosen.
#pragma once

#include <cstdint>

#include "imagelib/imagelib.h"

namespace tilora {

// Locks |picture| and sets *bytesPerPixel to 3 or 4, the step between its pixels: a picture of
// fewer than 24 bits is converted to 24 in place and locked again. Returns nullptr (nothing to
// draw) when there is no record, when the picture is still under 24 bits after the conversion
// (its bytes would be read as garbage colours), or when it has more than 32 bits per pixel
// (16 bits per channel are not bytes of blue, green and red). The record stays the picture's.
inline ImageRecord* LockForDrawing(ImageHandle picture, std::int64_t* bytesPerPixel) {
  ImageRecord* record = ImgDecode(picture);
  if (record == nullptr || record->header == nullptr) return nullptr;
  std::int64_t b = record->header->bitCount / 8;
  if (b < 3) {
    ImgTo24Bit(picture);
    record = ImgDecode(picture);
    if (record == nullptr || record->header == nullptr || record->header->bitCount < 24) {
      return nullptr;
    }
    b = 3;
  }
  if (b > 4) return nullptr;
  *bytesPerPixel = b;
  return record;
}

}  // namespace tilora
