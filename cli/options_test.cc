#include "cli/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tilora {
namespace {

WallpaperSettings Parsed(const std::vector<std::string>& arguments, CliOptions* options) {
  WallpaperSettings settings;
  const std::optional<OptionError> error = ParseOptions(arguments, options);
  EXPECT_FALSE(error.has_value()) << OptionErrorText(*error);
  ApplyOverrides(*options, &settings);
  return settings;
}

TEST(ParseOptionsTest, OverridesSetTheirFields) {
  struct Case {
    std::vector<std::string> arguments;
    std::function<void(WallpaperSettings*)> expect;  // sets the fields the arguments should set
  } cases[] = {
      {{"--source", "/p", "--output=/w"},
       [](WallpaperSettings* s) { s->sourceFolder = "/p", s->outputFolder = "/w"; }},
      {{"--count", "100"}, [](WallpaperSettings* s) { s->count = 100; }},
      {{"--size", "1366x768"}, [](WallpaperSettings* s) { s->width = 1366, s->height = 768; }},
      {{"--size=9600X1"}, [](WallpaperSettings* s) { s->width = 9600, s->height = 1; }},
      {{"--format", "png"}, [](WallpaperSettings* s) { s->formatIndex = 2; }},
      {{"--format", "GIF"}, [](WallpaperSettings* s) { s->formatIndex = 3; }},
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
    WallpaperSettings expected;
    c.expect(&expected);
    EXPECT_EQ(Parsed(c.arguments, &options), expected) << ::testing::PrintToString(c.arguments);
  }
  // Flags that turn things off, applied over a record with everything on.
  CliOptions options;
  ASSERT_FALSE(ParseOptions({"--no-random", "--no-subfolders", "--no-centre-top", "--no-shadow",
                             "--tone", "none"},
                            &options)
                   .has_value());
  WallpaperSettings settings;
  settings.randomOrder = settings.includeSubfolders = settings.centreTop = settings.shadow = true;
  settings.tone = Tone::kSepia;
  ApplyOverrides(options, &settings);
  EXPECT_EQ(settings, WallpaperSettings{});
}

TEST(ParseOptionsTest, RunOptions) {
  CliOptions options;
  EXPECT_EQ(
      Parsed({"--config", "/c.ini", "--seed", "4294967295", "--background-dir", "/b", "--quiet"},
             &options),
      WallpaperSettings{});
  EXPECT_EQ(options.configPath, "/c.ini");
  ASSERT_TRUE(options.seed.has_value());
  EXPECT_EQ(*options.seed, 4294967295u);
  EXPECT_EQ(options.backgroundDir, "/b");
  EXPECT_TRUE(options.quiet);
  EXPECT_FALSE(options.help);
  CliOptions help;
  EXPECT_FALSE(ParseOptions({"--help"}, &help).has_value());
  EXPECT_TRUE(help.help);
  EXPECT_FALSE(help.seed.has_value());
}

TEST(ParseOptionsTest, RejectsValuesOutsideTheRangesNamingTheOption) {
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
    if (!error) {
      ADD_FAILURE() << "accepted " << ::testing::PrintToString(c.arguments);
      continue;
    }
    EXPECT_NE(OptionErrorText(*error).find(c.named), std::string::npos)
        << ::testing::PrintToString(c.arguments) << ": " << OptionErrorText(*error);
  }
}

// The error each refused argument list gives, and its text byte for byte.
TEST(ParseOptionsTest, ErrorsAreValuesWithTheirTexts) {
  struct Case {
    std::vector<std::string> arguments;
    CliMessage code;
    const char* option;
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
       "--format: 'tiff' is not one of BMP, JPEG, PNG, GIF"},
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
    EXPECT_EQ(error->code, c.code);
    EXPECT_EQ(error->arguments.option, c.option);
    EXPECT_EQ(error->arguments.value, c.value);
    EXPECT_EQ(OptionErrorText(*error), c.text);
  }
  CliMessageArguments unreadable;
  unreadable.option = "--config";
  unreadable.value = "/x.ini";
  EXPECT_EQ(CliMessageText(CliMessage::kConfigUnreadable, unreadable),
            "--config: cannot read '/x.ini'");
  EXPECT_EQ(CliMessageText(CliMessage::kTryHelp, {}), "Try 'tilora-cli --help'.");
}

