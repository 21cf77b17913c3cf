// Tests of desktop detection and of the command each back end runs, with stand-in programs on a
// private PATH that record their arguments.

#include "desktop/wallpaper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/text.h"
#include "desktop/quoting.h"
#include "desktop/test_session.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

using Call = std::vector<std::string>;
using Calls = std::vector<Call>;

// The environment is passed in as a map, so the variables of the session that runs the tests play
// no part. Each case holds just the variables it needs, and the later ones rely on the earlier
// steps finding nothing: "i3" names no row, so DISPLAY decides "plain x11".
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
      {"unknown compositor with xwayland",
       {{"XDG_CURRENT_DESKTOP", "wlroots"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
       Desktop::kNone},
      {"hyprland", {{"HYPRLAND_INSTANCE_SIGNATURE", "abc"}, {"DISPLAY", ":0"}}, Desktop::kHyprland},
      {"plain x11", {{"DESKTOP_SESSION", "i3"}, {"DISPLAY", ":1"}}, Desktop::kX11Root},
      {"nothing", {}, Desktop::kNone},
  };
  for (const auto& test : cases) {
    // Comparing names rather than enum values makes a failure print "sway" instead of a number.
    EXPECT_EQ(DesktopName(DetectDesktop(test.environment).desktop), DesktopName(test.desktop))
        << test.name;
  }
}

// Pins the text that ends up in an error report, including its order.
TEST(DetectDesktopTest, ReportsWhatWasTriedWhenNothingFits) {
  const DesktopDetection detection =
      DetectDesktop({{"XDG_CURRENT_DESKTOP", "Foo:Bar"}, {"DESKTOP_SESSION", "baz"}});
  EXPECT_EQ(detection.desktop, Desktop::kNone);
  // "Foo:Bar" appears once although both entries were tried, because the variable is read once and
  // then split. WAYLAND_DISPLAY precedes SWAYSOCK because hiding variables are read in a pass of
  // their own before the detecting ones. A new row with another variable, or a new order of rows,
  // changes this text.
  EXPECT_EQ(detection.tried,
            "XDG_CURRENT_DESKTOP=Foo:Bar; DESKTOP_SESSION=baz; WAYLAND_DISPLAY unset; "
            "SWAYSOCK unset; HYPRLAND_INSTANCE_SIGNATURE unset; DISPLAY unset");
}

// Covers names given by the user, which may pick rows that no session announces, such as
// "command".
TEST(DetectDesktopTest, ExplicitNamesPickABackEnd) {
  EXPECT_EQ(DesktopFromName("GNOME"), Desktop::kGnome);
  EXPECT_EQ(DesktopFromName("kde"), Desktop::kPlasma);
  EXPECT_EQ(DesktopFromName("x11"), Desktop::kX11Root);
  EXPECT_EQ(DesktopFromName("Command"), Desktop::kCommand);
  EXPECT_EQ(DesktopFromName("windows"), std::nullopt);
  // Each short name has to lead back to its own desktop, so that a name printed by the program can
  // be given back to it. A new desktop has to be added to this list by hand.
  for (Desktop desktop :
       {Desktop::kGnome, Desktop::kCinnamon, Desktop::kMate, Desktop::kPlasma, Desktop::kXfce,
        Desktop::kLxqt, Desktop::kSway, Desktop::kHyprland, Desktop::kX11Root, Desktop::kCommand}) {
    EXPECT_EQ(DesktopFromName(DesktopName(desktop)), desktop) << DesktopName(desktop);
  }
}

