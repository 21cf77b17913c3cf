// The X11 root window's background: a wallpaper for window managers without a desktop of their
// own, set straight through the X protocol.
//
// Each picture is scaled to cover its rectangle of the root window with its proportions kept
// (cropped evenly where it overflows) and drawn into one pixmap of the root's depth (black where
// no rectangle lies), which becomes the root's background and is named in _XROOTPMAP_ID and
// ESETROOT_PMAP_ID for terminals and panels that show the wallpaper through. The pixmap outlives
// the connection (RetainPermanent); the one an earlier setter left behind is released.
#pragma once

#include <string>
#include <vector>

#include "desktop/desktop_status.h"
#include "desktop/screens.h"

namespace tilora {

// A picture and the rectangle of the root window it covers (a monitor, or the whole root).
struct RootPicture {
  ScreenRect area;
  std::string path;
};

// Shows |pictures| on the root window of |display| ("" for $DISPLAY), as above; a rectangle
// reaching past the root is clipped, later pictures cover earlier ones. Returns kNoDisplay when
// the display cannot be opened (tool: its name, DISPLAY's value for ""), kPictureUnreadable
// (detail: the path) when a file does not load, kDisplayFailed (tool: the request) when the server
// refuses a request or its visual is not true colour. The files are only read.
DesktopStatus SetX11RootPictures(const std::string& display,
                                 const std::vector<RootPicture>& pictures);

// The picture at |path| over the whole root window of |display|.
DesktopStatus SetX11RootBackground(const std::string& display, const std::string& path);

}  // namespace tilora
