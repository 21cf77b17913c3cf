// The back end of the desktops that keep their background in GSettings (GNOME, Cinnamon, MATE):
// one implementation, each desktop's keys in its row.
#pragma once

#include <functional>
#include <vector>

#include "desktop/wallpaper.h"

namespace tilora {

// Where a desktop keeps its background in GSettings.
struct GSettingsBackground {
  const char* schema;          // "org.gnome.desktop.background"
  const char* pictureKey;      // the picture's key: "picture-uri", "picture-filename"
  bool pictureIsUri;           // the key holds a file:// URI; else the path as text
  const char* darkPictureKey;  // set as well when the schema lists it; nullptr: none
  const char* optionsKey;      // how the picture meets the screens: "picture-options"
  const char* zoomOption;      // its value for WallpaperFit::kZoom: "zoom"
  const char* spanOption;      // and for WallpaperFit::kSpan: "spanned"
};

// A row's set function for |keys|: writes the picture (and the dark picture when the schema
// lists its key, asked with `gsettings list-keys` first), then the options, each read back in a
// new process; a value that did not hold is kNotApplied (tool "gsettings", detail "schema key =
// value read"). Returns the first error; the function keeps its own copy of |keys|.
std::function<DesktopStatus(const std::vector<MonitorWallpaper>&, const WallpaperRequest&)>
GSettingsSetter(const GSettingsBackground& keys);

}  // namespace tilora
