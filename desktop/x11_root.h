// The X11 root window's background: a wallpaper for window managers without a desktop of their
// own, set straight through the X protocol.
#pragma once

#include <string>

#include "desktop/desktop_status.h"

namespace tilora {

// Loads the picture at |path| with the image library, scales it to cover the root window of the
// display |display| ("" for $DISPLAY) keeping its proportions (cropped evenly at the sides that
// overflow), puts it into a pixmap of the root's depth, makes that the root's background, clears
// the root so it shows, names it in _XROOTPMAP_ID and ESETROOT_PMAP_ID and keeps it after the
// connection closes (RetainPermanent); a pixmap left by an earlier setter is released. Returns
// kNoDisplay when the display cannot be opened, kPictureUnreadable when the file does not load,
// kDisplayFailed (tool: the request) when the server refuses a request or the visual is not
// true colour.
DesktopStatus SetX11RootBackground(const std::string& display, const std::string& path);

}  // namespace tilora
