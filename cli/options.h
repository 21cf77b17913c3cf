// Command-line options of tilora-cli: parsing, the settings overrides and the help text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "settings/settings.h"

namespace tilora {

struct CliOptions {
  std::string configPath;             // empty: config.ini beside the executable
  std::optional<std::uint32_t> seed;  // none: the current time
  std::string backgroundDir;          // empty: the executable's folder
  bool quiet = false;
  bool help = false;
  // The overrides in the order given; each sets its fields of the settings record.
  std::vector<std::function<void(WallpaperSettings*)>> overrides;
};

// Parses the arguments after the program name into *options. Accepts "--name VALUE" and
// "--name=VALUE". Returns an error naming the option for an unknown option, a missing value, a
// value that does not read or one outside the window's range; *options is then incomplete.
Status ParseOptions(const std::vector<std::string>& arguments, CliOptions* options);

// Applies the overrides of |options| to *settings, in the order they were given.
void ApplyOverrides(const CliOptions& options, WallpaperSettings* settings);

// The --help text: every option with its default and range (defaults as |defaults| holds them).
std::string HelpText(const WallpaperSettings& defaults);

}  // namespace tilora
