// Output files: the time-stamped, serial-numbered name of each wallpaper and its save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "imagelib/imagelib.h"
#include "base/status.h"
#include "settings/settings.h"

namespace tilora {

// Formats |time| (seconds since 1970-01-01 00:00 UTC) in local time as "/%y%m%d_%H%M%S_", for
// instance "/100605_140309_". Returns the empty text when the time has no local date.
std::string MakeTimeStamp(std::int64_t time);

// The full name of wallpaper |serial| of a run started at |runStartTime|: the output folder, the
// time stamp and the serial with the format's extension ("%03d.jpg" for "JPEG"); the serial alone
// ("000.jpg") when the time has no local date. Returns the empty text when |formatIndex| is no
// row of FormatTable.
std::string WallpaperPath(const std::string& outputFolder, std::int32_t formatIndex,
                          std::int64_t runStartTime, std::uint32_t serial);

// Whether |name| (a file name without its folder) is one this program gives its wallpapers:
// "YYMMDD_HHMMSS_NNN" (six, six and three or more digits), then optionally "_K" (a free name's
// number) and "-LABEL" (a monitor's label of letters, digits, '.', '_' and '-'), then the
// extension of one of the four formats in lower case (".bmp", ".jpg", ".png", ".gif").
bool IsWallpaperFileName(std::string_view name);

struct SaveResult {
  std::string path;  // the file written, or the name tried; empty when no format matched
  Status status;     // the reason when nothing was written
};

// Writes |image| (the caller's; neither checked nor freed here) into settings.outputFolder under
// WallpaperPath, in the format of settings.formatIndex (a lossy one at quality 100). No file is
// ever replaced: when that name is taken, the first free one of "..._000_1.bmp", "..._000_2.bmp",
// ... is used. The file written is added to the wallpaper record in |recordFolder| (none when
// empty; a record that cannot be written is no failure of the save). Returns the path written
// and the save's outcome; a formatIndex that is no row of FormatTable writes nothing and fails.
SaveResult SaveWallpaper(ImageHandle image, std::int64_t runStartTime, std::uint32_t serial,
                         const WallpaperSettings& settings, const std::string& recordFolder);

}  // namespace tilora
