// Option parsing of tilora-cli.

#include "cli/options.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "settings/setting_table.h"

namespace tilora {
namespace {

using Handler =
    std::function<std::optional<OptionError>(const std::string& value, CliOptions* options)>;

struct OptionSpec {
  std::string name;
  bool takesValue;
  Handler handle;
};

OptionError Refusal(CliMessage code, const std::string& option, const std::string& value,
                    const std::string& minimum = {}, const std::string& maximum = {},
                    const std::string& choices = {}) {
  return OptionError{code, CliMessageArguments{option, value, minimum, maximum, choices}};
}

// The names --tone takes, and the tone each stands for; the listed ones are offered.
struct ToneName {
  const char* name;
  Tone tone;
  bool listed;
};
constexpr std::array<ToneName, 4> kToneNames = {{
    {"none", Tone::kNone, true},
    {"grey", Tone::kGrey, true},
    {"gray", Tone::kGrey, false},
    {"sepia", Tone::kSepia, true},
}};

std::string ToneChoices() {
  std::string choices;
  for (const ToneName& entry : kToneNames) {
    if (!entry.listed) continue;
    if (!choices.empty()) choices += ", ";
    choices += entry.name;
  }
  return choices;
}

std::string FormatChoices() {
  std::string choices;
  for (const char* name : FormatTable) {
    if (!choices.empty()) choices += ", ";
    choices += name;
  }
  return choices;
}

// A range end or a ratio as --help and the messages write it.
std::string NumberText(double value, SettingKind kind) {
  if (kind != SettingKind::kRatio) return std::to_string(static_cast<long long>(value));
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Reads a plain decimal number (digits only) within min..max into *value.
bool ReadNumber(const std::string& text, std::uint64_t min, std::uint64_t max,
                std::uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number < min || number > max) return false;
  *value = number;
  return true;
}

bool ReadRowNumber(const SettingRow& row, const std::string& text, std::uint64_t* value) {
  return ReadNumber(text, static_cast<std::uint64_t>(row.minimum),
                    static_cast<std::uint64_t>(row.maximum), value);
}

void SetInteger(const SettingRow& row, std::uint64_t value, WallpaperSettings* settings) {
  if (row.kind == SettingKind::kUnsigned) {
    settings->*row.unsignedField = static_cast<std::uint32_t>(value);
  } else {
    settings->*row.signedField = static_cast<std::int32_t>(value);
  }
}

// Turns on the flag a value option switches on, if it has one.
void SwitchOn(const SettingRow& row, WallpaperSettings* settings) {
  if (row.switchFlag != SettingId::kNoSetting) settings->*RowOf(row.switchFlag).flagField = true;
}

// The handler of the option that sets the value of |row|.
Handler ValueHandler(const SettingRow& row) {
  const SettingRow* r = &row;
  const std::string option = row.option;
  switch (row.kind) {
    case SettingKind::kText:
      return [r](const std::string& text, CliOptions* o) -> std::optional<OptionError> {
        o->overrides.push_back([r, text](WallpaperSettings* s) { s->*r->textField = text; });
        return std::nullopt;
      };
    case SettingKind::kUnsigned:
    case SettingKind::kSigned:
      if (row.pairedWith != SettingId::kNoSetting) {
        // "AxB" (or "AXB", "A*B") sets this field and the paired one.
        const SettingRow* paired = &RowOf(row.pairedWith);
        return [r, paired, option](const std::string& text,
                                   CliOptions* o) -> std::optional<OptionError> {
          const std::size_t cross = text.find_first_of("xX*");
          std::uint64_t first = 0, second = 0;
          if (cross == std::string::npos || !ReadRowNumber(*r, text.substr(0, cross), &first) ||
              !ReadRowNumber(*paired, text.substr(cross + 1), &second)) {
            return Refusal(CliMessage::kNotASize, option, text, NumberText(r->minimum, r->kind),
                           NumberText(r->maximum, r->kind));
          }
          o->overrides.push_back([r, paired, first, second](WallpaperSettings* s) {
            SetInteger(*r, first, s);
            SetInteger(*paired, second, s);
          });
          return std::nullopt;
        };
      }
      return [r, option](const std::string& text, CliOptions* o) -> std::optional<OptionError> {
        std::uint64_t value = 0;
        if (!ReadRowNumber(*r, text, &value)) {
          return Refusal(CliMessage::kNotAWholeNumber, option, text,
                         NumberText(r->minimum, r->kind), NumberText(r->maximum, r->kind));
        }
        o->overrides.push_back([r, value](WallpaperSettings* s) {
          SwitchOn(*r, s);
          SetInteger(*r, value, s);
        });
        return std::nullopt;
      };
    case SettingKind::kRatio:
      return [r, option](const std::string& text, CliOptions* o) -> std::optional<OptionError> {
        char* end = nullptr;
        const double ratio = text.empty() ? 0.0 : std::strtod(text.c_str(), &end);
        if (text.empty() || end == nullptr || *end != '\0' || !std::isfinite(ratio) ||
            ratio < r->minimum || ratio > r->maximum) {
          return Refusal(CliMessage::kNotAFactor, option, text, NumberText(r->minimum, r->kind),
                         NumberText(r->maximum, r->kind));
        }
        o->overrides.push_back([r, ratio](WallpaperSettings* s) {
          SwitchOn(*r, s);
          s->*r->ratioField = ratio;
        });
        return std::nullopt;
      };
    case SettingKind::kFormatName:
      return [r, option](const std::string& text, CliOptions* o) -> std::optional<OptionError> {
        for (std::size_t index = 0; index < FormatTable.size(); ++index) {
          if (::strcasecmp(text.c_str(), FormatTable[index]) == 0) {
            o->overrides.push_back([r, index](WallpaperSettings* s) {
              s->*r->signedField = static_cast<std::int32_t>(index);
            });
            return std::nullopt;
          }
        }
        return Refusal(CliMessage::kNotOneOf, option, text, {}, {}, FormatChoices());
      };
    case SettingKind::kTone:
      return [r, option](const std::string& text, CliOptions* o) -> std::optional<OptionError> {
        for (const ToneName& entry : kToneNames) {
          if (text == entry.name) {
            const Tone tone = entry.tone;
            o->overrides.push_back([r, tone](WallpaperSettings* s) { s->*r->toneField = tone; });
            return std::nullopt;
          }
        }
        return Refusal(CliMessage::kNotOneOf, option, text, {}, {}, ToneChoices());
      };
    case SettingKind::kFlag:
      break;
  }
  return [r](const std::string&, CliOptions* o) -> std::optional<OptionError> {
    o->overrides.push_back([r](WallpaperSettings* s) { s->*r->flagField = true; });
    return std::nullopt;
  };
}

// The options of the run itself, with their --help lines.
struct RunOption {
  const char* name;
  const char* valueName;  // nullptr: takes no value
  const char* help;       // "\n" goes on to an indented line
  Handler handle;
};

const std::vector<RunOption>& RunOptions() {
  static const std::vector<RunOption> options = {
      {"--config", "PATH",
       "settings to read (default: config.ini beside the executable;\n"
       "a missing default file gives the defaults below); never written",
       [](const std::string& v, CliOptions* o) -> std::optional<OptionError> {
         if (v.empty()) return Refusal(CliMessage::kNotAFilePath, "--config", v);
         o->configPath = v;
         return std::nullopt;
       }},
      {"--seed", "N",
       "seed both random generators with N, 0..4294967295, instead of\n"
       "the current time: the same N and settings give the same wallpapers",
       [](const std::string& v, CliOptions* o) -> std::optional<OptionError> {
         std::uint64_t seed = 0;
         if (!ReadNumber(v, 0, UINT32_MAX, &seed)) {
           return Refusal(CliMessage::kNotAWholeNumber, "--seed", v, "0",
                          std::to_string(UINT32_MAX));
         }
         o->seed = static_cast<std::uint32_t>(seed);
         return std::nullopt;
       }},
      {"--background-dir", "DIR",
       "folder searched for back.* pictures (default: the executable's folder)",
       [](const std::string& v, CliOptions* o) -> std::optional<OptionError> {
         if (v.empty()) return Refusal(CliMessage::kNotAFolderPath, "--background-dir", v);
         o->backgroundDir = v;
         return std::nullopt;
       }},
      {"--quiet", nullptr, "no progress on stderr",
       [](const std::string&, CliOptions* o) -> std::optional<OptionError> {
         o->quiet = true;
         return std::nullopt;
       }},
      {"--help", nullptr, "show this text and exit",
       [](const std::string&, CliOptions* o) -> std::optional<OptionError> {
         o->help = true;
         return std::nullopt;
       }},
  };
  return options;
}

// Every option the parser knows: the run's, then the table's value and off options.
const std::vector<OptionSpec>& Options() {
  static const std::vector<OptionSpec> options = [] {
    std::vector<OptionSpec> list;
    for (const RunOption& run : RunOptions()) {
      list.push_back({run.name, run.valueName != nullptr, run.handle});
    }
    for (const SettingRow& row : SettingTable) {
      if (row.option != nullptr) {
        list.push_back({row.option, row.kind != SettingKind::kFlag, ValueHandler(row)});
      }
      if (row.offOption != nullptr) {
        const SettingRow* r = &row;
        list.push_back({row.offOption, false,
                        [r](const std::string&, CliOptions* o) -> std::optional<OptionError> {
                          o->overrides.push_back([r](WallpaperSettings* s) {
                            if (r->kind == SettingKind::kFlag) {
                              s->*r->flagField = false;
                            } else {
                              SetInteger(*r, 0, s);  // a number's off value
                            }
                          });
                          return std::nullopt;
                        }});
      }
    }
    return list;
  }();
  return options;
}

const char* OnOff(bool flag) { return flag ? "on" : "off"; }

// The value of |row| in |d| as --help shows it after "default: ".
std::string DefaultText(const SettingRow& row, const WallpaperSettings& d) {
  std::string text;
  switch (row.kind) {
    case SettingKind::kText:
      return (d.*row.textField).empty() ? std::string("none") : d.*row.textField;
    case SettingKind::kUnsigned:
      if (row.offOption != nullptr && d.*row.unsignedField == 0) return OnOff(false);
      text = std::to_string(d.*row.unsignedField);
      break;
    case SettingKind::kSigned:
      text = std::to_string(d.*row.signedField);
      break;
    case SettingKind::kRatio:
      text = NumberText(d.*row.ratioField, row.kind);
      break;
    case SettingKind::kFormatName: {
      const std::int32_t index = d.*row.signedField;
      const bool known = index >= 0 && static_cast<std::size_t>(index) < FormatTable.size();
      return known ? FormatTable[static_cast<std::size_t>(index)] : FormatTable[0];
    }
    case SettingKind::kFlag:
      return OnOff(d.*row.flagField);
    case SettingKind::kTone:
      for (const ToneName& entry : kToneNames) {
        if (entry.listed && entry.tone == d.*row.toneField) return entry.name;
      }
      return kToneNames[0].name;
  }
  if (row.pairedWith != SettingId::kNoSetting) {
    text += 'x';
    text += DefaultText(RowOf(row.pairedWith), d);
  }
  if (row.switchFlag != SettingId::kNoSetting) {
    std::string switched = OnOff(d.*RowOf(row.switchFlag).flagField);
    switched += ", ";
    switched += text;
    text = std::move(switched);
  }
  return text;
}

// |pattern| with "{range}" and "{default}" filled in.
std::string FillHelp(std::string pattern, const std::string& range, const std::string& value) {
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"{range}", range},
                                   std::pair<std::string, std::string>{"{default}", value}}) {
    if (const std::size_t at = pattern.find(name); at != std::string::npos) {
      pattern.replace(at, name.size(), text);
    }
  }
  return pattern;
}

