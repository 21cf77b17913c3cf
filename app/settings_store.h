// The settings store: the configuration file the window's settings come from when it opens and
// go to when it closes.
#pragma once

#include <string>
#include <utility>

#include "base/config_location.h"
#include "settings/config_file.h"
#include "settings/settings.h"

namespace tilora {

// A location that reads and writes |configPath| itself; runs look for back.* pictures in
// |backgroundFolder| (empty: the current directory).
ConfigLocation LocationOfFile(std::string configPath, std::string backgroundFolder);

// Reads from location.readPath and writes to location.savePath, making the per-user folder first
// when the location asks for it.
class SettingsStore {
 public:
  // Reads and writes where |location| says; nothing is read or written until Load and Save.
  explicit SettingsStore(ConfigLocation location) : location_(std::move(location)) {}

  // Reads the configuration file into *settings (a missing or unreadable file leaves the
  // defaults); returns what the file says of the resolution list and the size boxes.
  LoadSettingsResult Load(WallpaperSettings* settings) const;
  // Writes |settings|. A file made in the per-user folder is UTF-8 with LF line ends, one beside
  // the program CP932 with CRLF. Returns the failure in the window's words (also noted on the
  // error stream for a log), or an empty text when the file was written.
  std::string Save(const WallpaperSettings& settings) const;

  // Where the file is read and written, and where runs look for back.* pictures.
  const ConfigLocation& location() const { return location_; }

 private:
  ConfigLocation location_;
};

}  // namespace tilora
