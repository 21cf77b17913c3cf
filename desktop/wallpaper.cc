// Wallpaper back ends: one function per desktop, each running that desktop's tool.

#include "desktop/wallpaper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "base/text.h"
#include "desktop/quoting.h"
#include "desktop/x11_root.h"

namespace tilora {
namespace {

struct NamedDesktop {
  const char* name;
  Desktop desktop;
};

// Names as desktops announce themselves, lower case.
constexpr NamedDesktop kSessionNames[] = {
    {"gnome", Desktop::kGnome},
    {"ubuntu", Desktop::kGnome},
    {"budgie", Desktop::kGnome},
    {"budgie-desktop", Desktop::kGnome},
    {"unity", Desktop::kGnome},
    {"gnome-classic", Desktop::kGnome},
    {"gnome-flashback", Desktop::kGnome},
    {"x-cinnamon", Desktop::kCinnamon},
    {"cinnamon", Desktop::kCinnamon},
    {"mate", Desktop::kMate},
    {"kde", Desktop::kPlasma},
    {"plasma", Desktop::kPlasma},
    {"plasmawayland", Desktop::kPlasma},
    {"plasmax11", Desktop::kPlasma},
    {"xfce", Desktop::kXfce},
    {"xfce4", Desktop::kXfce},
    {"xubuntu", Desktop::kXfce},
    {"lxqt", Desktop::kLxqt},
    {"sway", Desktop::kSway},
    {"hyprland", Desktop::kHyprland},
};

Desktop FromSessionName(const std::string& name) {
  const std::string lower = AsciiLowerCase(name);
  for (const NamedDesktop& entry : kSessionNames) {
    if (lower == entry.name) return entry.desktop;
  }
  return Desktop::kNone;
}

std::vector<std::string> SplitColons(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

bool IsReadableFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), R_OK) == 0;
}

ProgramOptions OptionsFor(const WallpaperRequest& request) {
  ProgramOptions options;
  options.timeout = request.timeout;
  return options;
}

// --- gsettings desktops ---------------------------------------------------------------------

DesktopStatus GSettingsSet(const std::string& schema, const std::string& key,
                           const std::string& value, const ProgramOptions& options) {
  return RunProgramChecked({"gsettings", "set", schema, key, value}, options);
}

DesktopStatus SetGnome(const std::string& path, const WallpaperRequest& request) {
  const ProgramOptions options = OptionsFor(request);
  const std::string schema = "org.gnome.desktop.background";
  ProgramResult keys;
  DesktopStatus status = RunProgramChecked({"gsettings", "list-keys", schema}, options, &keys);
  if (!status.ok()) return status;
  const std::string uri = GVariantString(FileUri(path));
  status = GSettingsSet(schema, "picture-uri", uri, options);
  // Older schemas have no dark variant; desktops that have it show it in dark mode.
  if (status.ok() && ("\n" + keys.output).find("\npicture-uri-dark\n") != std::string::npos) {
    status = GSettingsSet(schema, "picture-uri-dark", uri, options);
  }
  if (status.ok()) {
    status = GSettingsSet(schema, "picture-options",
                          request.fit == WallpaperFit::kSpan ? "'spanned'" : "'zoom'", options);
  }
  return status;
}

DesktopStatus SetCinnamon(const std::string& path, const WallpaperRequest& request) {
  const ProgramOptions options = OptionsFor(request);
  const std::string schema = "org.cinnamon.desktop.background";
  DesktopStatus status =
      GSettingsSet(schema, "picture-uri", GVariantString(FileUri(path)), options);
  if (!status.ok()) return status;
  return GSettingsSet(schema, "picture-options",
                      request.fit == WallpaperFit::kSpan ? "'spanned'" : "'zoom'", options);
}

DesktopStatus SetMate(const std::string& path, const WallpaperRequest& request) {
  if (!IsValidUtf8(path)) return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", path);
  const ProgramOptions options = OptionsFor(request);
  const std::string schema = "org.mate.background";
  DesktopStatus status = GSettingsSet(schema, "picture-filename", GVariantString(path), options);
  if (!status.ok()) return status;
  return GSettingsSet(schema, "picture-options",
                      request.fit == WallpaperFit::kSpan ? "'spanned'" : "'zoom'", options);
}

// --- Plasma -----------------------------------------------------------------------------------