// One option's help: the usage from column 3, the description from column 26 (or two blanks
// after a longer usage), each "\n" in it going on to a line indented to column 26.
std::string HelpLine(const std::string& usage, const std::string& description) {
  constexpr std::size_t kDescriptionColumn = 25;
  std::string line = "  " + usage;
  line += std::string(
      std::max<std::size_t>(2, kDescriptionColumn - std::min(line.size(), kDescriptionColumn)),
      ' ');
  for (char c : description) {
    line += c;
    if (c == '\n') line += std::string(kDescriptionColumn, ' ');
  }
  return line + "\n";
}

std::string SettingHelpLine(const SettingRow& row, const WallpaperSettings& d) {
  std::string usage = row.option;
  if (row.valueName != nullptr) usage += std::string(" ") + row.valueName;
  const char* offOption =
      row.switchFlag != SettingId::kNoSetting ? RowOf(row.switchFlag).offOption : row.offOption;
  if (offOption != nullptr) usage += std::string(" | ") + offOption;
  const std::string range =
      row.ranged ? NumberText(row.minimum, row.kind) + ".." + NumberText(row.maximum, row.kind)
                 : std::string();
  return HelpLine(usage, FillHelp(row.help, range, DefaultText(row, d)));
}

}  // namespace

std::optional<OptionError> ParseOptions(const std::vector<std::string>& arguments,
                                        CliOptions* options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    std::string name = argument, value;
    bool inlineValue = false;
    if (argument.rfind("--", 0) == 0) {
      if (std::size_t equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
        inlineValue = true;
      }
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& candidate : Options()) {
      if (name == candidate.name) spec = &candidate;
    }
    if (spec == nullptr) {
      if (argument.rfind("-", 0) != 0) {
        return Refusal(CliMessage::kUnexpectedArgument, {}, argument);
      }
      return Refusal(CliMessage::kUnknownOption, name, {});
    }
    if (spec->takesValue && !inlineValue) {
      if (i + 1 >= arguments.size()) return Refusal(CliMessage::kMissingValue, name, {});
      value = arguments[++i];
    } else if (!spec->takesValue && inlineValue) {
      return Refusal(CliMessage::kUnwantedValue, name, value);
    }
    if (std::optional<OptionError> error = spec->handle(value, options)) return error;
  }
  return std::nullopt;
}

