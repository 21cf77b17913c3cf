// The GNOME back end (also Ubuntu, Budgie, Unity): gsettings, schema org.gnome.desktop.background:
// picture-uri, picture-uri-dark when the schema has it, picture-options zoom or spanned.

#include "desktop/backends/gsettings.h"

namespace tilora {

DesktopBackEnd GnomeBackEnd() {
  return {.desktop = Desktop::kGnome,
          .name = "gnome",
          .aliases = {"ubuntu", "budgie", "budgie-desktop", "unity", "gnome-classic",
                      "gnome-flashback"},
          .namedBySession = true,
          .tools = {"gsettings"},
          .need = SessionNeed::kSessionBus,
          .span = true,
          .passable = nullptr,  // a URI carries any byte
          .set = GSettingsSetter({.schema = "org.gnome.desktop.background",
                                  .pictureKey = "picture-uri",
                                  .pictureIsUri = true,
                                  .darkPictureKey = "picture-uri-dark",
                                  .optionsKey = "picture-options",
                                  .zoomOption = "zoom",
                                  .spanOption = "spanned"})};
}

}  // namespace tilora
