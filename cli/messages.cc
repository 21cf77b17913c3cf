// The command-line program's message table.

#include "cli/messages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "desktop/quoting.h"

namespace tilora {
namespace {

// Each message's text: {option}, {value}, {minimum}, {maximum} and {choices} are filled in.
std::string_view Template(CliMessage message) {
  switch (message) {
    case CliMessage::kUnexpectedArgument:
      return "unexpected argument '{value}'";
    case CliMessage::kUnknownOption:
      return "unknown option '{option}'";
    case CliMessage::kMissingValue:
      return "{option} needs a value";
    case CliMessage::kUnwantedValue:
      return "{option} takes no value";
    case CliMessage::kNotAWholeNumber:
      return "{option}: '{value}' is not a whole number from {minimum} to {maximum}";
    case CliMessage::kNotASize:
      return "{option}: '{value}' is not a size WxH with each side from {minimum} to {maximum}";
    case CliMessage::kNotAFactor:
      return "{option}: '{value}' is not a factor from {minimum} to {maximum}";
    case CliMessage::kNotOneOf:
      return "{option}: '{value}' is not one of {choices}";
    case CliMessage::kNotAFilePath:
      return "{option}: '{value}' is not a file path";
    case CliMessage::kNotAFolderPath:
      return "{option}: '{value}' is not a folder path";
    case CliMessage::kConfigUnreadable:
      return "{option}: cannot read '{value}'";
    case CliMessage::kTryHelp:
      return "Try 'tilora-cli --help'.";
    case CliMessage::kNotAnInterval:
      return "{option}: '{value}' is not a time span from 1min to 1y (as 30min, 1h, 1d)";
    case CliMessage::kNotACommand:
      return "{option}: '{value}' is not a command (empty, or a quote is not closed)";
    case CliMessage::kConflictingOptions:
      return "{option} cannot be used with {value}";
  }
  return {};
}

}  // namespace

std::string CliMessageText(CliMessage message, const CliMessageArguments& arguments) {
  const std::string_view pattern = Template(message);
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"{option}", &arguments.option},   {"{value}", &arguments.value},
      {"{minimum}", &arguments.minimum}, {"{maximum}", &arguments.maximum},
      {"{choices}", &arguments.choices},
  };
  std::string text;
  std::size_t at = 0;
  while (at < pattern.size()) {
    bool filled = false;
    if (pattern[at] == '{') {
      for (const auto& [name, value] : fields) {
        if (pattern.substr(at, name.size()) == name) {
          text += *value;
          at += name.size();
          filled = true;
          break;
        }
      }
    }
    if (!filled) text += pattern[at++];
  }
  return text;
}

// ---- Run reports ------------------------------------------------------------------------------

std::string FolderProblemText(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::kSourceMissing:
      return "対象フォルダで指定したディレクトリがありません";
    case FolderProblem::kSourceNotAFolder:
      return "対象フォルダの指定先はディレクトリではありません";
    case FolderProblem::kOutputMissing:
      return "保存フォルダで指定したディレクトリがありません";
    case FolderProblem::kOutputNotAFolder:
      return "保存フォルダの指定先はディレクトリではありません";
  }
  return "";
}

std::string RunFailureText(RunFailure failure, const RunFailureValues& values) {
  char text[160];
  if (failure == RunFailure::kUnusableSize) {
    std::snprintf(text, sizeof text, "壁紙のサイズ %llu×%llu では作成できません",
                  static_cast<unsigned long long>(values.width),
                  static_cast<unsigned long long>(values.height));
  } else {
    std::snprintf(text, sizeof text, "壁紙のためのメモリ (%llu バイト) を確保できません",
                  static_cast<unsigned long long>(values.bytes));
  }
  return text;
}

std::string SearchingText(std::size_t filesFound) {
  char text[64];
  std::snprintf(text, sizeof text, "画像を検索中  %d枚", static_cast<int>(filesFound));
  return text;
}

std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slots) {
  char text[128];
  std::snprintf(text, sizeof text, "%llu枚目の壁紙を作成中  (%llu / %llu)",
                static_cast<unsigned long long>(wallpaper), static_cast<unsigned long long>(slot),
                static_cast<unsigned long long>(slots));
  return text;
}

std::string FailureReasonText(const Status& status) {
  if (status.systemError() != 0) return std::strerror(status.systemError());
  switch (status.kind()) {
    case ErrorKind::kNone: return "no error";
    case ErrorKind::kInvalidArgument: return "invalid value " + status.detail();
    case ErrorKind::kNotFound: return "not found";
    case ErrorKind::kNotAFolder: return "not a folder";
    case ErrorKind::kPermissionDenied: return "permission denied";
    case ErrorKind::kIoError: return "input/output error";
    case ErrorKind::kNoMemory: return "out of memory";
    case ErrorKind::kTooLarge: return "picture too large for " + status.detail();
    case ErrorKind::kCorrupt: return "corrupt " + status.detail() + " data";
    case ErrorKind::kUnsupported: return "unsupported by " + status.detail();
    case ErrorKind::kExists: return "already exists";
    case ErrorKind::kOther: return status.detail().empty() ? "failed" : status.detail() + " failed";
  }
  return "failed";
}

