// Wallpaper: puts a picture on the desktop of the running session, one back end per desktop,
// each through that desktop's own interface.
//
// Each back end is a file of desktop/backends/ that says which tools it runs and ends in its row
// of the table (DesktopBackEnds, gathered in desktop/backends/table.cc); the code here reads the
// rows and never asks which back end it has. No back end runs a shell, and none writes to the
// picture it is given.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

// A picture for one monitor.
struct MonitorWallpaper {
  std::string monitor;  // the output's name, e.g. "HDMI-A-1"; "*" for every monitor
  std::string path;
};

struct WallpaperRequest {
  std::string path;  // the picture; a relative path is taken from the current folder
  WallpaperFit fit = WallpaperFit::kZoom;
  // Desktops that show a picture per monitor (DesktopBackEnd::perMonitor): a picture per monitor
  // instead of |path| for all; other desktops ignore it.
  std::vector<MonitorWallpaper> perMonitor;
  // Desktop::kCommand: the program and its first arguments, split by SplitCommand (spaces, simple
  // single or double quotes, no escapes); the picture's path is added as the last argument.
  std::string command;
  std::chrono::milliseconds timeout{15000};  // for each program run
};

// What a back end needs of the session before it can reach the desktop.
enum class SessionNeed : std::uint8_t {
  kNothing,     // the user's own command
  kSessionBus,  // the D-Bus session bus (the desktop's settings or shell)
  kX11Display,  // an X display that opens
  kSwaySocket,  // SWAYSOCK naming sway's socket
  kHyprland,    // HYPRLAND_INSTANCE_SIGNATURE
};

// One row of the back-end table: a desktop, the names that pick it, how it is found, what it
// runs, what it checks before a run, what it can show, and how it sets the picture.
// A row leaves out the fields it keeps at their defaults.
struct DesktopBackEnd {
  Desktop desktop;
  const char* name;                  // its short name, as --set-wallpaper=NAME takes it
  std::vector<const char*> aliases;  // further names sessions announce, lower case
  // A session's XDG_CURRENT_DESKTOP or DESKTOP_SESSION finds it by its name or an alias.
  bool namedBySession = false;
  const char* detectedBy = nullptr;  // the variable that finds it when no session name does, or nullptr
  const char* hiddenBy = nullptr;    // a variable that, set, keeps detectedBy from finding it, or nullptr
  std::vector<const char*> tools;  // programs it runs, any one of which will do; empty: none
  const char* toolsNamed = nullptr;  // the tools as a missing tool is named; nullptr: joined by '|'
  SessionNeed need;
  bool perMonitor = false;    // shows a picture of its own on each monitor
  bool span = false;          // can span one picture over all monitors
  bool stretches = false;     // shows the picture stretched to the screen: it is made the screen's size
  bool chosenByName = true;   // offered by name (all but the user's command)
  // Checks, before a run and after its tools and session need, what else it needs (its desktop
  // running, the user's command); |command| is WallpaperRequest::command. nullptr: nothing.
  DesktopStatus (*check)(const Environment& environment, const std::string& command) = nullptr;
  // False for a path its interface cannot carry; nullptr: any path.
  bool (*passable)(const std::string& path) = nullptr;
  // Sets the pictures (absolute, readable, passable; {"*", path} unless per monitor) and confirms
  // them where the desktop's tool lets it.
  std::function<DesktopStatus(const std::vector<MonitorWallpaper>& pictures,
                              const WallpaperRequest& request)>
      set;
};

// The back ends, in the order names are offered; the table lives as long as the program.
const std::vector<DesktopBackEnd>& DesktopBackEnds();

// The row of |desktop|; nullptr for Desktop::kNone.
const DesktopBackEnd* BackEndOf(Desktop desktop);

struct DesktopDetection {
  Desktop desktop = Desktop::kNone;
  std::string tried;  // the variables looked at, "NAME=value; ..." (for an error report)
};

// Decides the desktop of the session in |environment|: the first entry of XDG_CURRENT_DESKTOP
// (a colon list, any case: "ubuntu:GNOME", "X-Cinnamon", "KDE") that names a row announced by
// sessions, then DESKTOP_SESSION, then the first row, in table order, whose detecting variable
// is set and whose hiding variable is not: sway (SWAYSOCK), Hyprland
// (HYPRLAND_INSTANCE_SIGNATURE), then plain X11 when DISPLAY is set and no Wayland session is
// (WAYLAND_DISPLAY unset: under an unknown compositor DISPLAY is Xwayland's, whose root nobody
// sees). kNone when nothing fits.
DesktopDetection DetectDesktop(const Environment& environment);

// The desktop an explicit |name| picks (any case): a row's name or alias ("gnome", "ubuntu",
// "kde", "plasma", "x11", "command", ...). nullopt for any other name.
std::optional<Desktop> DesktopFromName(const std::string& name);

// The short name of |desktop| ("gnome", "kde", "x11", ...; "none").
const char* DesktopName(Desktop desktop);

// Checks, before anything is made, that |desktop| can be reached from the session in
// |environment| and that a file in |folder| can be passed to it: its tool is on PATH (for
// kCommand, the command's program), the bus, display or compositor socket it needs is there, a
// desktop shown by a program of its own runs (LXQt), and |folder| holds nothing its interface
// cannot carry. Errors: kUnknownDesktop, kToolMissing, kNoSessionBus, kNoDisplay,
// kDesktopNotRunning, kInvalidArgument (detail: the folder or the command).
DesktopStatus CheckDesktopReachable(Desktop desktop, const Environment& environment,
                                    const std::string& folder, const std::string& command = "");

// Sets |request|'s picture as the wallpaper of |desktop| and confirms it where the desktop's
// tool lets it (settings read back, the shell's count of desktops changed, the compositor's
// reply); the file is only read. Errors: kPictureUnreadable (not a readable file),
// kInvalidArgument (a path the interface cannot carry, an empty command), kToolMissing,
// kToolFailed (stderr, exit status), kDesktopRefused (the desktop's error reply),
// kToolTimedOut, kNotApplied (the tool reported success but nothing changed),
// kDesktopNotRunning, or those of SetX11Wallpaper.
DesktopStatus SetWallpaper(Desktop desktop, const WallpaperRequest& request);

// DetectDesktop on this process's environment, then SetWallpaper. Returns kUnknownDesktop with
// what was tried when no desktop is found. *used (may be nullptr) receives the desktop chosen.
DesktopStatus SetWallpaperOfSession(const WallpaperRequest& request, Desktop* used = nullptr);

// The JavaScript that makes Plasma show |path| on every desktop, switching a desktop with
// another wallpaper plugin (slideshow, colour) to the image plugin, and prints
// "wallpapers set: N" with the number of desktops changed (for tests and logs).
std::string PlasmaWallpaperScript(const std::string& path);

// The number N of "wallpapers set: N" in the reply of a Plasma script, whatever the tool that
// carried it; nullopt when the reply holds no such count.
std::optional<int> PlasmaDesktopsChanged(const std::string& reply);

}  // namespace tilora
