// The command-line program's message table: every text it writes for its user, in one place, in
// Japanese (the default) and English.
//
// Each message is one row of the table in messages.cc holding both texts; a new message is a
// CliMessage value here and its row there, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "desktop/desktop_status.h"
#include "desktop/renewal_timer.h"
#include "generate/folder_check.h"
#include "generate/run.h"
#include "settings/config_file.h"
#include "settings/setting_table.h"

namespace tilora {

// ---- Language ----------------------------------------------------------------------------------

enum class Language {
  kJapanese,
  kEnglish,
};

// The program's language, as base/message_language.h chooses it from LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG at the first call: Japanese for a "ja" locale, English otherwise.
Language CliLanguage();

// ---- The messages ------------------------------------------------------------------------------

enum class CliMessage {
  // Option errors and usage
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
  // Run reports
  kSourceMissing,
  kSourceNotAFolder,
  kOutputMissing,
  kOutputNotAFolder,
  kUnusableSize,          // {width}, {height}
  kNoMemoryForWallpaper,  // {bytes}
  kSearching,             // {count}
  kDrawingSlot,           // {wallpaper}, {slot}, {slots}
  kCannotWrite,           // {path}: {reason}
  kCannotWriteAny,        // a wallpaper without a path: {reason}
  kNoOutputFormat,        // the reason when no format matched: row {value}
  // Reasons: why an operation failed ({value}: the detail of the failure)
  kReasonNone,
  kReasonInvalidValue,
  kReasonNotFound,
  kReasonNotAFolder,
  kReasonPermissionDenied,
  kReasonIoError,
  kReasonNoSpace,
  kReasonNoMemory,
  kReasonTooLarge,
  kReasonCorrupt,
  kReasonUnsupported,
  kReasonExists,
  kReasonFailed,
  kReasonNamedFailed,
  // --help
  kHelpUsage,
  kHelpAbout,
  kHelpConfig,
  kHelpSeed,
  kHelpBackgroundDir,
  kHelpQuiet,
  kHelpHelp,
  kHelpOverrides,
  kHelpExitStatus,
  kValueOn,  // a flag's default that is on
  kValueOff,
  kValueNone,  // a folder left empty
  // Setting the wallpaper: option errors
  kNotAnInterval,       // the value is no time span from a minute to a year
  kNotACommand,         // an empty command or one with a quote left open
  kDesktopAfterBlank,   // {option} {value}: a desktop's name after a blank instead of '=' 
  kConflictingOptions,  // {option} and {value}, two options that cannot go together
  // Setting the wallpaper: why the desktop, the display or the service manager failed
  kDesktopUnknown,            // {detail}: what was tried
  kDesktopToolMissing,        // {tool}
  kDesktopToolsMissing,       // {tool}: the names tried, "a, b, c"
  kDesktopToolFailed,         // {tool}, {exitStatus}{detail}
  kDesktopToolTimedOut,       // {tool}
  kDesktopRefused,            // {tool}{detail}
  kDesktopNoDisplay,          // neither DISPLAY nor a known WAYLAND_DISPLAY
  kDesktopDisplayUnopenable,  // {tool}: the display's name
  kDesktopDisplayFailed,      // {tool}: the request{detail}
  kDesktopNoScreens,          // the display has no active monitor
  kDesktopPictureUnreadable,  // {path}
  kDesktopNotPassable,        // {value}
  kDesktopNoSessionBus,       // no D-Bus session bus
  kDesktopNotRunning,         // {tool}: the desktop's program
  kDesktopNotApplied,         // {tool}{detail}
  // Setting the wallpaper: reports
  kScreensUnreadable,         // {option}: {reason}
  kWallpaperNotSet,           // {path}, {desktop}: {reason}
  kWallpaperNotSetNoDesktop,  // {path}: {reason}
  kWallpaperCannotBeSet,           // {desktop}: {reason}, before anything was made
  kWallpaperCannotBeSetNoDesktop,  // {reason}, before anything was made
  kChooseDesktop,                  // {choices}: the desktops' names
  kChooseDesktopBefore,            // {choices}, before anything was made
  // The user's own command failed (the file is kept) or is missing: {choices}
  kChooseDesktopOwnCommand,
  kChooseDesktopOwnCommandBefore,
  kOnePictureForAll,  // {desktop}, {path}
  kNotSpanned,        // {desktop}
  kTimerInstalled,    // {unit}, {interval}
  kTimerRemoved,      // {unit}
  kTimerCommandsToRun,
  kTimerNotInstalled,  // {reason}
  kTimerNotRemoved,    // {reason}
  // The renewal timer: not stopped, replaced, shown; --seed refused with it
  kTimerCommandsToStop,  // the files are removed, the timer not stopped: the commands follow
  kTimerReplaced,        // {interval}: the old timer's, {value}: its command
  kNoTimer,              // {path}: the timer unit's file, which is not there
  kNoTimerToRemove,      // {unit}
  kTimerShownInterval,   // {unit}, {interval}
  kTimerShownSchedule,   // {unit}, {value}: the schedule as written
  kTimerShownCommand,    // {value}
  kTimerShownState,      // {value}: systemd's words, "active, enabled"
  kTimerShownNextRun,    // {value}
  kTimerShownNoNextRun,
  kTimerShownFiles,      // {path}
  kTimerShownFromFiles,  // no user manager answered: what was shown comes from the files
  kTimerUnreadable,      // {reason}
  kSeedWithTimer,        // --seed with --install-timer
  // Setting the wallpaper: --help
  kHelpUsageDesktop,  // the usage lines of the desktop options, after kHelpUsage
  kHelpDesktopHeading,
  kHelpSetWallpaper,
  kHelpSetCommand,
  kHelpSizeScreen,
  kHelpPerMonitor,
  kHelpSpan,
  kHelpInstallTimer,
  kHelpRemoveTimer,
  kHelpShowTimer,
  // Checks before the run, the search report, standard output, --version
  kConfigIsAFolder,       // --config names a folder
  kFolderUnreadable,      // a folder to read (pictures, backgrounds) cannot be listed
  kFolderMissing,         // a folder named by an option is not there or no folder
  kFolderUnwritable,      // the output folder does not take a new file
  kVersion,               // the --version line: {value}
  kSearchFound,           // {count} files, {value} of them pictures
  kSearchSkippedKinds,    // the kinds left out, {detail}: "3 HEIC, 1 WebP"
  kNoPictureLoaded,       // a run in which no picture loaded
  kStandardOutputFailed,  // {reason}
  kWallpaperBegun,        // {wallpaper} of {count}, one line per wallpaper off a terminal
  kHelpVersion,
  kHelpNoReplace,  // the --help paragraph on numbered names
  kHelpSignals,    // the --help paragraph on signals, after the exit statuses
  // --keep
  kOldWallpaperRemoved,     // {path}
  kOldWallpaperNotRemoved,  // {path}: {reason}
  kTimerKeepsNewest,        // {count}: the --keep the timer was given
  // The settings file's values, folders not set, and runs that drew nothing
  kConfigValueClamped,  // {path}: {key}={value} outside {minimum}..{maximum}, {taken} taken
  kConfigNotANumber,    // {path}: {key}={value}
  kConfigNotOneOf,      // {path}: {key}={value}, {choices}
  kConfigNoSection,     // {path}: no [config] section, the defaults taken
  kConfigNotText,       // {path}: not a settings file (NUL bytes, undecodable lines)
  kSourceNotSet,        // {option} or {key} in {path}
  kOutputNotSet,        // {option} or {key} in {path}
  kNothingFound,        // {path}: the source folder holds no file
  kNothingReadable,     // {path}: none of {count} files could be opened
  kNothingAPicture,     // {path}: {count} files, {unreadable} unreadable, {damaged} damaged
  kOldWallpaperWouldGo,     // --dry-run: {path}
  kKeepOutputInSource,      // --keep with the output folder {path} in the source folder {value}
  kDryRunWithoutKeep,       // --dry-run with no --keep (nor one in config.ini)
  kHelpDryRun,
  kCount,          // not a message: the number of them
};

// The words a message is filled in with; each message uses the ones it names in braces.
struct CliMessageArguments {
  std::string option;   // "--count"
  std::string value;    // the value or argument as given
  std::string minimum;  // the range, as --help writes it
  std::string maximum;
  std::string choices;  // "BMP, JPEG, PNG, GIF"
  std::string path;
  std::string reason;
  std::string width, height, bytes, count, wallpaper, slot, slots;
  std::string tool, exitStatus, desktop, unit, interval;
  std::string detail;  // ": " and a detail, or nothing
  std::string key, taken;           // a key of the settings file, the value taken for it
  std::string unreadable, damaged;  // counts of files that did not load
};

// One row of the table: a message and its two texts, "{name}" standing for an argument.
struct CliMessageTexts {
  CliMessage message;
  const char* japanese;
  const char* english;
};

// The row of |message|, nullptr for kCount.
const CliMessageTexts* CliMessageRow(CliMessage message);

// The text of |message| in |language| filled in from |arguments|, without the program's name or
// a line end. Never fails.
std::string CliMessageText(CliMessage message, const CliMessageArguments& arguments,
                           Language language = CliLanguage());

// ---- Run reports: what a generation run tells, as the program writes it on stderr ----------
// The Japanese texts are those of the window program, so that both read alike. The program's
// name and the line end are added by the writer, not here.

// The folder-check failure |problem| ("対象フォルダで指定したディレクトリがありません", ...).
std::string FolderProblemText(FolderProblem problem, Language language = CliLanguage());

// A run's failure: "壁紙のサイズ W×H では作成できません" for kUnusableSize, "壁紙のためのメモリ
// (N バイト) を確保できません" for kNoMemory; for kNothingDrawn the source folder and why nothing
// loaded: it holds no file, none could be read, or none is a picture that loads (with counts).
std::string RunFailureText(RunFailure failure, const RunFailureValues& values,
                           Language language = CliLanguage());

// The progress line of a search entering a folder: "画像を検索中  N枚".
std::string SearchingText(std::size_t filesFound, Language language = CliLanguage());

// The progress line of a slot: "I枚目の壁紙を作成中  (K / M)".
std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slots,
                            Language language = CliLanguage());

