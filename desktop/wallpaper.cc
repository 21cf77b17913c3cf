// Wallpaper: the common code of the back ends, which reads their rows: detection, the checks
// before a run, the pictures handed to a row's set function.

#include "desktop/wallpaper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/text.h"
#include "desktop/screens.h"

namespace tilora {
namespace {

// Empty entries are dropped, so "a::b" gives "a" and "b", and an empty text gives no parts. For
// "ubuntu:GNOME" |end| is 6, then 12, and |start| becomes 13, past the size, which ends the loop.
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
  // The overload with an error code reports a failure instead of throwing, and the path then goes
  // on as it was given. lexically_normal folds "." and ".." by text alone, without following
  // symbolic links.
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

bool IsReadableFile(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link to a picture passes, while a folder, a socket or a
  // device does not.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), R_OK) == 0;
}

// A path |row|'s interface can carry.
DesktopStatus CheckPassable(const DesktopBackEnd* row, const std::string& path) {
  // A missing row passes here, so that SetWallpaper can go on to report it as an unknown desktop.
  if (row == nullptr || row->passable == nullptr || row->passable(path)) {
    return DesktopStatus::Ok();
  }
  return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", path);
}

bool HasSessionBus(const Environment& environment) {
  // A set variable is enough: the address is not parsed and no connection is tried.
  if (!EnvironmentValue(environment, "DBUS_SESSION_BUS_ADDRESS").empty()) return true;
  // Without the variable the bus tools look for the user's bus in the runtime folder.
  const std::string runtime = EnvironmentValue(environment, "XDG_RUNTIME_DIR");
  struct stat info;
  // The entry has to be a socket; a plain file named "bus" does not count.
  return !runtime.empty() && ::stat((runtime + "/bus").c_str(), &info) == 0 &&
         S_ISSOCK(info.st_mode);
}

}  // namespace

const DesktopBackEnd* BackEndOf(Desktop desktop) {
  // The result points into the table itself, so the caller must not free it.
  for (const DesktopBackEnd& row : DesktopBackEnds()) {
    if (row.desktop == desktop) return &row;
  }
  return nullptr;
}

DesktopDetection DetectDesktop(const Environment& environment) {
  DesktopDetection detection;
  // Every look at a variable goes through here, so |tried| lists them in the order read. A
  // variable that is set but empty is recorded as "NAME=", yet gives the same empty string as an
  // unset one.
  auto note = [&detection, &environment](const char* name) {
    if (!detection.tried.empty()) detection.tried += "; ";
    const auto found = environment.find(name);
    detection.tried += found == environment.end() ? std::string(name) + " unset"
                                                  : std::string(name) + "=" + found->second;
    return found == environment.end() ? std::string() : found->second;
  };
  auto sessionName = [](const std::string& name) {
    const std::optional<Desktop> desktop = DesktopFromName(name);
    // The name came from a row, so BackEndOf finds one here. A name that picks a row without
    // namedBySession, such as one meant for explicit choice, counts as no match.
    return desktop && BackEndOf(*desktop)->namedBySession ? *desktop : Desktop::kNone;
  };
  // An entry that matches nothing does not end the search: in "Foo:sway", "Foo" gives kNone and
  // "sway" then decides.
  for (const std::string& part : SplitColons(note("XDG_CURRENT_DESKTOP"))) {
    detection.desktop = sessionName(part);
    if (detection.desktop != Desktop::kNone) return detection;
  }
  // DESKTOP_SESSION may be a session file's path.
  std::string session = note("DESKTOP_SESSION");
  // Without a slash find_last_of returns npos, and adding 1 wraps to 0, which keeps the whole
  // text. "/usr/share/xsessions/xfce" has its last slash at 20, so "xfce" remains.
  session = session.substr(session.find_last_of('/') + 1);
  detection.desktop = sessionName(session);
  if (detection.desktop != Desktop::kNone) return detection;
  // The variables that hide a row are read first, each once, so that a report names them all.
  Environment hidden;
  for (const DesktopBackEnd& row : DesktopBackEnds()) {
    if (row.hiddenBy == nullptr || hidden.count(row.hiddenBy) != 0) continue;
    hidden[row.hiddenBy] = note(row.hiddenBy);
  }
  for (const DesktopBackEnd& row : DesktopBackEnds()) {
    // A row is passed over when its variable is unset or empty.
    if (row.detectedBy == nullptr || note(row.detectedBy).empty()) continue;
    // The loop above stored a value for each hiding variable, so this lookup finds it. One that is
    // set but empty hides nothing.
    if (row.hiddenBy != nullptr && !hidden[row.hiddenBy].empty()) continue;
    detection.desktop = row.desktop;
    return detection;
  }
  return detection;
}

std::optional<Desktop> DesktopFromName(const std::string& name) {
  // Just the given name is lowered, so a table name with a capital letter could not match.
  const std::string lower = AsciiLowerCase(name);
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
  // One tool found is enough. The test for an empty list is needed because none_of is true for an
  // empty range, which would report a missing tool for a row that runs none.
  if (!row->tools.empty() &&
      std::none_of(row->tools.begin(), row->tools.end(),
                   [](const char* tool) { return FindProgram(tool).has_value(); })) {
    std::string names;
    for (const char* tool : row->tools) {
      if (!names.empty()) names += '|';
      names += tool;
    }
    if (row->toolsNamed != nullptr) names = row->toolsNamed;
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
      // The list of screens is dropped; the call is made for its status, which tells whether the
      // display can be used.
      DesktopStatus status = ListX11Screens(display, &screens);
      if (!status.ok()) return status;
      break;
    }
    case SessionNeed::kSwaySocket:
    case SessionNeed::kHyprland:
      // The variable that detects the desktop also stands for its socket, so a row with one of
      // these needs must set detectedBy. Its value is not tried out.
      if (EnvironmentValue(environment, row->detectedBy).empty()) {
        return DesktopStatus::Error(DesktopErrorKind::kNoDisplay, "");
      }
      break;
  }
  if (row->check != nullptr) {
    DesktopStatus status = row->check(environment, command);
    if (!status.ok()) return status;
  }
  return CheckPassable(row, folder);
}

