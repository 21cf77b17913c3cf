// The picture slots of one wallpaper: loading, placing and drawing each picture in slot order.
#pragma once

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "compose/canvas.h"
#include "generate/decode_pool.h"
#include "generate/run.h"
#include "imagelib/limits.h"
#include "settings/settings.h"

namespace tilora {

// What the slots of a run's wallpapers are drawn with besides the canvas and settings: the
// observer, the tuning, the decode pool (may be null: decoding then happens while drawing), the
// run's decode bounds (put in force for each decode on the pool) and its cancel flag.
struct SlotDrawing {
  RunObserver& observer;
  const RunTuning& tuning;
  DecodePool* pool;
  const DecodeBounds& bounds;
  const std::atomic<bool>& cancel;
};

// Draws slots 0..slots-1 of wallpaper |serial| (counted from 0) onto |canvas| with |settings|:
// before each slot the observer is told DrawingSlot; slot j takes the picture
// picturePaths[pictureOrder[j]], placed centred (the last slot, with centreTop) or at random (two
// draws of |positions|), drawn as layer j; a file that does not load is reported as
// PictureSkipped and leaves its slot empty. *picturesLoaded (when not null) gets how many slots'
// pictures loaded (drawn, or left out as hidden). Returns false when the cancel flag stopped the
// drawing part way (the canvas then holds part of the wallpaper).
//
// With the tuning on, every picture's header is read first and the placements planned with the
// same draws, pictures wholly covered by later ones are neither decoded nor drawn, of the others
// only the part later ones leave uncovered is decoded and drawn, and they are decoded on the pool
// ahead of the drawing. The files are byte for byte those of the plain
// slot-by-slot order.
bool DrawWallpaperSlots(const SlotDrawing& drawing, Canvas& canvas,
                        const WallpaperSettings& settings,
                        const std::vector<std::string>& picturePaths,
                        const std::vector<std::int32_t>& pictureOrder, std::uint32_t serial,
                        std::uint32_t slots, std::mt19937* positions,
                        std::uint32_t* picturesLoaded = nullptr);

}  // namespace tilora
