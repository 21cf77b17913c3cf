/*
 * Checks command-line parsing by feeding argument lists to ParseOptions and looking at what comes
 * out: the fields of CliOptions, the error with its text, or the settings record once
 * ApplyOverrides has run. Parsing has to come first, since it merely stores the overrides and the
 * record changes when they are applied. Where a table of cases is walked, each case gets a fresh
 * CliOptions, so nothing carries over from the case before. Parsed options also feed
 * TimerArguments, and the help text is checked from a settings record alone. Texts compared in
 * full are asked for in a stated language, so the result does not depend on what CliLanguage()
 * returns.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tilora {
namespace {

// Parses |arguments| and returns a default-constructed record with the overrides applied; the rest
// of the outcome stays in *options for the caller to check. A refusal is reported with EXPECT, not
// ASSERT, because GoogleTest's fatal macros return without a value and do not compile in a
// function that returns one. The overrides are therefore applied even after a refusal.
WallpaperSettings Parsed(const std::vector<std::string>& arguments, CliOptions* options) {
  WallpaperSettings settings;
  const std::optional<OptionError> error = ParseOptions(arguments, options);
  // GoogleTest evaluates the streamed text only when the check fails, which is when |error| holds
  // a value, so an empty optional is not dereferenced here.
  EXPECT_FALSE(error.has_value()) << OptionErrorText(*error);
  ApplyOverrides(*options, &settings);
  return settings;
}

// --format takes each format's name and the extension of its files, in any case.
TEST(ParseOptionsTest, FormatTakesNamesAndExtensionsInAnyCase) {
  // The refused rows show that the whole value has to match: a leading dot, a trailing blank, a
  // shortened "jpe" and two names run together all fail. "jpeg" and "jpg" are two spellings of the
  // same index, 1.
  const struct {
    const char* value;
    int formatIndex;  // -1: refused
  } cases[] = {
      {"bmp", 0}, {"BMP", 0},   {"jpeg", 1},  {"JPEG", 1},  {"jpg", 1},      {"JpG", 1},
      {"png", 2}, {"PNG", 2},   {"gif", 3},   {"Gif", 3},   {"tiff", -1},    {"jpe", -1},
      {"", -1},   {".jpg", -1}, {"jpg ", -1}, {"webp", -1}, {"jpegjpg", -1},
  };
  for (const auto& test : cases) {
    // Adds the value to any failure message until the end of this iteration; without it a failed
    // row could not be told from the others.
    SCOPED_TRACE(test.value);
    CliOptions options;
    const std::optional<OptionError> error = ParseOptions({"--format", test.value}, &options);
    if (test.formatIndex < 0) {
      // ASSERT leaves the whole test on failure, so the error is not read below when there is
      // none.
      ASSERT_TRUE(error.has_value());
      // The message quotes the value exactly as typed, so the row "jpg " expects its blank inside
      // the quotes. It also lists both spellings of JPEG, whereas the help text shows only jpeg.
      EXPECT_EQ(
          OptionErrorText(*error, Language::kEnglish),
          std::string("--format: '") + test.value + "' is not one of bmp, jpeg, jpg, png, gif");
      continue;
    }
    ASSERT_FALSE(error.has_value()) << OptionErrorText(*error);
    // The chosen format is held in an override and not in a field of CliOptions, so it can be seen
    // only after applying it to a record.
    WallpaperSettings settings;
    ApplyOverrides(options, &settings);
    EXPECT_EQ(settings.formatIndex, test.formatIndex);
  }
}

// Each case compares the whole record, so an option that fails to set its field is caught, and so
// is one that changes a field it should leave alone.
TEST(ParseOptionsTest, OverridesSetTheirFields) {
  // Some rows fix rules that are easy to break. "--frame 3 --no-frame" turns the frame off but
  // keeps the width 3, as "--no-shrink" keeps its ratio, while "--no-fit" sets fitPercent itself
  // to 0. "9600X1" takes a capital X and both ends of the range for a side, and "gray" is accepted
  // as "grey".
  struct Case {
    std::vector<std::string> arguments;
    // Writes the expected difference onto a default record, so a row states only the fields it
    // cares about and need not change when the record gains a new field.
    std::function<void(WallpaperSettings*)> expect;  // sets the fields the arguments should set
  } cases[] = {
      {{"--source", "/p", "--output=/w"},
       [](WallpaperSettings* s) { s->sourceFolder = "/p", s->outputFolder = "/w"; }},
      {{"--count", "100"}, [](WallpaperSettings* s) { s->count = 100; }},
      {{"--size", "1366x768"}, [](WallpaperSettings* s) { s->width = 1366, s->height = 768; }},
      {{"--size=9600X1"}, [](WallpaperSettings* s) { s->width = 9600, s->height = 1; }},
      {{"--limit", "255"}, [](WallpaperSettings* s) { s->pictureLimit = 255; }},
      {{"--frame", "50"}, [](WallpaperSettings* s) { s->whiteFrame = true, s->frameWidth = 50; }},
      {{"--frame", "3", "--no-frame"},
       [](WallpaperSettings* s) { s->whiteFrame = false, s->frameWidth = 3; }},
      {{"--shadow", "1"}, [](WallpaperSettings* s) { s->shadow = true, s->shadowDistance = 1; }},
      {{"--shrink", "0.01"},
       [](WallpaperSettings* s) { s->allowShrink = true, s->shrinkRatio = 0.01; }},
      {{"--shrink", "1", "--no-shrink"},
       [](WallpaperSettings* s) { s->allowShrink = false, s->shrinkRatio = 1.0; }},
      {{"--random", "--subfolders", "--centre-top"},
       [](WallpaperSettings* s) {
         s->randomOrder = true, s->includeSubfolders = true, s->centreTop = true;
       }},
      {{"--tone", "grey"}, [](WallpaperSettings* s) { s->tone = Tone::kGrey; }},
      {{"--fit", "25"}, [](WallpaperSettings* s) { s->fitPercent = 25; }},
      {{"--fit", "5", "--no-fit"}, [](WallpaperSettings* s) { s->fitPercent = 0; }},
      {{"--tone", "gray"}, [](WallpaperSettings* s) { s->tone = Tone::kGrey; }},
      {{"--tone", "sepia"}, [](WallpaperSettings* s) { s->tone = Tone::kSepia; }},
  };
  for (const Case& c : cases) {
    CliOptions options;
    // Has to start from the same default-constructed state that Parsed() uses, otherwise fields no
    // option touched would differ.
    WallpaperSettings expected;
    c.expect(&expected);
    EXPECT_EQ(Parsed(c.arguments, &options), expected) << ::testing::PrintToString(c.arguments);
  }
  // Flags that turn things off, applied over a record with everything on.
  CliOptions options;
  // These lists need their own check: over a default-constructed record the flags would change
  // nothing, and an option that did nothing would pass unnoticed.
  ASSERT_FALSE(ParseOptions({"--no-random", "--no-subfolders", "--no-centre-top", "--no-shadow",
                             "--tone", "none"},
                            &options)
                   .has_value());
  WallpaperSettings settings;
  // Puts each field the flags should reset at a value other than its default, so that each reset
  // shows in the comparison.
  settings.randomOrder = settings.includeSubfolders = settings.centreTop = settings.shadow = true;
  settings.tone = Tone::kSepia;
  ApplyOverrides(options, &settings);
  // A default-constructed record has these switches off and no tone. It is not the same as
  // DefaultSettings(), for which the help text shows the shuffle, the shadow and the centred top
  // picture as on.
  EXPECT_EQ(settings, WallpaperSettings{});
}

// The options of the run go into fields of CliOptions and leave the settings record as it was,
// which the comparison with an untouched record shows.
TEST(ParseOptionsTest, RunOptions) {
  CliOptions options;
  EXPECT_EQ(
      Parsed({"--config", "/c.ini", "--seed", "4294967295", "--background-dir", "/b", "--quiet"},
             &options),
      WallpaperSettings{});
  EXPECT_EQ(options.configPath, "/c.ini");
  // Stops the test before the next line dereferences a seed that is not there.
  ASSERT_TRUE(options.seed.has_value());
  // 4294967295 is 2^32 - 1, the largest value the 32-bit seed can hold; one more is refused in the
  // test of rejected values.
  EXPECT_EQ(*options.seed, 4294967295u);
  EXPECT_EQ(options.backgroundDir, "/b");
  EXPECT_TRUE(options.quiet);
  EXPECT_FALSE(options.help);
  CliOptions help;
  EXPECT_FALSE(ParseOptions({"--help"}, &help).has_value());
  EXPECT_TRUE(help.help);
  // An absent seed stays an empty optional rather than 0, because 0 is itself a seed the user may
  // give.
  EXPECT_FALSE(help.seed.has_value());
}

// Many rows sit just past a limit: 0 and 101 for a count of 1 to 100, 9601 for a side of at most
// 9600, 0.009 and 1.01 for a factor from 0.01 to 1. The others are values that read only in part,
// such as "12abc" or "0.5x", and arguments with the wrong form.
TEST(ParseOptionsTest, RejectsValuesOutsideTheRangesNamingTheOption) {
  // Three rows guard against number parsing that goes wrong quietly. "nan" compares false with
  // both limits, so a check written as "below the minimum or above the maximum" would let it in.
  // "-1" wrapped to 32 unsigned bits would become 4294967295, a valid seed. The count of 23 nines
  // does not fit in 64 bits. In "0x768" the 0 is a width of zero, not a hexadecimal prefix.
  struct Case {
    std::vector<std::string> arguments;
    const char* named;  // the message must name this
  } cases[] = {
      {{"--count", "0"}, "--count"},
      {{"--count", "101"}, "--count"},
      {{"--count", "-5"}, "--count"},
      {{"--count", "12abc"}, "--count"},
      {{"--count", ""}, "--count"},
      {{"--count", "99999999999999999999999"}, "--count"},
      {{"--count"}, "--count"},
      {{"--limit", "256"}, "--limit"},
      {{"--size", "0x768"}, "--size"},
      {{"--size", "9601x768"}, "--size"},
      {{"--size", "1024"}, "--size"},
      {{"--size", "1024x"}, "--size"},
      {{"--format", "TIFF"}, "--format"},
      {{"--frame", "51"}, "--frame"},
      {{"--shadow", "0"}, "--shadow"},
      {{"--shrink", "0.009"}, "--shrink"},
      {{"--shrink", "1.01"}, "--shrink"},
      {{"--shrink", "nan"}, "--shrink"},
      {{"--shrink", "0.5x"}, "--shrink"},
      {{"--tone", "blue"}, "--tone"},
      {{"--seed", "4294967296"}, "--seed"},
      {{"--seed", "-1"}, "--seed"},
      {{"--quiet=yes"}, "--quiet"},
      {{"--colour"}, "--colour"},
      {{"picture.jpg"}, "picture.jpg"},
  };
  for (const Case& c : cases) {
    CliOptions options;
    const std::optional<OptionError> error = ParseOptions(c.arguments, &options);
    // Records the failure and goes on to the next row, so one wrongly accepted list does not hide
    // the rest; skipping the row also keeps the missing error from being read.
    if (!error) {
      ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.arguments);
      continue;
    }
    // Looks for the name alone because the text is in the default language here; the exact wording
    // is compared in English by the next test.
    EXPECT_NE(OptionErrorText(*error).find(c.named), std::string::npos)
        << ::testing::PrintToString(c.arguments) << ": " << OptionErrorText(*error);
  }
}

// The error each refused argument list gives, and its text byte for byte.
TEST(ParseOptionsTest, ErrorsAreValuesWithTheirTexts) {
  // Covers both the parts of the error and the finished text. The "{option}" row expects the
  // user's value to be printed unchanged: a text filled in by repeated replacement could turn it
  // into "--limit". The same row shows that a valid option before the bad one does not hide the
  // error. "Grey" is refused, so tones are matched with their case, unlike formats.
  struct Case {
    std::vector<std::string> arguments;
    CliMessage code;
    // Empty for a word that is no option at all; such a word is carried in |value| instead.
    const char* option;
    // Empty also where the error does not keep the value: "--colour=red" reports only the unknown
    // name. An unwanted value is kept although its text does not show it, and "--no-frame=" counts
    // as having one, though an empty one.
    const char* value;
    const char* text;
  } cases[] = {
      {{"picture.jpg"},
       CliMessage::kUnexpectedArgument,
       "",
       "picture.jpg",
       "unexpected argument 'picture.jpg'"},
      {{"--colour=red"}, CliMessage::kUnknownOption, "--colour", "", "unknown option '--colour'"},
      {{"-x"}, CliMessage::kUnknownOption, "-x", "", "unknown option '-x'"},
      {{"--count"}, CliMessage::kMissingValue, "--count", "", "--count needs a value"},
      {{"--quiet=1"}, CliMessage::kUnwantedValue, "--quiet", "1", "--quiet takes no value"},
      {{"--no-frame="}, CliMessage::kUnwantedValue, "--no-frame", "", "--no-frame takes no value"},
      {{"--count", "0"},
       CliMessage::kNotAWholeNumber,
       "--count",
       "0",
       "--count: '0' is not a whole number from 1 to 100"},
      {{"--shadow=51"},
       CliMessage::kNotAWholeNumber,
       "--shadow",
       "51",
       "--shadow: '51' is not a whole number from 1 to 50"},
      {{"--fit", "4"},
       CliMessage::kNotAWholeNumber,
       "--fit",
       "4",
       "--fit: '4' is not a whole number from 5 to 100"},
      {{"--fit=101"},
       CliMessage::kNotAWholeNumber,
       "--fit",
       "101",
       "--fit: '101' is not a whole number from 5 to 100"},
      {{"--seed", "x"},
       CliMessage::kNotAWholeNumber,
       "--seed",
       "x",
       "--seed: 'x' is not a whole number from 0 to 4294967295"},
      {{"--size", "10x0"},
       CliMessage::kNotASize,
       "--size",
       "10x0",
       "--size: '10x0' is not a size WxH with each side from 1 to 9600"},
      {{"--shrink", "2"},
       CliMessage::kNotAFactor,
       "--shrink",
       "2",
       "--shrink: '2' is not a factor from 0.01 to 1"},
      {{"--format", "tiff"},
       CliMessage::kNotOneOf,
       "--format",
       "tiff",
       "--format: 'tiff' is not one of bmp, jpeg, jpg, png, gif"},
      {{"--tone", "Grey"},
       CliMessage::kNotOneOf,
       "--tone",
       "Grey",
       "--tone: 'Grey' is not one of none, grey, sepia"},
      {{"--config="}, CliMessage::kNotAFilePath, "--config", "", "--config: '' is not a file path"},
      {{"--background-dir", ""},
       CliMessage::kNotAFolderPath,
       "--background-dir",
       "",
       "--background-dir: '' is not a folder path"},
      {{"--count", "5", "--limit", "{option}"},
       CliMessage::kNotAWholeNumber,
       "--limit",
       "{option}",
       "--limit: '{option}' is not a whole number from 1 to 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    CliOptions options;
    const std::optional<OptionError> error = ParseOptions(c.arguments, &options);
    if (!error) {
      ADD_FAILURE() << "accepted";
      continue;
    }
    // The code and the arguments are checked apart from the text, so a failure shows whether the
    // parser chose the wrong error or the message was worded differently.
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->arguments.option, c.option);
    EXPECT_EQ(error->arguments.value, c.value);
    EXPECT_EQ(OptionErrorText(*error, Language::kEnglish), c.text);
  }
  // The argument lists above do not lead to this message, so its arguments are filled in by hand
  // and the text is asked for directly.
  CliMessageArguments unreadable;
  unreadable.option = "--config";
  unreadable.value = "/x.ini";
  unreadable.reason = "Permission denied";
  EXPECT_EQ(CliMessageText(CliMessage::kConfigUnreadable, unreadable, Language::kEnglish),
            "--config: cannot read '/x.ini': Permission denied");
  // The word order differs between the languages, with the path coming before the verb here, but
  // the option, the path and the reason are inserted as given and not translated.
  EXPECT_EQ(CliMessageText(CliMessage::kConfigUnreadable, unreadable, Language::kJapanese),
            "--config: '/x.ini' を読み込めません: Permission denied");
  EXPECT_EQ(CliMessageText(CliMessage::kTryHelp, {}, Language::kEnglish),
            "Try 'tilora-cli --help'.");
}

// ---- Setting the wallpaper ----

TEST(DesktopOptionsTest, ParseIntoTheirFields) {
  // The cases name only the members that differ from these defaults. Designated initializers must
  // follow the order of declaration, so moving a member here means reordering the rows that use
  // it.
  struct Expected {
    bool setWallpaper = false;
    std::string desktopName{}, setCommand{};
    bool sizeFromScreen = false;
    MonitorLayout layout = MonitorLayout::kOne;
    // In seconds, whatever units the argument used: "1h 30min" is 3600 + 1800 = 5400, and "1d" is
    // 86400.
    long long timerSeconds = 0;  // 0: none
    bool removeTimer = false;
    // What SetsWallpaper() should return, which is more than the setWallpaper flag: --set-command,
    // --per-monitor and --span each make it true while the flag stays false. The timer options
    // alone leave it false.
    bool setsWallpaper = false;
  };
  // The last --size wins in both directions: "screen" after 800x600 sets sizeFromScreen, and
  // 800x600 after "screen" clears it again. A desktop name is kept as typed, so "KDE" stays in
  // capitals.
  const struct Case {
    std::vector<std::string> arguments;
    Expected expected;
  } cases[] = {
      {{}, {}},
      {{"--set-wallpaper"}, {.setWallpaper = true, .setsWallpaper = true}},
      {{"--set-wallpaper=KDE"},
       {.setWallpaper = true, .desktopName = "KDE", .setsWallpaper = true}},
      {{"--set-wallpaper=x11"},
       {.setWallpaper = true, .desktopName = "x11", .setsWallpaper = true}},
      {{"--set-command", "my-setter --fill"},
       {.setCommand = "my-setter --fill", .setsWallpaper = true}},
      {{"--set-wallpaper", "--set-command=setter"},
       {.setWallpaper = true, .setCommand = "setter", .setsWallpaper = true}},
      {{"--size", "screen"}, {.sizeFromScreen = true}},
      {{"--size", "800x600", "--size=screen"}, {.sizeFromScreen = true}},
      {{"--size", "screen", "--size", "800x600"}, {}},
      {{"--per-monitor"}, {.layout = MonitorLayout::kPerMonitor, .setsWallpaper = true}},
      {{"--span"}, {.layout = MonitorLayout::kSpan, .setsWallpaper = true}},
      {{"--install-timer", "1h 30min"}, {.timerSeconds = 5400}},
      {{"--install-timer=1d", "--per-monitor"},
       {.layout = MonitorLayout::kPerMonitor, .timerSeconds = 86400, .setsWallpaper = true}},
      {{"--remove-timer"}, {.removeTimer = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    CliOptions options;
    const std::optional<OptionError> error = ParseOptions(c.arguments, &options);
    // Ends the test at the first refused row, since the header leaves *options incomplete after an
    // error and the checks below would mean little.
    ASSERT_FALSE(error.has_value()) << OptionErrorText(*error);
    EXPECT_EQ(options.setWallpaper, c.expected.setWallpaper);
    EXPECT_EQ(options.desktopName, c.expected.desktopName);
    EXPECT_EQ(options.setCommand, c.expected.setCommand);
    EXPECT_EQ(options.sizeFromScreen, c.expected.sizeFromScreen);
    EXPECT_EQ(options.layout, c.expected.layout);
    // Maps an absent interval to 0 to match the table; no accepted interval can be 0, because the
    // shortest one is a minute.
    EXPECT_EQ(options.timerInterval ? options.timerInterval->count() : 0, c.expected.timerSeconds);
    EXPECT_EQ(options.removeTimer, c.expected.removeTimer);
    EXPECT_EQ(SetsWallpaper(options), c.expected.setsWallpaper);
  }
  // "--size screen" leaves the size fields to the run; a later WxH still sets them.
  CliOptions options;
  EXPECT_EQ(Parsed({"--size", "screen"}, &options), WallpaperSettings{});
}

// Covers values that do not read and options that exclude each other. A conflict does not name the
// two options in the order given: "--per-monitor --size screen" and "--size=640x480 --span" both
// put the layout option first. A plain --set-wallpaper goes with --set-command, as the test above
// shows, but one that names a desktop does not.
TEST(DesktopOptionsTest, RefusalsAndTheirTexts) {
  // After a plain --set-wallpaper, a known desktop name gets a hint to use '=', while another word
  // such as "lunch" is just an unexpected argument. "30s" is a time span but lies under the
  // minimum of one minute. The seed with the timer has a code of its own, so that the message can
  // give the reason.
  const struct Case {
    std::vector<std::string> arguments;
    CliMessage code;
    const char* text;
  } cases[] = {
      {{"--set-wallpaper=windows"},
       CliMessage::kNotOneOf,
       "--set-wallpaper: 'windows' is not one of gnome, cinnamon, mate, kde, xfce, lxqt, sway, "
       "hyprland, x11"},
      {{"--set-wallpaper=command"},
       CliMessage::kNotOneOf,
       "--set-wallpaper: 'command' is not one of gnome, cinnamon, mate, kde, xfce, lxqt, sway, "
       "hyprland, x11"},
      // The desktop's name comes with '=' only: a following word is no value of it.
      {{"--set-wallpaper", "gnome"},
       CliMessage::kDesktopAfterBlank,
       "unexpected argument 'gnome'; the desktop goes after '=': --set-wallpaper=gnome"},
      {{"--set-wallpaper", "lunch"},
       CliMessage::kUnexpectedArgument,
       "unexpected argument 'lunch'"},
      {{"--set-command", ""},
       CliMessage::kNotACommand,
       "--set-command: '' is not a command (empty, or a quote is not closed)"},
      {{"--set-command", "my-setter 'open"},
       CliMessage::kNotACommand,
       "--set-command: 'my-setter 'open' is not a command (empty, or a quote is not closed)"},
      {{"--set-command"}, CliMessage::kMissingValue, "--set-command needs a value"},
      {{"--size", "screens"},
       CliMessage::kNotASize,
       "--size: 'screens' is not a size WxH with each side from 1 to 9600"},
      {{"--install-timer", "30s"},
       CliMessage::kNotAnInterval,
       "--install-timer: '30s' is not a time span from 1min to 1y (as 30min, 1h, 1d)"},
      {{"--install-timer", "hourly"},
       CliMessage::kNotAnInterval,
       "--install-timer: 'hourly' is not a time span from 1min to 1y (as 30min, 1h, 1d)"},
      {{"--per-monitor=yes"}, CliMessage::kUnwantedValue, "--per-monitor takes no value"},
      {{"--span", "--per-monitor"},
       CliMessage::kConflictingOptions,
       "--per-monitor cannot be used with --span"},
      {{"--per-monitor", "--size", "screen"},
       CliMessage::kConflictingOptions,
       "--per-monitor cannot be used with --size"},
      {{"--size=640x480", "--span"},
       CliMessage::kConflictingOptions,
       "--span cannot be used with --size"},
      {{"--remove-timer", "--install-timer", "1h"},
       CliMessage::kConflictingOptions,
       "--install-timer cannot be used with --remove-timer"},
      {{"--set-wallpaper=xfce", "--set-command", "setter"},
       CliMessage::kConflictingOptions,
       "--set-command cannot be used with --set-wallpaper=xfce"},
      {{"--show-timer", "--remove-timer"},
       CliMessage::kConflictingOptions,
       "--remove-timer cannot be used with --show-timer"},
      {{"--install-timer", "1h", "--show-timer"},
       CliMessage::kConflictingOptions,
       "--install-timer cannot be used with --show-timer"},
      {{"--seed", "42", "--install-timer", "1h"},
       CliMessage::kSeedWithTimer,
       "--seed cannot go with --install-timer: every renewal would make the same picture"},
      {{"--install-timer", "1h", "--dry-run"},
       CliMessage::kConflictingOptions,
       "--dry-run cannot be used with --install-timer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    CliOptions options;
    const std::optional<OptionError> error = ParseOptions(c.arguments, &options);
    if (!error) {
      ADD_FAILURE() << "accepted";
      continue;
    }
    EXPECT_EQ(error->code, c.code);
    // The text is the same whichever form the arguments had, "--size=640x480" or "--size screen":
    // a conflict names the option without its value, except for --set-wallpaper=xfce, where the
    // value is what conflicts.
    EXPECT_EQ(OptionErrorText(*error, Language::kEnglish), c.text);
  }
}

// The options come back in the order given and in the "--name=VALUE" form, so "--tone sepia"
// becomes the single argument "--tone=sepia". What the timer adds goes at the end, --keep before
// --quiet.
TEST(DesktopOptionsTest, TheTimerPassesTheOtherOptionsOnWithAbsolutePaths) {
  // Read at run time because the expected paths depend on the folder the test is started from.
  const std::string here = std::filesystem::current_path().string();
  // In the second row "../c.ini" and "b/./c" lose their dots once made absolute, while "/w/" is
  // absolute already and keeps its final slash. The --quiet given there stays in its place and is
  // not added twice. In the last row "--keep=0" counts as a --keep of the user's own, so 50 is not
  // added, and the command keeps its blanks and quotes within one argument.
  const struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
  } cases[] = {
      {{"--install-timer", "1h"}, {"--keep=50", "--quiet"}},
      {{"--install-timer", "1h", "--set-wallpaper", "--source", "pictures", "--output=/w/",
        "--config", "../c.ini", "--background-dir", "b/./c", "--count", "2", "--quiet"},
       {"--source=" + here + "/pictures", "--output=/w/",
        "--config=" + std::filesystem::path(here).parent_path().string() + "/c.ini",
        "--background-dir=" + here + "/b/c", "--count=2", "--quiet", "--keep=50"}},
      {{"--set-wallpaper=kde", "--install-timer=30min", "--size", "screen", "--no-frame", "--tone",
        "sepia", "--keep", "7"},
       {"--set-wallpaper=kde", "--size=screen", "--no-frame", "--tone=sepia", "--keep=7",
        "--quiet"}},
      {{"--set-command", "my setter 'a b'", "--install-timer", "1w", "--help", "--keep=0"},
       {"--set-command=my setter 'a b'", "--keep=0", "--quiet"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    CliOptions options;
    ASSERT_FALSE(ParseOptions(c.arguments, &options).has_value());
    // Compares the vectors element by element, so a change in the order of the arguments fails as
    // well as a missing one.
    EXPECT_EQ(TimerArguments(options), c.expected);
  }
}

// The whole help text for the defaults, byte for byte.
TEST(HelpTextTest, DefaultsText) {
  // clang-format off
  const std::string expected =
      "Usage: tilora-cli [--config PATH] [--seed N] [--background-dir DIR]\n"
      "                  [overrides] [--quiet]\n"
      "                  [--set-wallpaper[=NAME] | --set-command CMD]\n"
      "                  [--per-monitor | --span]\n"
      "       tilora-cli --install-timer INTERVAL [options] | --remove-timer |\n"
      "                  --show-timer\n"
      "\n"
      "Makes collage wallpapers from a folder of pictures with the settings of the\n"
      "window program's config.ini, changed by the overrides below, and prints the\n"
      "path of each wallpaper written. Progress goes to stderr.\n"
      "A wallpaper never replaces a file: when its name is taken, it gets the first\n"
      "free one of NAME_1.EXT, NAME_2.EXT, ...\n"
      "\n"
      "  --config PATH          settings to read (default: config.ini of the settings\n"
      "                         folder; a missing default file gives the defaults\n"
      "                         below); never written\n"
      "  --seed N               seed both random generators with N, 0..4294967295,\n"
      "                         instead of the current time: the same N and settings\n"
      "                         give the same wallpapers\n"
      "  --background-dir DIR   folder searched for back.* pictures (default: the\n"
      "                         settings folder)\n"
      "  --quiet                no progress on stderr\n"
      "  --dry-run              make no wallpaper: list the old wallpapers --keep\n"
      "                         would remove, and exit (nothing is removed)\n"
      "  --help                 show this text and exit (also -h)\n"
      "  --version              show the program's version and exit\n"
      "\n"
      "Overrides (default: the value in the settings file, else the one shown):\n"
      "  --source DIR           folder of the pictures (default: none)\n"
      "  --output DIR           folder the wallpapers are written to (default: none)\n"
      "  --count N              wallpapers to make, 1..100 (default: 1)\n"
      "  --size WxH             wallpaper size in pixels, each side 1..9600, rounded\n"
      "                         up to a multiple of 4 (default: 1024x768)\n"
      "  --format bmp|jpeg|png|gif\n"
      "                         file format (default: jpeg)\n"
      "  --limit N              most pictures on one wallpaper, 1..255 (default: 100)\n"
      "  --frame N | --no-frame\n"
      "                         white frame N pixels wide, 1..50 (default: on, 10)\n"
      "  --shadow N | --no-shadow\n"
      "                         shadow offset in tenths of a pixel per layer, 1..50\n"
      "                         (default: on, 10)\n"
      "  --shrink R | --no-shrink\n"
      "                         shrink the pictures by the factor R, 0.01..1 (default:\n"
      "                         on, 0.5)\n"
      "  --random | --no-random\n"
      "                         shuffle the pictures (default: on)\n"
      "  --subfolders | --no-subfolders\n"
      "                         search the source folder's sub-folders too (default:\n"
      "                         off)\n"
      "  --tone none|grey|sepia\n"
      "                         tone of the pictures and backgrounds (default: none)\n"
      "  --centre-top | --no-centre-top\n"
      "                         centre the topmost picture (default: on)\n"
      "  --fit P | --no-fit     shrink each picture to fit P % of the wallpaper's\n"
      "                         width and height, keeping its shape, in place of\n"
      "                         --shrink; for large photos of mixed sizes, P 5..100\n"
      "                         (default: off)\n"
      "  --keep N               after the run, remove the oldest wallpapers in the\n"
      "                         output folder beyond the newest N; 0 keeps all, N\n"
      "                         0..100000 (default: 0)\n"
      "\n"
      "Setting the wallpaper:\n"
      "  --set-wallpaper[=NAME]\n"
      "                         after the run, put the last wallpaper written on the\n"
      "                         desktop; NAME chooses the desktop instead of detecting\n"
      "                         it: gnome, cinnamon, mate, kde, xfce, lxqt, sway,\n"
      "                         hyprland, x11\n"
      "  --set-command CMD      set it with CMD instead, the wallpaper's path added as\n"
      "                         its last argument; no shell: words split at blanks,\n"
      "                         quotes keep blanks\n"
      "  --size screen          the primary screen's size in device pixels\n"
      "  --per-monitor          one wallpaper for each monitor in its size, each set\n"
      "                         on its own monitor where the desktop allows it (sway,\n"
      "                         Hyprland, X11), else the primary monitor's on all;\n"
      "                         implies --set-wallpaper\n"
      "  --span                 one wallpaper over the box of all monitors, set across\n"
      "                         them; implies --set-wallpaper\n"
      "  --install-timer INTERVAL\n"
      "                         make no wallpaper now; install a systemd user timer\n"
      "                         that runs tilora-cli --set-wallpaper with the other\n"
      "                         options given, every INTERVAL (30min, 1h, 1d, 1w: from\n"
      "                         1min to 1y)\n"
      "  --remove-timer         stop and remove that timer, then exit\n"
      "  --show-timer           show the installed timer's interval, command and next\n"
      "                         run, then exit\n"
      "\n"
      "Exit status: 0 every wallpaper written (and set); 1 nothing drawn (no picture\n"
      "nor background loaded, or no source folder there), a wallpaper or a path could\n"
      "not be written, or a wallpaper not set (each is named on stderr with the\n"
      "reason); 2 a usage error, a settings value that does not read, a folder that\n"
      "cannot be used (checked before any wallpaper is begun) or screens that cannot\n"
      "be measured.\n"
      "128 + N: the signal N (SIGINT, SIGTERM, SIGHUP) ended the run and removed the\n"
      "file being written.\n";
  // clang-format on
  EXPECT_EQ(HelpText(DefaultSettings(), Language::kEnglish), expected);
}

// Every line fits an 80-column terminal, whatever the defaults shown; -h asks for it too.
TEST(HelpTextTest, FitsEightyColumns) {
  WallpaperSettings wide = DefaultSettings();
  // A long default makes its help line longer, so the text fits only if it is wrapped after the
  // default has been inserted.
  wide.sourceFolder = "/a/rather/long/folder/of/pictures";
  for (const WallpaperSettings& defaults : {DefaultSettings(), wide}) {
    // English only, because the check counts bytes: they equal columns in ASCII text, but a
    // Japanese character takes several bytes in UTF-8.
    const std::string help = HelpText(defaults, Language::kEnglish);
    std::size_t start = 0;
    // Steps from one newline to the next, |start| being the first character of a line and |end|
    // its newline. The loop stops when no newline is left.
    for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
      // The newline is not counted, so a line from 0 with its newline at 79 has 79 characters and
      // just passes, leaving the last of the 80 columns free.
      EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    }
  }
  CliOptions options;
  // An empty optional converts to false, which here means the arguments were accepted.
  EXPECT_FALSE(ParseOptions({"-h"}, &options));
  EXPECT_TRUE(options.help);
  CliOptions version;
  EXPECT_FALSE(ParseOptions({"--version"}, &version));
  EXPECT_TRUE(version.version);
}

// Both languages list the same options, ranges and defaults; only the words around them differ.
TEST(HelpTextTest, ListsEveryOptionWithItsDefault) {
  // Sets the values the test looks for itself instead of taking DefaultSettings(), so a change of
  // the program's defaults does not break it.
  WallpaperSettings defaults;
  defaults.count = 1;
  defaults.width = 1024;
  defaults.height = 768;
  // Index 1 is jpeg, the word expected in the list of defaults below.
  defaults.formatIndex = 1;
  defaults.pictureLimit = 100;
  defaults.shrinkRatio = 0.5;
  // Pairs each language with the words its help text puts before a default, so the same searches
  // run on both texts.
  for (const auto& [language, defaultWord] :
       {std::pair{Language::kEnglish, "default: "}, std::pair{Language::kJapanese, "既定値: "}}) {
    const std::string help = HelpText(defaults, language);
    // The closing bracket is part of the search: "default: 1" alone would also be found in
    // "default: 1024x768)" and "default: 100)", and a missing count would go unnoticed.
    for (const char* defaultValue : {"1)", "1024x768)", "jpeg)", "100)"}) {
      EXPECT_NE(help.find(std::string(defaultWord) + defaultValue), std::string::npos)
          << defaultValue;
    }
    // The shrink ratio is looked for here as "0.5)" without the words before it, because the text
    // has "on, " in front of the number and may break the line after "default:".
    for (const char* text : {"--config",
                             "--seed",
                             "--background-dir",
                             "--quiet",
                             "--help",
                             "--version",
                             "--source",
                             "--output",
                             "--count",
                             "--size",
                             "--format",
                             "--limit",
                             "--frame",
                             "--no-frame",
                             "--shadow",
                             "--no-shadow",
                             "--shrink",
                             "--no-shrink",
                             "--random",
                             "--no-random",
                             "--subfolders",
                             "--no-subfolders",
                             "--tone",
                             "--centre-top",
                             "--no-centre-top",
                             "--fit P | --no-fit",
                             "5..100",
                             "1..100",
                             "1..255",
                             "1..9600",
                             "1..50",
                             "0.01..1",
                             "--format bmp|jpeg|png|gif",
                             "--tone none|grey|sepia",
                             "0.5)"}) {
      EXPECT_NE(help.find(text), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace tilora
