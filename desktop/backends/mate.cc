// The MATE back end: gsettings, schema org.mate.background: picture-filename (a plain path),
// picture-options zoom or spanned.

#include "base/text.h"
#include "desktop/backends/gsettings.h"

namespace tilora {

DesktopBackEnd MateBackEnd() {
  return {.desktop = Desktop::kMate,
          .name = "mate",
          .aliases = {},
          .namedBySession = true,
          .tools = {"gsettings"},
          .need = SessionNeed::kSessionBus,
          .span = true,
          // The key holds the path as text, which must be UTF-8.
          .passable = [](const std::string& path) { return IsValidUtf8(path); },
          .set = GSettingsSetter({.schema = "org.mate.background",
                                  .pictureKey = "picture-filename",
                                  .pictureIsUri = false,
                                  .darkPictureKey = nullptr,
                                  .optionsKey = "picture-options",
                                  .zoomOption = "zoom",
                                  .spanOption = "spanned"})};
}

}  // namespace tilora
