// The configuration file config.ini: one [config] section of 21 keys, read at start, written at close.
#pragma once

#include <string>

#include "imagelib/status.h"
#include "settings/settings.h"

namespace tilora {

struct LoadSettingsResult {
  int resolutionRow = 3;           // the ResolutionTable row the resolution list selects
  bool sizeBoxesWritable = false;  // true only when the stored size matches no row
};

// Reads every key of the file at |path| into *settings (a missing file or key gives the key's
// default; a format name that matches no row leaves formatIndex as it was). Never fails.
LoadSettingsResult LoadSettings(const std::string& path, WallpaperSettings* settings);

// Writes every field of |settings| into the file at |path|, keeping its other keys and its
// order, through a temporary file renamed over it. Returns the reason on failure; the file is
// then as it was.
Status SaveSettings(const std::string& path, const WallpaperSettings& settings);

}  // namespace tilora
