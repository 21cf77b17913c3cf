// The image library's images and the table that names them by handle.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/colour_profile.h"
#include "imagelib/imagelib.h"

namespace tilora::internal {

// One image of the library: a file's picture (decoded when its pixels are first needed), or
// pixels made or lent by a caller.
struct Image {
  const codec::Codec* codec = nullptr;     // nullptr for images made by ImgCreate
  std::string path;                        // the file, read whole when the pixels are first needed
  std::vector<std::uint8_t> file;          // what has been read of it so far
  bool wholeFile = false;                  // |file| holds all of it
  bool decoded = false;
  int orientation = 1;                     // Exif orientation the decoded pixels are turned to
  std::int32_t storedWidth = 0;            // the file's size before that turn
  std::int32_t storedHeight = 0;
  codec::PixelBuffer buffer;               // its pixels are empty while |borrowed| is set
  codec::ColourSpace colour;               // the colours of |buffer| until made sRGB (ConvertColours)
  std::span<const std::uint8_t> borrowed;  // a caller's pixels (ImgCreateBorrowed)
  ImageRecord record;

  // Points the record at the current pixels and header.
  void UpdateRecord();
  // Takes a copy of borrowed pixels, before they are changed. Returns false without memory.
  bool OwnPixels();
  // The pixels to encode: the borrowed ones, or the image's own.
  codec::PixelView View() const;
};

// Adds |image| to the table; returns its new handle (never 0). The table owns it.
ImageHandle AddImage(std::unique_ptr<Image> image);

// The image named |handle|, or nullptr for 0 and unknown handles. The table keeps ownership;
// the pointer is valid until RemoveImage of the handle.
Image* FindImage(ImageHandle handle);

// Removes and destroys the image named |handle|; 0 and unknown handles are ignored.
void RemoveImage(ImageHandle handle);

}  // namespace tilora::internal