// Why an operation failed, in a few words: in English the system's text for a system error,
// otherwise (and always in Japanese) one for the error kind ("out of memory", ...).
std::string FailureReasonText(const Status& status, Language language = CliLanguage());

// A wallpaper that was not written: "cannot write PATH: REASON" ("a wallpaper" for an empty
// path, "no output format at row N" as the reason when no format matched).
std::string SaveFailedText(const std::string& path, const Status& status,
                           Language language = CliLanguage());

// After the pictures' search: "found F files, P of them pictures" and, when files of kinds the
// program cannot read were among them, "; skipped N HEIC, M WebP (kinds tilora-cli cannot read)".
// |skipped| pairs a kind's name with its count, in the order to show.
std::string SearchSummaryText(std::size_t files, std::size_t pictures,
                              const std::vector<std::pair<std::string, std::size_t>>& skipped,
                              Language language = CliLanguage());

// A note on the settings file at |path|: a value clamped, refused (not a number, not one of the
// formats), no [config] section, or no text at all ("PATH: KEY=VALUE is outside 1..100; 100 is
// used").
std::string ConfigNoteText(const ConfigNote& note, const std::string& path,
                           Language language = CliLanguage());

// The folder of |setting| (the source or output folder) is empty: "no source folder is set: give
// --source (or 対象フォルダ in PATH)", |configPath| being the settings file read.
std::string FolderNotSetText(SettingId setting, const std::string& configPath,
                             Language language = CliLanguage());