// "Error org.freedesktop.DBus.Error.Failed: message" (dbus-send) or
// "Error: GDBus.Error:org.freedesktop.DBus.Error.Failed: message" (gdbus) -> "name: message".
std::string ErrorReply(const std::string& errors) {
  std::string reply(TrimAsciiSpace(errors));
  for (const char* prefix : {"Error: GDBus.Error:", "Error: ", "Error "}) {
    if (reply.rfind(prefix, 0) == 0) {
      reply.erase(0, std::string(prefix).size());
      break;
    }
  }
  return reply;
}

DesktopStatus SetPlasma(const std::string& path, const WallpaperRequest& request) {
  if (!IsValidUtf8(path)) return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", path);
  const std::string script = PlasmaWallpaperScript(path);
  ProgramOptions options = OptionsFor(request);
  const auto replyMilliseconds =
      std::to_string(std::max<long long>(1000, request.timeout.count() - 500));
  std::vector<std::string> arguments;
  if (FindProgram("dbus-send")) {
    arguments = {"dbus-send",
                 "--session",
                 "--print-reply",
                 "--reply-timeout=" + replyMilliseconds,
                 "--dest=org.kde.plasmashell",
                 "/PlasmaShell",
                 "org.kde.PlasmaShell.evaluateScript",
                 "string:" + script};
  } else if (FindProgram("gdbus")) {
    arguments = {"gdbus",
                 "call",
                 "--session",
                 "--dest",
                 "org.kde.plasmashell",
                 "--object-path",
                 "/PlasmaShell",
                 "--method",
                 "org.kde.PlasmaShell.evaluateScript",
                 GVariantString(script)};
  } else {
    std::string qdbus;
    for (const char* name : {"qdbus6", "qdbus-qt6", "qdbus", "qdbus-qt5"}) {
      if (FindProgram(name)) {
        qdbus = name;
        break;
      }
    }
    if (qdbus.empty()) {
      return DesktopStatus::Error(DesktopErrorKind::kToolMissing, "dbus-send|gdbus|qdbus");
    }
    arguments = {qdbus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript",
                 script};
  }
  ProgramResult result;
  DesktopStatus status = RunProgram(arguments, options, &result);
  if (!status.ok()) return status;
  if (result.exitCode != 0) {
    return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, arguments[0],
                                ErrorReply(result.errors), result.exitCode);
  }
  return DesktopStatus::Ok();
}

// --- XFCE -------------------------------------------------------------------------------------

// "/backdrop/screen0/monitorX/workspaceY" when |property| lies under such a folder, else "".
std::string WorkspaceFolder(const std::string& property) {
  const std::string prefix = "/backdrop/screen0/monitor";
  if (property.rfind(prefix, 0) != 0) return "";
  const std::size_t workspace = property.find("/workspace", prefix.size());
  if (workspace == std::string::npos || property.find('/', prefix.size()) != workspace) return "";
  const std::size_t end = property.find('/', workspace + 1);
  return property.substr(0, end);
}

DesktopStatus SetXfce(const std::string& path, const WallpaperRequest& request) {
  const ProgramOptions options = OptionsFor(request);
  ProgramResult listing;
  DesktopStatus status =
      RunProgramChecked({"xfconf-query", "-c", "xfce4-desktop", "-l"}, options, &listing);
  if (!status.ok()) return status;
  std::set<std::string> properties;
  std::set<std::string> workspaces;
  std::size_t start = 0;
  while (start < listing.output.size()) {
    std::size_t end = listing.output.find('\n', start);
    if (end == std::string::npos) end = listing.output.size();
    const std::string property(TrimAsciiSpace(listing.output.substr(start, end - start)));
    properties.insert(property);
    const std::string folder = WorkspaceFolder(property);
    if (!folder.empty()) workspaces.insert(folder);
    start = end + 1;
  }
  // A desktop that never wrote its settings yet: the first monitor's first workspace.
  if (workspaces.empty()) workspaces.insert("/backdrop/screen0/monitor0/workspace0");
  const std::string style = request.fit == WallpaperFit::kSpan ? "6" : "5";
  for (const std::string& workspace : workspaces) {
    const std::pair<std::string, std::pair<std::string, std::string>> settings[] = {
        {workspace + "/last-image", {"string", path}},
        {workspace + "/image-style", {"int", style}}};
    for (const auto& [property, typed] : settings) {
      std::vector<std::string> arguments = {"xfconf-query", "-c", "xfce4-desktop", "-p", property};
      if (properties.count(property) == 0) {
        arguments.insert(arguments.end(), {"-n", "-t", typed.first});
      }
      arguments.insert(arguments.end(), {"-s", typed.second});
      status = RunProgramChecked(arguments, options);
      if (!status.ok()) return status;
    }
  }
  return DesktopStatus::Ok();
}

