// Wallpaper back ends: one function per desktop, each running that desktop's tool.

#include "desktop/wallpaper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "base/text.h"
#include "desktop/json.h"
#include "desktop/quoting.h"
#include "desktop/screens.h"
#include "desktop/x11_root.h"

namespace tilora {
namespace {

std::string Lower(const std::string& text) { return AsciiLowerCase(text); }

std::string Trim(const std::string& text) { return std::string(TrimAsciiSpace(text)); }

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

// The text of a GVariant string as gsettings prints it ('...' or "..." with backslash escapes);
// nullopt for anything else.
std::optional<std::string> GVariantStringValue(const std::string& printed) {
  const std::string text = Trim(printed);
  if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') ||
      text.back() != text.front()) {
    return std::nullopt;
  }
  std::string value;
  for (std::size_t index = 1; index + 1 < text.size(); ++index) {
    char character = text[index];
    if (character == '\\' && index + 2 < text.size()) {
      character = text[++index];
      switch (character) {
        case 'n':
          character = '\n';
          break;
        case 'r':
          character = '\r';
          break;
        case 't':
          character = '\t';
          break;
        case 'u': {
          if (index + 4 >= text.size()) return std::nullopt;
          const unsigned code = std::stoul(text.substr(index + 1, 4), nullptr, 16);
          index += 4;
          if (code < 0x80) {
            value += static_cast<char>(code);
          } else if (code < 0x800) {
            value += static_cast<char>(0xC0 | (code >> 6));
            value += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            value += static_cast<char>(0xE0 | (code >> 12));
            value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            value += static_cast<char>(0x80 | (code & 0x3F));
          }
          continue;
        }
        default:
          break;
      }
    }
    value += character;
  }
  return value;
}

// Writes |value| (GVariant text) to |key|, then reads it back in a new process: gsettings without
// a session bus to the settings service drops the write and still succeeds.
DesktopStatus GSettingsSet(const std::string& schema, const std::string& key,
                           const std::string& value, const ProgramOptions& options) {
  DesktopStatus status = RunProgramChecked({"gsettings", "set", schema, key, value}, options);
  if (!status.ok()) return status;
  ProgramResult reading;
  status = RunProgramChecked({"gsettings", "get", schema, key}, options, &reading);
  if (!status.ok()) return status;
  const std::optional<std::string> wanted = GVariantStringValue(value);
  const std::optional<std::string> found = GVariantStringValue(reading.output);
  if (!wanted || !found || *wanted != *found) {
    return DesktopStatus::Error(DesktopErrorKind::kNotApplied, "gsettings",
                                schema + " " + key + " = " + Trim(reading.output));
  }
  return DesktopStatus::Ok();
}

DesktopStatus SetGnome(const std::vector<MonitorWallpaper>& pictures,
                       const WallpaperRequest& request) {
  const std::string& path = pictures.front().path;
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

DesktopStatus SetCinnamon(const std::vector<MonitorWallpaper>& pictures,
                          const WallpaperRequest& request) {
  const std::string& path = pictures.front().path;
  const ProgramOptions options = OptionsFor(request);
  const std::string schema = "org.cinnamon.desktop.background";
  DesktopStatus status =
      GSettingsSet(schema, "picture-uri", GVariantString(FileUri(path)), options);
  if (!status.ok()) return status;
  return GSettingsSet(schema, "picture-options",
                      request.fit == WallpaperFit::kSpan ? "'spanned'" : "'zoom'", options);
}

DesktopStatus SetMate(const std::vector<MonitorWallpaper>& pictures,
                      const WallpaperRequest& request) {
  const std::string& path = pictures.front().path;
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

DesktopStatus SetPlasma(const std::vector<MonitorWallpaper>& pictures,
                        const WallpaperRequest& request) {
  const std::string& path = pictures.front().path;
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
  // Desktops with another plugin are switched to the image plugin; none at all is a failure.
  const std::optional<int> changed = PlasmaDesktopsChanged(result.output);
  if (!changed || *changed <= 0) {
    return DesktopStatus::Error(DesktopErrorKind::kNotApplied, arguments[0],
                                Trim(result.output).substr(0, 200));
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

DesktopStatus SetXfce(const std::vector<MonitorWallpaper>& pictures,
                      const WallpaperRequest& request) {
  const std::string& path = pictures.front().path;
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
  // A desktop that never wrote its settings yet reads each monitor's first workspace under the
  // monitor's RandR name ("monitorHDMI-1"), else under the first monitor's number.
  if (workspaces.empty()) {
    std::vector<ScreenRect> monitors;
    if (ListX11Screens("", &monitors).ok()) {
      for (const ScreenRect& monitor : monitors) {
        if (!monitor.name.empty() && monitor.name.find('/') == std::string::npos) {
          workspaces.insert("/backdrop/screen0/monitor" + monitor.name + "/workspace0");
        }
      }
    }
  }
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

// True when a program of this user named |name| runs with |argument| among its arguments.
bool ProgramRunsWith(const std::string& name, const std::string& argument) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string process = entry.path().filename().string();
    if (process.empty() || !std::isdigit(static_cast<unsigned char>(process[0]))) continue;
    struct stat info;
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid()) continue;
    std::ifstream file(entry.path() / "cmdline", std::ios::binary);
    const std::string commandLine((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::istringstream stream(commandLine);
    for (std::string word; std::getline(stream, word, '\0');) words.push_back(word);
    // A script names its interpreter first and itself second.
    auto named = [&words, &name](std::size_t index) {
      return index < words.size() &&
             words[index].substr(words[index].find_last_of('/') + 1) == name;
    };
    if (!named(0) && !named(1)) continue;
    for (const std::string& word : words) {
      if (word == argument) return true;
    }
  }
  return false;
}

// The LXQt desktop is pcmanfm-qt started with --desktop; without it, --set-wallpaper only
// changes a settings file that nobody shows.
DesktopStatus CheckLxqtDesktop() {
  if (!ProgramRunsWith("pcmanfm-qt", "--desktop")) {
    return DesktopStatus::Error(DesktopErrorKind::kDesktopNotRunning, "pcmanfm-qt --desktop");
  }
  return DesktopStatus::Ok();
}

DesktopStatus SetLxqt(const std::vector<MonitorWallpaper>& pictures,
                      const WallpaperRequest& request) {
  DesktopStatus status = CheckLxqtDesktop();
  if (!status.ok()) return status;
  return RunProgramChecked(
      {"pcmanfm-qt", "--set-wallpaper", pictures.front().path, "--wallpaper-mode", "stretch"},
      OptionsFor(request));
}

bool IsPlainOutputName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char character) {
    return std::isalnum(static_cast<unsigned char>(character)) || character == '-' ||
           character == '_' || character == '.';
  });
}

// hyprctl reports a refused command on stdout or stderr; a success is "ok" or nothing.
DesktopStatus RunCompositorCommand(const std::vector<std::string>& arguments,
                                   const ProgramOptions& options) {
  ProgramResult result;
  DesktopStatus status = RunProgram(arguments, options, &result);
  if (!status.ok()) return status;
  const std::string reply(TrimAsciiSpace(result.errors.empty() ? result.output : result.errors));
  if (result.exitCode != 0) {
    return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, arguments[0], reply,
                                result.exitCode);
  }
  if (!Trim(result.output).empty() && Trim(result.output) != "ok") {
    return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, arguments[0],
                                std::string(TrimAsciiSpace(result.output)));
  }
  return DesktopStatus::Ok();
}

