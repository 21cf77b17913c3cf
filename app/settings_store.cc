#include "app/settings_store.h"

#include <cstdio>
#include <utility>

#include "app/texts.h"

namespace tilora {

ConfigLocation LocationOfFile(std::string configPath, std::string backgroundFolder) {
  ConfigLocation location;
  location.readPath = configPath;
  location.savePath = std::move(configPath);
  location.backgroundFolder = std::move(backgroundFolder);
  return location;
}

LoadSettingsResult SettingsStore::Load(WallpaperSettings* settings) const {
  return LoadSettings(location_.readPath, settings);
}

// The per-user folder's files are UTF-8 with LF line ends, as the system's other files there; a
// file beside the program keeps the CP932 form of its copies elsewhere.
std::string SettingsStore::Save(const WallpaperSettings& settings) const {
  Status saved = CreateConfigFolder(location_);
  if (saved.ok()) {
    saved = SaveSettings(
        location_.savePath, settings,
        location_.userFolder.empty() ? NewConfigForm::kCp932Crlf : NewConfigForm::kUtf8Lf);
  }
  if (saved.ok()) return std::string();
  std::string text = texts::SettingsNotSavedText(location_.savePath, saved);
  std::fprintf(stderr, "%s\n", text.c_str());
  return text;
}

}  // namespace tilora