// The warning of a run in which no picture loaded at all.
std::string NoPictureLoadedText(Language language = CliLanguage());

// Standard output did not take the paths: "cannot write to standard output: REASON".
std::string StandardOutputFailedText(int error, Language language = CliLanguage());

// The progress line of a wallpaper begun, written once per wallpaper off a terminal:
// "I枚目の壁紙を作成中  (全N枚)".
std::string WallpaperBegunText(std::uint64_t wallpaper, std::uint64_t wallpapers,
                               Language language = CliLanguage());


// ---- End of the run reports -----------------------------------------------------------------

// ---- Setting the wallpaper: the desktop, the screens and the renewal timer ------------------

// Why talking to the desktop, the display or the service manager failed, in a few words
// ("gsettings is not installed", "no known desktop found (tried XDG_CURRENT_DESKTOP=Foo; ...)").
std::string DesktopFailureReasonText(const DesktopStatus& status,
                                     Language language = CliLanguage());

// The screens could not be measured for |option| ("--size screen", "--span"): "OPTION: cannot
// measure the screens: REASON".
std::string ScreensUnreadableText(const std::string& option, const DesktopStatus& status,
                                  Language language = CliLanguage());

// The wallpaper at |path| was not set on |desktop| (a DesktopName; "none" when none was found):
// "cannot set PATH as the wallpaper (DESKTOP): REASON", without "(DESKTOP)" when none was found.
std::string WallpaperNotSetText(const std::string& path, const std::string& desktop,
                                const DesktopStatus& status, Language language = CliLanguage());