// swaymsg's reply to a command: an array of {"success": bool, "error": text}; every command must
// have succeeded.
DesktopStatus SwayReply(const ProgramResult& result) {
  const std::optional<JsonValue> reply = ParseJson(result.output);
  std::string error = Trim(result.errors.empty() ? result.output : result.errors);
  bool succeeded = result.exitCode == 0 && reply && reply->type == JsonValue::Type::kArray &&
                   !reply->items.empty();
  if (reply && reply->type == JsonValue::Type::kArray) {
    for (const JsonValue& item : reply->items) {
      if (!item.BoolOr("success")) {
        succeeded = false;
        if (!item.TextOr("error").empty()) error = item.TextOr("error");
      }
    }
  }
  if (succeeded) return DesktopStatus::Ok();
  return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, "swaymsg", error, result.exitCode);
}

DesktopStatus SetSway(const std::vector<MonitorWallpaper>& pictures,
                      const WallpaperRequest& request) {
  // sway takes a background for an output it does not have and shows it nowhere.
  std::vector<ScreenRect> outputs;
  ProgramResult listing;
  DesktopStatus status =
      RunProgramChecked({"swaymsg", "-t", "get_outputs", "-r"}, OptionsFor(request), &listing);
  if (!status.ok()) return status;
  if (!ParseSwayOutputs(listing.output, &outputs)) {
    return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, "swaymsg",
                                Trim(listing.output).substr(0, 200));
  }
  if (outputs.empty()) return DesktopStatus::Error(DesktopErrorKind::kNoScreens, "swaymsg");
  for (const MonitorWallpaper& picture : pictures) {
    if (picture.monitor != "*" && !IsPlainOutputName(picture.monitor)) {
      return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", picture.monitor);
    }
    if (picture.monitor != "*" &&
        std::none_of(outputs.begin(), outputs.end(), [&picture](const ScreenRect& output) {
          return output.name == picture.monitor;
        })) {
      return DesktopStatus::Error(DesktopErrorKind::kNoScreens, "swaymsg", picture.monitor);
    }
    ProgramResult result;
    status =
        RunProgram({"swaymsg", "output", picture.monitor, "bg", SwayArgument(picture.path), "fill"},
                   OptionsFor(request), &result);
    if (!status.ok()) return status;
    status = SwayReply(result);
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
    DesktopStatus status = RunCompositorCommand(
        {"hyprctl", "hyprpaper", "wallpaper", monitor + "," + picture.path}, OptionsFor(request));
    if (!status.ok()) return status;
  }
  return DesktopStatus::Ok();
}

