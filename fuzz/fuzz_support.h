// Shared pieces of the libFuzzer targets: scaled-down limits, inputs as files, and the checks
// every picture decode must pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "imagelib/codec.h"

namespace tilora::fuzz {

// Puts the image library on limits scaled down from production (a megapixel, a second), so
// that an input can reach every boundary without large allocations. Call once per process.
void UseScaledLimits();

// Writes |data| into an anonymous in-memory file and returns a path that opens it; the path
// names the same file for the whole process (rewritten on every call). Aborts when it cannot.
std::string WriteInput(std::span<const std::uint8_t> data);

// Reads and decodes |data| with one codec directly and aborts when the header and the decode
// disagree (one refuses what the other takes, or the decoded size differs from the header's).
void CheckCodec(std::span<const std::uint8_t> data,
                bool (*readHeader)(std::span<const std::uint8_t>, BitmapInfoHeader*),
                Status (*decode)(std::span<const std::uint8_t>, codec::PixelBuffer*));

// Loads the file at |path| as |kind| (kKindNone: identified first, as a run does) through the
// public functions, and locks, converts and resizes what loads (|resizeFirst|: resizes before
// the first lock, as a shrunk picture is drawn). Aborts when a loaded picture gives no pixels or
// pixels that disagree with its header.
void ExercisePublicPath(const std::string& path, ImageKind kind, bool resizeFirst);

}  // namespace tilora::fuzz
