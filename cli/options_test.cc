#include "cli/options.h"

#include <gtest/gtest.h>

namespace tilora {
namespace {

WallpaperSettings Parsed(const std::vector<std::string>& arguments, CliOptions* options) {
  WallpaperSettings settings;
  const Status status = ParseOptions(arguments, options);
  EXPECT_TRUE(status.ok()) << status.message();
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
      {{"--frame", "50"}, [](WallpaperSettings* s) { s->whiteFrame = 1, s->frameWidth = 50; }},
      {{"--frame", "3", "--no-frame"},
       [](WallpaperSettings* s) { s->whiteFrame = 0, s->frameWidth = 3; }},
      {{"--shadow", "1"}, [](WallpaperSettings* s) { s->shadow = 1, s->shadowDistance = 1; }},
      {{"--shrink", "0.01"},
       [](WallpaperSettings* s) { s->allowShrink = 1, s->shrinkRatio = 0.01; }},
      {{"--shrink", "1", "--no-shrink"},
       [](WallpaperSettings* s) { s->allowShrink = 0, s->shrinkRatio = 1.0; }},
      {{"--random", "--subfolders", "--centre-top"},
       [](WallpaperSettings* s) {
         s->randomOrder = 1, s->includeSubfolders = 1, s->centreTop = 1;
       }},
      {{"--tone", "grey"}, [](WallpaperSettings* s) { s->monochrome = 1; }},
      {{"--tone", "sepia"}, [](WallpaperSettings* s) { s->sepia = 1; }},
  };
  for (const Case& c : cases) {
    CliOptions options;
    WallpaperSettings expected;
    c.expect(&expected);
    EXPECT_EQ(Parsed(c.arguments, &options), expected) << ::testing::PrintToString(c.arguments);
  }
  // Flags that turn things off, applied over a record with everything on.
  CliOptions options;
  ASSERT_TRUE(ParseOptions({"--no-random", "--no-subfolders", "--no-centre-top", "--no-shadow",
                            "--tone", "none"},
                           &options)
                  .ok());
  WallpaperSettings settings;
  settings.randomOrder = settings.includeSubfolders = settings.centreTop = settings.shadow = 1;
  settings.monochrome = settings.sepia = 1;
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
  EXPECT_TRUE(ParseOptions({"--help"}, &help).ok());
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
    const Status status = ParseOptions(c.arguments, &options);
    EXPECT_FALSE(status.ok()) << ::testing::PrintToString(c.arguments);
    EXPECT_NE(status.message().find(c.named), std::string::npos)
        << ::testing::PrintToString(c.arguments) << ": " << status.message();
  }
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