// The X server's root window: each monitor its rectangle, or the whole root spanned.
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

DesktopStatus SetByCommand(const std::vector<MonitorWallpaper>& pictures,
                           const WallpaperRequest& request) {
  const std::string& path = pictures.front().path;
  std::optional<std::vector<std::string>> arguments = SplitCommand(request.command);
  if (!arguments || arguments->empty()) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", request.command);
  }
  arguments->push_back(path);
  return RunProgramChecked(*arguments, OptionsFor(request));
}

// A path |desktop|'s interface can carry: sway's commands end at a line break, hyprpaper's
// requests too; MATE's and Plasma's settings hold text.
DesktopStatus CheckPassable(Desktop desktop, const std::string& path) {
  bool passable = true;
  switch (desktop) {
    case Desktop::kSway:
      passable = IsSwayPassable(path);
      break;
    case Desktop::kHyprland:
      passable = path.find('\n') == std::string::npos;
      break;
    case Desktop::kMate:
    case Desktop::kPlasma:
      passable = IsValidUtf8(path);
      break;
    default:
      break;
  }
  if (passable) return DesktopStatus::Ok();
  return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", path);
}

bool HasSessionBus(const Environment& environment) {
  if (!EnvironmentValue(environment, "DBUS_SESSION_BUS_ADDRESS").empty()) return true;
  // Without the variable the bus tools look for the user's bus in the runtime folder.
  const std::string runtime = EnvironmentValue(environment, "XDG_RUNTIME_DIR");
  struct stat info;
  return !runtime.empty() && ::stat((runtime + "/bus").c_str(), &info) == 0 &&
         S_ISSOCK(info.st_mode);
}

}  // namespace