// The table is read by name and by desktop: a second row for a desktop, or a name or alias two
// rows claim, would leave one of them unreachable.
TEST(DesktopBackEndsTest, EachDesktopHasOneRowAndEachNameOneDesktop) {
  std::set<Desktop> desktops;
  std::map<std::string, std::string> claimedBy;
  for (const DesktopBackEnd& row : DesktopBackEnds()) {
    // insert gives false as its second value when the desktop is already in the set.
    EXPECT_TRUE(desktops.insert(row.desktop).second) << row.name;
    // An empty std::function would throw when SetWallpaper calls it, so a row that forgot its set
    // function has to fail here.
    EXPECT_TRUE(row.set) << row.name;
    std::vector<const char*> names = row.aliases;
    names.push_back(row.name);
    for (const char* name : names) {
      // DesktopFromName lowers the name it is given but not the table's, so "Gnome" in a row would
      // match nothing.
      EXPECT_EQ(AsciiLowerCase(name), name) << row.name;
      // emplace keeps the entry that is already there, so on a clash |claimed| holds the row that
      // had the name first and the message can name both.
      const auto [claimed, fresh] = claimedBy.emplace(name, row.name);
      EXPECT_TRUE(fresh) << name << ": " << claimed->second << " and " << row.name;
    }
  }
}

// A picture in a folder whose name holds a space, a quote and Japanese letters, and a PATH of
// stand-in programs only.
class StandInTest : public testing::Test {
 protected:
  void SetUp() override {
    picture_ = folder_.MakeFolder("壁紙 it's") + "/絵 1.png";
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // a test uses the picture.
    std::ofstream(picture_) << "picture bytes";
    tools_.emplace(folder_.MakeFolder("bin"));
    environment_.Set("PATH", tools_->folder().c_str());
  }
  // A swaymsg with the outputs HDMI-A-1 and eDP-1 that takes every command.
  void AddSway() {
    // The script tells a query from a command by its first argument: "-t" gets the list of
    // outputs, anything else gets a success reply. The outputs leave out zero offsets: the first
    // has no x or y, and the second starts at x 800, right of the first one's width.
    tools_->AddScript("swaymsg",
                      "if [ \"$1\" = -t ]; then\n"
                      "  echo '[{\"name\":\"HDMI-A-1\",\"rect\":{\"width\":800,\"height\":600}},"
                      "{\"name\":\"eDP-1\",\"rect\":{\"x\":800,\"width\":640,\"height\":480}}]'\n"
                      "else echo '[{\"success\": true}]'; fi");
  }
  // Read back at the end of a test to show that no back end wrote to the picture.
  std::string Content() const {
    std::stringstream content;
    content << std::ifstream(picture_).rdbuf();
    return content.str();
  }

  TempFolder folder_;
  std::string picture_;
  // Optional because it needs a folder that SetUp has yet to make. It stands after |folder_| so
  // that it is destroyed before the folder it works in.
  std::optional<StandInPrograms> tools_;
  EnvironmentOverride environment_;
};

