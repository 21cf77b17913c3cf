// The X11 root window's background: a wallpaper for window managers without a desktop of their
// own, set straight through the X protocol.
//
// The picture is scaled to cover the root window with its proportions kept (cropped evenly where
// it overflows) and put into a pixmap of the root's depth, which becomes the root's background
// and is named in _XROOTPMAP_ID and ESETROOT_PMAP_ID for terminals and panels that show the
// wallpaper through. The pixmap outlives the connection (RetainPermanent); the one an earlier
// setter left behind is released.
#pragma once

#include <string>

#include "desktop/desktop_status.h"

namespace tilora {

// Shows the picture at |path| on the root window of |display| ("" for $DISPLAY), as above.
// Returns kNoDisplay when the display cannot be opened, kPictureUnreadable when the file does not
// load, kDisplayFailed (tool: the request) when the server refuses a request or its visual is not
// true colour. The file is only read.
DesktopStatus SetX11RootBackground(const std::string& display, const std::string& path);

}  // namespace tilora
