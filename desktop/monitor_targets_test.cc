// Monitor targets: the wallpapers the monitors ask for (from a stand-in swaymsg) and the file
// names of per-monitor wallpapers.

#include "desktop/monitor_targets.h"

#include <gtest/gtest.h>

#include "desktop/test_session.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

TEST(LabelledFileNameTest, TheLabelGoesBeforeTheExtension) {
  const struct Case {
    const char* path;
    const char* label;
    const char* expected;
  } cases[] = {
      {"/w/261216_081151_000.png", "HDMI-1", "/w/261216_081151_000-HDMI-1.png"},
      {"/w.d/a b/261216_081151_000.jpg", "monitor2", "/w.d/a b/261216_081151_000-monitor2.jpg"},
      {"/w.d/noextension", "left", "/w.d/noextension-left"},
      {"relative.bmp", "x", "relative-x.bmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(LabelledFileName(c.path, c.label), c.expected) << c.path;
}

// The order of the members matters: tools_ is built from a folder made by folder_, so folder_ must
// be declared first, and is then also destroyed last.
class PlanTargetsTest : public testing::Test {
 protected:
  TempFolder folder_;
  StandInPrograms tools_{folder_.MakeFolder("bin")};
  const Environment sway_ = {{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/sway.sock"}};
};

// The environment passed is empty, so success shows that no screen was asked for. The target's
// empty rectangle must then leave the 1024 by 768 of the settings as they are.
TEST_F(PlanTargetsTest, WithoutScreenOptionsOneRunOfTheSettingsSizeNeedsNoDisplay) {
  std::vector<MonitorTarget> targets;
  ASSERT_TRUE(PlanMonitorTargets(MonitorLayout::kOne, false, {}, &targets).ok());
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].screen, ScreenRect());
  EXPECT_EQ(targets[0].fileLabel, "");
  WallpaperSettings settings;
  settings.width = 1024;
  settings.height = 768;
  ApplyTarget(targets[0], &settings);
  EXPECT_EQ(settings.width, 1024u);
  EXPECT_EQ(settings.height, 768u);
}

TEST_F(PlanTargetsTest, ScreenOptionsWithoutADisplayFail) {
  // kOne belongs in this list because sizeFromScreen is true: it then needs the primary screen's
  // size and cannot take the early return.
  for (const MonitorLayout layout :
       {MonitorLayout::kPerMonitor, MonitorLayout::kSpan, MonitorLayout::kOne}) {
    std::vector<MonitorTarget> targets;
    const DesktopStatus status =
        PlanMonitorTargets(layout, true, {{"HOME", "/home/u"}}, &targets);
    EXPECT_EQ(status.kind, DesktopErrorKind::kNoDisplay) << static_cast<int>(layout);
    // On failure the caller's list must stay as it was, here empty.
    EXPECT_TRUE(targets.empty());
  }
}

// The six outputs cover the cases one by one: a focused output that is not listed first, a scale
// of 2, two names that both become a_b, an empty name, and an inactive output that must not
// appear.
TEST_F(PlanTargetsTest, EachMonitorGetsARunAndAFileLabelOfItsOwn) {
  // The focused output comes first; names a file cannot carry are tidied, and kept distinct.
  tools_.Add("swaymsg",
             R"([{"name":"HDMI-A-1","active":true,"scale":1,)"
             R"("rect":{"x":0,"y":0,"width":1920,"height":1080}},)"
             R"({"name":"eDP-1","focused":true,"scale":2,)"
             R"("rect":{"x":1920,"y":0,"width":1280,"height":800}},)"
             R"({"name":"a/b","rect":{"x":0,"y":1080,"width":800,"height":600}},)"
             R"({"name":"a_b","rect":{"x":800,"y":1080,"width":640,"height":480}},)"
             R"({"name":"","rect":{"x":1440,"y":1080,"width":320,"height":240}},)"
             R"({"name":"off","active":false,"rect":{"x":0,"y":0,"width":9,"height":9}}])");
  EnvironmentOverride path;
  path.Set("PATH", tools_.folder().c_str());
  // Sizes are in pixels after scaling: eDP-1 is 1280x800 at scale 2, so 2560x1600. The span
  // reaches right to 3840 + 2560 = 6400 and down to 1080 + 600 = 1680, the lower edge of a/b. The
  // suffix 4 and the number 5 are places in the list once the focused output has moved to the
  // front.
  const struct Case {
    MonitorLayout layout;
    std::vector<std::pair<std::string, std::string>> expected;  // label, WxH
  } cases[] = {
      {MonitorLayout::kPerMonitor,
       {{"eDP-1", "2560x1600"},
        {"HDMI-A-1", "1920x1080"},
        {"a_b", "800x600"},
        {"a_b-4", "640x480"},
        {"monitor5", "320x240"}}},
      {MonitorLayout::kSpan, {{"", "6400x1680"}}},  // eDP-1 at 3840 (position times scale)
      {MonitorLayout::kOne, {{"", "2560x1600"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    std::vector<MonitorTarget> targets;
    const DesktopStatus status = PlanMonitorTargets(c.layout, true, sway_, &targets);
    ASSERT_TRUE(status.ok()) << status.DebugString();
    std::vector<std::pair<std::string, std::string>> actual;
    for (const MonitorTarget& target : targets) {
      // Fresh settings for each target, so a size left over from the one before cannot hide a
      // target without a size.
      WallpaperSettings settings;
      ApplyTarget(target, &settings);
      actual.push_back({target.fileLabel,
                        std::to_string(settings.width) + "x" + std::to_string(settings.height)});
    }
    EXPECT_EQ(actual, c.expected);
  }
}

}  // namespace
}  // namespace tilora
