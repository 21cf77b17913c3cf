// The picture slots of one wallpaper, plainly in slot order or planned ahead.

#include "generate/wallpaper_slots.h"

#include <chrono>
#include <future>
#include <optional>
#include <random>

#include "compose/compose.h"
#include "compose/footprint.h"
#include "generate/placement.h"
#include "generate/visibility.h"
#include "imagelib/imagelib.h"

namespace tilora {
namespace {

// Where slot |slot| of |slots| puts a picture of |width| x |height|: centred for the last slot
// with centreTop on, otherwise at random from two MT19937 draws. A picture fitted to the
// wallpaper (fitPercent on) is placed by its fitted size, as a picture shrunk by the ratio is.
Position PlaceSlot(const Canvas& canvas, const WallpaperSettings& settings, std::int32_t width,
                   std::int32_t height, std::uint32_t slot, std::uint32_t slots,
                   std::mt19937* positions) {
  bool allowShrink = settings.allowShrink;
  double shrinkRatio = settings.shrinkRatio;
  if (settings.fitPercent != 0) {
    DrawnSize(settings, canvas.width, canvas.height, width, height, &width, &height);
    allowShrink = false;
    shrinkRatio = 1.0;
  }
  if (slot + 1 == slots && settings.centreTop) {
    return CentredPosition(canvas.width, canvas.height, width, height, allowShrink, shrinkRatio);
  }
  const std::uint32_t r1 = static_cast<std::uint32_t>((*positions)());
  const std::uint32_t r2 = static_cast<std::uint32_t>((*positions)());
  return RandomPosition(canvas.width, canvas.height, height, shrinkRatio, r1, r2);
}

// Loads the picture at |path|: its image and header, or nothing when it is no picture, does not
// load or has no pixels to place (a slot that stays empty and takes no draws).
std::optional<BitmapInfoHeader> LoadSlotPicture(const std::string& path, ImageHandle* image) {
  *image = 0;
  if (!LoadPicture(path, image) || *image == 0) return std::nullopt;
  BitmapInfoHeader header;
  ImgGetHeader(*image, &header);
  if (header.width <= 0 || header.height <= 0) {  // the library never gives such a picture
    ImgFree(*image);
    *image = 0;
    return std::nullopt;
  }
  return header;
}

// The plain order: each slot loaded, placed and drawn in turn.
bool DrawSlotsInOrder(const SlotDrawing& drawing, Canvas& canvas, const WallpaperSettings& settings,
                      const std::vector<std::string>& picturePaths,
                      const std::vector<std::int32_t>& pictureOrder, std::uint32_t serial,
                      std::uint32_t slots, std::mt19937* positions, std::uint32_t* picturesLoaded) {
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    if (drawing.cancel.load(std::memory_order_relaxed)) return false;
    drawing.observer.DrawingSlot(std::uint64_t{serial} + 1, settings.count, std::uint64_t{slot} + 1,
                                 slots);
    ImageHandle image = 0;
    const std::string& path = picturePaths[static_cast<std::size_t>(pictureOrder[slot])];
    const std::optional<BitmapInfoHeader> header = LoadSlotPicture(path, &image);
    if (!header) {
      drawing.observer.PictureSkipped(path);
      continue;
    }
    ++*picturesLoaded;
    const Position position =
        PlaceSlot(canvas, settings, header->width, header->height, slot, slots, positions);
    DrawPicture(canvas, image, settings, position.x, position.y, header->width, header->height,
                static_cast<std::int32_t>(slot));
    ImgFree(image);
  }
  return !drawing.cancel.load(std::memory_order_relaxed);
}

// Pictures decoded ahead of the drawing: at most this many, and this many bytes, at a time.
constexpr std::size_t kMaxDecodedAhead = 6;
constexpr std::uint64_t kMaxBytesAhead = 256ull << 20;

// The planned order: every header read, the placements planned, the hidden pictures left out,
// the others decoded ahead on the pool and drawn in slot order.
class PlannedSlots {
 public:
  PlannedSlots(const SlotDrawing& drawing, Canvas& canvas, const WallpaperSettings& settings,
               std::uint32_t slots)
      : drawing_(drawing), canvas_(canvas), settings_(settings), slots_(slots) {}

  ~PlannedSlots() {
    for (Slot& slot : slots_) Release(slot);
  }