DesktopStatus SetWallpaper(Desktop desktop, const WallpaperRequest& request) {
  const DesktopBackEnd* row = BackEndOf(desktop);
  std::vector<MonitorWallpaper> pictures = request.perMonitor;
  // From here on there is one form of input: a list. "*" stands for every monitor, and
  // |request.path| is left unread when the row takes a picture per monitor and the request has
  // some.
  if (row == nullptr || !row->perMonitor || pictures.empty()) pictures = {{"*", request.path}};
  // The whole list is checked before the set function runs, so a bad second picture stops the run
  // before the first monitor changes.
  for (MonitorWallpaper& picture : pictures) {
    picture.path = Absolute(picture.path);
    if (!IsReadableFile(picture.path)) {
      return DesktopStatus::Error(DesktopErrorKind::kPictureUnreadable, "", picture.path);
    }
    DesktopStatus status = CheckPassable(row, picture.path);
    if (!status.ok()) return status;
  }
  // This comes after the loop, so an unreadable picture is reported first even when there is no
  // desktop to show it on.
  if (row == nullptr) {
    return DesktopStatus::Error(DesktopErrorKind::kUnknownDesktop, "", DesktopName(desktop));
  }
  return row->set(pictures, request);
}

DesktopStatus SetWallpaperOfSession(const WallpaperRequest& request, Desktop* used) {
  const DesktopDetection detection = DetectDesktop(CurrentEnvironment());
  // Written before the test for failure, so the caller reads kNone when nothing was found.
  if (used != nullptr) *used = detection.desktop;
  if (detection.desktop == Desktop::kNone) {
    return DesktopStatus::Error(DesktopErrorKind::kUnknownDesktop, "", detection.tried);
  }
  return SetWallpaper(detection.desktop, request);
}

}  // namespace tilora
