// Tests against real desktop services on a private session bus: GNOME's settings (gsettings with
// dconf), XFCE's settings daemon (xfconfd) and a stand-in Plasma shell that records the scripts
// it is sent and answers with a count of one desktop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "desktop/quoting.h"
#include "desktop/test_session.h"
#include "desktop/wallpaper.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// A private session with a picture whose folder name holds a space and Japanese letters.
class SessionTest : public testing::Test {
 protected:
  // A skip raised here also keeps the test's body from running, so the tests may take a running
  // session for granted.
  void SetUp() override {
    const std::string reason = session_.Start(folder_.MakeFolder("session"));
    if (!reason.empty()) GTEST_SKIP() << reason;
    picture_ = folder_.MakeFolder("壁紙 フォルダ") + "/絵.png";
    // The content is no real image: these tests compare paths and settings, not pixels. The
    // temporary stream closes, and so flushes, at the end of the statement.
    std::ofstream(picture_) << "picture bytes";
  }

  // Members are destroyed in reverse order, so the session and its bus end before the folder that
  // holds their files goes.
  TempFolder folder_;
  PrivateSession session_;
  std::string picture_;
};

TEST_F(SessionTest, GnomeSettingsHoldTheFilesUriInBothKeys) {
  if (!FindProgram("gsettings")) GTEST_SKIP() << "gsettings is not installed";
  // Looking for the schema first turns a machine without it into a skip instead of a failed set.
  if (TrimmedOutputOf({"gsettings", "list-schemas"}).find("org.gnome.desktop.background") ==
      std::string::npos) {
    GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
  }
  // The second round runs on the settings left by the first, so it also shows that picture-options
  // is overwritten from 'spanned' to 'zoom'.
  for (const WallpaperFit fit : {WallpaperFit::kSpan, WallpaperFit::kZoom}) {
    WallpaperRequest request;
    request.path = picture_;
    request.fit = fit;
    const DesktopStatus status = SetWallpaper(Desktop::kGnome, request);
    ASSERT_TRUE(status.ok()) << status.DebugString();
    for (const char* key : {"picture-uri", "picture-uri-dark"}) {
      SCOPED_TRACE(key);
      const std::string value =
          TrimmedOutputOf({"gsettings", "get", "org.gnome.desktop.background", key});
      // Guards the lines below: front() and back() need a character, and size() - 2 would wrap
      // around for a shorter value.
      ASSERT_GE(value.size(), 2u);
      // gsettings prints a string as GVariant text, in single quotes unless the string itself
      // holds one; they are cut off before the URI is compared.
      ASSERT_EQ(value.front(), '\'');
      ASSERT_EQ(value.back(), '\'');
      const std::string uri = value.substr(1, value.size() - 2);
      EXPECT_EQ(uri, FileUri(picture_));
      // The way back is checked as well, so the space and the Japanese letters must survive both
      // the encoding and the decoding.
      EXPECT_EQ(PathFromFileUri(uri), picture_);
    }
    EXPECT_EQ(
        TrimmedOutputOf({"gsettings", "get", "org.gnome.desktop.background", "picture-options"}),
        fit == WallpaperFit::kSpan ? "'spanned'" : "'zoom'");
  }
}

TEST_F(SessionTest, XfceSettingsHoldThePathForEveryWorkspace) {
  if (!FindProgram("xfconf-query")) GTEST_SKIP() << "xfconf-query is not installed";
  // What the desktop leaves behind: one workspace with an image, one with only a style.
  const std::string zero = "/backdrop/screen0/monitorVirtual-1/workspace0";
  const std::string one = "/backdrop/screen0/monitorVirtual-1/workspace1";
  // The option -n creates the property, which a fresh channel lacks, and -t gives the type it
  // needs for that.
  TrimmedOutputOf({"xfconf-query", "-c", "xfce4-desktop", "-p", zero + "/last-image", "-n", "-t",
                   "string", "-s", "/old.png"});
  TrimmedOutputOf({"xfconf-query", "-c", "xfce4-desktop", "-p", one + "/image-style", "-n", "-t",
                   "int", "-s", "1"});
  WallpaperRequest request;
  request.path = picture_;
  request.fit = WallpaperFit::kSpan;
  const DesktopStatus status = SetWallpaper(Desktop::kXfce, request);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  // Each workspace began with only one of the two properties, so reading both from both shows that
  // the missing one was created and the old one replaced.
  for (const std::string& workspace : {zero, one}) {
    SCOPED_TRACE(workspace);
    EXPECT_EQ(
        TrimmedOutputOf({"xfconf-query", "-c", "xfce4-desktop", "-p", workspace + "/last-image"}),
        picture_);
    // The second workspace was seeded with style 1, so 6 can only come from the call under test.
    EXPECT_EQ(
        TrimmedOutputOf({"xfconf-query", "-c", "xfce4-desktop", "-p", workspace + "/image-style"}),
        "6");
  }
}

// A stand-in for the Plasma shell: owns org.kde.plasmashell on the session bus, appends every
// script it gets to a log (each ended by 0x1E) and answers a script naming "refused" with an
// error reply.
constexpr char kPlasmaStandIn[] = R"(
import sys
import dbus
import dbus.service
import dbus.mainloop.glib
from gi.repository import GLib

