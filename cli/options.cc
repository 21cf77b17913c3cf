// Option parsing of tilora-cli.

#include "cli/options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "base/text.h"
#include "cli/text_layout.h"
#include "desktop/quoting.h"
#include "desktop/renewal_timer.h"
#include "desktop/wallpaper.h"
#include "imagelib/imagelib.h"
#include "settings/setting_table.h"

namespace tilora {
namespace {

using Handler =
    std::function<std::optional<OptionError>(const std::string& value, CliOptions* options)>;

// One option as the parser matches it, by its whole name without any "=VALUE". takesValue makes
// ParseOptions use up the next argument when no "=" was given, which an optional value must not
// do. An option with valueOptional therefore has takesValue false, as "--set-wallpaper" does.
struct OptionRow {
  std::string name;
  bool takesValue;
  // Called for each occurrence of the option, with an empty value when none was given. Returns
  // nothing when the value is accepted, else the error that ends the parsing.
  Handler handle;
  bool valueOptional = false;  // the value, if any, comes as "--name=VALUE" only
};

// Fills in the message's fields by position; those left out stay empty. For two options that
// clash, the callers pass the second one as |value|, so those messages name it through that field.
OptionError Refusal(CliMessage code, const std::string& option, const std::string& value,
                    const std::string& minimum = {}, const std::string& maximum = {},
                    const std::string& choices = {}) {
  CliMessageArguments arguments;
  arguments.option = option;
  arguments.value = value;
  arguments.minimum = minimum;
  arguments.maximum = maximum;
  arguments.choices = choices;
  return OptionError{code, arguments};
}

// The names --tone takes, and the tone each stands for; the listed ones are offered.
struct ToneName {
  // Compared exactly, so upper case is refused.
  const char* name;
  Tone tone;
  // False for a second spelling: "gray" is accepted, but the choices in an error and the default
  // in --help show "grey". Each tone needs one listed name, or DefaultText falls back to the first
  // entry.
  bool listed;
};
constexpr std::array<ToneName, 4> kToneNames = {{
    {"none", Tone::kNone, true},
    {"grey", Tone::kGrey, true},
    {"gray", Tone::kGrey, false},
    {"sepia", Tone::kSepia, true},
}};

// Gives "none, grey, sepia" for the table above.
std::string ToneChoices() {
  std::string choices;
  for (const ToneName& entry : kToneNames) {
    if (!entry.listed) continue;
    if (!choices.empty()) choices += ", ";
    choices += entry.name;
  }
  return choices;
}

// The names --format takes for the row |index| of FormatTable, in lower case: the format's name
// and, when it differs, the extension of its files ("jpeg", "jpg").
std::vector<std::string> FormatNames(std::size_t index) {
  // The table's name comes first and is the one --help shows as the default, so its place in the
  // list matters.
  std::vector<std::string> names = {AsciiLowerCase(FormatTable[index].name)};
  // A format may have no extension to save under, hence the null test before comparing.
  if (const char* extension = ImgSaveExtension(FormatTable[index].kind);
      extension != nullptr && AsciiLowerCase(extension) != names.front()) {
    names.push_back(AsciiLowerCase(extension));
  }
  return names;
}

std::string FormatChoices() {
  std::string choices;
  // Names of one format stand next to each other, as in "jpeg, jpg", in the order of FormatTable.
  for (std::size_t index = 0; index < FormatTable.size(); ++index) {
    for (const std::string& name : FormatNames(index)) {
      if (!choices.empty()) choices += ", ";
      choices += name;
    }
  }
  return choices;
}

// A range end or a ratio as --help and the messages write it.
std::string NumberText(double value, SettingKind kind) {
  // Whole-number kinds go through long long, so 32 prints as "32" and not "32.000000". Ratios use
  // %g, which drops trailing zeros: 0.50 becomes "0.5" and 1.0 becomes "1".
  if (kind != SettingKind::kRatio) return std::to_string(static_cast<long long>(value));
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Reads a plain decimal number (digits only) within min..max into *value.
bool ReadNumber(const std::string& text, std::uint64_t min, std::uint64_t max,
                std::uint64_t* value) {
  // Nineteen digits at most, because the largest such number, 9999999999999999999, still fits in
  // 64 bits, while twenty digits could overflow in the loop. Leading zeros count towards the
  // limit. With that bound, the range check after the loop sees the true number.
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    // Refuses signs, blanks and decimal points too, so "+5", " 5" and "-1" all fail. On failure
    // *value keeps what it held.
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number < min || number > max) return false;
  *value = number;
  return true;
}

// Reads against the row's own range. As ReadNumber takes digits alone, a kSigned row cannot be
// given a negative number here, and its minimum must not be below 0, since the cast to unsigned
// would turn it into something else.
bool ReadRowNumber(const SettingRow& row, const std::string& text, std::uint64_t* value) {
  return ReadNumber(text, static_cast<std::uint64_t>(row.minimum),
                    static_cast<std::uint64_t>(row.maximum), value);
}

// The caller must already have checked the range, as the casts would silently cut a larger number.
// Every kind but kUnsigned is written through signedField, so the row has to be an integer one.
void SetInteger(const SettingRow& row, std::uint64_t value, WallpaperSettings* settings) {
  if (row.kind == SettingKind::kUnsigned) {
    settings->*row.unsignedField = static_cast<std::uint32_t>(value);
  } else {
    settings->*row.signedField = static_cast<std::int32_t>(value);
  }
}

// Turns on the flag a value option switches on, if it has one.
void SwitchOn(const SettingRow& row, WallpaperSettings* settings) {
  // Lets "--name N" alone both enable a feature and set its number, without a second option for
  // the flag.
  if (row.switchFlag != SettingId::kNoSetting) settings->*RowOf(row.switchFlag).flagField = true;
}

// The handler of the option that sets the value of |row|.
Handler ValueHandler(const SettingRow& row) {
  // Handlers check the text at once but put off the write: they add a function to overrides, which
  // ApplyOverrides runs later on the settings. They keep the row's address, so rows must stay
  // where they are for as long as the handlers live, which for those in Options() is the rest of
  // the program.
  const SettingRow* r = &row;
  const std::string option = row.option;
  switch (row.kind) {
    case SettingKind::kText:
      return [r](const std::string& text, CliOptions* o) -> std::optional<OptionError> {
        // Takes any text, even an empty one, which is how a path or name from the settings can be
        // cleared.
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
          // Splits at the first separator. "800x600" gives 800 and 600; "800x600x2" leaves "600x2"
          // for the second number and fails on its digits, and "800x" fails on the empty rest.
          const std::size_t cross = text.find_first_of("xX*");
          std::uint64_t first = 0, second = 0;
          // The test for npos has to come first, because the substr calls rely on a separator
          // having been found.
          if (cross == std::string::npos || !ReadRowNumber(*r, text.substr(0, cross), &first) ||
              !ReadRowNumber(*paired, text.substr(cross + 1), &second)) {
            return Refusal(CliMessage::kNotASize, option, text, NumberText(r->minimum, r->kind),
                           NumberText(r->maximum, r->kind));
          }
          // Both numbers were read before this point, so a size with one bad half changes neither
          // field.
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
        // The flag and the number go into one override, so a later off option undoes the flag and
        // a later value turns it on again.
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
        // strtod stops at the first character it cannot use, so "0.5x" leaves end on the 'x' and
        // is refused. isfinite is needed as well: strtod reads "nan", and both range comparisons
        // are false for it, so it would otherwise pass.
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
        // The setting stores the format's row number in FormatTable, not its name, so reordering
        // that table changes what a stored number means.
        if (const std::optional<std::int32_t> index = FormatIndexOfName(text)) {
          o->overrides.push_back(
              [r, index = *index](WallpaperSettings* s) { s->*r->signedField = index; });
          return std::nullopt;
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
  // Reached by kFlag rows alone, since the other cases return. The value is ignored: ParseOptions
  // has already refused "--flag=VALUE".
  return [r](const std::string&, CliOptions* o) -> std::optional<OptionError> {
    o->overrides.push_back([r](WallpaperSettings* s) { s->*r->flagField = true; });
    return std::nullopt;
  };
}

// The options of the run itself, with their --help lines.
struct RunOption {
  // Rows serve both the parser, through Options(), and the help, which lists them in the order
  // written here.
  const char* name;
  const char* valueName;  // nullptr: takes no value
  CliMessage help;        // its description; "\n" goes on to an indented line
  Handler handle;         // nullptr: a help line only (another value of an option listed above)
  bool valueOptional = false;
};

const std::vector<RunOption>& RunOptions() {
  static const std::vector<RunOption> options = {
      {"--config", "PATH", CliMessage::kHelpConfig,
       [](const std::string& v, CliOptions* o) -> std::optional<OptionError> {
         // An empty path, as from "--config=", is refused here, so an empty configPath cannot come
         // from this option.
         if (v.empty()) return Refusal(CliMessage::kNotAFilePath, "--config", v);
         o->configPath = v;
         return std::nullopt;
       }},
      {"--seed", "N", CliMessage::kHelpSeed,
       [](const std::string& v, CliOptions* o) -> std::optional<OptionError> {
         std::uint64_t seed = 0;
         // Read as 64 bits and limited to UINT32_MAX, so the cast below loses nothing: 4294967296
         // is refused rather than wrapped to 0.
         if (!ReadNumber(v, 0, UINT32_MAX, &seed)) {
           return Refusal(CliMessage::kNotAWholeNumber, "--seed", v, "0",
                          std::to_string(UINT32_MAX));
         }
         o->seed = static_cast<std::uint32_t>(seed);
         return std::nullopt;
       }},
      {"--background-dir", "DIR", CliMessage::kHelpBackgroundDir,
       [](const std::string& v, CliOptions* o) -> std::optional<OptionError> {
         if (v.empty()) return Refusal(CliMessage::kNotAFolderPath, "--background-dir", v);
         o->backgroundDir = v;
         return std::nullopt;
       }},
      {"--quiet", nullptr, CliMessage::kHelpQuiet,
       [](const std::string&, CliOptions* o) -> std::optional<OptionError> {
         o->quiet = true;
         return std::nullopt;
       }},
      {"--dry-run", nullptr, CliMessage::kHelpDryRun,
       [](const std::string&, CliOptions* o) -> std::optional<OptionError> {
         o->dryRun = true;
         return std::nullopt;
       }},
      {"--help", nullptr, CliMessage::kHelpHelp,
       [](const std::string&, CliOptions* o) -> std::optional<OptionError> {
         o->help = true;
         return std::nullopt;
       }},
      {"--version", nullptr, CliMessage::kHelpVersion,
       [](const std::string&, CliOptions* o) -> std::optional<OptionError> {
         o->version = true;
         return std::nullopt;
       }},
  };
  return options;
}

// ---- Setting the wallpaper --------------------------------------------------------------------

// The --size handler that also takes "screen": the primary screen's size, measured at the run.
Handler SizeHandler(Handler sizeHandler) {
  // Each --size resets the choice, so the last one counts: "--size screen --size 800x600" ends
  // with the fixed size. The other way round, the override for 800x600 stays in the list and
  // sizeFromScreen is what tells that the screen's size was asked for.
  return [sizeHandler](const std::string& text, CliOptions* o) -> std::optional<OptionError> {
    if (text == "screen") {
      o->sizeFromScreen = true;
      return std::nullopt;
    }
    o->sizeFromScreen = false;
    return sizeHandler(text, o);
  };
}

// The options that put the wallpaper on the desktop, with their --help lines.
const std::vector<RunOption>& DesktopOptions() {
  static const std::vector<RunOption> options = {
      {"--set-wallpaper", "[=NAME]", CliMessage::kHelpSetWallpaper,
       [](const std::string& v, CliOptions* o) -> std::optional<OptionError> {
         // An empty value, from the bare option or "--set-wallpaper=", passes without a lookup
         // result. For a name, the test of |desktop| must precede BackEndOf, which dereferences
         // it; a desktop known by name but not chosenByName is refused like an unknown one.
         const std::optional<Desktop> desktop = DesktopFromName(v);
         if (!v.empty() && (!desktop || !BackEndOf(*desktop)->chosenByName)) {
           return Refusal(CliMessage::kNotOneOf, "--set-wallpaper", v, {}, {},
                          DesktopChoicesText());
         }
         o->setWallpaper = true;
         o->desktopName = v;
         return std::nullopt;
       },
       true},
      {"--set-command", "CMD", CliMessage::kHelpSetCommand,
       [](const std::string& v, CliOptions* o) -> std::optional<OptionError> {
         // The split is a check; the text is stored as typed. Since a command without words is
         // refused, a non-empty setCommand reliably means that the option was given, and
         // SetsWallpaper and CheckDesktopOptions depend on that.
         const std::optional<std::vector<std::string>> words = SplitCommand(v);
         if (!words || words->empty()) return Refusal(CliMessage::kNotACommand, "--set-command", v);
         o->setCommand = v;
         return std::nullopt;
       }},
      {"--size", "screen", CliMessage::kHelpSizeScreen, nullptr},
      {"--per-monitor", nullptr, CliMessage::kHelpPerMonitor,
       [](const std::string&, CliOptions* o) -> std::optional<OptionError> {
         // The layout is a single field, so --span would overwrite this. The clash is found
         // afterwards from the names in |given|, not from the field.
         o->layout = MonitorLayout::kPerMonitor;
         return std::nullopt;
       }},
      {"--span", nullptr, CliMessage::kHelpSpan,
       [](const std::string&, CliOptions* o) -> std::optional<OptionError> {
         o->layout = MonitorLayout::kSpan;
         return std::nullopt;
       }},
      {"--install-timer", "INTERVAL", CliMessage::kHelpInstallTimer,
       [](const std::string& v, CliOptions* o) -> std::optional<OptionError> {
         const std::optional<std::chrono::seconds> interval = ParseInterval(v);
         if (!interval) return Refusal(CliMessage::kNotAnInterval, "--install-timer", v);
         o->timerInterval = interval;
         return std::nullopt;
       }},
      {"--remove-timer", nullptr, CliMessage::kHelpRemoveTimer,
       [](const std::string&, CliOptions* o) -> std::optional<OptionError> {
         o->removeTimer = true;
         return std::nullopt;
       }},
      {"--show-timer", nullptr, CliMessage::kHelpShowTimer,
       [](const std::string&, CliOptions* o) -> std::optional<OptionError> {
         o->showTimer = true;
         return std::nullopt;
       }},
  };
  return options;
}

// Looks at the names as recorded by ParseOptions, without "=VALUE". "--size=800x600" and "--size
// screen" both count as "--size".
bool Given(const CliOptions& options, const std::string& name) {
  return std::any_of(options.given.begin(), options.given.end(),
                     [&name](const GivenOption& given) { return given.name == name; });
}

// Options that cannot go together, checked once all are read.
std::optional<OptionError> CheckDesktopOptions(const CliOptions& options) {
  // Pairs work in either order on the command line, and the first pair found is the one reported.
  // Because --size is matched by name, even "--size screen" cannot be combined with --per-monitor
  // or --span.
  const std::pair<const char*, const char*> conflicts[] = {
      {"--per-monitor", "--span"},
      {"--per-monitor", "--size"},
      {"--span", "--size"},
      {"--install-timer", "--remove-timer"},
      {"--install-timer", "--show-timer"},
      {"--remove-timer", "--show-timer"},
      {"--dry-run", "--install-timer"},
      {"--dry-run", "--remove-timer"},
  };
  for (const auto& [first, second] : conflicts) {
    if (Given(options, first) && Given(options, second)) {
      return Refusal(CliMessage::kConflictingOptions, first, second);
    }
  }
  // A seed makes every run the same: a timer would renew the wallpaper with the same picture.
  if (options.seed && options.timerInterval) {
    return Refusal(CliMessage::kSeedWithTimer, "--seed", "--install-timer");
  }
  // Not in the list above because it depends on the value: a bare --set-wallpaper leaves
  // desktopName empty and may go with --set-command, while "--set-wallpaper=gnome" may not.
  if (!options.setCommand.empty() && !options.desktopName.empty()) {
    return Refusal(CliMessage::kConflictingOptions, "--set-command",
                   "--set-wallpaper=" + options.desktopName);
  }
  return std::nullopt;
}

// ---- End of setting the wallpaper --------------------------------------------------------------

// Every option the parser knows: the run's, the desktop's, then the table's value and off options.
const std::vector<OptionRow>& Options() {
  // Built on the first call and kept from then on, so the pointer to a row that ParseOptions holds
  // stays valid.
  static const std::vector<OptionRow> options = [] {
    std::vector<OptionRow> list;
    for (const RunOption& run : RunOptions()) {
      list.push_back({run.name, run.valueName != nullptr, run.handle});
    }
    for (const RunOption& run : DesktopOptions()) {
      // Skips "--size screen", which is there for the help alone. The parser gets --size from the
      // settings table below, wrapped in SizeHandler.
      if (run.handle) {
        list.push_back({run.name, run.valueName != nullptr && !run.valueOptional, run.handle,
                        run.valueOptional});
      }
    }
    for (const SettingRow& row : SettingTable) {
      // A paired row is a size, so its handler also has to accept "screen". The row it is paired
      // with needs no option of its own.
      if (row.option != nullptr && row.pairedWith != SettingId::kNoSetting) {
        list.push_back({row.option, true, SizeHandler(ValueHandler(row))});
      } else if (row.option != nullptr) {
        list.push_back({row.option, row.kind != SettingKind::kFlag, ValueHandler(row)});
      }
      if (row.offOption != nullptr) {
        // The handler outlives this loop, so it keeps the address of the table's row.
        const SettingRow* r = &row;
        list.push_back({row.offOption, false,
                        [r](const std::string&, CliOptions* o) -> std::optional<OptionError> {
                          o->overrides.push_back([r](WallpaperSettings* s) {
                            if (r->kind == SettingKind::kFlag) {
                              s->*r->flagField = false;
                            } else {
                              // Number rows have no separate flag to clear here: 0 itself means
                              // off, and DefaultText shows an unsigned 0 as off when the row has
                              // an off option. The row's minimum is not checked.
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

std::string OnOff(bool flag, Language language) {
  return CliMessageText(flag ? CliMessage::kValueOn : CliMessage::kValueOff, {}, language);
}

// The value of |row| in |d| as --help shows it after "default: ".
std::string DefaultText(const SettingRow& row, const WallpaperSettings& d, Language language) {
  std::string text;
  // Texts, flags, formats and tones return at once. Numbers and ratios go on below the switch,
  // where a paired value or the state of a flag may be added.
  switch (row.kind) {
    case SettingKind::kText:
      return (d.*row.textField).empty() ? CliMessageText(CliMessage::kValueNone, {}, language)
                                        : d.*row.textField;
    case SettingKind::kUnsigned:
      if (row.offOption != nullptr && d.*row.unsignedField == 0) return OnOff(false, language);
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
      // The index comes from the settings and may lie outside the table, in which case the first
      // format is shown instead of reading past the end.
      const bool known = index >= 0 && static_cast<std::size_t>(index) < FormatTable.size();
      return FormatNames(known ? static_cast<std::size_t>(index) : 0).front();
    }
    case SettingKind::kFlag:
      return OnOff(d.*row.flagField, language);
    case SettingKind::kTone:
      for (const ToneName& entry : kToneNames) {
        if (entry.listed && entry.tone == d.*row.toneField) return entry.name;
      }
      return kToneNames[0].name;
  }
  // Fields of 800 and 600 give "800x600". The pairing must run one way: if the second row named
  // the first as its partner, this call would never end.
  if (row.pairedWith != SettingId::kNoSetting) {
    text += 'x';
    text += DefaultText(RowOf(row.pairedWith), d, language);
  }
  // Puts the flag's state in front of the number, as in "off, 5", so that the help shows the value
  // waiting behind a feature that is switched off.
  if (row.switchFlag != SettingId::kNoSetting) {
    std::string switched = OnOff(d.*RowOf(row.switchFlag).flagField, language);
    switched += ", ";
    switched += text;
    text = std::move(switched);
  }
  return text;
}

// |pattern| with "{range}" and "{default}" filled in.
std::string FillHelp(std::string pattern, const std::string& range, const std::string& value) {
  // Replaces the first occurrence of each placeholder, and a pattern without one is left as it is.
  // The range goes in before the default, so a default containing "{range}" is not expanded.
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"{range}", range},
                                   std::pair<std::string, std::string>{"{default}", value}}) {
    if (const std::size_t at = pattern.find(name); at != std::string::npos) {
      pattern.replace(at, name.size(), text);
    }
  }
  return pattern;
}

// The widest a help line may be: it fits an 80-column terminal without touching its last column.
constexpr std::size_t kHelpWidth = 79;

// One option's help: the usage from column 3, the description from column 26 (on the next line
// when the usage reaches that far), filled into lines of at most kHelpWidth columns by their
// display width, each further line indented to column 26.
std::string HelpLine(const std::string& usage, const std::string& description) {
  // Counted from 0, so 25 is the 26th column. The test keeps at least two blanks after the usage:
  // 21 columns plus the indent of 2 make 23 and still fit, while "--install-timer INTERVAL" makes
  // 26 and moves the description to the next line.
  constexpr std::size_t kDescriptionColumn = 25;
  std::string text = "  " + usage;
  if (DisplayColumns(text) + 2 > kDescriptionColumn) {
    text += "\n" + std::string(kDescriptionColumn, ' ');
  } else {
    text += std::string(kDescriptionColumn - DisplayColumns(text), ' ');
  }
  return text + FillText(description, kDescriptionColumn, kDescriptionColumn, kHelpWidth) + "\n";
}

// A paragraph of the help, filled into lines of at most kHelpWidth columns.
std::string HelpParagraph(CliMessage message, Language language) {
  return FillText(CliMessageText(message, {}, language), 0, 0, kHelpWidth) + "\n";
}

// Needs a row with an option and a help text in the chosen language, as both are made into strings
// without a null test.
std::string SettingHelpLine(const SettingRow& row, const WallpaperSettings& d, Language language) {
  std::string usage = row.option;
  if (row.valueName != nullptr) usage += std::string(" ") + row.valueName;
  // When a value option also switches on a flag, the option that undoes it belongs to the flag's
  // row, so that one is shown after the bar.
  const char* offOption =
      row.switchFlag != SettingId::kNoSetting ? RowOf(row.switchFlag).offOption : row.offOption;
  if (offOption != nullptr) usage += std::string(" | ") + offOption;
  const std::string range =
      row.ranged ? NumberText(row.minimum, row.kind) + ".." + NumberText(row.maximum, row.kind)
                 : std::string();
  const char* help = language == Language::kEnglish ? row.help : row.helpJapanese;
  return HelpLine(usage, FillHelp(help, range, DefaultText(row, d, language)));
}

}  // namespace

// Goes through the arguments once, from left to right, and stops at the first error. By then
// |options| may be partly filled, so it should not be used after a refusal. Checks on combinations
// wait until the end, which makes the order of options irrelevant to them.
std::optional<OptionError> ParseOptions(const std::vector<std::string>& arguments,
                                        CliOptions* options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Handled before the lookup, so it is not recorded in |given|. Reading goes on, and an error
    // further along is still returned.
    if (argument == "-h") {  // the one short option
      options->help = true;
      continue;
    }
    std::string name = argument, value;
    bool inlineValue = false;
    if (argument.rfind("--", 0) == 0) {
      // Splits at the first '=', so a value may contain more of them: "--config=/a=b" gives
      // "/a=b". An argument without the leading "--" is left whole.
      if (std::size_t equals = argument.find('='); equals != std::string::npos) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
        inlineValue = true;
      }
    }
    const OptionRow* row = nullptr;
    for (const OptionRow& candidate : Options()) {
      // The whole name has to match; shortened names are not accepted. The loop does not stop at a
      // match, so if two rows had one name, the later row would be used.
      if (name == candidate.name) row = &candidate;
    }
    if (row == nullptr) {
      if (argument.rfind("-", 0) != 0) {
        // "--set-wallpaper gnome": the desktop goes after '='.
        if (i > 0 && arguments[i - 1] == "--set-wallpaper" && DesktopFromName(argument)) {
          return Refusal(CliMessage::kDesktopAfterBlank, "--set-wallpaper", argument);
        }
        return Refusal(CliMessage::kUnexpectedArgument, {}, argument);
      }
      return Refusal(CliMessage::kUnknownOption, name, {});
    }
    if (row->takesValue && !inlineValue) {
      if (i + 1 >= arguments.size()) return Refusal(CliMessage::kMissingValue, name, {});
      // Takes the next argument whatever it looks like, so "--config --quiet" uses "--quiet" as
      // the path. Moving i on keeps it from being read again as an option.
      value = arguments[++i];
    } else if (!row->takesValue && !row->valueOptional && inlineValue) {
      return Refusal(CliMessage::kUnwantedValue, name, value);
    }
    if (std::optional<OptionError> error = row->handle(value, options)) return error;
    // Recorded after the handler has accepted it, for Given and TimerArguments. The value is kept
    // when there was an '=', even with nothing behind it, so "--set-wallpaper=" differs here from
    // the bare option.
    options->given.push_back(
        {name, row->takesValue || inlineValue ? std::optional<std::string>(value) : std::nullopt});
  }
  return CheckDesktopOptions(*options);
}

// Asking for --per-monitor or --span is enough, without --set-wallpaper, because either one
// changes the layout from kOne.
bool SetsWallpaper(const CliOptions& options) {
  return options.setWallpaper || !options.setCommand.empty() ||
         options.layout != MonitorLayout::kOne;
}

// True when a timer is being installed and the user did not say how many wallpapers to keep.
// TimerArguments then adds the option, so both use this one test.
bool TimerAddsKeep(const CliOptions& options) {
  const char* keep = RowOf(SettingId::kKeep).option;
  return options.timerInterval.has_value() &&
         std::none_of(options.given.begin(), options.given.end(),
                      [keep](const GivenOption& given) { return given.name == keep; });
}

// Rebuilds the command line for the timer's runs from what was accepted, in the order given.
// Options about the timer itself are dropped, so a run does not install it again.
std::vector<std::string> TimerArguments(const CliOptions& options) {
  // The options whose value names a file or folder.
  std::vector<std::string> pathOptions = {"--config", "--background-dir"};
  for (const SettingRow& row : SettingTable) {
    if (row.kind == SettingKind::kText && row.option != nullptr) pathOptions.push_back(row.option);
  }
  std::vector<std::string> arguments;
  bool quiet = false;
  for (const GivenOption& given : options.given) {
    // A bare --set-wallpaper is dropped too, while one with a value is passed on.
    if (given.name == "--install-timer" || given.name == "--remove-timer" ||
        given.name == "--help" || (given.name == "--set-wallpaper" && !given.value)) {
      continue;
    }
    quiet = quiet || given.name == "--quiet";
    if (!given.value) {
      arguments.push_back(given.name);
      continue;
    }
    std::string value = *given.value;
    // A relative path holds for the current folder alone, so it is made absolute: in /home/u,
    // "../w" becomes "/home/w". An empty value is left alone, as it names no path. If the absolute
    // path cannot be found, the value goes on as typed.
    if (!value.empty() &&
        std::find(pathOptions.begin(), pathOptions.end(), given.name) != pathOptions.end()) {
      std::error_code error;
      const std::filesystem::path absolute = std::filesystem::absolute(value, error);
      if (!error) value = absolute.lexically_normal().string();
    }
    // Uses the "=" form for all values, the one form that an option with an optional value
    // accepts. It also keeps name and value in a single argument.
    arguments.push_back(given.name + "=" + value);
  }
  if (TimerAddsKeep(options)) {
    arguments.push_back(std::string(RowOf(SettingId::kKeep).option) + "=" +
                        std::to_string(kTimerDefaultKeep));
  }
  // Added once, unless the user already gave it.
  if (!quiet) arguments.push_back("--quiet");
  return arguments;
}

std::string OptionErrorText(const OptionError& error, Language language) {
  return CliMessageText(error.code, error.arguments, language);
}

// Runs the overrides in command-line order, so the last option for a field wins: a value followed
// by its off option ends as off. They overwrite what |settings| holds, so it must be loaded before
// this call.
void ApplyOverrides(const CliOptions& options, WallpaperSettings* settings) {
  for (const auto& apply : options.overrides) apply(settings);
}

// The defaults shown come from |d|, so the help reflects the settings the caller passes in.
std::string HelpText(const WallpaperSettings& d, Language language) {
  std::string text;
  text += CliMessageText(CliMessage::kHelpUsage, {}, language);
  text += CliMessageText(CliMessage::kHelpUsageDesktop, {}, language);
  text += "\n";
  text += HelpParagraph(CliMessage::kHelpAbout, language);
  text += HelpParagraph(CliMessage::kHelpNoReplace, language);
  text += "\n";
  for (const RunOption& run : RunOptions()) {
    std::string usage = run.name;
    if (run.valueName != nullptr) usage += std::string(" ") + run.valueName;
    text += HelpLine(usage, CliMessageText(run.help, {}, language));
  }
  text += "\n";
  text += HelpParagraph(CliMessage::kHelpOverrides, language);
  std::vector<const SettingRow*> listed;
  for (const SettingRow& row : SettingTable) {
    // A position of 0 or less hides a row from the help, but its options still work, since
    // Options() does not look at the position.
    if (row.helpPosition > 0) listed.push_back(&row);
  }
  // Sorts by position, not by place in the table. std::sort does not keep the order of equal
  // elements, so each position should be used once.
  std::sort(listed.begin(), listed.end(), [](const SettingRow* a, const SettingRow* b) {
    return a->helpPosition < b->helpPosition;
  });
  for (const SettingRow* row : listed) text += SettingHelpLine(*row, d, language);
  text += "\n";
  text += HelpParagraph(CliMessage::kHelpDesktopHeading, language);
  for (const RunOption& run : DesktopOptions()) {
    std::string usage = run.name;
    if (run.valueName != nullptr) {
      // An optional value has its '=' in valueName, so no blank is put between:
      // "--set-wallpaper[=NAME]", but "--set-command CMD".
      usage += std::string(run.valueOptional ? "" : " ") + run.valueName;
    }
    CliMessageArguments arguments;
    arguments.choices = DesktopChoicesText();
    text += HelpLine(usage, CliMessageText(run.help, arguments, language));
  }
  text += "\n";
  text += HelpParagraph(CliMessage::kHelpExitStatus, language);
  text += HelpParagraph(CliMessage::kHelpSignals, language);
  return text;
}

}  // namespace tilora