// The whole help text for the defaults, byte for byte.
TEST(HelpTextTest, DefaultsText) {
  // clang-format off
  const std::string expected =
      "Usage: tilora-cli [--config PATH] [--seed N] [--background-dir DIR] [overrides] [--quiet]\n"
      "\n"
      "Makes collage wallpapers from a folder of pictures with the settings of the window\n"
      "program's config.ini, changed by the overrides below, and prints the path of each\n"
      "wallpaper written. Progress goes to stderr.\n"
      "\n"
      "  --config PATH          settings to read (default: config.ini beside the executable;\n"
      "                         a missing default file gives the defaults below); never written\n"
      "  --seed N               seed both random generators with N, 0..4294967295, instead of\n"
      "                         the current time: the same N and settings give the same wallpapers\n"
      "  --background-dir DIR   folder searched for back.* pictures (default: the executable's folder)\n"
      "  --quiet                no progress on stderr\n"
      "  --help                 show this text and exit\n"
      "\n"
      "Overrides (default: the value in the settings file, else the one shown):\n"
      "  --source DIR           folder of the pictures (default: none)\n"
      "  --output DIR           folder the wallpapers are written to (default: none)\n"
      "  --count N              wallpapers to make, 1..100 (default: 1)\n"
      "  --size WxH             wallpaper size in pixels, each side 1..9600, rounded up to a\n"
      "                         multiple of 4 (default: 1024x768)\n"
      "  --format BMP|JPEG|PNG|GIF  file format (default: JPEG)\n"
      "  --limit N              most pictures on one wallpaper, 1..255 (default: 100)\n"
      "  --frame N | --no-frame  white frame N pixels wide, 1..50 (default: on, 10)\n"
      "  --shadow N | --no-shadow  shadow offset in tenths of a pixel per layer, 1..50\n"
      "                         (default: on, 10)\n"
      "  --shrink R | --no-shrink  shrink the pictures by the factor R, 0.01..1 (default: on, 0.5)\n"
      "  --random | --no-random  shuffle the pictures (default: on)\n"
      "  --subfolders | --no-subfolders  search the source folder's sub-folders too (default: off)\n"
      "  --tone none|grey|sepia  tone of the pictures and backgrounds (default: none)\n"
      "  --centre-top | --no-centre-top  centre the topmost picture (default: on)\n"
      "  --fit P | --no-fit     shrink each picture to fit P % of the wallpaper's width and\n"
      "                         height, keeping its shape, in place of --shrink; for large\n"
      "                         photos of mixed sizes, P 5..100 (default: off)\n"
      "\n"
      "Exit status: 0 every wallpaper written; 1 a wallpaper could not be written (each is\n"
      "named on stderr with the reason); 2 a usage error or a folder that cannot be used.\n";
  // clang-format on
  EXPECT_EQ(HelpText(DefaultSettings()), expected);
}

TEST(HelpTextTest, ListsEveryOptionWithItsDefault) {
  WallpaperSettings defaults;
  defaults.count = 1;
  defaults.width = 1024;
  defaults.height = 768;
  defaults.formatIndex = 1;
  defaults.pictureLimit = 100;
  defaults.shrinkRatio = 0.5;
  const std::string help = HelpText(defaults);
  for (const char* text : {"--config",
                           "--seed",
                           "--background-dir",
                           "--quiet",
                           "--help",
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
                           "1..100",
                           "1..255",
                           "1..9600",
                           "1..50",
                           "0.01..1",
                           "default: 1)",
                           "default: 1024x768)",
                           "default: JPEG)",
                           "default: 100)",
                           "0.5)"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace tilora
