// The X11 back end, for any other X11 window manager: no tool; the X server itself
// (SetX11RootPictures), each monitor its own rectangle of the root window, or the whole root.

#include <string>

#include "desktop/backends/back_end.h"
#include "desktop/screens.h"
#include "desktop/x11_root.h"

namespace tilora {
namespace {

DesktopStatus SetX11(const std::vector<MonitorWallpaper>& pictures,
                     const WallpaperRequest& request) {
  std::vector<ScreenRect> monitors;
  DesktopStatus status = ListX11Screens("", &monitors);
  if (!status.ok()) return status;
  std::vector<RootPicture> shown;
  if (request.fit == WallpaperFit::kSpan) {
    shown.push_back({SpanOf(monitors), pictures.front().path});
  } else {
    for (const ScreenRect& monitor : monitors) {
      // A monitor without a picture of its own shows the first (the primary's).
      std::string path = pictures.front().path;
      for (const MonitorWallpaper& picture : pictures) {
        if (picture.monitor == monitor.name) path = picture.path;
      }
      shown.push_back({monitor, path});
    }
  }
  return SetX11RootPictures("", shown);
}

}  // namespace

DesktopBackEnd X11BackEnd() {
  return {.desktop = Desktop::kX11Root,
          .name = "x11",
          .aliases = {},
          .detectedBy = "DISPLAY",
          // Under a Wayland compositor without a back end, DISPLAY is Xwayland's hidden root.
          .hiddenBy = "WAYLAND_DISPLAY",
          .tools = {},
          .need = SessionNeed::kX11Display,
          .perMonitor = true,
          .span = true,
          .set = SetX11};
}

}  // namespace tilora