// Compares the full list of calls, so an extra call, a missing one or a changed order fails, as
// does a changed argument.
TEST_F(StandInTest, EachDesktopGetsItsDocumentedCommands) {
  // The single quotes are part of the argument: gsettings reads a value as GVariant text, where a
  // string stands in quotes, and no shell is there to strip them.
  const std::string uri = "'" + FileUri(picture_) + "'";
  const std::string path = picture_;
  // The gsettings cases pair each "set" with a "get" of the same key, which is how the value is
  // confirmed. GNOME first lists its keys to learn whether there is a dark one. MATE takes a plain
  // path instead of a URI, so the quote in "it's" needs a backslash. For Hyprland the empty text
  // before the comma stands for every monitor.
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
        {"gsettings", "get", "org.gnome.desktop.background", "picture-uri"},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-uri-dark", uri},
        {"gsettings", "get", "org.gnome.desktop.background", "picture-uri-dark"},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-options", "'zoom'"},
        {"gsettings", "get", "org.gnome.desktop.background", "picture-options"}}},
      {"cinnamon",
       Desktop::kCinnamon,
       WallpaperFit::kSpan,
       {{"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri", uri},
        {"gsettings", "get", "org.cinnamon.desktop.background", "picture-uri"},
        {"gsettings", "set", "org.cinnamon.desktop.background", "picture-options", "'spanned'"},
        {"gsettings", "get", "org.cinnamon.desktop.background", "picture-options"}}},
      {"mate",
       Desktop::kMate,
       WallpaperFit::kZoom,
       {{"gsettings", "set", "org.mate.background", "picture-filename",
         "'" + folder_.path() + "/壁紙 it\\'s/絵 1.png'"},
        {"gsettings", "get", "org.mate.background", "picture-filename"},
        {"gsettings", "set", "org.mate.background", "picture-options", "'zoom'"},
        {"gsettings", "get", "org.mate.background", "picture-options"}}},
      {"lxqt",
       Desktop::kLxqt,
       WallpaperFit::kZoom,
       {{"pcmanfm-qt", "--set-wallpaper", path, "--wallpaper-mode", "stretch"}}},
      {"sway",
       Desktop::kSway,
       WallpaperFit::kZoom,
       {{"swaymsg", "-t", "get_outputs", "-r"},
        {"swaymsg", "output", "*", "bg", SwayArgument(path), "fill"}}},
      {"hyprland",
       Desktop::kHyprland,
       WallpaperFit::kZoom,
       {{"hyprctl", "hyprpaper", "wallpaper", "," + path}}},
  };
  // The LXQt desktop runs (its calls are set apart by the stand-in's name).
  BackgroundProgram lxqtDesktop;
  // Without a running desktop the LXQt case would stop at kDesktopNotRunning before its call.
  ASSERT_TRUE(tools_->StartRunning("lxqt-desktop/pcmanfm-qt", {"--desktop"}, &lxqtDesktop));
  tools_->Add("pcmanfm-qt");
  for (const auto& test : cases) {
    // The log is removed for each case, so that Calls() holds the calls of this case alone.
    SCOPED_TRACE(test.name);
    ::unlink(tools_->log().c_str());
    tools_->AddGSettings();
    AddSway();
    tools_->Add("hyprctl", "ok\n");
    WallpaperRequest request;
    request.path = picture_;
    request.fit = test.fit;
    const DesktopStatus status = SetWallpaper(test.desktop, request);
    EXPECT_TRUE(status.ok()) << status.DebugString();
    EXPECT_EQ(tools_->Calls(), test.calls);
  }
  // Checked after the last case, so it covers the back ends of the whole table above.
  EXPECT_EQ(Content(), "picture bytes");
}

// An older GNOME schema has no picture-uri-dark key, and the set must then still succeed.
TEST_F(StandInTest, GnomeWithoutADarkKeySetsTheOthers) {
  tools_->AddGSettings("picture-options\npicture-uri\n");
  WallpaperRequest request;
  request.path = picture_;
  request.fit = WallpaperFit::kSpan;
  ASSERT_TRUE(SetWallpaper(Desktop::kGnome, request).ok());
  const Calls calls = tools_->Calls();
  // One list-keys, then a set and a get for two keys: 1 + 2 * 2 = 5, against 7 with the dark key.
  // It is an ASSERT because the lines below index into the list.
  ASSERT_EQ(calls.size(), 5u);
  // Index 0 is list-keys, 1 and 2 belong to picture-uri, and 3 and 4 to picture-options.
  EXPECT_EQ(calls[1][3], "picture-uri");
  EXPECT_EQ(calls[3], (Call{"gsettings", "set", "org.gnome.desktop.background", "picture-options",
                            "'spanned'"}));
}

