// Tests of desktop detection and of the command each back end runs, with stand-in programs on a
// private PATH that record their arguments.

#include "desktop/wallpaper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "desktop/quoting.h"
#include "desktop/test_session.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

using Call = std::vector<std::string>;
using Calls = std::vector<Call>;

TEST(DetectDesktopTest, ReadsTheSessionVariablesInOrder) {
  const struct {
    const char* name;
    Environment environment;
    Desktop desktop;
  } cases[] = {
      {"ubuntu", {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, Desktop::kGnome},
      {"budgie", {{"XDG_CURRENT_DESKTOP", "Budgie:GNOME"}}, Desktop::kGnome},
      {"unity", {{"XDG_CURRENT_DESKTOP", "Unity"}}, Desktop::kGnome},
      {"cinnamon", {{"XDG_CURRENT_DESKTOP", "X-Cinnamon"}}, Desktop::kCinnamon},
      {"mate", {{"XDG_CURRENT_DESKTOP", "MATE"}}, Desktop::kMate},
      {"kde", {{"XDG_CURRENT_DESKTOP", "KDE"}}, Desktop::kPlasma},
      {"xfce", {{"XDG_CURRENT_DESKTOP", "XFCE"}}, Desktop::kXfce},
      {"lxqt", {{"XDG_CURRENT_DESKTOP", "LXQt"}}, Desktop::kLxqt},
      {"unknown entry skipped", {{"XDG_CURRENT_DESKTOP", "Foo:sway"}}, Desktop::kSway},
      {"session name",
       {{"XDG_CURRENT_DESKTOP", "Foo"}, {"DESKTOP_SESSION", "plasmawayland"}},
       Desktop::kPlasma},
      {"session path", {{"DESKTOP_SESSION", "/usr/share/xsessions/xfce"}}, Desktop::kXfce},
      {"sway socket", {{"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/s"}}, Desktop::kSway},
      {"wayland alone", {{"WAYLAND_DISPLAY", "wayland-1"}}, Desktop::kNone},
      {"hyprland", {{"HYPRLAND_INSTANCE_SIGNATURE", "abc"}, {"DISPLAY", ":0"}}, Desktop::kHyprland},
      {"plain x11", {{"DESKTOP_SESSION", "i3"}, {"DISPLAY", ":1"}}, Desktop::kX11Root},
      {"nothing", {}, Desktop::kNone},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(DesktopName(DetectDesktop(test.environment).desktop), DesktopName(test.desktop))
        << test.name;
  }
}

TEST(DetectDesktopTest, ReportsWhatWasTriedWhenNothingFits) {
  const DesktopDetection detection =
      DetectDesktop({{"XDG_CURRENT_DESKTOP", "Foo:Bar"}, {"DESKTOP_SESSION", "baz"}});
  EXPECT_EQ(detection.desktop, Desktop::kNone);
  EXPECT_EQ(detection.tried,
            "XDG_CURRENT_DESKTOP=Foo:Bar; DESKTOP_SESSION=baz; WAYLAND_DISPLAY unset; "
            "SWAYSOCK unset; HYPRLAND_INSTANCE_SIGNATURE unset; DISPLAY unset");
}

TEST(DetectDesktopTest, ExplicitNamesPickABackEnd) {
  EXPECT_EQ(DesktopFromName("GNOME"), Desktop::kGnome);
  EXPECT_EQ(DesktopFromName("kde"), Desktop::kPlasma);
  EXPECT_EQ(DesktopFromName("x11"), Desktop::kX11Root);
  EXPECT_EQ(DesktopFromName("Command"), Desktop::kCommand);
  EXPECT_EQ(DesktopFromName("windows"), std::nullopt);
  for (Desktop desktop :
       {Desktop::kGnome, Desktop::kCinnamon, Desktop::kMate, Desktop::kPlasma, Desktop::kXfce,
        Desktop::kLxqt, Desktop::kSway, Desktop::kHyprland, Desktop::kX11Root, Desktop::kCommand}) {
    EXPECT_EQ(DesktopFromName(DesktopName(desktop)), desktop) << DesktopName(desktop);
  }
}

// A picture in a folder whose name holds a space, a quote and Japanese letters, and a PATH of
// stand-in programs only.
class StandInTest : public testing::Test {
 protected:
  void SetUp() override {
    picture_ = folder_.MakeFolder("壁紙 it's") + "/絵 1.png";
    std::ofstream(picture_) << "picture bytes";
    tools_.emplace(folder_.MakeFolder("bin"));
    environment_.Set("PATH", tools_->folder().c_str());
  }
  std::string Content() const {
    std::stringstream content;
    content << std::ifstream(picture_).rdbuf();
    return content.str();
  }

  TempFolder folder_;
  std::string picture_;
  std::optional<StandInPrograms> tools_;
  EnvironmentOverride environment_;
};

TEST_F(StandInTest, EachDesktopGetsItsDocumentedCommands) {
  const std::string uri = "'" + FileUri(picture_) + "'";
  const std::string path = picture_;
  const struct {
    const char* name;
    Desktop desktop;
    WallpaperFit fit;
    Calls calls;
  } cases[] = {
      {"gnome",
       Desktop::kGnome,
       WallpaperFit::kZoom,
       {{"gsettings", "list-keys", "org.gnome.desktop.background"},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-uri", uri},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-uri-dark", uri},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-options", "'zoom'"}}},
      {"cinnamon",
       Desktop::kCinnamon,
       WallpaperFit::kSpan,
       {{"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri", uri},
        {"gsettings", "set", "org.cinnamon.desktop.background", "picture-options", "'spanned'"}}},
      {"mate",
       Desktop::kMate,
       WallpaperFit::kZoom,
       {{"gsettings", "set", "org.mate.background", "picture-filename",
         "'" + folder_.path() + "/壁紙 it\\'s/絵 1.png'"},
        {"gsettings", "set", "org.mate.background", "picture-options", "'zoom'"}}},
      {"lxqt",
       Desktop::kLxqt,
       WallpaperFit::kZoom,
       {{"pcmanfm-qt", "--set-wallpaper", path, "--wallpaper-mode", "zoom"}}},
      {"sway",
       Desktop::kSway,
       WallpaperFit::kZoom,
       {{"swaymsg", "output", "*", "bg", SwayArgument(path), "fill"}}},
      {"hyprland",
       Desktop::kHyprland,
       WallpaperFit::kZoom,
       {{"hyprctl", "hyprpaper", "wallpaper", "," + path}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    ::unlink(tools_->log().c_str());
    tools_->Add("gsettings", "picture-options\npicture-uri\npicture-uri-dark\n");
    tools_->Add("pcmanfm-qt");
    tools_->Add("swaymsg");
    tools_->Add("hyprctl", "ok\n");
    WallpaperRequest request;
    request.path = picture_;
    request.fit = test.fit;
    const DesktopStatus status = SetWallpaper(test.desktop, request);
    EXPECT_TRUE(status.ok()) << status.DebugString();
    EXPECT_EQ(tools_->Calls(), test.calls);
  }
  EXPECT_EQ(Content(), "picture bytes");
}

TEST_F(StandInTest, GnomeWithoutADarkKeySetsTheOthers) {
  tools_->Add("gsettings", "picture-options\npicture-uri\n");
  WallpaperRequest request;
  request.path = picture_;
  request.fit = WallpaperFit::kSpan;
  ASSERT_TRUE(SetWallpaper(Desktop::kGnome, request).ok());
  const Calls calls = tools_->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1][3], "picture-uri");
  EXPECT_EQ(calls[2], (Call{"gsettings", "set", "org.gnome.desktop.background", "picture-options",
                            "'spanned'"}));
}

TEST_F(StandInTest, PerMonitorPicturesGoToTheirOutputs) {
  const std::string second = folder_ / "second.png";
  std::ofstream(second) << "x";
  tools_->Add("swaymsg");
  tools_->Add("hyprctl", "ok");
  WallpaperRequest request;
  request.perMonitor = {{"HDMI-A-1", picture_}, {"eDP-1", second}};
  ASSERT_TRUE(SetWallpaper(Desktop::kSway, request).ok());
  ASSERT_TRUE(SetWallpaper(Desktop::kHyprland, request).ok());
  EXPECT_EQ(tools_->Calls(),
            (Calls{{"swaymsg", "output", "HDMI-A-1", "bg", SwayArgument(picture_), "fill"},
                   {"swaymsg", "output", "eDP-1", "bg", SwayArgument(second), "fill"},
                   {"hyprctl", "hyprpaper", "wallpaper", "HDMI-A-1," + picture_},
                   {"hyprctl", "hyprpaper", "wallpaper", "eDP-1," + second}}));
  request.perMonitor = {{"bad name;exec x", picture_}};
  EXPECT_EQ(SetWallpaper(Desktop::kSway, request).kind, DesktopErrorKind::kInvalidArgument);
}

TEST_F(StandInTest, XfceSetsEveryWorkspaceAndCreatesMissingProperties) {
  tools_->Add("xfconf-query",
              "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n"
              "/backdrop/screen0/monitorHDMI-1/workspace0/image-style\n"
              "/backdrop/screen0/monitorHDMI-1/workspace1/color-style\n"
              "/backdrop/single-workspace-mode\n");
  WallpaperRequest request;
  request.path = picture_;
  ASSERT_TRUE(SetWallpaper(Desktop::kXfce, request).ok());
  const std::string zero = "/backdrop/screen0/monitorHDMI-1/workspace0";
  const std::string one = "/backdrop/screen0/monitorHDMI-1/workspace1";
  const Call query = {"xfconf-query", "-c", "xfce4-desktop"};
  auto with = [&query](Call tail) {
    Call call = query;
    call.insert(call.end(), tail.begin(), tail.end());
    return call;
  };
  EXPECT_EQ(tools_->Calls(),
            (Calls{with({"-l"}), with({"-p", zero + "/last-image", "-s", picture_}),
                   with({"-p", zero + "/image-style", "-s", "5"}),
                   with({"-p", one + "/last-image", "-n", "-t", "string", "-s", picture_}),
                   with({"-p", one + "/image-style", "-n", "-t", "int", "-s", "5"})}));
}

TEST_F(StandInTest, AUsersCommandGetsThePathLast) {
  tools_->Add("my-setter");
  WallpaperRequest request;
  request.path = picture_;
  request.command = "my-setter --mode 'fill all' \"x y\"";
  ASSERT_TRUE(SetWallpaper(Desktop::kCommand, request).ok());
  EXPECT_EQ(tools_->Calls(), (Calls{{"my-setter", "--mode", "fill all", "x y", picture_}}));
  for (const char* bad : {"", "   ", "unclosed 'quote"}) {
    request.command = bad;
    EXPECT_EQ(SetWallpaper(Desktop::kCommand, request).kind, DesktopErrorKind::kInvalidArgument)
        << bad;
  }
}

TEST_F(StandInTest, FailuresCarryTheToolAndItsReply) {
  WallpaperRequest request;
  request.path = picture_;
  DesktopStatus status = SetWallpaper(Desktop::kGnome, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kToolMissing);
  EXPECT_EQ(status.tool, "gsettings");
  status = SetWallpaper(Desktop::kPlasma, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kToolMissing);
  EXPECT_EQ(status.tool, "dbus-send|gdbus|qdbus");

  tools_->Add("gsettings", "", 1, "No such schema “org.cinnamon.desktop.background”\n");
  status = SetWallpaper(Desktop::kCinnamon, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kToolFailed);
  EXPECT_EQ(status.detail, "No such schema “org.cinnamon.desktop.background”");
  EXPECT_EQ(status.exitCode, 1);

  tools_->Add("swaymsg", "", 2, "Error: Invalid output\n");
  status = SetWallpaper(Desktop::kSway, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kDesktopRefused);
  EXPECT_EQ(status.detail, "Error: Invalid output");

  tools_->Add("hyprctl", "wallpaper failed (not preloaded)\n");
  status = SetWallpaper(Desktop::kHyprland, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kDesktopRefused);
  EXPECT_EQ(status.detail, "wallpaper failed (not preloaded)");

  tools_->Add("dbus-send", "", 1,
              "Error org.freedesktop.DBus.Error.ServiceUnknown: The name org.kde.plasmashell "
              "was not provided by any .service files\n");
  status = SetWallpaper(Desktop::kPlasma, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kDesktopRefused);
  EXPECT_EQ(status.detail,
            "org.freedesktop.DBus.Error.ServiceUnknown: The name org.kde.plasmashell was not "
            "provided by any .service files");

  tools_->Add("pcmanfm-qt", "", 0);
  request.path = folder_ / "missing.png";
  status = SetWallpaper(Desktop::kLxqt, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kPictureUnreadable);
  EXPECT_EQ(status.detail, folder_ / "missing.png");
  EXPECT_EQ(SetWallpaper(Desktop::kNone, request).kind, DesktopErrorKind::kPictureUnreadable);
  EXPECT_EQ(Content(), "picture bytes");
}

TEST_F(StandInTest, PathsTheInterfaceCannotCarryAreRefused) {
  const std::string notUtf8 = folder_ / "bad\xff.png";
  const std::string newline = folder_ / "two\nlines.png";
  std::ofstream(notUtf8) << "x";
  std::ofstream(newline) << "x";
  tools_->Add("gsettings");
  tools_->Add("dbus-send");
  tools_->Add("hyprctl", "ok");
  const struct {
    Desktop desktop;
    std::string path;
  } cases[] = {
      {Desktop::kMate, notUtf8}, {Desktop::kPlasma, notUtf8}, {Desktop::kHyprland, newline}};
  for (const auto& test : cases) {
    WallpaperRequest request;
    request.path = test.path;
    EXPECT_EQ(SetWallpaper(test.desktop, request).kind, DesktopErrorKind::kInvalidArgument)
        << DesktopName(test.desktop);
  }
  // A URI carries any byte.
  WallpaperRequest request;
  request.path = notUtf8;
  EXPECT_TRUE(SetWallpaper(Desktop::kCinnamon, request).ok());
  EXPECT_EQ(tools_->Calls().back().back(), "'zoom'");
}

TEST_F(StandInTest, SessionDetectionFailureNamesWhatWasTried) {
  EnvironmentOverride session;
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "WAYLAND_DISPLAY", "SWAYSOCK",
                           "HYPRLAND_INSTANCE_SIGNATURE", "DISPLAY"}) {
    session.Set(name, nullptr);
  }
  session.Set("XDG_CURRENT_DESKTOP", "Enlightenment");
  WallpaperRequest request;
  request.path = picture_;
  Desktop used = Desktop::kGnome;
  const DesktopStatus status = SetWallpaperOfSession(request, &used);
  EXPECT_EQ(status.kind, DesktopErrorKind::kUnknownDesktop);
  EXPECT_EQ(used, Desktop::kNone);
  EXPECT_NE(status.detail.find("XDG_CURRENT_DESKTOP=Enlightenment"), std::string::npos)
      << status.detail;
  session.Set("XDG_CURRENT_DESKTOP", "LXQt");
  tools_->Add("pcmanfm-qt");
  EXPECT_TRUE(SetWallpaperOfSession(request, &used).ok());
  EXPECT_EQ(used, Desktop::kLxqt);
}

}  // namespace
}  // namespace tilora
