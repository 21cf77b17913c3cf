// The Cinnamon back end: gsettings, schema org.cinnamon.desktop.background: picture-uri,
// picture-options zoom or spanned.

#include "desktop/backends/gsettings.h"

namespace tilora {

DesktopBackEnd CinnamonBackEnd() {
  return {.desktop = Desktop::kCinnamon,
          .name = "cinnamon",
          .aliases = {"x-cinnamon"},
          .namedBySession = true,
          .tools = {"gsettings"},
          .need = SessionNeed::kSessionBus,
          .span = true,
          .passable = nullptr,  // a URI carries any byte
          .set = GSettingsSetter({.schema = "org.cinnamon.desktop.background",
                                  .pictureKey = "picture-uri",
                                  .pictureIsUri = true,
                                  .darkPictureKey = nullptr,
                                  .optionsKey = "picture-options",
                                  .zoomOption = "zoom",
                                  .spanOption = "spanned"})};
}

}  // namespace tilora