  bool Draw(const std::vector<std::string>& picturePaths,
            const std::vector<std::int32_t>& pictureOrder, std::uint32_t serial,
            std::mt19937* positions, std::uint32_t* picturesLoaded) {
    const std::uint32_t count = static_cast<std::uint32_t>(slots_.size());
    for (std::uint32_t j = 0; j < count; ++j) {
      slots_[j].path = &picturePaths[static_cast<std::size_t>(pictureOrder[j])];
    }
    LoadHeaders();
    if (Cancelled()) return false;
    for (const Slot& slot : slots_) {
      if (slot.header) {
        ++*picturesLoaded;
      } else {
        drawing_.observer.PictureSkipped(*slot.path);
      }
    }
    // A decode started while the headers were read (LoadHeaders) used the place and part the
    // last slot has alone; the plan gives the same, or the picture is decoded again as planned.
    const bool early = !slots_.empty() && slots_.back().scheduled;
    const Position earlyPosition = early ? slots_.back().position : Position();
    const PixelRect earlyShown = early ? slots_.back().shown : PixelRect();
    Plan(positions);
    if (early) {
      Slot& last = slots_.back();
      if (earlyPosition != last.position || earlyShown != last.shown) {
        const Position position = last.position;
        const PixelRect shown = last.shown;
        Release(last);
        last.header = LoadSlotPicture(*last.path, &last.image);
        last.position = position;
        last.shown = shown;
      }
    }
    FaultInCanvasWhileDecoding();
    for (std::uint32_t j = 0; j < count; ++j) {
      if (Cancelled()) return false;
      ScheduleFrom(j);
      drawing_.observer.DrawingSlot(std::uint64_t{serial} + 1, settings_.count,
                                    std::uint64_t{j} + 1, count);
      Slot& slot = slots_[j];
      if (slot.header && slot.visible) {
        WaitDecoded(slot);
        DrawPicture(canvas_, slot.image, settings_, slot.position.x, slot.position.y,
                    slot.header->width, slot.header->height, static_cast<std::int32_t>(j),
                    slot.planned ? &slot.shown : nullptr);
      }
      Release(slot);
    }
    return !Cancelled();
  }

 private:
  struct Slot {
    const std::string* path = nullptr;
    ImageHandle image = 0;
    std::optional<BitmapInfoHeader> header;  // nothing: the slot stays empty
    Position position;
    bool visible = true;
    // Planned: only the picture's pixels in |shown| (canvas pixels) can show.
    bool planned = false;
    PixelRect shown;
    // Decoding ahead: the bytes it holds, and when it is done.
    bool scheduled = false;
    std::uint64_t decodedBytes = 0;
    std::future<void> decoded;
  };

  bool Cancelled() const { return drawing_.cancel.load(std::memory_order_relaxed); }

  // Reads every slot's header, on the pool's workers and this thread together (the files are
  // independent; what each slot holds does not depend on the order). The last slot, when it is
  // centred, is read first and its decode started at once: its place takes no draw and no later
  // picture covers it, so neither waits for the other headers.
  void LoadHeaders() {
    const std::uint32_t count = static_cast<std::uint32_t>(slots_.size());
    std::uint32_t ahead = count;  // the slot read and scheduled before the others
    if (count > 0 && settings_.centreTop && drawing_.tuning.skipHiddenPictures &&
        drawing_.tuning.decodeAhead && drawing_.pool != nullptr) {
      ahead = count - 1;
      Slot& last = slots_[ahead];
      last.header = LoadSlotPicture(*last.path, &last.image);
      if (last.header) {
        last.position = PlaceSlot(canvas_, settings_, last.header->width, last.header->height,
                                  ahead, count, nullptr);
        std::vector<std::optional<SlotFootprint>> footprints(count);
        footprints[ahead] =
            PictureFootprint(canvas_.width, canvas_.height, settings_, last.position.x,
                             last.position.y, last.header->width, last.header->height, ahead);
        last.planned = true;
        last.shown = PlanShownPictures(footprints)[ahead];
        Schedule(last);
      }
    }
    std::atomic<std::uint32_t> next{0};
    auto work = [this, &next, count, ahead] {
      const ScopedDecodeBounds inForce(drawing_.bounds);
      for (std::uint32_t j = next++; j < count && !Cancelled(); j = next++) {
        if (j != ahead) slots_[j].header = LoadSlotPicture(*slots_[j].path, &slots_[j].image);
      }
    };
    // As many threads as the pool has workers, this one among them, less the one decoding: more
    // would only take turns with the decode, which the drawing waits for.
    std::vector<std::future<void>> helpers;
    if (drawing_.pool != nullptr && drawing_.tuning.decodeAhead && count > 1) {
      const unsigned busy = 1 + (ahead < count && slots_[ahead].scheduled ? 1 : 0);
      for (unsigned i = busy; i < drawing_.pool->threads(); ++i) {
        helpers.push_back(drawing_.pool->Submit(work));
      }
    }
    work();
    for (std::future<void>& helper : helpers) helper.wait();
  }