// --- the others -------------------------------------------------------------------------------

DesktopStatus SetLxqt(const std::string& path, const WallpaperRequest& request) {
  return RunProgramChecked({"pcmanfm-qt", "--set-wallpaper", path, "--wallpaper-mode", "zoom"},
                           OptionsFor(request));
}

bool IsPlainOutputName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char character) {
    return std::isalnum(static_cast<unsigned char>(character)) || character == '-' ||
           character == '_' || character == '.';
  });
}

// swaymsg and hyprctl report a refused command on stdout or stderr.
DesktopStatus RunCompositorCommand(const std::vector<std::string>& arguments,
                                   const ProgramOptions& options, bool expectOk) {
  ProgramResult result;
  DesktopStatus status = RunProgram(arguments, options, &result);
  if (!status.ok()) return status;
  const std::string reply(TrimAsciiSpace(result.errors.empty() ? result.output : result.errors));
  if (result.exitCode != 0) {
    return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, arguments[0], reply,
                                result.exitCode);
  }
  if (expectOk && !TrimAsciiSpace(result.output).empty() && TrimAsciiSpace(result.output) != "ok") {
    return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, arguments[0],
                                std::string(TrimAsciiSpace(result.output)));
  }
  return DesktopStatus::Ok();
}

DesktopStatus SetSway(const std::vector<MonitorWallpaper>& pictures,
                      const WallpaperRequest& request) {
  for (const MonitorWallpaper& picture : pictures) {
    if (picture.monitor != "*" && !IsPlainOutputName(picture.monitor)) {
      return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", picture.monitor);
    }
    DesktopStatus status = RunCompositorCommand(
        {"swaymsg", "output", picture.monitor, "bg", SwayArgument(picture.path), "fill"},
        OptionsFor(request), false);
    if (!status.ok()) return status;
  }
  return DesktopStatus::Ok();
}

DesktopStatus SetHyprland(const std::vector<MonitorWallpaper>& pictures,
                          const WallpaperRequest& request) {
  for (const MonitorWallpaper& picture : pictures) {
    // hyprpaper reads one request per line, the monitor up to the first comma.
    if (picture.path.find('\n') != std::string::npos) {
      return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", picture.path);
    }
    if (picture.monitor.find(',') != std::string::npos) {
      return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", picture.monitor);
    }
    const std::string monitor = picture.monitor == "*" ? "" : picture.monitor;
    DesktopStatus status =
        RunCompositorCommand({"hyprctl", "hyprpaper", "wallpaper", monitor + "," + picture.path},
                             OptionsFor(request), true);
    if (!status.ok()) return status;
  }
  return DesktopStatus::Ok();
}

DesktopStatus SetByCommand(const std::string& path, const WallpaperRequest& request) {
  std::optional<std::vector<std::string>> arguments = SplitCommand(request.command);
  if (!arguments || arguments->empty()) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", request.command);
  }
  arguments->push_back(path);
  return RunProgramChecked(*arguments, OptionsFor(request));
}

}  // namespace

DesktopDetection DetectDesktop(const Environment& environment) {
  DesktopDetection detection;
  auto note = [&detection, &environment](const char* name) {
    if (!detection.tried.empty()) detection.tried += "; ";
    const auto found = environment.find(name);
    detection.tried += found == environment.end() ? std::string(name) + " unset"
                                                  : std::string(name) + "=" + found->second;
    return found == environment.end() ? std::string() : found->second;
  };
  for (const std::string& part : SplitColons(note("XDG_CURRENT_DESKTOP"))) {
    detection.desktop = FromSessionName(part);
    if (detection.desktop != Desktop::kNone) return detection;
  }
  // DESKTOP_SESSION may be a session file's path.
  std::string session = note("DESKTOP_SESSION");
  session = session.substr(session.find_last_of('/') + 1);
  detection.desktop = FromSessionName(session);
  if (detection.desktop != Desktop::kNone) return detection;
  const std::string wayland = note("WAYLAND_DISPLAY");
  const std::string swaySocket = note("SWAYSOCK");
  if (!wayland.empty() && !swaySocket.empty()) {
    detection.desktop = Desktop::kSway;
    return detection;
  }
  if (!note("HYPRLAND_INSTANCE_SIGNATURE").empty()) {
    detection.desktop = Desktop::kHyprland;
    return detection;
  }
  if (!note("DISPLAY").empty()) detection.desktop = Desktop::kX11Root;
  return detection;
}

