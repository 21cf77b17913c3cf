// The KDE Plasma 5 and 6 back end: a script for org.kde.PlasmaShell.evaluateScript, carried by
// dbus-send, else gdbus, else qdbus; confirmed by the shell's count of desktops changed.

#include <algorithm>
#include <cctype>
#include <string>

#include "base/text.h"
#include "desktop/backends/back_end.h"
#include "desktop/quoting.h"

namespace tilora {
namespace {

// How a missing tool is named: the qdbus variants are one tool to the user.
constexpr char kToolsNamed[] = "dbus-send|gdbus|qdbus";

// "Error org.freedesktop.DBus.Error.Failed: message" (dbus-send) or
// "Error: GDBus.Error:org.freedesktop.DBus.Error.Failed: message" (gdbus) -> "name: message".
std::string ErrorReply(const std::string& errors) {
  std::string reply(TrimAsciiSpace(errors));
  // The order matters: the gdbus prefix also begins with "Error: ", which, tried first, would
  // leave "GDBus.Error:" in the reply. At most one prefix is removed, and a text with none is
  // returned trimmed.
  for (const char* prefix : {"Error: GDBus.Error:", "Error: ", "Error "}) {
    if (reply.rfind(prefix, 0) == 0) {
      reply.erase(0, std::string(prefix).size());
      break;
    }
  }
  return reply;
}

// The first carrier found on PATH is the only one run: if it fails, its error is returned and the
// next is not tried. Only the first picture is used, since the script gives every desktop the same
// image, so the list must not be empty.
DesktopStatus SetPlasma(const std::vector<MonitorWallpaper>& pictures,
                        const WallpaperRequest& request) {
  const std::string& path = pictures.front().path;
  const std::string script = PlasmaWallpaperScript(path);
  ProgramOptions options = ProgramOptionsFor(request);
  // The wait for the reply ends half a second before the request's timeout, which leaves dbus-send
  // time to report its own error, but it is never under a second: 10000 gives 9500, while 1200
  // gives 1000 rather than 700.
  const auto replyMilliseconds =
      std::to_string(std::max<long long>(1000, request.timeout.count() - 500));
  std::vector<std::string> arguments;
  if (FindProgram("dbus-send")) {
    // dbus-send takes the argument's type from the "string:" prefix and the rest as it stands, so
    // the script needs no further quoting here.
    arguments = {"dbus-send",
                 "--session",
                 "--print-reply",
                 "--reply-timeout=" + replyMilliseconds,
                 "--dest=org.kde.plasmashell",
                 "/PlasmaShell",
                 "org.kde.PlasmaShell.evaluateScript",
                 "string:" + script};
  } else if (FindProgram("gdbus")) {
    // gdbus parses each parameter as GVariant text, so the script must go in as a quoted and
    // escaped GVariant string.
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
    // The same tool goes by different names; the first one on PATH wins, with the Qt 6 names ahead
    // of the others.
    for (const char* name : {"qdbus6", "qdbus-qt6", "qdbus", "qdbus-qt5"}) {
      if (FindProgram(name)) {
        qdbus = name;
        break;
      }
    }
    if (qdbus.empty()) return DesktopStatus::Error(DesktopErrorKind::kToolMissing, kToolsNamed);
    arguments = {qdbus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell.evaluateScript",
                 script};
  }
  ProgramResult result;
  // Run without the checked variant so that a non-zero exit can be reported below as the desktop's
  // refusal, with the D-Bus error's name and message as the detail.
  DesktopStatus status = RunProgram(arguments, options, &result);
  if (!status.ok()) return status;
  if (result.exitCode != 0) {
    return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, arguments[0],
                                ErrorReply(result.errors), result.exitCode);
  }
  // Desktops with another plugin are switched to the image plugin; none at all is a failure.
  const std::optional<int> changed = PlasmaDesktopsChanged(result.output);
  // A zero exit only shows that the call was answered. A reply without the count, or with a count
  // of 0, means that no desktop took the picture; the first 200 bytes of the reply go into the
  // error.
  if (!changed || *changed <= 0) {
    return DesktopStatus::Error(DesktopErrorKind::kNotApplied, arguments[0],
                                std::string(TrimAsciiSpace(result.output)).substr(0, 200));
  }
  return DesktopStatus::Ok();
}

}  // namespace

std::string PlasmaWallpaperScript(const std::string& path) {
  // The plugin is chosen before its config group is selected, and the group before the writes,
  // because writeConfig writes to the current group. The path enters only through
  // JavaScriptString, which makes it a literal of the script. The text printed at the end must
  // stay the same as the marker in PlasmaDesktopsChanged, or each successful run would be reported
  // as not applied.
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

// Finds the count wherever the carrier puts it, since each wraps the printed text differently: a
// reply holding "wallpapers set: 2" between quotes gives 2. The last marker counts if there are
// several.
std::optional<int> PlasmaDesktopsChanged(const std::string& reply) {
  const std::string marker = "wallpapers set: ";
  const std::size_t found = reply.rfind(marker);
  if (found == std::string::npos) return std::nullopt;
  std::size_t position = found + marker.size();
  int count = 0;
  bool any = false;
  // Reading stops at the first non-digit or once count reaches 100000. Another digit is added only
  // to a count of at most 99999, so the result stays within 999999 and cannot overflow an int.
  while (position < reply.size() && std::isdigit(static_cast<unsigned char>(reply[position])) &&
         count < 100000) {
    count = count * 10 + (reply[position++] - '0');
    any = true;
  }
  // Tells a marker without digits (nullopt) from a real count of 0.
  return any ? std::optional<int>(count) : std::nullopt;
}

DesktopBackEnd PlasmaBackEnd() {
  // The tools stand in the order SetPlasma looks for them, and any one of them is enough for it; a
  // change to one list needs the same change in the other.
  return {.desktop = Desktop::kPlasma,
          .name = "kde",
          .aliases = {"plasma", "plasmawayland", "plasmax11"},
          .namedBySession = true,
          .tools = {"dbus-send", "gdbus", "qdbus6", "qdbus-qt6", "qdbus", "qdbus-qt5"},
          .toolsNamed = kToolsNamed,
          .need = SessionNeed::kSessionBus,
          // The script holds the path as text, which must be UTF-8.
          .passable = [](const std::string& path) { return IsValidUtf8(path); },
          .set = SetPlasma};
}

}  // namespace tilora