const std::vector<DesktopBackEnd>& DesktopBackEnds() {
  static const std::vector<DesktopBackEnd> table = {
      {.desktop = Desktop::kGnome,
       .name = "gnome",
       .aliases = {"ubuntu", "budgie", "budgie-desktop", "unity", "gnome-classic",
                   "gnome-flashback"},
       .detectedBy = nullptr,
       .tools = {"gsettings"},
       .need = SessionNeed::kSessionBus,
       .perMonitor = false,
       .span = true,
       .stretches = false,
       .chosenByName = true,
       .set = SetGnome},
      {.desktop = Desktop::kCinnamon,
       .name = "cinnamon",
       .aliases = {"x-cinnamon"},
       .detectedBy = nullptr,
       .tools = {"gsettings"},
       .need = SessionNeed::kSessionBus,
       .perMonitor = false,
       .span = true,
       .stretches = false,
       .chosenByName = true,
       .set = SetCinnamon},
      {.desktop = Desktop::kMate,
       .name = "mate",
       .aliases = {},
       .detectedBy = nullptr,
       .tools = {"gsettings"},
       .need = SessionNeed::kSessionBus,
       .perMonitor = false,
       .span = true,
       .stretches = false,
       .chosenByName = true,
       .set = SetMate},
      {.desktop = Desktop::kPlasma,
       .name = "kde",
       .aliases = {"plasma", "plasmawayland", "plasmax11"},
       .detectedBy = nullptr,
       .tools = {"dbus-send", "gdbus", "qdbus6", "qdbus-qt6", "qdbus", "qdbus-qt5"},
       .need = SessionNeed::kSessionBus,
       .perMonitor = false,
       .span = false,
       .stretches = false,
       .chosenByName = true,
       .set = SetPlasma},
      {.desktop = Desktop::kXfce,
       .name = "xfce",
       .aliases = {"xfce4", "xubuntu"},
       .detectedBy = nullptr,
       .tools = {"xfconf-query"},
       .need = SessionNeed::kSessionBus,
       .perMonitor = false,
       .span = true,
       .stretches = false,
       .chosenByName = true,
       .set = SetXfce},
      {.desktop = Desktop::kLxqt,
       .name = "lxqt",
       .aliases = {},
       .detectedBy = nullptr,
       .tools = {"pcmanfm-qt"},
       .need = SessionNeed::kSessionBus,
       .perMonitor = false,
       .span = false,
       .stretches = true,
       .chosenByName = true,
       .set = SetLxqt},
      {.desktop = Desktop::kSway,
       .name = "sway",
       .aliases = {},
       .detectedBy = "SWAYSOCK",
       .tools = {"swaymsg"},
       .need = SessionNeed::kSwaySocket,
       .perMonitor = true,
       .span = false,
       .stretches = false,
       .chosenByName = true,
       .set = SetSway},
      {.desktop = Desktop::kHyprland,
       .name = "hyprland",
       .aliases = {},
       .detectedBy = "HYPRLAND_INSTANCE_SIGNATURE",
       .tools = {"hyprctl"},
       .need = SessionNeed::kHyprland,
       .perMonitor = true,
       .span = false,
       .stretches = false,
       .chosenByName = true,
       .set = SetHyprland},
      {.desktop = Desktop::kX11Root,
       .name = "x11",
       .aliases = {},
       .detectedBy = "DISPLAY",
       .tools = {},
       .need = SessionNeed::kX11Display,
       .perMonitor = true,
       .span = true,
       .stretches = false,
       .chosenByName = true,
       .set = SetX11},
      {.desktop = Desktop::kCommand,
       .name = "command",
       .aliases = {},
       .detectedBy = nullptr,
       .tools = {},
       .need = SessionNeed::kNothing,
       .perMonitor = false,
       .span = false,
       .stretches = false,
       .chosenByName = false,
       .set = SetByCommand},
  };
  return table;
}

const DesktopBackEnd* BackEndOf(Desktop desktop) {
  for (const DesktopBackEnd& row : DesktopBackEnds()) {
    if (row.desktop == desktop) return &row;
  }
  return nullptr;
}

DesktopDetection DetectDesktop(const Environment& environment) {
  DesktopDetection detection;
  auto note = [&detection, &environment](const char* name) {
    if (!detection.tried.empty()) detection.tried += "; ";
    const auto found = environment.find(name);
    detection.tried += found == environment.end() ? std::string(name) + " unset"
                                                  : std::string(name) + "=" + found->second;
    return found == environment.end() ? std::string() : found->second;
  };
  auto sessionName = [](const std::string& name) {
    const std::optional<Desktop> desktop = DesktopFromName(name);
    return desktop && *desktop != Desktop::kCommand && *desktop != Desktop::kX11Root
               ? *desktop
               : Desktop::kNone;
  };
  for (const std::string& part : SplitColons(note("XDG_CURRENT_DESKTOP"))) {
    detection.desktop = sessionName(part);
    if (detection.desktop != Desktop::kNone) return detection;
  }
  // DESKTOP_SESSION may be a session file's path.
  std::string session = note("DESKTOP_SESSION");
  session = session.substr(session.find_last_of('/') + 1);
  detection.desktop = sessionName(session);
  if (detection.desktop != Desktop::kNone) return detection;
  const bool wayland = !note("WAYLAND_DISPLAY").empty();
  for (const DesktopBackEnd& row : DesktopBackEnds()) {
    if (row.detectedBy == nullptr || note(row.detectedBy).empty()) continue;
    // Under a Wayland compositor without a back end, DISPLAY is Xwayland's hidden root.
    if (row.desktop == Desktop::kX11Root && wayland) continue;
    detection.desktop = row.desktop;
    return detection;
  }
  return detection;
}

std::optional<Desktop> DesktopFromName(const std::string& name) {
  const std::string lower = Lower(name);
  for (const DesktopBackEnd& row : DesktopBackEnds()) {
    if (lower == row.name) return row.desktop;
    for (const char* alias : row.aliases) {
      if (lower == alias) return row.desktop;
    }
  }
  return std::nullopt;
}

const char* DesktopName(Desktop desktop) {
  const DesktopBackEnd* row = BackEndOf(desktop);
  return row != nullptr ? row->name : "none";
}