  // Until the first picture to draw is decoded, faults in the canvas's pages, which this thread
  // would otherwise fault in as it draws, after that decode.
  void FaultInCanvasWhileDecoding() {
    for (Slot& slot : slots_) {
      if (!slot.header || !slot.visible) continue;
      if (slot.scheduled) {
        FaultInCanvas(&canvas_, [&slot] {
          return slot.decoded.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
      }
      return;
    }
  }

  // Places every slot, drawing from |positions| in slot order, and works out which can show.
  void Plan(std::mt19937* positions) {
    const std::uint32_t count = static_cast<std::uint32_t>(slots_.size());
    for (std::uint32_t j = 0; j < count; ++j) {
      Slot& slot = slots_[j];
      if (!slot.header) continue;
      slot.position = PlaceSlot(canvas_, settings_, slot.header->width, slot.header->height, j,
                                count, positions);
    }
    if (!drawing_.tuning.skipHiddenPictures) return;
    std::vector<std::optional<SlotFootprint>> footprints(count);
    for (std::uint32_t j = 0; j < count; ++j) {
      const Slot& slot = slots_[j];
      if (!slot.header) continue;
      footprints[j] = PictureFootprint(canvas_.width, canvas_.height, settings_, slot.position.x,
                                       slot.position.y, slot.header->width, slot.header->height, j);
    }
    const std::vector<bool> visible = PlanVisibleSlots(footprints);
    const std::vector<PixelRect> shown = PlanShownPictures(footprints);
    for (std::uint32_t j = 0; j < count; ++j) {
      slots_[j].visible = visible[j];
      slots_[j].planned = true;
      slots_[j].shown = shown[j];
    }
  }

  // Starts decoding the visible slots from |from| on, in order, within the bounds.
  void ScheduleFrom(std::uint32_t from) {
    if (!drawing_.tuning.decodeAhead || drawing_.pool == nullptr) return;
    for (std::uint32_t j = from; j < slots_.size(); ++j) {
      Slot& slot = slots_[j];
      if (!slot.header || !slot.visible || slot.image == 0 || slot.scheduled) continue;
      if (decodesAhead_ > 0 &&
          (decodesAhead_ >= kMaxDecodedAhead || bytesAhead_ + DecodeBytes(slot) > kMaxBytesAhead)) {
        return;
      }
      Schedule(slot);
    }
  }

  // The bytes the decode of |slot| holds until it is drawn (an estimate).
  std::uint64_t DecodeBytes(const Slot& slot) const {
    std::int32_t width = 0, height = 0;
    DrawnSize(settings_, canvas_.width, canvas_.height, slot.header->width, slot.header->height,
              &width, &height);
    return std::uint64_t(std::max(width, 0)) * std::max(height, 0) * 4 +
           std::uint64_t(slot.header->width) * slot.header->height / 16;
  }

  // Starts decoding |slot| (which has a header and an image) on the pool.
  void Schedule(Slot& slot) {
    std::int32_t width = 0, height = 0;
    const bool shrink = DrawnSize(settings_, canvas_.width, canvas_.height, slot.header->width,
                                  slot.header->height, &width, &height);
    const std::uint64_t bytes = DecodeBytes(slot);
    const ImageHandle image = slot.image;
    const DecodeBounds* bounds = &drawing_.bounds;
    const bool planned = slot.planned;
    const ImageRegion part = PictureRegionShown(canvas_.width, canvas_.height, slot.position.x,
                                                slot.position.y, width, height, slot.shown);
    // The same calls, in the same order, as DrawPicture makes: it then finds them done.
    slot.decoded = drawing_.pool->Submit([image, shrink, width, height, planned, part, bounds] {
      const ScopedDecodeBounds inForce(*bounds);
      if (shrink) ImgResize(image, width, height, planned ? &part : nullptr);
      ImageRecord* record = ImgDecode(image);
      if (record != nullptr && record->header != nullptr && record->header->bitCount < 24) {
        ImgTo24Bit(image);
      }
    });
    slot.scheduled = true;
    slot.decodedBytes = bytes;
    bytesAhead_ += bytes;
    ++decodesAhead_;
  }

  // Waits for the slot's decode.
  static void WaitDecoded(Slot& slot) {
    if (slot.scheduled) slot.decoded.wait();
  }

  // Frees the slot's picture, after its decode if one is under way.
  void Release(Slot& slot) {
    WaitDecoded(slot);
    if (slot.scheduled) {
      bytesAhead_ -= slot.decodedBytes;
      --decodesAhead_;
      slot.scheduled = false;
    }
    if (slot.image != 0) ImgFree(slot.image);
    slot.image = 0;
  }

  const SlotDrawing& drawing_;
  Canvas& canvas_;
  const WallpaperSettings& settings_;
  std::vector<Slot> slots_;
  std::size_t decodesAhead_ = 0;
  std::uint64_t bytesAhead_ = 0;
};

}  // namespace

bool DrawWallpaperSlots(const SlotDrawing& drawing, Canvas& canvas,
                        const WallpaperSettings& settings,
                        const std::vector<std::string>& picturePaths,
                        const std::vector<std::int32_t>& pictureOrder, std::uint32_t serial,
                        std::uint32_t slots, std::mt19937* positions,
                        std::uint32_t* picturesLoaded) {
  std::uint32_t loaded = 0;
  if (picturesLoaded == nullptr) picturesLoaded = &loaded;
  *picturesLoaded = 0;
  if (!drawing.tuning.skipHiddenPictures && !drawing.tuning.decodeAhead) {
    return DrawSlotsInOrder(drawing, canvas, settings, picturePaths, pictureOrder, serial, slots,
                            positions, picturesLoaded);
  }
  PlannedSlots planned(drawing, canvas, settings, slots);
  return planned.Draw(picturePaths, pictureOrder, serial, positions, picturesLoaded);
}

}  // namespace tilora