TEST_F(StandInTest, PerMonitorPicturesGoToTheirOutputs) {
  const std::string second = folder_ / "second.png";
  std::ofstream(second) << "x";
  AddSway();
  tools_->Add("hyprctl", "ok");
  WallpaperRequest request;
  // |request.path| stays empty, which shows that it is not read when a desktop takes a picture per
  // monitor; an empty path would fail the check for a readable file.
  request.perMonitor = {{"HDMI-A-1", picture_}, {"eDP-1", second}};
  ASSERT_TRUE(SetWallpaper(Desktop::kSway, request).ok());
  ASSERT_TRUE(SetWallpaper(Desktop::kHyprland, request).ok());
  // Both desktops write to the same log, so their calls follow each other. sway is asked for its
  // outputs once, not once per picture.
  EXPECT_EQ(tools_->Calls(),
            (Calls{{"swaymsg", "-t", "get_outputs", "-r"},
                   {"swaymsg", "output", "HDMI-A-1", "bg", SwayArgument(picture_), "fill"},
                   {"swaymsg", "output", "eDP-1", "bg", SwayArgument(second), "fill"},
                   {"hyprctl", "hyprpaper", "wallpaper", "HDMI-A-1," + picture_},
                   {"hyprctl", "hyprpaper", "wallpaper", "eDP-1," + second}}));
  // sway ends a command at a semicolon, so a monitor name like this one would add a command of its
  // own. It has to be refused as an argument.
  request.perMonitor = {{"bad name;exec x", picture_}};
  EXPECT_EQ(SetWallpaper(Desktop::kSway, request).kind, DesktopErrorKind::kInvalidArgument);
  // sway takes a background for an output it does not have, and shows it nowhere.
  request.perMonitor = {{"DP-9", picture_}};
  const DesktopStatus missing = SetWallpaper(Desktop::kSway, request);
  EXPECT_EQ(missing.kind, DesktopErrorKind::kNoScreens);
  // The detail names the output that was asked for, so the user can see which name is wrong.
  EXPECT_EQ(missing.detail, "DP-9");
}

// Xfce keeps a picture per monitor and workspace, so the back end lists the properties and sets
// both the image and its style for each workspace found.
TEST_F(StandInTest, XfceSetsEveryWorkspaceAndCreatesMissingProperties) {
  // workspace0 has both properties. workspace1 shows up through its color-style alone, so both
  // have to be created there. single-workspace-mode belongs to no workspace and must not lead to a
  // call.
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
  // Puts the three arguments shared by every call in front of the ones that differ.
  auto with = [&query](Call tail) {
    Call call = query;
    call.insert(call.end(), tail.begin(), tail.end());
    return call;
  };
  // One listing and two calls for each of two workspaces make five. An existing property is set
  // with "-s" alone; a missing one also needs "-n" and its type, which xfconf-query cannot take
  // from a stored value.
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
  // Single quotes, double quotes and bare words in one command: it splits into "my-setter",
  // "--mode", "fill all" and "x y", and the picture follows as the fifth item. The path is added
  // after the split, so the space and quote in it do no harm.
  request.command = "my-setter --mode 'fill all' \"x y\"";
  ASSERT_TRUE(SetWallpaper(Desktop::kCommand, request).ok());
  EXPECT_EQ(tools_->Calls(), (Calls{{"my-setter", "--mode", "fill all", "x y", picture_}}));
  // Three ways to have no usable command: nothing at all, blanks alone, and a quote that is not
  // closed.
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
  // Any one of the three would do, so the error names them together instead of just the first.
  EXPECT_EQ(status.tool, "dbus-send|gdbus|qdbus");

  // The tool's own words on stderr become the detail, with the line break at the end removed, and
  // its exit status is kept beside them.
  tools_->Add("gsettings", "", 1, "No such schema “org.cinnamon.desktop.background”\n");
  status = SetWallpaper(Desktop::kCinnamon, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kToolFailed);
  EXPECT_EQ(status.detail, "No such schema “org.cinnamon.desktop.background”");
  EXPECT_EQ(status.exitCode, 1);

  // The script fails with status 2 but also prints a reply. The reply wins: the result is
  // kDesktopRefused with sway's error text, not kToolFailed.
  tools_->AddScript("swaymsg",
                    "if [ \"$1\" = -t ]; then echo '[{\"name\":\"X-1\",\"rect\":{}}]'; else\n"
                    "echo '[{\"success\": false, \"error\": \"Invalid output\"}]'; exit 2; fi");
  status = SetWallpaper(Desktop::kSway, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kDesktopRefused);
  EXPECT_EQ(status.detail, "Invalid output");

  // hyprctl is judged by what it prints. "ok" passes in the tests above, while this text counts as
  // a refusal and is handed on as the detail.
  tools_->Add("hyprctl", "wallpaper failed (not preloaded)\n");
  status = SetWallpaper(Desktop::kHyprland, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kDesktopRefused);
  EXPECT_EQ(status.detail, "wallpaper failed (not preloaded)");

  // Status 1 as with gsettings above, but here the text is a D-Bus error reply, so it counts as
  // the desktop's refusal. The leading "Error " and the line break are cut from the detail.
  tools_->Add("dbus-send", "", 1,
              "Error org.freedesktop.DBus.Error.ServiceUnknown: The name org.kde.plasmashell "
              "was not provided by any .service files\n");
  status = SetWallpaper(Desktop::kPlasma, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kDesktopRefused);
  EXPECT_EQ(status.detail,
            "org.freedesktop.DBus.Error.ServiceUnknown: The name org.kde.plasmashell was not "
            "provided by any .service files");

  // The tool is now on PATH, but no pcmanfm-qt runs as the desktop.
  tools_->Add("pcmanfm-qt", "", 0);
  status = SetWallpaper(Desktop::kLxqt, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kDesktopNotRunning);
  EXPECT_EQ(status.tool, "pcmanfm-qt --desktop");
  // The missing desktop has to be noticed before the tool is run, so the last logged call must
  // belong to another tool. The test for an empty log comes first because back() on an empty list
  // is undefined.
  EXPECT_TRUE(tools_->Calls().empty() || tools_->Calls().back()[0] != "pcmanfm-qt");

  // LXQt is still not running, yet the result is now about the picture: files are checked before
  // the row's set function is called.
  request.path = folder_ / "missing.png";
  status = SetWallpaper(Desktop::kLxqt, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kPictureUnreadable);
  EXPECT_EQ(status.detail, folder_ / "missing.png");
  // The same order holds without any desktop: the unreadable file is reported ahead of
  // kUnknownDesktop.
  EXPECT_EQ(SetWallpaper(Desktop::kNone, request).kind, DesktopErrorKind::kPictureUnreadable);
  EXPECT_EQ(Content(), "picture bytes");
}