// The desktop could not be reached before anything was made: "cannot set a wallpaper (DESKTOP):
// REASON; no wallpaper was made", without "(DESKTOP)" when none was found.
std::string WallpaperCannotBeSetText(const std::string& desktop, const DesktopStatus& status,
                                     Language language = CliLanguage());

// The line after a failure that choosing would mend (no desktop found, its tool missing or
// failing): how to choose another desktop or a command of one's own, the desktops named from the
// back-end table; |fileKept|: a wallpaper was written and stays. When the failing setter was the
// user's own command (|ownCommand|), it says how to let the program set the wallpaper instead.
std::string ChooseDesktopText(bool fileKept, bool ownCommand = false,
                              Language language = CliLanguage());

// The names --set-wallpaper=NAME takes, from the back-end table: "gnome, cinnamon, ...".
std::string DesktopChoicesText();

// --span on a desktop that cannot span a picture: each monitor shows it on its own.
std::string NotSpannedText(const std::string& desktop, Language language = CliLanguage());

// --per-monitor on a desktop that shows one picture on all monitors: which one was set.
std::string OnePictureForAllText(const std::string& desktop, const std::string& path,
                                 Language language = CliLanguage());

// The renewal timer |unit| ("tilora-wallpaper") was installed and runs every |interval| (as
// systemd writes it, "1h").
std::string TimerInstalledText(const std::string& unit, const std::string& interval,
                               Language language = CliLanguage());

// The timer |unit| was stopped and its files deleted.
std::string TimerRemovedText(const std::string& unit, Language language = CliLanguage());

// No user service manager answered: the line before the commands that finish the job, when
// installing (|installing|: the timer is written but not enabled) or removing (the files are
// gone, a timer running is not stopped).
std::string TimerCommandsToRunText(bool installing, Language language = CliLanguage());

// Installing replaced a timer: "replaced the timer that ran every INTERVAL: COMMAND", from what
// |old| read (its schedule when the interval is not known).
std::string TimerReplacedText(const InstalledTimer& old, Language language = CliLanguage());

// What --show-timer prints of |timer| on standard output, one line each ending in a line end: the
// unit and its interval, the command, the state and next run when the manager told them, the
// files.
std::string TimerShownText(const std::string& unit, const InstalledTimer& timer,
                           Language language = CliLanguage());

// |arguments| as a line a POSIX shell reads back as the same words (quotes only where needed).
std::string CommandLineText(const std::vector<std::string>& arguments);

// Installing (|installing| true) or removing the timer failed: "cannot install the timer: REASON".
std::string TimerFailedText(bool installing, const DesktopStatus& status,
                            Language language = CliLanguage());

// ---- End of setting the wallpaper -----------------------------------------------------------

}  // namespace tilora
