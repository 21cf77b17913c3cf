// Screens: the position and size of each monitor in device pixels, from X11 RandR, sway or
// Hyprland, and the box that spans them all.
#pragma once

#include <string>
#include <vector>

#include "desktop/desktop_status.h"
#include "desktop/process.h"

namespace tilora {

struct ScreenRect {
  std::string name;  // the output's name ("HDMI-1", "eDP-1"); may be empty
  int x = 0;         // left edge, device pixels
  int y = 0;         // top edge, device pixels
  int width = 0;
  int height = 0;
  bool primary = false;

  bool operator==(const ScreenRect&) const = default;
};

// The screens of the running session, primary first: from sway when WAYLAND_DISPLAY and SWAYSOCK
// are set, from Hyprland when HYPRLAND_INSTANCE_SIGNATURE is, else from the X11 display named by
// DISPLAY. Returns kNoDisplay when none of these is set, the errors of ListX11Screens or of the
// compositor's tool otherwise. *screens is the caller's, replaced on success.
DesktopStatus ListScreens(const Environment& environment, std::vector<ScreenRect>* screens);

// The monitors of the X11 display |display| ("" for $DISPLAY) from RandR, primary first; one
// screen of the root window's size when RandR has no monitors to report. Returns kNoDisplay when
// the display cannot be opened, its tool the display's name (DISPLAY's value for ""; "" only when
// DISPLAY is unset too).
DesktopStatus ListX11Screens(const std::string& display, std::vector<ScreenRect>* screens);

// Reads the reply of `swaymsg -t get_outputs -r`: each active output's rect (logical pixels)
// times its scale, rounded, primary (focused) first. Returns false for a reply that is not an
// array of outputs.
bool ParseSwayOutputs(const std::string& json, std::vector<ScreenRect>* screens);

// Reads the reply of `hyprctl monitors -j`: width and height are device pixels (swapped for a
// quarter-turn transform), x and y logical positions times the scale; the focused monitor first.
// Returns false for a reply that is not an array of monitors.
bool ParseHyprlandMonitors(const std::string& json, std::vector<ScreenRect>* screens);

// The smallest rectangle holding every screen of |screens| (named "span", primary false); an
// empty rectangle for no screens.
ScreenRect SpanOf(const std::vector<ScreenRect>& screens);

}  // namespace tilora