// Tools that report success without a change: gsettings with no bus to its settings service,
// a Plasma shell that changed no desktop, a swaymsg whose reply is not a success.
TEST_F(StandInTest, ASuccessThatChangedNothingIsAFailure) {
  WallpaperRequest request;
  request.path = picture_;
  // "set" does nothing and exits with 0, while "get" keeps answering with the old picture, so the
  // value read back is the one sign that nothing changed.
  tools_->AddScript("gsettings",
                    "[ \"$1\" = get ] && echo \"'file:///usr/share/backgrounds/old.png'\"; exit 0");
  DesktopStatus status = SetWallpaper(Desktop::kCinnamon, request);
  EXPECT_EQ(status.kind, DesktopErrorKind::kNotApplied);
  // The first key that does not match ends the run, and the detail shows it with the value found.
  EXPECT_EQ(
      status.detail,
      "org.cinnamon.desktop.background picture-uri = 'file:///usr/share/backgrounds/old.png'");

  // An empty reply holds no count and the other holds a count of 0; both mean that no desktop was
  // changed.
  for (const char* reply : {"", "   string \"wallpapers set: 0\"\n"}) {
    tools_->Add("dbus-send", reply);
    status = SetWallpaper(Desktop::kPlasma, request);
    EXPECT_EQ(status.kind, DesktopErrorKind::kNotApplied) << reply;
  }
  // The script's line break lands inside the quoted string, so the closing quote stands on a line
  // of its own; the count must still be read as 2.
  tools_->Add("dbus-send", "method return time=1 sender=:1.5\n   string \"wallpapers set: 2\n\"\n");
  EXPECT_TRUE(SetWallpaper(Desktop::kPlasma, request).ok());
  // Another tool's form of the reply: a tuple in single quotes, where the line break is written as
  // a backslash and an "n" right after the digit.
  EXPECT_EQ(PlasmaDesktopsChanged("('wallpapers set: 3\\n',)"), 3);

  // The query works, but the command itself prints nothing and exits with 0. Without a success
  // reply that is a refusal.
  tools_->AddScript("swaymsg",
                    "[ \"$1\" = -t ] && echo '[{\"name\":\"X-1\",\"rect\":{}}]'; exit 0");
  EXPECT_EQ(SetWallpaper(Desktop::kSway, request).kind, DesktopErrorKind::kDesktopRefused);
  // With an empty list of outputs even a picture for "*" has no screen to go to.
  tools_->AddScript("swaymsg", "echo '[]'");
  EXPECT_EQ(SetWallpaper(Desktop::kSway, request).kind, DesktopErrorKind::kNoScreens);
}

