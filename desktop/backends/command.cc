// The user's own command: that command's program and arguments with the picture's path as its
// last argument, run without a shell.

#include <optional>
#include <string>

#include "desktop/backends/back_end.h"
#include "desktop/quoting.h"

namespace tilora {
namespace {

// The command split into words, its program on PATH.
DesktopStatus CheckCommand(const Environment&, const std::string& command) {
  const std::optional<std::vector<std::string>> words = SplitCommand(command);
  if (!words || words->empty()) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", command);
  }
  if (!FindProgram(words->front())) {
    return DesktopStatus::Error(DesktopErrorKind::kToolMissing, words->front());
  }
  return DesktopStatus::Ok();
}

DesktopStatus SetByCommand(const std::vector<MonitorWallpaper>& pictures,
                           const WallpaperRequest& request) {
  const std::string& path = pictures.front().path;
  std::optional<std::vector<std::string>> arguments = SplitCommand(request.command);
  if (!arguments || arguments->empty()) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", request.command);
  }
  arguments->push_back(path);
  return RunProgramChecked(*arguments, ProgramOptionsFor(request));
}

}  // namespace

DesktopBackEnd CommandBackEnd() {
  return {.desktop = Desktop::kCommand,
          .name = "command",
          .aliases = {},
          .tools = {},
          .need = SessionNeed::kNothing,
          .chosenByName = false,
          .check = CheckCommand,
          .set = SetByCommand};
}

}  // namespace tilora
