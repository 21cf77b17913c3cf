// tilora-cli: makes collage wallpapers from a folder of pictures, without a window.

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/config_location.h"
#include "base/file_util.h"
#include "cli/cli_host.h"
#include "cli/desktop_run.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "generate/random.h"
#include "generate/run.h"
#include "settings/config_file.h"
#include "settings/settings.h"

namespace {

constexpr int kExitWritten = 0;
constexpr int kExitNotWritten = 1;
constexpr int kExitUsage = 2;

// The folder of this program's executable, without a trailing "/" (from argv[0] when the link
// to it cannot be read, "." when neither tells).
std::string ExecutableFolder(const char* argv0) {
  std::string folder = tilora::ExecutableFolder();
  return folder.empty() ? tilora::FolderOf(argv0 != nullptr ? argv0 : "") : folder;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tilora;
  CliOptions options;
  if (const std::optional<OptionError> error =
          ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options)) {
    std::fprintf(stderr, "tilora-cli: %s\n%s\n", OptionErrorText(*error).c_str(),
                 CliMessageText(CliMessage::kTryHelp, {}).c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(HelpText(DefaultSettings()).c_str(), stdout);
    return kExitWritten;
  }

  // Settings and backgrounds beside the program, or per user for an installed one. The program
  // only reads the settings, so it never makes the per-user folder.
  const ConfigLocation location =
      FindConfigLocation(ExecutableFolder(argc > 0 ? argv[0] : nullptr));
  std::string configPath = options.configPath;
  if (configPath.empty()) {
    configPath = location.readPath;
  } else if (::access(configPath.c_str(), R_OK) != 0) {
    CliMessageArguments arguments;
    arguments.option = "--config";
    arguments.value = configPath;
    std::fprintf(stderr, "tilora-cli: %s\n",
                 CliMessageText(CliMessage::kConfigUnreadable, arguments).c_str());
    return kExitUsage;
  }
  // The record as the window builds it before loading: a format name in the file that matches
  // no row then gives BMP, as in the window.
  WallpaperSettings settings;
  LoadSettings(configPath, &settings);
  ApplyOverrides(options, &settings);
  const Environment environment = CurrentEnvironment();
  if (options.timerInterval || options.removeTimer) {
    return RunTimerCommand(options, settings, environment, stdout, stderr);
  }
  // The runs the monitors ask for (one, unless --per-monitor).
  std::vector<RunTarget> targets;
  if (const DesktopStatus status = PlanRuns(options, environment, &targets); !status.ok()) {
    std::fprintf(stderr, "tilora-cli: %s\n",
                 ScreensUnreadableText(ScreenOptionName(options), status).c_str());
    return kExitUsage;
  }

  if (options.seed) {
    SeedGenerators(*options.seed, *options.seed);
  } else {
    const auto shuffleSeed = static_cast<std::uint32_t>(std::time(nullptr));
    SeedGenerators(shuffleSeed, static_cast<std::uint32_t>(std::time(nullptr)));
  }

  const ProgressStyle style = options.quiet             ? ProgressStyle::kNone
                              : ::isatty(STDERR_FILENO) ? ProgressStyle::kTerminal
                                                        : ProgressStyle::kLines;
  RunSetup setup;
  setup.backgroundFolder =
      options.backgroundDir.empty() ? location.backgroundFolder : options.backgroundDir;
  // The wallpapers of several monitors share one time stamp.
  if (targets.size() > 1) setup.startTime = std::time(nullptr);
  bool notWritten = false;
  std::vector<std::string> written;  // the last wallpaper of each run
  for (const RunTarget& target : targets) {
    WallpaperSettings runSettings = settings;
    ApplyTarget(target, &runSettings);
    TargetHost host(stdout, stderr, style, runSettings, target.fileLabel);
    const RunOutcome outcome = RunGeneration(host, runSettings, setup);
    if (!outcome.foldersChecked) return kExitUsage;
    notWritten =
        notWritten || outcome.failed || outcome.wallpapersFailed > 0 || host.renameFailed();
    written.push_back(host.lastWritten());
  }
  if (SetsWallpaper(options) &&
      !SetWrittenWallpapers(options, environment, targets, written, options.quiet, stderr)) {
    return kExitNotWritten;
  }
  return notWritten ? kExitNotWritten : kExitWritten;
}