log_path = sys.argv[1]

class Shell(dbus.service.Object):
    @dbus.service.method("org.kde.PlasmaShell", in_signature="s", out_signature="s")
    def evaluateScript(self, script):
        with open(log_path, "a", encoding="utf-8") as log:
            log.write(script + "\x1e")
        if "refused" in script:
            raise dbus.exceptions.DBusException(
                "Error: wallpaper refused at line 5", name="org.freedesktop.DBus.Error.Failed")
        return "wallpapers set: 1\n"

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName("org.kde.plasmashell", bus)
Shell(bus, "/PlasmaShell")
loop = GLib.MainLoop()
GLib.io_add_watch(0, GLib.IO_IN | GLib.IO_HUP, lambda *unused: loop.quit())
print("ready", flush=True)
loop.run()
)";

TEST_F(SessionTest, PlasmaShellGetsAScriptNamingTheFile) {
  const std::string python = "/usr/bin/python3";
  ProgramResult probe;
  // Uses RunProgram and looks at the exit code itself, because a failed import is an expected
  // outcome here that leads to a skip.
  if (!RunProgram({python, "-c", "import dbus, dbus.mainloop.glib; from gi.repository import GLib"},
                  ProgramOptions(), &probe)
           .ok() ||
      probe.exitCode != 0) {
    GTEST_SKIP() << "python3-dbus or python3-gi is not installed";
  }
  const std::string script = folder_.WriteFile("plasma_stand_in.py", kPlasmaStandIn);
  const std::string log = folder_ / "scripts.log";
  // Declared after the fixture's members, so it stops while the session bus still runs; closing
  // its stdin ends the Python main loop.
  BackgroundProgram shell;
  ASSERT_TRUE(shell.Start({python, script, log}));
  std::string ready;
  ASSERT_TRUE(shell.ReadLine(&ready));
  ASSERT_EQ(ready, "ready");

  // Both D-Bus tools, each alone on PATH; the path holds every character the script must escape.
  const std::string tricky = folder_.MakeFolder("壁紙 it's \"q\" \\ \u2028") + "/絵.png";
  std::ofstream(tricky) << "picture bytes";
  std::vector<std::string> expected;
  for (const char* tool : {"dbus-send", "gdbus"}) {
    // The lookup needs the full PATH. The override further down lives for one round only, so PATH
    // is restored before the next tool is sought.
    const std::optional<std::string> found = FindProgram(tool);
    if (!found) continue;
    SCOPED_TRACE(tool);
    const std::string bin = folder_.MakeFolder(std::string("bin-") + tool);
    // The folder holds a link to this one tool, which leaves SetWallpaper no other to fall back
    // on.
    ASSERT_EQ(::symlink(found->c_str(), (bin + "/" + tool).c_str()), 0);
    EnvironmentOverride path;
    path.Set("PATH", bin.c_str());
    WallpaperRequest request;
    request.path = tricky;
    const DesktopStatus status = SetWallpaper(Desktop::kPlasma, request);
    ASSERT_TRUE(status.ok()) << status.DebugString();
    // Expected scripts are collected in the order of the calls, two for each tool found, to be
    // compared with the log at the end.
    expected.push_back(PlasmaWallpaperScript(tricky));

    const std::string refused = folder_ / "refused.png";
    std::ofstream(refused) << "x";
    request.path = refused;
    const DesktopStatus error = SetWallpaper(Desktop::kPlasma, request);
    EXPECT_EQ(error.kind, DesktopErrorKind::kDesktopRefused) << error.DebugString();
    EXPECT_EQ(error.tool, tool);
    // The same text is expected for both tools, although dbus-send and gdbus word an error reply
    // differently on their output.
    EXPECT_EQ(error.detail,
              "org.freedesktop.DBus.Error.Failed: Error: wallpaper refused at line 5");
    expected.push_back(PlasmaWallpaperScript(refused));
  }
  // The check comes after the loop because a single tool is enough for the test to count.
  if (expected.empty()) GTEST_SKIP() << "neither dbus-send nor gdbus is installed";
  std::stringstream content;
  content << std::ifstream(log).rdbuf();
  // The log is split at 0x1E because a script may hold line breaks. Each script ends with that
  // byte, so no empty record follows the last.
  std::vector<std::string> scripts;
  std::string script_text;
  while (std::getline(content, script_text, '\x1e')) scripts.push_back(script_text);
  // Equality of the whole lists shows that every script arrived unchanged through each tool's
  // argument syntax and that no extra call was made.
  EXPECT_EQ(scripts, expected);
  // Stops the test here if nothing was logged, since scripts[0] is read next.
  ASSERT_FALSE(scripts.empty());
  // The comparison above takes both sides from PlasmaWallpaperScript, so a mistake in it would
  // pass; these two checks look at the script's text itself.
  EXPECT_NE(scripts[0].find("d.writeConfig(\"Image\", " + JavaScriptString(tricky) + ");"),
            std::string::npos)
      << scripts[0];
  EXPECT_NE(scripts[0].find("d.wallpaperPlugin !== \"org.kde.image\""), std::string::npos);
}

}  // namespace
}  // namespace tilora
