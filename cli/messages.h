// The command-line program's message table: every text it writes for its user, in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "desktop/desktop_status.h"
#include "generate/folder_check.h"
#include "generate/run.h"

namespace tilora {

// ---- Option errors and usage ----------------------------------------------------------------

enum class CliMessage {
  kUnexpectedArgument,  // an argument that is no option
  kUnknownOption,
  kMissingValue,      // an option that takes a value came last
  kUnwantedValue,     // "--name=VALUE" for an option without value
  kNotAWholeNumber,   // the value is not a whole number within the range
  kNotASize,          // the value is not "WxH" with both sides within the range
  kNotAFactor,        // the value is not a decimal number within the range
  kNotOneOf,          // the value is none of the choices
  kNotAFilePath,      // an empty file path
  kNotAFolderPath,    // an empty folder path
  kConfigUnreadable,  // the settings file named by an option cannot be read
  kTryHelp,           // the line that follows a usage error
  // Setting the wallpaper.
  kNotAnInterval,       // the value is no time span from a minute to a year
  kNotACommand,         // an empty command or one with a quote left open
  kConflictingOptions,  // {option} and {value}, two options that cannot go together
};

// The words a message is filled in with; each message uses the ones it names.
struct CliMessageArguments {
  std::string option;   // "--count"
  std::string value;    // the value or argument as given
  std::string minimum;  // the range, as --help writes it
  std::string maximum;
  std::string choices;  // "BMP, JPEG, PNG, GIF"
};

// The English text of |message| filled in from |arguments|, without the program's name or a
// line end. Never fails.
std::string CliMessageText(CliMessage message, const CliMessageArguments& arguments);


// ---- Run reports: what a generation run tells, as the program writes it on stderr ----------
// The texts are those of the window program, so that both read alike. The program's name and
// the line end are added by the writer, not here.

// The folder-check failure |problem| ("対象フォルダで指定したディレクトリがありません", ...).
std::string FolderProblemText(FolderProblem problem);

// A failure before the first wallpaper: "壁紙のサイズ W×H では作成できません" for
// kUnusableSize, "壁紙のためのメモリ (N バイト) を確保できません" for kNoMemory.
std::string RunFailureText(RunFailure failure, const RunFailureValues& values);

// The progress line of a search entering a folder: "画像を検索中  N枚".
std::string SearchingText(std::size_t filesFound);

// The progress line of a slot: "I枚目の壁紙を作成中  (K / M)".
std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slots);

// Why an operation failed, in a few words: the system's text for a system error, otherwise one
// for the error kind ("out of memory", "picture too large for gif", ...).
std::string FailureReasonText(const Status& status);

// A wallpaper that was not written: "cannot write PATH: REASON" ("a wallpaper" for an empty
// path, "no output format at row N" as the reason when no format matched).
std::string SaveFailedText(const std::string& path, const Status& status);

// ---- End of the run reports -----------------------------------------------------------------

// ---- Setting the wallpaper: the desktop, the screens and the renewal timer ------------------

// Why talking to the desktop, the display or the service manager failed, in a few words
// ("gsettings is not installed", "no known desktop found (tried XDG_CURRENT_DESKTOP=Foo; ...)").
std::string DesktopFailureReasonText(const DesktopStatus& status);

// The screens could not be measured for |option| ("--size screen", "--span"): "OPTION: cannot
// measure the screens: REASON".
std::string ScreensUnreadableText(const std::string& option, const DesktopStatus& status);

// The wallpaper at |path| was not set on |desktop| (a DesktopName; "none" when none was found):
// "cannot set PATH as the wallpaper (DESKTOP): REASON", without "(DESKTOP)" when none was found.
std::string WallpaperNotSetText(const std::string& path, const std::string& desktop,
                                const DesktopStatus& status);

// The line after a failure that choosing would mend (no desktop found, its tool missing or
// failing): how to choose another desktop or a command of one's own; the file stays.
std::string ChooseDesktopText();

// --per-monitor on a desktop that shows one picture on all monitors: which one was set.
std::string OnePictureForAllText(const std::string& desktop, const std::string& path);

// The renewal timer |unit| ("tilora-wallpaper") was installed and runs every |interval| (as
// systemd writes it, "1h").
std::string TimerInstalledText(const std::string& unit, const std::string& interval);

// The timer |unit| was stopped and its files deleted.
std::string TimerRemovedText(const std::string& unit);

// No user service manager answered: the line before the commands that finish the job.
std::string TimerCommandsToRunText();

// |arguments| as a line a POSIX shell reads back as the same words (quotes only where needed).
std::string CommandLineText(const std::vector<std::string>& arguments);

// Installing (|installing| true) or removing the timer failed: "cannot install the timer: REASON".
std::string TimerFailedText(bool installing, const DesktopStatus& status);

// ---- End of setting the wallpaper -----------------------------------------------------------

}  // namespace tilora
