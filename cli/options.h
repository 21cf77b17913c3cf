// Command-line options of tilora-cli: parsing, the settings overrides and the help text.
//
// The options that change settings, their ranges and help lines come from SettingTable; the
// options of the run itself (--config, --seed, --background-dir, --quiet, --dry-run, --help,
// --version) and those that put the wallpaper on the desktop are here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "desktop/monitor_targets.h"
#include "settings/settings.h"

namespace tilora {

// An option as it was given: its name and, for one with a value, the value.
struct GivenOption {
  std::string name;
  std::optional<std::string> value;
};

struct CliOptions {
  std::string configPath;             // empty: the config.ini of FindConfigLocation
  std::optional<std::uint32_t> seed;  // none: the current time
  std::string backgroundDir;          // empty: the background folder of FindConfigLocation
  bool quiet = false;
  bool dryRun = false;   // --dry-run: only list what --keep would remove
  bool help = false;     // --help or -h
  bool version = false;  // --version
  // The overrides in the order given; each sets its fields of the settings record.
  std::vector<std::function<void(WallpaperSettings*)>> overrides;

  // Setting the wallpaper on the desktop, and the timer that renews it.
  bool setWallpaper = false;    // --set-wallpaper[=NAME]
  std::string desktopName;      // NAME; empty: the desktop of the running session
  std::string setCommand;       // --set-command: the user's own setter
  bool sizeFromScreen = false;  // --size screen
  MonitorLayout layout = MonitorLayout::kOne;
  std::optional<std::chrono::seconds> timerInterval;  // --install-timer
  bool removeTimer = false;                           // --remove-timer
  bool showTimer = false;                             // --show-timer
  // Every option in the order given (what the renewal timer passes on).
  std::vector<GivenOption> given;
};

// Why the arguments were refused: the message, with the option and value it names.
struct OptionError {
  CliMessage code;
  CliMessageArguments arguments;
};

// Parses the arguments after the program name into *options. Accepts "--name VALUE" and
// "--name=VALUE" ("--set-wallpaper=NAME" only, its value being optional). Returns nothing on
// success; otherwise the error naming the option for an unknown option, a missing value, a value
// that does not read or one outside the window's range, or two options that cannot go together
// (--seed with --install-timer among them: every renewal would make the same picture) (*options
// is then incomplete).
std::optional<OptionError> ParseOptions(const std::vector<std::string>& arguments,
                                        CliOptions* options);

// The text of |error| in |language|, as printed after "tilora-cli: ".
std::string OptionErrorText(const OptionError& error, Language language = CliLanguage());

// True when the run ends by setting a wallpaper on the desktop: --set-wallpaper, --set-command,
// --per-monitor and --span each ask for it.
bool SetsWallpaper(const CliOptions& options);

// The --keep the renewal timer runs with when none is given, so that it does not fill the disk.
inline constexpr std::uint32_t kTimerDefaultKeep = 50;

// True when |options| install the timer without a --keep of their own: it then gets
// --keep=kTimerDefaultKeep.
bool TimerAddsKeep(const CliOptions& options);

// The arguments the renewal timer gives the program after --set-wallpaper: the options given
// except the timer's own, a plain --set-wallpaper and --help, with the folders and files made
// absolute from the current folder (the timer runs in the home folder), --keep added as
// TimerAddsKeep says and --quiet added.
std::vector<std::string> TimerArguments(const CliOptions& options);

// Applies the overrides of |options| to *settings, in the order they were given.
void ApplyOverrides(const CliOptions& options, WallpaperSettings* settings);

// The --help text in |language|: every option with its default and range (defaults as
// |defaults| holds them). Option names, value names and choices read the same in both.
std::string HelpText(const WallpaperSettings& defaults, Language language = CliLanguage());

}  // namespace tilora
