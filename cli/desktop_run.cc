// The command-line program's desktop steps.

#include "cli/desktop_run.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/file_util.h"
#include "cli/messages.h"
#include "desktop/renewal_timer.h"
#include "desktop/wallpaper.h"
#include "generate/folder_check.h"
#include "generate/wallpaper_record.h"

namespace tilora {
namespace {

// The units of the renewal timer: tilora-wallpaper.service and tilora-wallpaper.timer.
constexpr char kTimerUnit[] = "tilora-wallpaper";

// The running program's own path, for the timer's ExecStart=; "" when it cannot be read.
std::string ProgramPath() {
  // The overload that takes an error code does not throw, so a missing or unreadable /proc ends as
  // an empty string here.
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// The text goes in as an argument, not as the format, so a percent sign in a path prints as it is.
// The flush keeps the order of lines right when other output shares the terminal.
void PrintLine(std::FILE* stream, const std::string& text) {
  std::fprintf(stream, "tilora-cli: %s\n", text.c_str());
  std::fflush(stream);
}

// The commands that finish enabling or removing the timer, when no user manager ran them.
void PrintCommandsToRun(bool installing, const TimerActivation& activation, std::FILE* err) {
  // Only the heading carries the program's prefix; the commands follow bare and indented, ready to
  // copy.
  PrintLine(err, TimerCommandsToRunText(installing));
  for (const std::vector<std::string>& command : activation.commandsToRun) {
    std::fprintf(err, "  %s\n", CommandLineText(command).c_str());
  }
  std::fflush(err);
}

// --show-timer: what is installed, on |out|; a manager that does not answer is said on |err|.
int ShowTimer(const Environment& environment, std::FILE* out, std::FILE* err) {
  InstalledTimer installed;
  const DesktopStatus status = ReadRenewalTimer(kTimerUnit, environment, true, &installed);
  // A timer that is not there gets its own message, apart from one that could not be read, though
  // both return 1.
  if (status.kind == DesktopErrorKind::kSystem && status.system.kind() == ErrorKind::kNotFound) {
    CliMessageArguments arguments;
    // The read may fail before it has settled on a timer path; the error's detail names the place
    // then.
    arguments.path = installed.timerPath.empty() ? status.system.detail() : installed.timerPath;
    PrintLine(err, CliMessageText(CliMessage::kNoTimer, arguments));
    return 1;
  }
  if (!status.ok()) {
    CliMessageArguments arguments;
    arguments.reason = DesktopFailureReasonText(status);
    PrintLine(err, CliMessageText(CliMessage::kTimerUnreadable, arguments));
    return 1;
  }
  const std::string text = TimerShownText(kTimerUnit, installed);
  // fputs may only fill the buffer, so a full disk or closed pipe can first show at the flush;
  // both are checked. EIO stands in when errno holds nothing.
  if (std::fputs(text.c_str(), out) < 0 || std::fflush(out) != 0) {
    PrintLine(err, StandardOutputFailedText(errno != 0 ? errno : EIO));
    return 1;
  }
  // Still a success: the text has been printed, and this note stays off |out| so that the output
  // holds the timer alone.
  if (!installed.managerAnswered) {
    PrintLine(err, CliMessageText(CliMessage::kTimerShownFromFiles, {}));
  }
  return 0;
}

}  // namespace

// Plans one target list for the run. Screen sizes are asked for when the user wants them, or when
// the wallpaper will be set on a desktop whose back end stretches pictures. A desktop with no back
// end row counts as not stretching.
DesktopStatus PlanRuns(const CliOptions& options, Desktop desktop, const Environment& environment,
                       std::vector<MonitorTarget>* targets) {
  const DesktopBackEnd* row = BackEndOf(desktop);
  const bool stretched = row != nullptr && row->stretches && SetsWallpaper(options);
  return PlanMonitorTargets(options.layout, options.sizeFromScreen || stretched, environment,
                            targets);
}

// The layout wins over the size: a spanned run that also takes its size from the screen gives
// "--span". The result is empty when no such option is in use.
std::string ScreenOptionName(const CliOptions& options) {
  switch (options.layout) {
    case MonitorLayout::kPerMonitor:
      return "--per-monitor";
    case MonitorLayout::kSpan:
      return "--span";
    case MonitorLayout::kOne:
      break;
  }
  return options.sizeFromScreen ? "--size screen" : "";
}

// Gives a saved file its labelled name before reporting it, so the base class and lastWritten_ get
// the name the file finally has. Without a label, or after a failed save, the path passes through
// unchanged. lastWritten_ moves only on success and otherwise keeps its earlier value.
void TargetHost::WallpaperSaved(const std::string& path, const Status& status) {
  if (!status.ok() || fileLabel_.empty()) {
    if (status.ok()) lastWritten_ = path;
    CliHost::WallpaperSaved(path, status);
    return;
  }
  // The labelled name may be taken too (an earlier run's file): the next numbered one then,
  // as for any wallpaper, never replacing a file.
  const std::string labelled = LabelledFileName(path, fileLabel_);
  std::string renamed;
  // The save itself worked but the rename did not: the error is reported under the wanted name,
  // and renameFailed_ tells this case from a failed save.
  if (const Status moved = RenameToFreeName(path, labelled, &renamed); !moved.ok()) {
    renameFailed_ = true;
    CliHost::WallpaperSaved(labelled, moved);
    return;
  }
  // The record follows the file; one that cannot be written leaves it unknown, never removed.
  static_cast<void>(WallpaperRecord(recordFolder_).Rename(path, renamed));
  lastWritten_ = renamed;
  CliHost::WallpaperSaved(renamed, status);
}

// Returns an exit status: 0 to go on, including when no wallpaper is to be set, 2 for an invalid
// argument, 1 for other failures. A set command wins over a named desktop, and detection runs only
// when neither is given.
int PrepareWallpaperSetting(const CliOptions& options, const Environment& environment,
                            const std::string& outputFolder, std::FILE* err, Desktop* desktop) {
  *desktop = Desktop::kNone;
  if (!SetsWallpaper(options)) return 0;
  DesktopStatus status;
  if (!options.setCommand.empty()) {
    *desktop = Desktop::kCommand;
  } else if (!options.desktopName.empty()) {
    *desktop = DesktopFromName(options.desktopName).value_or(Desktop::kNone);
  } else {
    const DesktopDetection detection = DetectDesktop(environment);
    *desktop = detection.desktop;
    if (*desktop == Desktop::kNone) {
      status = DesktopStatus::Error(DesktopErrorKind::kUnknownDesktop, "", detection.tried);
    }
  }
  // Skipped when detection found nothing, so the unknown-desktop error and its list of what was
  // tried reach the message below.
  if (status.ok()) {
    status = CheckDesktopReachable(*desktop, environment, outputFolder, options.setCommand);
  }
  if (status.ok()) return 0;
  PrintLine(err, WallpaperCannotBeSetText(DesktopName(*desktop), status));
  if (status.kind == DesktopErrorKind::kInvalidArgument) return 2;
  // The hint about choosing a desktop is printed only for failures that another choice could cure.
  if (status.kind == DesktopErrorKind::kUnknownDesktop ||
      status.kind == DesktopErrorKind::kToolMissing) {
    PrintLine(err, ChooseDesktopText(false, *desktop == Desktop::kCommand));
  }
  return 1;
}

// |written| runs parallel to |targets|: the entry at an index is that target's file, empty when it
// failed. Returns true only when the desktop took the wallpaper.
bool SetWrittenWallpapers(const CliOptions& options, Desktop desktop,
                          const std::vector<MonitorTarget>& targets,
                          const std::vector<std::string>& written, bool quiet, std::FILE* err) {
  // The first file that exists serves as the general picture: from "", "b.png", "c.png" it is
  // "b.png".
  std::string first;
  for (const std::string& path : written) {
    if (!path.empty()) {
      first = path;
      break;
    }
  }
  if (first.empty()) return false;  // every failure has been reported already

  WallpaperRequest request;
  request.path = first;
  request.fit = options.layout == MonitorLayout::kSpan ? WallpaperFit::kSpan : WallpaperFit::kZoom;
  request.command = options.setCommand;
  if (options.layout == MonitorLayout::kPerMonitor) {
    // Stops at the shorter list and skips pairs lacking a screen name or a file. Screens DP-1,
    // unnamed and HDMI-1 with files "a.png", "b.png" and "" give one entry, DP-1 with "a.png".
    for (std::size_t index = 0; index < targets.size() && index < written.size(); ++index) {
      if (!written[index].empty() && !targets[index].screen.name.empty()) {
        request.perMonitor.push_back({targets[index].screen.name, written[index]});
      }
    }
  }
  const DesktopStatus status = SetWallpaper(desktop, request);
  if (!status.ok()) {
    PrintLine(err, WallpaperNotSetText(first, DesktopName(desktop), status));
    switch (status.kind) {
      case DesktopErrorKind::kUnknownDesktop:
      case DesktopErrorKind::kToolMissing:
      case DesktopErrorKind::kToolFailed:
      case DesktopErrorKind::kToolTimedOut:
      case DesktopErrorKind::kDesktopRefused:
      case DesktopErrorKind::kNoDisplay:
        PrintLine(err, ChooseDesktopText(true, desktop == Desktop::kCommand));
        break;
      default:
        break;
    }
    return false;
  }
  const DesktopBackEnd* row = BackEndOf(desktop);
  // With a single target nothing is lost, so the note is for two or more screens that all got the
  // first picture.
  if (!quiet && row != nullptr && targets.size() > 1 &&
      options.layout == MonitorLayout::kPerMonitor && !row->perMonitor) {
    PrintLine(err, OnePictureForAllText(DesktopName(desktop), first));
  }
  if (!quiet && row != nullptr && options.layout == MonitorLayout::kSpan && !row->span &&
      desktop != Desktop::kCommand) {
    PrintLine(err, NotSpannedText(DesktopName(desktop)));
  }
  return true;
}

// Showing wins over removing, and removing over installing. Returns 0 when done, 1 when the timer
// step failed or commands are left to run, 2 for a folder problem. Installing reads
// options.timerInterval unchecked, so the caller must have set it.
int RunTimerCommand(const CliOptions& options, const WallpaperSettings& settings,
                    const Environment& environment, std::FILE* out, std::FILE* err) {
  if (options.showTimer) return ShowTimer(environment, out, err);
  TimerActivation activation;
  if (options.removeTimer) {
    const DesktopStatus status = RemoveRenewalTimer(kTimerUnit, environment, &activation);
    if (!status.ok()) {
      PrintLine(err, TimerFailedText(false, status));
      return 1;
    }
    if (!activation.commandsToRun.empty()) {
      // The files are gone, but a timer that runs is not known to be stopped.
      PrintCommandsToRun(false, activation, err);
      return 1;
    }
    if (!options.quiet) {
      CliMessageArguments arguments;
      arguments.unit = kTimerUnit;
      // Finding no timer to remove is still a success; only the wording differs.
      PrintLine(err, activation.found ? TimerRemovedText(kTimerUnit)
                                      : CliMessageText(CliMessage::kNoTimerToRemove, arguments));
    }
    return 0;
  }

  // A timer whose every run would fail on a folder is refused now.
  WallpaperSettings checked = settings;
  // The check takes a pointer, so it works on a copy and the caller's settings stay as they are.
  if (const std::optional<FolderProblem> problem = CheckFolders(&checked)) {
    const bool source =
        *problem == FolderProblem::kSourceMissing || *problem == FolderProblem::kSourceNotAFolder;
    PrintLine(err, FolderProblemText(*problem) + ": " +
                       (source ? checked.sourceFolder : checked.outputFolder));
    return 2;
  }
  RenewalTimer timer;
  timer.unitName = kTimerUnit;
  timer.program = ProgramPath();
  timer.arguments = TimerArguments(options);
  timer.interval = *options.timerInterval;
  timer.description = "A new collage wallpaper by tilora-cli";
  // The timer installed before, if any, to say what this one replaces.
  InstalledTimer old;
  // Must come before the write, which puts the new timer under the same unit name. A failed read
  // counts as nothing to replace.
  const bool replacing = ReadRenewalTimer(kTimerUnit, environment, false, &old).ok();
  std::vector<std::string> paths;
  DesktopStatus status = WriteRenewalTimer(timer, environment, &paths);
  if (status.ok()) status = EnableRenewalTimer(timer, environment, &activation);
  // Printed even after a failure, so files written before the error are still named. Paths go to
  // |out| and messages to |err|, which lets a script read the paths alone.
  for (const std::string& path : paths) std::fprintf(out, "%s\n", path.c_str());
  std::fflush(out);
  if (!paths.empty() && replacing && !options.quiet) PrintLine(err, TimerReplacedText(old));
  int exitStatus = 0;
  if (!status.ok()) {
    PrintLine(err, TimerFailedText(true, status));
    exitStatus = 1;
  } else if (!activation.commandsToRun.empty()) {
    // Written, but not enabled: nothing will run until the commands are.
    PrintCommandsToRun(true, activation, err);
    exitStatus = 1;
  } else if (!options.quiet) {
    PrintLine(err, TimerInstalledText(kTimerUnit, FormatInterval(timer.interval)));
  }
  // Depends on the files written, not on the exit status: the notice also appears when the timer
  // still has to be enabled by hand.
  if (!paths.empty() && TimerAddsKeep(options) && !options.quiet) {
    CliMessageArguments keep;
    keep.count = std::to_string(kTimerDefaultKeep);
    PrintLine(err, CliMessageText(CliMessage::kTimerKeepsNewest, keep));
  }
  return exitStatus;
}

}  // namespace tilora
