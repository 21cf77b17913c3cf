// tilora-cli: makes collage wallpapers from a folder of pictures, without a window.

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "base/allocator_tuning.h"
#include "base/config_location.h"
#include "base/file_util.h"
#include "cli/cli_host.h"
#include "cli/desktop_run.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "generate/random.h"
#include "generate/run.h"
#include "generate/wallpaper_pruning.h"
#include "settings/config_file.h"
#include "settings/setting_table.h"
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

// Writes "tilora-cli: |message|" on stderr.
void Complain(const std::string& message) {
  std::fprintf(stderr, "tilora-cli: %s\n", message.c_str());
}

// The option a folder field is set by, as the messages name it.
std::string OptionOf(tilora::SettingId id) { return tilora::RowOf(id).option; }

// Says which folder a run cannot use and why, in the words of cli/messages.h.
void ComplainOfFolder(const tilora::FolderAccessFailure& failure) {
  using namespace tilora;
  CliMessage message = CliMessage::kFolderUnreadable;
  if (failure.problem == FolderAccessProblem::kMissing) message = CliMessage::kFolderMissing;
  if (failure.problem == FolderAccessProblem::kUnwritable) message = CliMessage::kFolderUnwritable;
  CliMessageArguments arguments;
  arguments.option = failure.folder == RunFolder::kBackground ? "--background-dir"
                     : failure.folder == RunFolder::kSource   ? OptionOf(SettingId::kSourceFolder)
                                                              : OptionOf(SettingId::kOutputFolder);
  arguments.value = failure.path;
  arguments.reason = FailureReasonText(Status::FromErrno(failure.error, ""));
  Complain(CliMessageText(message, arguments));
}

// Takes away the separators doubled at the end of a folder's text ("dir//" is "dir/"), which the
// folder check then tidies as it tidies one.
void TidyDoubledSeparators(std::string* folder) {
  while (folder->size() > 2 && folder->ends_with("//")) folder->pop_back();
}

