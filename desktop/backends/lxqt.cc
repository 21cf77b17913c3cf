// The LXQt back end: pcmanfm-qt --set-wallpaper PATH --wallpaper-mode stretch, its desktop
// running (a running desktop takes no other mode: the picture is made the screen's size instead).

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "desktop/backends/back_end.h"

namespace tilora {
namespace {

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
      ProgramOptionsFor(request));
}

}  // namespace

DesktopBackEnd LxqtBackEnd() {
  return {.desktop = Desktop::kLxqt,
          .name = "lxqt",
          .aliases = {},
          .namedBySession = true,
          .tools = {"pcmanfm-qt"},
          .need = SessionNeed::kSessionBus,
          .stretches = true,
          .check = [](const Environment&, const std::string&) { return CheckLxqtDesktop(); },
          .set = SetLxqt};
}

}  // namespace tilora