DesktopStatus CheckDesktopReachable(Desktop desktop, const Environment& environment,
                                    const std::string& folder, const std::string& command) {
  const DesktopBackEnd* row = BackEndOf(desktop);
  if (row == nullptr) {
    return DesktopStatus::Error(DesktopErrorKind::kUnknownDesktop, "", DesktopName(desktop));
  }
  if (desktop == Desktop::kCommand) {
    const std::optional<std::vector<std::string>> words = SplitCommand(command);
    if (!words || words->empty()) {
      return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", command);
    }
    if (!FindProgram(words->front())) {
      return DesktopStatus::Error(DesktopErrorKind::kToolMissing, words->front());
    }
  }
  if (!row->tools.empty() &&
      std::none_of(row->tools.begin(), row->tools.end(),
                   [](const char* tool) { return FindProgram(tool).has_value(); })) {
    std::string names;
    for (const char* tool : row->tools) names += (names.empty() ? "" : "|") + std::string(tool);
    // The qdbus variants are one tool to the user.
    if (desktop == Desktop::kPlasma) names = "dbus-send|gdbus|qdbus";
    return DesktopStatus::Error(DesktopErrorKind::kToolMissing, names);
  }
  switch (row->need) {
    case SessionNeed::kNothing:
      break;
    case SessionNeed::kSessionBus:
      if (!HasSessionBus(environment)) {
        return DesktopStatus::Error(DesktopErrorKind::kNoSessionBus, "");
      }
      break;
    case SessionNeed::kX11Display: {
      const std::string display = EnvironmentValue(environment, "DISPLAY");
      if (display.empty()) return DesktopStatus::Error(DesktopErrorKind::kNoDisplay, "");
      std::vector<ScreenRect> screens;
      DesktopStatus status = ListX11Screens(display, &screens);
      if (!status.ok()) return status;
      break;
    }
    case SessionNeed::kSwaySocket:
    case SessionNeed::kHyprland:
      if (EnvironmentValue(environment, row->detectedBy).empty()) {
        return DesktopStatus::Error(DesktopErrorKind::kNoDisplay, "");
      }
      break;
  }
  if (desktop == Desktop::kLxqt) {
    DesktopStatus status = CheckLxqtDesktop();
    if (!status.ok()) return status;
  }
  return CheckPassable(desktop, folder);
}

std::string PlasmaWallpaperScript(const std::string& path) {
  return "var allDesktops = desktops();\n"
         "var changed = 0;\n"
         "for (var i = 0; i < allDesktops.length; i++) {\n"
         "  var d = allDesktops[i];\n"
         "  if (d.wallpaperPlugin !== \"org.kde.image\") d.wallpaperPlugin = \"org.kde.image\";\n"
         "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
         "  d.writeConfig(\"Image\", " +
         JavaScriptString(path) +
         ");\n"
         "  d.writeConfig(\"FillMode\", 2);\n"
         "  changed++;\n"
         "}\n"
         "print(\"wallpapers set: \" + changed);\n";
}

std::optional<int> PlasmaDesktopsChanged(const std::string& reply) {
  const std::string marker = "wallpapers set: ";
  const std::size_t found = reply.rfind(marker);
  if (found == std::string::npos) return std::nullopt;
  std::size_t position = found + marker.size();
  int count = 0;
  bool any = false;
  while (position < reply.size() && std::isdigit(static_cast<unsigned char>(reply[position])) &&
         count < 100000) {
    count = count * 10 + (reply[position++] - '0');
    any = true;
  }
  return any ? std::optional<int>(count) : std::nullopt;
}

DesktopStatus SetWallpaper(Desktop desktop, const WallpaperRequest& request) {
  const DesktopBackEnd* row = BackEndOf(desktop);
  std::vector<MonitorWallpaper> pictures = request.perMonitor;
  if (row == nullptr || !row->perMonitor || pictures.empty()) pictures = {{"*", request.path}};
  for (MonitorWallpaper& picture : pictures) {
    picture.path = Absolute(picture.path);
    if (!IsReadableFile(picture.path)) {
      return DesktopStatus::Error(DesktopErrorKind::kPictureUnreadable, "", picture.path);
    }
    DesktopStatus status = CheckPassable(desktop, picture.path);
    if (!status.ok()) return status;
  }
  if (row == nullptr) {
    return DesktopStatus::Error(DesktopErrorKind::kUnknownDesktop, "", DesktopName(desktop));
  }
  return row->set(pictures, request);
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
