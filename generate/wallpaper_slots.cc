// The picture slots of one wallpaper, plainly in slot order or planned ahead.

#include "generate/wallpaper_slots.h"

#include <chrono>
#include <future>
#include <optional>
#include <random>

#include "compose/compose.h"
#include "compose/footprint.h"
#include "generate/placement.h"
#include "generate/random.h"
#include "generate/visibility.h"
#include "imagelib/imagelib.h"

namespace tilora {
namespace {

// Where slot |slot| of |slots| puts a picture of |width| x |height|: centred for the last slot
// with centreTop on, otherwise at random from two MT19937 draws. A picture fitted to the
// wallpaper (fitPercent on) is placed by its fitted size, as a picture shrunk by the ratio is.
Position PlaceSlot(const Canvas& canvas, const WallpaperSettings& settings, std::int32_t width,
                   std::int32_t height, std::uint32_t slot, std::uint32_t slots) {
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
  const std::uint32_t r1 = static_cast<std::uint32_t>(PositionGenerator()());
  const std::uint32_t r2 = static_cast<std::uint32_t>(PositionGenerator()());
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
void DrawSlotsInOrder(RunObserver& observer, Canvas& canvas, WallpaperSettings& settings,
                      const std::vector<std::string>& picturePaths,
                      const std::vector<std::int32_t>& pictureOrder, std::uint32_t serial,
                      std::uint32_t slots) {
  for (std::uint32_t slot = 0; slot < slots; ++slot) {
    observer.HandlePendingEvents();
    observer.DrawingSlot(std::uint64_t{serial} + 1, settings.count, std::uint64_t{slot} + 1, slots);
    ImageHandle image = 0;
    const std::string& path = picturePaths[static_cast<std::size_t>(pictureOrder[slot])];
    const std::optional<BitmapInfoHeader> header = LoadSlotPicture(path, &image);
    if (!header) {
      observer.PictureSkipped(path);
      continue;
    }
    const Position position = PlaceSlot(canvas, settings, header->width, header->height, slot, slots);
    DrawPicture(canvas, image, settings, position.x, position.y, header->width, header->height,
                static_cast<std::int32_t>(slot));
    ImgFree(image);
  }
}

// The settings a slot's placement, decoding and footprint depend on; the tone is read only by the
// drawing itself, at its call.
struct SlotSettings {
  bool centreTop, allowShrink, whiteFrame, shadow;
  std::int32_t shadowDistance;
  std::uint32_t frameWidth;
  double shrinkRatio;
  std::uint32_t fitPercent;
  bool operator==(const SlotSettings&) const = default;
};

SlotSettings SlotSettingsOf(const WallpaperSettings& s) {
  return SlotSettings{s.centreTop,      s.allowShrink, s.whiteFrame,  s.shadow,
                      s.shadowDistance, s.frameWidth,  s.shrinkRatio, s.fitPercent};
}

// Pictures decoded ahead of the drawing: at most this many, and this many bytes, at a time.
constexpr std::size_t kMaxDecodedAhead = 6;
constexpr std::uint64_t kMaxBytesAhead = 256ull << 20;

class PlannedSlots {
 public:
  PlannedSlots(RunObserver& observer, Canvas& canvas, WallpaperSettings& settings,
               const WallpaperBackground& background, std::uint32_t slots, const RunTuning& tuning,
               DecodePool* pool)
      : observer_(observer),
        canvas_(canvas),
        settings_(settings),
        background_(background),
        tuning_(tuning),
        pool_(pool),
        slots_(slots) {}

  ~PlannedSlots() {
    for (Slot& slot : slots_) Release(slot);
  }

  void Draw(const std::vector<std::string>& picturePaths,
            const std::vector<std::int32_t>& pictureOrder, std::uint32_t serial) {
    const std::uint32_t count = static_cast<std::uint32_t>(slots_.size());
    for (std::uint32_t j = 0; j < count; ++j) {
      slots_[j].path = &picturePaths[static_cast<std::size_t>(pictureOrder[j])];
      slots_[j].header = LoadSlotPicture(*slots_[j].path, &slots_[j].image);
      if (!slots_[j].header) observer_.PictureSkipped(*slots_[j].path);
    }
    Plan(0);
    for (std::uint32_t j = 0; j < count; ++j) {
      ScheduleFrom(j);
      observer_.HandlePendingEvents();
      observer_.DrawingSlot(std::uint64_t{serial} + 1, settings_.count, std::uint64_t{j} + 1,
                            count);
      Slot& slot = slots_[j];
      if (SlotSettingsOf(settings_) != SlotSettingsOf(slot.settings)) {
        // Settings changed under the run: place this slot and the ones after it again, drawing
        // from the generator as it stood before this slot.
        PositionGenerator() = slot.generatorBefore;
        if (Plan(j)) Redraw(j);
        ScheduleFrom(j);
      }
      slot.settings = settings_;  // what this slot is drawn with, tone included
      if (slot.header && slot.visible) {
        WaitDecoded(slot);
        DrawPicture(canvas_, slot.image, settings_, slot.position.x, slot.position.y,
                    slot.header->width, slot.header->height, static_cast<std::int32_t>(j));
        slot.drawn = true;
      }
      Release(slot);
    }
  }

 private:
  struct Slot {
    const std::string* path = nullptr;
    ImageHandle image = 0;
    std::optional<BitmapInfoHeader> header;  // nothing: the slot stays empty
    WallpaperSettings settings;              // as planned; as drawn once the slot is done
    std::mt19937 generatorBefore;
    Position position;
    bool visible = true;
    bool drawn = false;
    // Decoding ahead: the shrunk size it was decoded for, and when it is done.
    bool scheduled = false;
    std::int32_t decodedWidth = 0, decodedHeight = 0;
    std::uint64_t decodedBytes = 0;
    std::future<void> decoded;
  };

  // Places slots |from|.. with the settings as they are now, drawing from the generator as it
  // stands; slots before |from| keep their places and settings. Works out which slots can show.
  // Returns true when a slot before |from| that was left out can show after all: the wallpaper
  // must then be drawn again up to |from|.
  bool Plan(std::uint32_t from) {
    const std::uint32_t count = static_cast<std::uint32_t>(slots_.size());
    for (std::uint32_t j = from; j < count; ++j) {
      Slot& slot = slots_[j];
      slot.settings = settings_;
      slot.generatorBefore = PositionGenerator();
      if (!slot.header) continue;
      slot.position = PlaceSlot(canvas_, settings_, slot.header->width, slot.header->height, j, count);
    }
    bool redraw = false;
    if (tuning_.skipHiddenPictures) {
      std::vector<std::optional<SlotFootprint>> footprints(count);
      for (std::uint32_t j = 0; j < count; ++j) {
        const Slot& slot = slots_[j];
        if (!slot.header) continue;
        footprints[j] = PictureFootprint(canvas_.width, canvas_.height, slot.settings,
                                         slot.position.x, slot.position.y, slot.header->width,
                                         slot.header->height, j);
      }
      const std::vector<bool> visible = PlanVisibleSlots(footprints);
      for (std::uint32_t j = 0; j < count; ++j) {
        if (j < from && !slots_[j].drawn && visible[j] && slots_[j].header) redraw = true;
        slots_[j].visible = visible[j];
      }
    }
    for (std::uint32_t j = from; j < count; ++j) {
      Slot& slot = slots_[j];
      if (!slot.scheduled) continue;
      std::int32_t width = 0, height = 0;
      DrawnSize(settings_, canvas_.width, canvas_.height, slot.header ? slot.header->width : 0,
                slot.header ? slot.header->height : 0, &width, &height);
      if (slot.header && slot.visible && width == slot.decodedWidth && height == slot.decodedHeight) {
        continue;
      }
      // Decoded for another size, or not wanted any more: start again from the file.
      Release(slot);
      if (slot.header) LoadPicture(*slot.path, &slot.image);
    }
    return redraw;
  }

  // Draws the wallpaper again from its background up to slot |upTo| (not included), each slot
  // with the settings it was drawn with before, now including the slots the plan had left out.
  void Redraw(std::uint32_t upTo) {
    ClearCanvas(&canvas_);
    DrawBackgrounds(canvas_, background_.settings, background_.paths);
    for (std::uint32_t j = 0; j < upTo; ++j) {
      Slot& slot = slots_[j];
      slot.drawn = false;
      if (!slot.header || !slot.visible) continue;
      ImageHandle image = 0;
      if (!LoadPicture(*slot.path, &image) || image == 0) continue;
      DrawPicture(canvas_, image, slot.settings, slot.position.x, slot.position.y,
                  slot.header->width, slot.header->height, static_cast<std::int32_t>(j));
      ImgFree(image);
      slot.drawn = true;
    }
  }

  // Starts decoding the visible slots from |from| on, in order, within the bounds.
  void ScheduleFrom(std::uint32_t from) {
    if (!tuning_.decodeAhead || pool_ == nullptr) return;
    for (std::uint32_t j = from; j < slots_.size(); ++j) {
      Slot& slot = slots_[j];
      if (!slot.header || !slot.visible || slot.image == 0 || slot.scheduled) continue;
      std::int32_t width = 0, height = 0;
      const bool shrink = DrawnSize(settings_, canvas_.width, canvas_.height, slot.header->width,
                                    slot.header->height, &width, &height);
      const std::uint64_t bytes = std::uint64_t(std::max(width, 0)) * std::max(height, 0) * 4 +
                                  std::uint64_t(slot.header->width) * slot.header->height / 16;
      if (decodesAhead_ >= kMaxDecodedAhead ||
          (decodesAhead_ > 0 && bytesAhead_ + bytes > kMaxBytesAhead)) {
        return;
      }
      const ImageHandle image = slot.image;
      // The same calls, in the same order, as DrawPicture makes: it then finds them done.
      slot.decoded = pool_->Submit([image, shrink, width, height] {
        if (shrink) ImgResize(image, width, height);
        ImageRecord* record = ImgLock(image);
        if (record != nullptr && record->header != nullptr && record->header->bitCount < 24) {
          ImgTo24Bit(image);
        }
      });
      slot.scheduled = true;
      slot.decodedWidth = width;
      slot.decodedHeight = height;
      slot.decodedBytes = bytes;
      bytesAhead_ += bytes;
      ++decodesAhead_;
    }
  }

  // Waits for the slot's decode, letting the observer handle its events meanwhile.
  void WaitDecoded(Slot& slot) {
    if (!slot.scheduled) return;
    while (slot.decoded.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      observer_.WaitingForDecode();
    }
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

  RunObserver& observer_;
  Canvas& canvas_;
  WallpaperSettings& settings_;
  const WallpaperBackground& background_;
  const RunTuning& tuning_;
  DecodePool* pool_;
  std::vector<Slot> slots_;
  std::size_t decodesAhead_ = 0;
  std::uint64_t bytesAhead_ = 0;
};

}  // namespace

void DrawWallpaperSlots(RunObserver& observer, Canvas& canvas, WallpaperSettings& settings,
                        const WallpaperBackground& background,
                        const std::vector<std::string>& picturePaths,
                        const std::vector<std::int32_t>& pictureOrder, std::uint32_t serial,
                        std::uint32_t slots, const RunTuning& tuning, DecodePool* pool) {
  if (!tuning.skipHiddenPictures && !tuning.decodeAhead) {
    DrawSlotsInOrder(observer, canvas, settings, picturePaths, pictureOrder, serial, slots);
    return;
  }
  PlannedSlots planned(observer, canvas, settings, background, slots, tuning, pool);
  planned.Draw(picturePaths, pictureOrder, serial);
}

}  // namespace tilora