// What is checked before a wallpaper is made: the tool, the bus, display or socket, a folder the
// interface can carry.
TEST_F(StandInTest, ADesktopThatCannotBeReachedIsFoundBeforeAnythingIsMade) {
  // These three just have to be found on PATH. xfconf-query, the Plasma tools and pcmanfm-qt are
  // left out on purpose for the kToolMissing cases.
  tools_->Add("gsettings");
  tools_->Add("swaymsg");
  tools_->Add("my-setter");
  // The address is not connected to, so it need not exist on the machine that runs the test.
  const Environment bus = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}};
  const std::string folder = folder_.path();
  // In "gnome, cron" the runtime folder exists but holds no "bus" socket. "lxqt, no desktop" gives
  // kToolMissing because tools are looked for before the row's own check. The folder with a line
  // break is refused for sway, whose command is a line of text, but passes for the user's command,
  // which gets the path as an argument of its own.
  const struct Case {
    const char* name;
    Desktop desktop;
    Environment environment;
    std::string folder;
    std::string command;
    DesktopErrorKind kind;
  } cases[] = {
      {"gnome", Desktop::kGnome, bus, folder, "", DesktopErrorKind::kNone},
      {"gnome, cron",
       Desktop::kGnome,
       {{"XDG_RUNTIME_DIR", folder}},
       folder,
       "",
       DesktopErrorKind::kNoSessionBus},
      {"xfce, no tool", Desktop::kXfce, bus, folder, "", DesktopErrorKind::kToolMissing},
      {"kde, no tool", Desktop::kPlasma, bus, folder, "", DesktopErrorKind::kToolMissing},
      {"lxqt, no desktop", Desktop::kLxqt, bus, folder, "", DesktopErrorKind::kToolMissing},
      {"sway", Desktop::kSway, {{"SWAYSOCK", "/run/s"}}, folder, "", DesktopErrorKind::kNone},
      {"sway, no socket", Desktop::kSway, {}, folder, "", DesktopErrorKind::kNoDisplay},
      {"sway, line break",
       Desktop::kSway,
       {{"SWAYSOCK", "/run/s"}},
       folder + "/a\nb",
       "",
       DesktopErrorKind::kInvalidArgument},
      {"x11, no display", Desktop::kX11Root, {}, folder, "", DesktopErrorKind::kNoDisplay},
      {"x11, display gone",
       Desktop::kX11Root,
       {{"DISPLAY", ":4711"}},
       folder,
       "",
       DesktopErrorKind::kNoDisplay},
      {"command",
       Desktop::kCommand,
       {},
       folder + "/a\nb",
       "my-setter --fill",
       DesktopErrorKind::kNone},
      {"command missing",
       Desktop::kCommand,
       {},
       folder,
       "no-such-setter",
       DesktopErrorKind::kToolMissing},
      {"none", Desktop::kNone, bus, folder, "", DesktopErrorKind::kUnknownDesktop},
  };
  for (const Case& c : cases) {
    const DesktopStatus status =
        CheckDesktopReachable(c.desktop, c.environment, c.folder, c.command);
    // kNone is the kind of a status without an error, so the cases that should pass go through the
    // same comparison.
    EXPECT_EQ(status.kind, c.kind) << c.name << ": " << status.DebugString();
  }
  // LXQt is its pcmanfm-qt --desktop.
  tools_->Add("pcmanfm-qt");
  // With the tool and the bus in place the check goes one step further than in the table and finds
  // that the desktop itself is not running.
  EXPECT_EQ(CheckDesktopReachable(Desktop::kLxqt, bus, folder).kind,
            DesktopErrorKind::kDesktopNotRunning);
  BackgroundProgram lxqtDesktop;
  ASSERT_TRUE(tools_->StartRunning("lxqt-desktop/pcmanfm-qt", {"--desktop"}, &lxqtDesktop));
  // The same call as above succeeds once the desktop runs, so nothing else was in the way.
  EXPECT_TRUE(CheckDesktopReachable(Desktop::kLxqt, bus, folder).ok());
}

