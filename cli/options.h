// Command-line options of tilora-cli: parsing, the settings overrides and the help text.
//
// The options that change settings, their ranges and help lines come from SettingTable; the
// options of the run itself (--config, --seed, --background-dir, --quiet, --help, --version) are here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "settings/settings.h"

namespace tilora {

struct CliOptions {
  std::string configPath;             // empty: config.ini beside the executable
  std::optional<std::uint32_t> seed;  // none: the current time
  std::string backgroundDir;          // empty: the executable's folder
  bool quiet = false;
  bool help = false;     // --help or -h
  bool version = false;  // --version
  // The overrides in the order given; each sets its fields of the settings record.
  std::vector<std::function<void(WallpaperSettings*)>> overrides;
};

// Why the arguments were refused: the message, with the option and value it names.
struct OptionError {
  CliMessage code;
  CliMessageArguments arguments;
};

// Parses the arguments after the program name into *options. Accepts "--name VALUE" and
// "--name=VALUE". Returns nothing on success; otherwise the error naming the option for an
// unknown option, a missing value, a value that does not read or one outside the window's
// range (*options is then incomplete).
std::optional<OptionError> ParseOptions(const std::vector<std::string>& arguments,
                                        CliOptions* options);

// The English text of |error|, as printed after "tilora-cli: ".
std::string OptionErrorText(const OptionError& error);

// Applies the overrides of |options| to *settings, in the order they were given.
void ApplyOverrides(const CliOptions& options, WallpaperSettings* settings);

// The --help text: every option with its default and range (defaults as |defaults| holds them).
std::string HelpText(const WallpaperSettings& defaults);

}  // namespace tilora
