// The image library's handle table: safe to use from several threads, usable until exit.

#include "imagelib/handle_table.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace tilora::internal {
namespace {

// Owns the images and hands out raw pointers to them. One mutex guards the map and the counter,
// but not the images: a caller using a pointer from Find must keep other threads from removing
// that handle. Adding images leaves earlier pointers valid, since the map holds each image through
// a unique_ptr.
class HandleTable {
 public:
  ImageHandle Add(std::unique_ptr<Image> image) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first handle is 1. Should the counter wrap round, 0 and handles still in use are
    // skipped.
    do {
      ++next_;
    } while (next_ == 0 || images_.count(next_) != 0);
    images_[next_] = std::move(image);
    return next_;
  }
  Image* Find(ImageHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = images_.find(handle);
    return it == images_.end() ? nullptr : it->second.get();
  }
  void Remove(ImageHandle handle) {
    // Declared before the lock, so it is destroyed after it: the image's memory is freed with the
    // mutex already released.
    std::unique_ptr<Image> doomed;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = images_.find(handle);
    if (it == images_.end()) return;
    doomed = std::move(it->second);
    images_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<ImageHandle, std::unique_ptr<Image>> images_;
  ImageHandle next_ = 0;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // never destroyed: usable until exit
  return *table;
}

}  // namespace

void Image::UpdateRecord() {
  const std::size_t size = borrowed.data() != nullptr ? borrowed.size() : buffer.pixels.size();
  buffer.header.sizeImage = static_cast<std::uint32_t>(size);
  record.dataSize = size;
  record.header = &buffer.header;
  // The cast only fits the record's pointer type; borrowed pixels must not be written through it
  // before OwnPixels has run.
  record.pixels = borrowed.data() != nullptr ? const_cast<std::uint8_t*>(borrowed.data())
                  : buffer.pixels.empty()    ? nullptr
                                             : buffer.pixels.data();
}

bool Image::OwnPixels() {
  if (borrowed.data() == nullptr) return true;
  try {
    buffer.pixels.assign(borrowed.begin(), borrowed.end());
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Dropped only once the copy exists, so a failed allocation leaves the image still showing the
  // caller's pixels.
  borrowed = {};
  UpdateRecord();
  return true;
}

codec::PixelView Image::View() const {
  return borrowed.data() != nullptr ? codec::PixelView(buffer.header, borrowed)
                                    : codec::PixelView(buffer);
}

ImageHandle AddImage(std::unique_ptr<Image> image) { return Handles().Add(std::move(image)); }

Image* FindImage(ImageHandle handle) { return Handles().Find(handle); }

void RemoveImage(ImageHandle handle) { Handles().Remove(handle); }

}  // namespace tilora::internal
