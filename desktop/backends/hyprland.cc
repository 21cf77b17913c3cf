// The Hyprland back end: hyprctl hyprpaper wallpaper ,PATH (or MONITOR,PATH), for hyprpaper 0.8.

#include <string>

#include "base/text.h"
#include "desktop/backends/back_end.h"

namespace tilora {
namespace {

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
  const std::string output(TrimAsciiSpace(result.output));
  if (!output.empty() && output != "ok") {
    return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, arguments[0], output);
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
                             ProgramOptionsFor(request));
    if (!status.ok()) return status;
  }
  return DesktopStatus::Ok();
}

}  // namespace

DesktopBackEnd HyprlandBackEnd() {
  return {.desktop = Desktop::kHyprland,
          .name = "hyprland",
          .aliases = {},
          .namedBySession = true,
          .detectedBy = "HYPRLAND_INSTANCE_SIGNATURE",
          .tools = {"hyprctl"},
          .need = SessionNeed::kHyprland,
          .perMonitor = true,
          // hyprpaper's requests end at a line break.
          .passable = [](const std::string& path) { return path.find('\n') == std::string::npos; },
          .set = SetHyprland};
}

}  // namespace tilora