std::optional<Desktop> DesktopFromName(const std::string& name) {
  const Desktop desktop = FromSessionName(name);
  if (desktop != Desktop::kNone) return desktop;
  const std::string lower = AsciiLowerCase(name);
  if (lower == "x11") return Desktop::kX11Root;
  if (lower == "command") return Desktop::kCommand;
  return std::nullopt;
}

const char* DesktopName(Desktop desktop) {
  switch (desktop) {
    case Desktop::kNone:
      return "none";
    case Desktop::kGnome:
      return "gnome";
    case Desktop::kCinnamon:
      return "cinnamon";
    case Desktop::kMate:
      return "mate";
    case Desktop::kPlasma:
      return "plasma";
    case Desktop::kXfce:
      return "xfce";
    case Desktop::kLxqt:
      return "lxqt";
    case Desktop::kSway:
      return "sway";
    case Desktop::kHyprland:
      return "hyprland";
    case Desktop::kX11Root:
      return "x11";
    case Desktop::kCommand:
      return "command";
  }
  return "none";
}

std::string PlasmaWallpaperScript(const std::string& path) {
  return "var allDesktops = desktops();\n"
         "for (var i = 0; i < allDesktops.length; i++) {\n"
         "  var d = allDesktops[i];\n"
         "  if (d.wallpaperPlugin !== \"org.kde.image\") continue;\n"
         "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
         "  d.writeConfig(\"Image\", " +
         JavaScriptString(path) +
         ");\n"
         "  d.writeConfig(\"FillMode\", 2);\n"
         "}\n";
}

DesktopStatus SetWallpaper(Desktop desktop, const WallpaperRequest& request) {
  std::vector<MonitorWallpaper> pictures = request.perMonitor;
  const bool perMonitor =
      !pictures.empty() && (desktop == Desktop::kSway || desktop == Desktop::kHyprland);
  if (!perMonitor) pictures = {{"*", request.path}};
  for (MonitorWallpaper& picture : pictures) {
    picture.path = Absolute(picture.path);
    if (!IsReadableFile(picture.path)) {
      return DesktopStatus::Error(DesktopErrorKind::kPictureUnreadable, "", picture.path);
    }
  }
  const std::string& path = pictures.front().path;
  switch (desktop) {
    case Desktop::kGnome:
      return SetGnome(path, request);
    case Desktop::kCinnamon:
      return SetCinnamon(path, request);
    case Desktop::kMate:
      return SetMate(path, request);
    case Desktop::kPlasma:
      return SetPlasma(path, request);
    case Desktop::kXfce:
      return SetXfce(path, request);
    case Desktop::kLxqt:
      return SetLxqt(path, request);
    case Desktop::kSway:
      return SetSway(pictures, request);
    case Desktop::kHyprland:
      return SetHyprland(pictures, request);
    case Desktop::kX11Root:
      return SetX11RootBackground("", path);
    case Desktop::kCommand:
      return SetByCommand(path, request);
    case Desktop::kNone:
      break;
  }
  return DesktopStatus::Error(DesktopErrorKind::kUnknownDesktop, "", DesktopName(desktop));
}

DesktopStatus SetWallpaperOfSession(const WallpaperRequest& request, Desktop* used) {
  const DesktopDetection detection = DetectDesktop(CurrentEnvironment());
  if (used != nullptr) *used = detection.desktop;
  if (detection.desktop == Desktop::kNone) {
    return DesktopStatus::Error(DesktopErrorKind::kUnknownDesktop, "", detection.tried);
  }
  return SetWallpaper(detection.desktop, request);
}

}  // namespace tilora
