// Wallpaper: puts a picture on the desktop of the running session, one back end per desktop,
// each through that desktop's own interface.
//
// Tools each back end runs (found on PATH; a missing one is kToolMissing naming it):
//   GNOME, Ubuntu, Budgie, Unity: gsettings (org.gnome.desktop.background picture-uri,
//     picture-uri-dark when the schema has it, picture-options zoom or spanned)
//   Cinnamon: gsettings (org.cinnamon.desktop.background picture-uri, picture-options)
//   MATE: gsettings (org.mate.background picture-filename, a plain path; picture-options)
//   KDE Plasma 5 and 6: dbus-send, else gdbus, else qdbus: org.kde.PlasmaShell.evaluateScript
//   XFCE: xfconf-query (channel xfce4-desktop, every /backdrop/screen0/monitor*/workspace*)
//   LXQt: pcmanfm-qt --set-wallpaper PATH --wallpaper-mode zoom
//   sway: swaymsg output * bg PATH fill (or one output per picture)
//   Hyprland: hyprctl hyprpaper wallpaper ,PATH (or MONITOR,PATH), for hyprpaper 0.8
//   any other X11 window manager: none; the X server itself (SetX11RootBackground)
//   the user's own command: that command with the path as its last argument
// No back end runs a shell, and none writes to the picture it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_status.h"
#include "desktop/process.h"

namespace tilora {

enum class Desktop : std::uint8_t {
  kNone = 0,
  kGnome,  // also Ubuntu, Budgie, Unity
  kCinnamon,
  kMate,
  kPlasma,
  kXfce,
  kLxqt,
  kSway,
  kHyprland,
  kX11Root,  // any other X11 window manager
  kCommand,  // the user's own command
};

// How the picture meets the screens.
enum class WallpaperFit : std::uint8_t {
  kZoom,  // each screen covered, proportions kept, overflow cropped
  kSpan,  // one picture across all screens (desktops without such a mode zoom instead)
};

// A picture for one output (sway, Hyprland).
struct MonitorWallpaper {
  std::string monitor;  // the output's name, e.g. "HDMI-A-1"
  std::string path;
};

struct WallpaperRequest {
  std::string path;  // the picture; a relative path is taken from the current folder
  WallpaperFit fit = WallpaperFit::kZoom;
  // sway and Hyprland: a picture per output instead of |path| for all; other desktops ignore it.
  std::vector<MonitorWallpaper> perMonitor;
  // Desktop::kCommand: the program and its first arguments, split by SplitCommand (spaces, simple
  // single or double quotes, no escapes); the picture's path is added as the last argument.
  std::string command;
  std::chrono::milliseconds timeout{15000};  // for each program run
};

struct DesktopDetection {
  Desktop desktop = Desktop::kNone;
  std::string tried;  // the variables looked at, "NAME=value; ..." (for an error report)
};

// Decides the desktop of the session in |environment|: the first entry of XDG_CURRENT_DESKTOP
// (a colon list, any case: "ubuntu:GNOME", "X-Cinnamon", "KDE") that names a known desktop, then
// DESKTOP_SESSION, then sway (WAYLAND_DISPLAY with SWAYSOCK) or Hyprland
// (HYPRLAND_INSTANCE_SIGNATURE), then plain X11 when DISPLAY is set. kNone when nothing fits.
DesktopDetection DetectDesktop(const Environment& environment);

// The desktop an explicit |name| picks (any case): the names DetectDesktop knows ("gnome",
// "ubuntu", "cinnamon", "mate", "kde", "plasma", "xfce", "lxqt", "sway", "hyprland", ...) plus
// "x11" and "command". nullopt for any other name.
std::optional<Desktop> DesktopFromName(const std::string& name);

// The short name of |desktop| ("gnome", "plasma", "x11", ...; "none").
const char* DesktopName(Desktop desktop);

// Sets |request|'s picture as the wallpaper of |desktop|; the file is only read. Errors:
// kPictureUnreadable (not a readable file), kInvalidArgument (a path the interface cannot carry,
// an empty command), kToolMissing, kToolFailed (stderr, exit status), kDesktopRefused (the
// desktop's error reply), kToolTimedOut, or those of SetX11RootBackground.
DesktopStatus SetWallpaper(Desktop desktop, const WallpaperRequest& request);

// DetectDesktop on this process's environment, then SetWallpaper. Returns kUnknownDesktop with
// what was tried when no desktop is found. *used (may be nullptr) receives the desktop chosen.
DesktopStatus SetWallpaperOfSession(const WallpaperRequest& request, Desktop* used = nullptr);

// The JavaScript that makes Plasma show |path| on every desktop whose wallpaper plugin is
// org.kde.image (for tests and logs).
std::string PlasmaWallpaperScript(const std::string& path);

}  // namespace tilora