// Whether --keep |keep| would prune the pictures themselves: the output folder is the source
// folder, or inside it with sub-folders searched. Says so, naming both folders, when it would.
bool KeepReachesPictures(std::uint32_t keep, const tilora::WallpaperSettings& settings) {
  using namespace tilora;
  if (keep == 0 || !OutputInSourceFolder(settings.sourceFolder, settings.outputFolder,
                                         settings.includeSubfolders)) {
    return false;
  }
  CliMessageArguments arguments;
  arguments.path = settings.outputFolder;
  arguments.value = settings.sourceFolder;
  Complain(CliMessageText(CliMessage::kKeepOutputInSource, arguments));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tilora;
  TuneAllocatorForPictures();
  CliOptions options;
  if (const std::optional<OptionError> error =
          ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options)) {
    std::fprintf(stderr, "tilora-cli: %s\n%s\n", OptionErrorText(*error).c_str(),
                 CliMessageText(CliMessage::kTryHelp, {}).c_str());
    return kExitUsage;
  }
  if (options.help || options.version) {
    CliMessageArguments version;
    version.value = TILORA_VERSION;
    const std::string text = options.help ? HelpText(DefaultSettings())
                                          : CliMessageText(CliMessage::kVersion, version) + "\n";
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
      Complain(StandardOutputFailedText(errno != 0 ? errno : EIO));
      return kExitNotWritten;
    }
    return kExitWritten;
  }

  // Settings and backgrounds beside the program, or per user for an installed one. The program
  // only reads the settings, so it never makes the per-user folder.
  const ConfigLocation location =
      FindConfigLocation(ExecutableFolder(argc > 0 ? argv[0] : nullptr));
  std::string configPath = options.configPath;
  if (configPath.empty()) {
    configPath = location.readPath;
  } else {
    FileRead probe;
    const Status read = ReadRegularFile(configPath, 0, &probe);
    if (!read.ok()) {
      CliMessageArguments arguments;
      arguments.option = "--config";
      arguments.value = configPath;
      const bool folder = read.systemError() == EISDIR;
      arguments.reason = FailureReasonText(read);
      Complain(CliMessageText(folder ? CliMessage::kConfigIsAFolder : CliMessage::kConfigUnreadable,
                              arguments));
      return kExitUsage;
    }
  }
  // The file's values are checked as the options are: one out of range is clamped and noted,
  // one that does not read refuses the file before anything is made.
  WallpaperSettings settings;
  bool refused = false;
  for (const ConfigNote& note : LoadCheckedSettings(configPath, &settings)) {
    Complain(ConfigNoteText(note, configPath));
    refused = refused || RefusesSettings(note);
  }
  if (refused) return kExitUsage;
  ApplyOverrides(options, &settings);
  // A folder left empty is named with what sets it (a first run has neither); removing or
  // showing the timer needs none.
  for (const SettingId folder : {SettingId::kSourceFolder, SettingId::kOutputFolder}) {
    if (!options.removeTimer && !options.showTimer &&
        (settings.*RowOf(folder).textField).empty()) {
      Complain(FolderNotSetText(folder, configPath));
      return kExitUsage;
    }
  }
  const Environment environment = CurrentEnvironment();
  if (options.timerInterval || options.removeTimer || options.showTimer) {
    // The timer would run --keep every interval: it is refused where that would prune pictures.
    if (options.timerInterval &&
        KeepReachesPictures(TimerAddsKeep(options) ? kTimerDefaultKeep : settings.keepCount,
                            settings)) {
      return kExitUsage;
    }
    return RunTimerCommand(options, settings, environment, stdout, stderr);
  }
  TidyDoubledSeparators(&settings.sourceFolder);
  TidyDoubledSeparators(&settings.outputFolder);

  // An interrupted run removes the file it is writing.
  InstallTemporaryFileCleanup();

  const ProgressStyle style = options.quiet             ? ProgressStyle::kNone
                              : ::isatty(STDERR_FILENO) ? ProgressStyle::kTerminal
                                                        : ProgressStyle::kLines;
  RunSetup setup;
  setup.generators = options.seed ? RandomGenerators::FromSeed(*options.seed)
                                  : RandomGenerators::Seeded(FreshSeed(1), FreshSeed(2));
  setup.backgroundFolder =
      options.backgroundDir.empty() ? location.backgroundFolder : options.backgroundDir;
  // The folders are checked once, before any monitor's wallpaper is begun. A source folder that
  // is not there (a disk or share not mounted) makes nothing, as an empty one does.
  {
    CliHost checkHost(stdout, stderr, style, settings);
    if (!CheckRunFolders(checkHost, &settings)) {
      return checkHost.folderProblem() == FolderProblem::kSourceMissing ? kExitNotWritten
                                                                        : kExitUsage;
    }
    if (const auto failure = ProbeFolderAccess(settings, options.backgroundDir)) {
      ComplainOfFolder(*failure);
      return kExitUsage;
    }
  }
  // The record of the wallpapers this program wrote: the only files --keep ever removes.
  const WallpaperRecord record(FindStateFolder());
  setup.recordFolder = record.folder();
  if (KeepReachesPictures(settings.keepCount, settings)) return kExitUsage;
  if (options.dryRun) {
    if (settings.keepCount == 0) {
      Complain(CliMessageText(CliMessage::kDryRunWithoutKeep, {}));
      return kExitUsage;
    }
    WallpaperPruner pruner(settings.outputFolder, record);
    for (const std::string& path : pruner.Prune(settings.keepCount, {}, true).removed) {
      CliMessageArguments wouldGo;
      wouldGo.path = path;
      std::printf("%s\n", CliMessageText(CliMessage::kOldWallpaperWouldGo, wouldGo).c_str());
    }
    if (std::fclose(stdout) != 0) {
      Complain(StandardOutputFailedText(errno != 0 ? errno : EIO));
      return kExitNotWritten;
    }
    return kExitWritten;
  }
  // The desktop to set is chosen and reached before anything is made.
  Desktop desktop = Desktop::kNone;
  if (const int exitStatus =
          PrepareWallpaperSetting(options, environment, settings.outputFolder, stderr, &desktop);
      exitStatus != 0) {
    return exitStatus;
  }
  // The runs the monitors ask for (one, unless --per-monitor).
  std::vector<MonitorTarget> targets;
  if (const DesktopStatus status = PlanRuns(options, desktop, environment, &targets);
      !status.ok()) {
    std::fprintf(stderr, "tilora-cli: %s\n",
                 ScreensUnreadableText(ScreenOptionName(options), status).c_str());
    return kExitUsage;
  }
  // Files written from here on are this run's: --keep never removes them (nor another run's).
  std::optional<WallpaperPruner> pruner;
  if (settings.keepCount > 0) pruner.emplace(settings.outputFolder, record);
  // The wallpapers of several monitors share one time stamp.
  if (targets.size() > 1) setup.startTime = std::time(nullptr);
  bool notWritten = false;
  bool nothingDrawn = false;  // a run drew nothing: the desktop and the older wallpapers stay
  int outputError = 0;
  std::vector<std::string> written;  // the last wallpaper of each run
  for (const MonitorTarget& target : targets) {
    WallpaperSettings runSettings = settings;
    ApplyTarget(target, &runSettings);
    TargetHost host(stdout, stderr, style, runSettings, target.fileLabel, record.folder());
    const RunOutcome outcome = MakeWallpapers(host, runSettings, setup);
    // The next monitor's run draws on from where this one's generators ended.
    setup.generators = outcome.generators;
    notWritten =
        notWritten || outcome.failed || outcome.wallpapersFailed > 0 || host.renameFailed();
    if (outputError == 0) outputError = host.outputError();
    written.push_back(host.lastWritten());
    // The other monitors' runs would search the same folder.
    nothingDrawn = outcome.nothingDrawn;
    if (nothingDrawn) break;
  }
  if (outputError == 0 && std::fclose(stdout) != 0) {
    outputError = errno != 0 ? errno : EIO;
    Complain(StandardOutputFailedText(outputError));
  }
  if (outputError != 0) notWritten = true;
  if (nothingDrawn) return kExitNotWritten;
  const bool set =
      !SetsWallpaper(options) ||
      SetWrittenWallpapers(options, desktop, targets, written, options.quiet, stderr);
  if (pruner) {
    // Whatever the desktop shows stays, even should it be among the oldest.
    const PruneResult pruned = pruner->Prune(settings.keepCount, written);
    for (const std::string& path : pruned.removed) {
      CliMessageArguments removed;
      removed.path = path;
      if (!options.quiet) Complain(CliMessageText(CliMessage::kOldWallpaperRemoved, removed));
    }
    for (const Status& failure : pruned.failures) {
      CliMessageArguments failed;
      failed.path = failure.detail();
      failed.reason = FailureReasonText(failure);
      Complain(CliMessageText(CliMessage::kOldWallpaperNotRemoved, failed));
    }
  }
  if (!set) return kExitNotWritten;
  return notWritten ? kExitNotWritten : kExitWritten;
}