std::string SaveFailedText(const std::string& path, const Status& status) {
  // An empty path with an argument refused: the settings named no output format (the detail
  // holds the row).
  const std::string reason = path.empty() && status.kind() == ErrorKind::kInvalidArgument
                                 ? "no output format at row " + status.detail()
                                 : FailureReasonText(status);
  return "cannot write " + (path.empty() ? std::string("a wallpaper") : path) + ": " + reason;
}

// ---- End of the run reports -------------------------------------------------------------------

// ---- Setting the wallpaper ----------------------------------------------------------------------

std::string DesktopFailureReasonText(const DesktopStatus& status) {
  const std::string detail = status.detail.empty() ? "" : ": " + status.detail;
  switch (status.kind) {
    case DesktopErrorKind::kNone:
      return "no error";
    case DesktopErrorKind::kUnknownDesktop:
      return "no known desktop found (tried " + status.detail + ")";
    case DesktopErrorKind::kToolMissing: {
      if (status.tool.find('|') == std::string::npos) return status.tool + " is not installed";
      std::string listed;  // "a|b|c" -> "a, b, c"
      for (char c : status.tool) listed += c == '|' ? std::string(", ") : std::string(1, c);
      return "none of " + listed + " is installed";
    }
    case DesktopErrorKind::kToolFailed:
      return status.tool + " failed with exit status " + std::to_string(status.exitCode) + detail;
    case DesktopErrorKind::kToolTimedOut:
      return status.tool + " did not finish in time";
    case DesktopErrorKind::kDesktopRefused:
      return "the desktop refused it (" + status.tool + ")" + detail;
    case DesktopErrorKind::kNoDisplay:
      return status.tool.empty()
                 ? "no display: DISPLAY is not set, nor WAYLAND_DISPLAY of sway or Hyprland"
                 : "cannot open the display " + status.tool;
    case DesktopErrorKind::kDisplayFailed:
      return "the display refused " + status.tool + detail;
    case DesktopErrorKind::kPictureUnreadable:
      return "cannot read " + status.detail;
    case DesktopErrorKind::kInvalidArgument:
      return "'" + status.detail + "' cannot be passed on";
    case DesktopErrorKind::kSystem:
      return (status.system.detail().empty() ? "" : status.system.detail() + ": ") +
             FailureReasonText(status.system);
  }
  return "failed";
}

std::string ScreensUnreadableText(const std::string& option, const DesktopStatus& status) {
  return option + ": cannot measure the screens: " + DesktopFailureReasonText(status);
}

std::string WallpaperNotSetText(const std::string& path, const std::string& desktop,
                                const DesktopStatus& status) {
  if (status.kind == DesktopErrorKind::kUnknownDesktop) {
    return "cannot set " + path + " as the wallpaper: " + DesktopFailureReasonText(status);
  }
  return "cannot set " + path + " as the wallpaper (" + desktop +
         "): " + DesktopFailureReasonText(status);
}

std::string ChooseDesktopText() {
  return "choose the desktop with --set-wallpaper=NAME (gnome, cinnamon, mate, kde, xfce, lxqt, "
         "sway, hyprland, x11) or set the wallpaper with a command of your own, --set-command "
         "CMD; the wallpaper file is kept";
}

std::string OnePictureForAllText(const std::string& desktop, const std::string& path) {
  return desktop + " takes one picture for all monitors: set the primary monitor's, " + path;
}

std::string TimerInstalledText(const std::string& unit, const std::string& interval) {
  return "installed " + unit + ".timer: a new wallpaper every " + interval;
}

std::string TimerRemovedText(const std::string& unit) { return "removed " + unit + ".timer"; }

std::string TimerCommandsToRunText() {
  return "no systemd user manager answers; in your desktop session, run:";
}

std::string CommandLineText(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    const bool plain =
        !argument.empty() && std::all_of(argument.begin(), argument.end(), [](char c) {
          return std::isalnum(static_cast<unsigned char>(c)) ||
                 std::strchr("-_./=:+,@%", c) != nullptr;
        });
    if (!line.empty()) line += ' ';
    line += plain ? argument : ShellWord(argument);
  }
  return line;
}

std::string TimerFailedText(bool installing, const DesktopStatus& status) {
  return std::string(installing ? "cannot install" : "cannot remove") +
         " the timer: " + DesktopFailureReasonText(status);
}

// ---- End of setting the wallpaper ---------------------------------------------------------------

}  // namespace tilora