std::string OptionErrorText(const OptionError& error) {
  return CliMessageText(error.code, error.arguments);
}

void ApplyOverrides(const CliOptions& options, WallpaperSettings* settings) {
  for (const auto& apply : options.overrides) apply(settings);
}

std::string HelpText(const WallpaperSettings& d) {
  std::string text;
  text +=
      "Usage: tilora-cli [--config PATH] [--seed N] [--background-dir DIR] [overrides] [--quiet]\n";
  text += "\n";
  text += "Makes collage wallpapers from a folder of pictures with the settings of the window\n";
  text += "program's config.ini, changed by the overrides below, and prints the path of each\n";
  text += "wallpaper written. Progress goes to stderr.\n";
  text += "\n";
  for (const RunOption& run : RunOptions()) {
    std::string usage = run.name;
    if (run.valueName != nullptr) usage += std::string(" ") + run.valueName;
    text += HelpLine(usage, run.help);
  }
  text += "\n";
  text += "Overrides (default: the value in the settings file, else the one shown):\n";
  std::vector<const SettingRow*> listed;
  for (const SettingRow& row : SettingTable) {
    if (row.helpPosition > 0) listed.push_back(&row);
  }
  std::sort(listed.begin(), listed.end(), [](const SettingRow* a, const SettingRow* b) {
    return a->helpPosition < b->helpPosition;
  });
  for (const SettingRow* row : listed) text += SettingHelpLine(*row, d);
  text += "\n";
  text += "Exit status: 0 every wallpaper written; 1 a wallpaper could not be written (each is\n";
  text += "named on stderr with the reason); 2 a usage error or a folder that cannot be used.\n";
  return text;
}

}  // namespace tilora