TEST_F(StandInTest, PathsTheInterfaceCannotCarryAreRefused) {
  // The byte 0xff occurs in no valid UTF-8 text, but Linux allows it in a file name, as it does a
  // line break.
  const std::string notUtf8 = folder_ / "bad\xff.png";
  const std::string newline = folder_ / "two\nlines.png";
  // The files have to exist, or the check for a readable file would fail first with another error.
  std::ofstream(notUtf8) << "x";
  std::ofstream(newline) << "x";
  // The tools are in place, so an empty log further down means that the paths were refused, not
  // that there was nothing to run.
  tools_->AddGSettings();
  tools_->Add("dbus-send");
  tools_->Add("hyprctl", "ok");
  tools_->Add("swaymsg");
  const struct {
    Desktop desktop;
    std::string path;
  } cases[] = {{Desktop::kMate, notUtf8},
               {Desktop::kPlasma, notUtf8},
               {Desktop::kHyprland, newline},
               {Desktop::kSway, newline}};
  for (const auto& test : cases) {
    WallpaperRequest request;
    request.path = test.path;
    EXPECT_EQ(SetWallpaper(test.desktop, request).kind, DesktopErrorKind::kInvalidArgument)
        << DesktopName(test.desktop);
  }
  // The refusal has to come before the first program is started, so no setting is left half
  // changed.
  EXPECT_TRUE(tools_->Calls().empty());
  // A URI carries any byte.
  WallpaperRequest request;
  request.path = notUtf8;
  EXPECT_TRUE(SetWallpaper(Desktop::kCinnamon, request).ok());
  // Reading back picture-options is the last step for Cinnamon, so the run went through to its end
  // with the odd byte in the name.
  EXPECT_EQ(tools_->Calls().back(),
            (Call{"gsettings", "get", "org.cinnamon.desktop.background", "picture-options"}));
}

// This one goes through the environment of the test process, which is where SetWallpaperOfSession
// looks.
TEST_F(StandInTest, SessionDetectionFailureNamesWhatWasTried) {
  EnvironmentOverride session;
  // Clears the variables that detection reads, or the desktop of the person running the tests
  // would be found instead.
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "WAYLAND_DISPLAY", "SWAYSOCK",
                           "HYPRLAND_INSTANCE_SIGNATURE", "DISPLAY"}) {
    session.Set(name, nullptr);
  }
  session.Set("XDG_CURRENT_DESKTOP", "Enlightenment");
  WallpaperRequest request;
  request.path = picture_;
  // Starts with a desktop that is not expected, so that kNone below proves the call wrote to it.
  Desktop used = Desktop::kGnome;
  const DesktopStatus status = SetWallpaperOfSession(request, &used);
  EXPECT_EQ(status.kind, DesktopErrorKind::kUnknownDesktop);
  EXPECT_EQ(used, Desktop::kNone);
  // The list of variables tried travels in the detail. Searching for one part of it keeps this
  // test apart from the exact text, which is pinned further up.
  EXPECT_NE(status.detail.find("XDG_CURRENT_DESKTOP=Enlightenment"), std::string::npos)
      << status.detail;
  // The environment is read anew on each call, so changing the variable is enough for the second
  // call to find Xfce.
  session.Set("XDG_CURRENT_DESKTOP", "XFCE");
  tools_->Add("xfconf-query");
  EXPECT_TRUE(SetWallpaperOfSession(request, &used).ok());
  EXPECT_EQ(used, Desktop::kXfce);
}

}  // namespace
}  // namespace tilora
