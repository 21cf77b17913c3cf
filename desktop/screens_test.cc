// Tests of reading the compositors' screen lists and of the span of several screens.

#include "desktop/screens.h"

#include <gtest/gtest.h>

#include "desktop/json.h"
#include "desktop/test_session.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

using Screens = std::vector<ScreenRect>;

// Covers the JSON reader on which both screen parsers rest: values, fallbacks, refused texts and
// the nesting limit.
TEST(JsonTest, ReadsValuesAndRefusesWhatIsNotJson) {
  // The raw string leaves the backslashes to the JSON reader, so the escapes are decoded by the
  // code under test and not by the C++ compiler.
  const std::optional<JsonValue> value = ParseJson(
      R"( {"a": [1, -2.5e1, true, false, null], "s": "q\"\\\/\n\u00e9\ud83d\uddbc", "o": {}} )");
  ASSERT_TRUE(value);
  const JsonValue* array = value->Find("a");
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->items.size(), 5u);
  EXPECT_EQ(array->items[1].number, -25);
  EXPECT_TRUE(array->items[2].boolean);
  EXPECT_EQ(array->items[4].type, JsonValue::Type::kNull);
  EXPECT_EQ(value->TextOr("s"), "q\"\\/\n\u00e9\U0001F5BC");
  EXPECT_EQ(value->NumberOr("missing", 7), 7);
  // Among these are a trailing comma, a missing colon, text after the value, an unknown escape and
  // a high surrogate with no low one after it.
  for (const char* bad :
       {"", "{", "[1,]", "{\"a\" 1}", "\"open", "tru", "[1] x", "\"\\x\"", "\"\\ud800\\u0041\""}) {
    EXPECT_FALSE(ParseJson(bad)) << bad;
  }
  // Nesting is bounded: 65 levels are refused and 60 accepted, though the brackets match in both.
  EXPECT_FALSE(ParseJson(std::string(65, '[') + std::string(65, ']')));
  EXPECT_TRUE(ParseJson(std::string(60, '[') + std::string(60, ']')));
}

TEST(ScreensTest, SwayOutputsBecomeDevicePixels) {
  const char* reply = R"([
    {"name": "eDP-1", "active": true, "focused": false, "scale": 2.0,
     "rect": {"x": 0, "y": 0, "width": 1280, "height": 800}},
    {"name": "HDMI-A-1", "active": true, "focused": true, "scale": 1.5,
     "rect": {"x": 1280, "y": -100, "width": 1280, "height": 720}},
    {"name": "DP-2", "active": false, "rect": {"x": 0, "y": 0, "width": 0, "height": 0}}
  ])";
  Screens screens;
  ASSERT_TRUE(ParseSwayOutputs(reply, &screens));
  // HDMI-A-1 comes second in the reply but first here because it is focused; its y of -100 at
  // scale 1.5 gives -150. The inactive DP-2 is gone.
  EXPECT_EQ(screens, (Screens{{"HDMI-A-1", 1920, -150, 1920, 1080, true},
                              {"eDP-1", 0, 0, 2560, 1600, false}}));
  // The right edge is 1920 + 1920 = 3840; the height runs from -150 to 1600, which is 1750.
  EXPECT_EQ(SpanOf(screens), (ScreenRect{"span", 0, -150, 3840, 1750, false}));
  EXPECT_FALSE(ParseSwayOutputs("{\"error\": 1}", &screens));
  EXPECT_FALSE(ParseSwayOutputs("[{\"name\": \"x\"}]", &screens));
}

TEST(ScreensTest, HyprlandMonitorsTurnWithTheirTransform) {
  const char* reply = R"([
    {"name": "DP-1", "x": 0, "y": 0, "width": 2560, "height": 1440, "scale": 1.0,
     "transform": 0, "focused": false},
    {"name": "DP-2", "x": 2560, "y": 0, "width": 1920, "height": 1080, "scale": 1.0,
     "transform": 1, "focused": true},
    {"name": "HDMI-A-1", "x": 0, "y": 0, "width": 800, "height": 600, "disabled": true}
  ])";
  Screens screens;
  ASSERT_TRUE(ParseHyprlandMonitors(reply, &screens));
  // Transform 1 swaps DP-2 from 1920 x 1080 to 1080 x 1920. The disabled monitor would lie inside
  // DP-1, so only this comparison, not the span, shows that it was dropped.
  EXPECT_EQ(screens,
            (Screens{{"DP-2", 2560, 0, 1080, 1920, true}, {"DP-1", 0, 0, 2560, 1440, false}}));
  // The width is 2560 + 1080 = 3640, using DP-2's turned width.
  EXPECT_EQ(SpanOf(screens), (ScreenRect{"span", 0, 0, 3640, 1920, false}));
  EXPECT_FALSE(ParseHyprlandMonitors("not json", &screens));
  EXPECT_EQ(SpanOf({}), (ScreenRect{"span", 0, 0, 0, 0, false}));
}

TEST(ScreensTest, TheSessionDecidesWhomToAsk) {
  TempFolder folder;
  StandInPrograms tools(folder.MakeFolder("bin"));
  tools.Add(
      "swaymsg",
      R"([{"name": "X", "focused": true, "rect": {"x": 0, "y": 0, "width": 10, "height": 20}}])");
  tools.Add("hyprctl", R"([{"name": "Y", "x": 0, "y": 0, "width": 30, "height": 40}])");
  EnvironmentOverride path;
  path.Set("PATH", tools.folder().c_str());
  const struct {
    const char* name;
    Environment environment;
    std::vector<std::string> call;
    Screens screens;
  } cases[] = {
      {"sway",
       {{"WAYLAND_DISPLAY", "w"}, {"SWAYSOCK", "s"}, {"DISPLAY", ":0"}},
       {"swaymsg", "-t", "get_outputs", "-r"},
       {{"X", 0, 0, 10, 20, true}}},
      {"hyprland",
       {{"HYPRLAND_INSTANCE_SIGNATURE", "h"}, {"WAYLAND_DISPLAY", "w"}},
       {"hyprctl", "monitors", "-j"},
       {{"Y", 0, 0, 30, 40, false}}},
  };
  // The sway case also sets DISPLAY, and the Hyprland case sets WAYLAND_DISPLAY without SWAYSOCK,
  // so the order of the choices is tested too.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ::unlink(tools.log().c_str());
    Screens screens;
    const DesktopStatus status = ListScreens(test.environment, &screens);
    ASSERT_TRUE(status.ok()) << status.DebugString();
    EXPECT_EQ(screens, test.screens);
    // The log is removed before each case, so this also proves that the other tool was not run.
    EXPECT_EQ(tools.Calls(), std::vector<std::vector<std::string>>{test.call});
  }
  Screens screens;
  // DISPLAY is absent from the environment passed in, so the result does not depend on the one the
  // tests run under.
  EXPECT_EQ(ListScreens({{"WAYLAND_DISPLAY", "w"}}, &screens).kind, DesktopErrorKind::kNoDisplay);
  EXPECT_EQ(ListScreens({}, &screens).kind, DesktopErrorKind::kNoDisplay);
}

}  // namespace
}  // namespace tilora
