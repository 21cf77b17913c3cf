// The picture slots of one wallpaper: loading, placing and drawing each picture in slot order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compose/canvas.h"
#include "generate/decode_pool.h"
#include "generate/run.h"
#include "settings/settings.h"

namespace tilora {

// The background a wallpaper was begun with: the back.* paths and the settings they were tiled
// with, so that the wallpaper can be begun again.
struct WallpaperBackground {
  std::vector<std::string> paths;
  WallpaperSettings settings;
};

// Draws slots 0..slots-1 of wallpaper |serial| (counted from 0) onto |canvas|: before each slot
// the observer handles its pending events and is told DrawingSlot; slot j takes the
// picture picturePaths[pictureOrder[j]], placed centred (the last slot, with centreTop) or at
// random (two MT19937 draws), drawn as layer j; a file that does not load is reported as
// PictureSkipped and leaves its slot empty. Settings are read for each slot as it comes, so a
// change made at HandlePendingEvents applies from that slot on.
//
// With |tuning| on, every picture's header is read first and the placements planned with the same
// draws, pictures wholly covered by later ones are neither decoded nor drawn, and the others are
// decoded on |pool| (which may be null: decoding then happens while drawing) ahead of the drawing;
// a slot whose settings differ from the plan's is planned again from there, with the generator as
// it stood before that slot; should that let a picture left out earlier show after all, the
// wallpaper is drawn again from |background| up to that slot with the settings each slot had. The
// files are byte for byte those of the plain slot-by-slot order.
void DrawWallpaperSlots(RunObserver& observer, Canvas& canvas, WallpaperSettings& settings,
                        const WallpaperBackground& background,
                        const std::vector<std::string>& picturePaths,
                        const std::vector<std::int32_t>& pictureOrder, std::uint32_t serial,
                        std::uint32_t slots, const RunTuning& tuning, DecodePool* pool);

}  // namespace tilora
