// tilora-cli putting its wallpaper on a desktop: GNOME's settings on a private session bus, a
// virtual X display with one or two monitors, stand-ins for swaymsg, the user's own setter and
// systemctl. Each test clears the session's variables first and sets only what it needs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "compose/test_pictures.h"
#include "desktop/quoting.h"
#include "desktop/test_session.h"
#include "imagelib/imagelib.h"
#include "testsupport/run_fixtures.h"

#ifndef TILORA_CLI_PATH
#error "TILORA_CLI_PATH must name the built tilora-cli"
#endif

namespace tilora {
namespace {

using Calls = std::vector<std::vector<std::string>>;
using testing_support::WriteSolidPicture;

struct CliRun {
  int exitCode = -1;
  std::vector<std::string> lines;  // stdout
  std::string err;
};

// "WxH" of the picture at |path|; "" when it does not load.
std::string PictureSize(const std::string& path) {
  ImageHandle image = 0;
  if (!LoadPicture(path, &image) || image == 0) return "";
  BitmapInfoHeader header;
  const bool known = ImgGetHeader(image, &header);
  ImgFree(image);
  return known ? std::to_string(header.width) + "x" + std::to_string(std::abs(header.height)) : "";
}

class DesktopCliTest : public RunFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
          "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "SWAYSOCK", "HYPRLAND_INSTANCE_SIGNATURE"}) {
      environment_.Set(name, nullptr);
    }
    // The messages these tests compare are the English ones. LC_MESSAGES, not LC_ALL: the shell
    // of a stand-in program warns about an LC_ALL whose locale is not installed.
    environment_.Set("LC_ALL", nullptr);
    environment_.Set("LC_MESSAGES", "en_US.UTF-8");
    // A folder name with a space and Japanese letters, as a file URI and a unit file must carry.
    output_ = root_.MakeFolder("壁紙 フォルダ");
    config_ = root_.WriteFile("config.ini", "");
    WriteSolidPicture(source_ + "/a.bmp", 60, 40, Bgr{10, 200, 30});
    WriteSolidPicture(source_ + "/b.bmp", 50, 70, Bgr{200, 20, 90});
  }

  // The arguments of a run over the test folders (BMP, the default size), then |more|.
  std::vector<std::string> Arguments(const std::vector<std::string>& more) const {
    std::vector<std::string> arguments = {"--config", config_, "--background-dir", program_,
                                          "--source", source_, "--output",         output_,
                                          "--seed",   "7",     "--format",         "BMP"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  static CliRun Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {TILORA_CLI_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProgramOptions options;
    options.timeout = std::chrono::seconds(120);
    ProgramResult result;
    const DesktopStatus status = RunProgram(command, options, &result);
    EXPECT_TRUE(status.ok()) << status.DebugString();
    CliRun run;
    run.exitCode = result.exitCode;
    run.err = result.errors;
    std::size_t start = 0;
    for (std::size_t end; (end = result.output.find('\n', start)) != std::string::npos;
         start = end + 1) {
      run.lines.push_back(result.output.substr(start, end - start));
    }
    return run;
  }

  EnvironmentOverride environment_;
  std::string config_;
  StandInPrograms tools_{root_.MakeFolder("bin")};
};

TEST_F(DesktopCliTest, GnomeGetsTheLastWallpapersUriInBothKeys) {
  PrivateSession session;
  const std::string reason = session.Start(root_.MakeFolder("session"));
  if (!reason.empty()) GTEST_SKIP() << reason;
  if (!FindProgram("gsettings")) GTEST_SKIP() << "gsettings is not installed";
  if (TrimmedOutputOf({"gsettings", "list-schemas"}).find("org.gnome.desktop.background") ==
      std::string::npos) {
    GTEST_SKIP() << "gsettings-desktop-schemas is not installed";
  }
  environment_.Set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  const CliRun run = Run(Arguments({"--set-wallpaper", "--count", "2", "--quiet"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.lines.size(), 2u);
  const std::string uri = GVariantString(FileUri(run.lines[1]));  // in single quotes
  for (const char* key : {"picture-uri", "picture-uri-dark"}) {
    EXPECT_EQ(TrimmedOutputOf({"gsettings", "get", "org.gnome.desktop.background", key}), uri)
        << key;
  }
  EXPECT_EQ(
      TrimmedOutputOf({"gsettings", "get", "org.gnome.desktop.background", "picture-options"}),
      "'zoom'");
}

TEST_F(DesktopCliTest, SizeScreenIsThePrimaryScreensSize) {
  // Without a display there is nothing to measure: a usage error, and no file.
  CliRun run = Run(Arguments({"--size", "screen", "--quiet"}));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "tilora-cli: --size screen: cannot measure the screens: no display: DISPLAY is not "
            "set, nor WAYLAND_DISPLAY of sway or Hyprland\n");
  EXPECT_TRUE(run.lines.empty());
  EXPECT_TRUE(FileNames(output_).empty());

  VirtualDisplay display;
  const std::string reason = display.Start(1600, 904);
  if (!reason.empty()) GTEST_SKIP() << reason;
  run = Run(Arguments({"--size", "screen", "--quiet"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(PictureSize(run.lines[0]), "1600x904");
}

TEST_F(DesktopCliTest, TwoMonitorsGetAWallpaperEachOrOneSpanningBoth) {
  VirtualDisplay display;
  const std::string reason = display.Start(1600, 720);
  if (!reason.empty()) GTEST_SKIP() << reason;
  if (!FindProgram("xrandr")) GTEST_SKIP() << "xrandr is not installed";
  // The right-hand monitor is the primary one.
  ASSERT_TRUE(RunProgramChecked({"xrandr", "--setmonitor", "left", "640/169x480/127+0+0", "screen"},
                                ProgramOptions())
                  .ok());
  ASSERT_TRUE(
      RunProgramChecked({"xrandr", "--setmonitor", "*right", "960/254x720/190+640+0", "none"},
                        ProgramOptions())
          .ok());

  // --per-monitor: two runs sharing one time stamp, the primary first; the user's setter takes one
  // picture, so it gets the primary monitor's last one.
  tools_.Add("setter");
  CliRun run = Run(
      Arguments({"--per-monitor", "--count", "2", "--set-command", tools_.folder() + "/setter"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(run.lines.size(), 4u) << run.err;
  const std::string stamp = run.lines[0].substr(0, run.lines[0].rfind('_') + 1);
  const std::string expected[][2] = {{"000-right.bmp", "960x720"},
                                     {"001-right.bmp", "960x720"},
                                     {"000-left.bmp", "640x480"},
                                     {"001-left.bmp", "640x480"}};
  for (std::size_t index = 0; index < 4; ++index) {
    EXPECT_EQ(run.lines[index], stamp + expected[index][0]);
    EXPECT_EQ(PictureSize(run.lines[index]), expected[index][1]) << run.lines[index];
  }
  EXPECT_EQ(FileNames(output_).size(), 4u);
  EXPECT_EQ(tools_.Calls(), (Calls{{"setter", run.lines[1]}}));
  EXPECT_NE(run.err.find("tilora-cli: command takes one picture for all monitors: set the primary "
                         "monitor's, " +
                         run.lines[1] + "\n"),
            std::string::npos)
      << run.err;

  // --span: one wallpaper of the box round both, on the root window of this plain X display.
  run = Run(Arguments({"--span", "--quiet"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(PictureSize(run.lines[0]), "1600x720");
  if (FindProgram("xprop")) {
    EXPECT_NE(TrimmedOutputOf({"xprop", "-root", "_XROOTPMAP_ID"}).find("pixmap id"),
              std::string::npos);
  }
}

TEST_F(DesktopCliTest, SwayGetsAWallpaperOnEachOutput) {
  HeadlessSway sway;
  const std::string reason = sway.Start(root_.path(), {"320x240", "160x120"});
  if (!reason.empty()) GTEST_SKIP() << reason;
  environment_.Set("XDG_CURRENT_DESKTOP", "sway");
  CliRun run = Run(Arguments({"--per-monitor", "--quiet", "--format", "PNG"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_TRUE(run.lines[0].ends_with("-HEADLESS-1.png")) << run.lines[0];
  EXPECT_EQ(PictureSize(run.lines[0]), "320x240");
  EXPECT_TRUE(run.lines[1].ends_with("-HEADLESS-2.png")) << run.lines[1];
  EXPECT_EQ(PictureSize(run.lines[1]), "160x120");

  // --span: sway cannot span, and says so.
  run = Run(Arguments({"--span", "--format", "PNG"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("tilora-cli: sway cannot span a picture over the monitors: each monitor "
                         "shows it on its own\n"),
            std::string::npos)
      << run.err;

  // An output folder whose path sway's commands cannot carry is refused before anything is made.
  const std::string lines = root_.MakeFolder("two\nlines");
  std::vector<std::string> arguments = Arguments({"--set-wallpaper", "--quiet"});
  arguments.insert(arguments.end(), {"--output", lines});
  run = Run(arguments);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_TRUE(FileNames(lines).empty());
  EXPECT_EQ(run.err, "tilora-cli: cannot set a wallpaper (sway): '" + lines +
                         "' cannot be passed on; no wallpaper was made\n");
}

TEST_F(DesktopCliTest, TheUsersCommandGetsThePathAsItsLastArgument) {
  tools_.Add("setter");
  tools_.Add("failing", "", 3, "cannot reach the desktop\n");
  CliRun run = Run(Arguments({"--quiet", "--set-command",
                              "'" + tools_.folder() + "/setter' --mode \"a b\"", "--count", "3"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_EQ(run.lines.size(), 3u);
  EXPECT_EQ(tools_.Calls(), (Calls{{"setter", "--mode", "a b", run.lines[2]}}));

  run = Run(Arguments({"--quiet", "--set-command", tools_.folder() + "/failing"}));
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(run.lines[0]));
  EXPECT_NE(run.err.find("tilora-cli: cannot set " + run.lines[0] +
                         " as the wallpaper (command): " + tools_.folder() +
                         "/failing failed with exit status 3: cannot reach the "
                         "desktop\n"),
            std::string::npos)
      << run.err;
  // The hint offers the program's own setting, not the command that just failed.
  const std::string hint =
      "tilora-cli: the wallpaper file is kept; to let tilora-cli set it on the desktop itself, "
      "give --set-wallpaper or --set-wallpaper=NAME (gnome, cinnamon, mate, kde, xfce, lxqt, "
      "sway, hyprland, x11) in place of your own command\n";
  EXPECT_NE(run.err.find(hint), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("--set-command"), std::string::npos) << run.err;

  // A command that is not there stops the run before anything is made, with the same hint.
  run = Run(Arguments({"--quiet", "--set-command", "no-such-setter-here"}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_NE(run.err.find("to let tilora-cli set the wallpaper on the desktop itself, give "
                         "--set-wallpaper or --set-wallpaper=NAME ("),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("--set-command"), std::string::npos) << run.err;
}

// A desktop that cannot be reached is found before anything is made: the timer's runs write
// nothing while no session is up.
TEST_F(DesktopCliTest, AnUnreachableDesktopStopsTheRunBeforeAnythingIsMade) {
  const struct Case {
    std::vector<std::string> arguments;
    Environment environment;  // set over the cleared session; PATH: the stand-ins' empty folder
    std::string reason;
    bool choose;  // the hint to choose a desktop follows
  } cases[] = {
      {{"--set-wallpaper"},
       {},
       "cannot set a wallpaper: no known desktop found (tried XDG_CURRENT_DESKTOP unset; "
       "DESKTOP_SESSION unset; WAYLAND_DISPLAY unset; SWAYSOCK unset; "
       "HYPRLAND_INSTANCE_SIGNATURE unset; DISPLAY unset); no wallpaper was made\n",
       true},
      {{"--set-wallpaper"},
       {{"XDG_CURRENT_DESKTOP", "Enlightenment"}},
       "no known desktop found (tried XDG_CURRENT_DESKTOP=Enlightenment;",
       true},
      // An unknown compositor's Xwayland root is nobody's desktop.
      {{"--set-wallpaper"},
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}},
       "no known desktop found (tried XDG_CURRENT_DESKTOP unset; DESKTOP_SESSION unset; "
       "WAYLAND_DISPLAY=wayland-0;",
       true},
      {{"--set-wallpaper=GNOME"},
       {{"PATH", ""}},
       "cannot set a wallpaper (gnome): gsettings is not installed; no wallpaper was made\n",
       true},
      {{"--set-wallpaper"},
       {{"XDG_CURRENT_DESKTOP", "KDE"}, {"PATH", ""}},
       "(kde): none of dbus-send, gdbus, qdbus is installed",
       true},
      {{"--set-wallpaper"},
       {{"XDG_CURRENT_DESKTOP", "MATE"}},
       "cannot set a wallpaper (mate): no D-Bus session bus (not run inside a desktop session); "
       "no wallpaper was made\n",
       false},
      {{"--set-wallpaper=x11"},
       {{"DISPLAY", ":4711"}},
       "cannot set a wallpaper (x11): cannot open the display :4711; no wallpaper was made\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments) + c.reason);
    EnvironmentOverride environment;
    environment.Set("XDG_RUNTIME_DIR", root_.path().c_str());
    for (const auto& [name, value] : c.environment) {
      environment.Set(name, name == "PATH" ? tools_.folder().c_str() : value.c_str());
    }
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("--quiet");
    const CliRun run = Run(Arguments(arguments));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.lines.empty());
    EXPECT_TRUE(FileNames(output_).empty());
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("--set-wallpaper=NAME (gnome, cinnamon, mate, kde, xfce, lxqt, sway, "
                           "hyprland, x11) or set the wallpaper with a command of your own, "
                           "--set-command CMD\n") != std::string::npos,
              c.choose)
        << run.err;
  }
}

// The timer's tests: a home, unit folder and runtime folder of their own, and a stand-in systemctl
// ahead of the real one on PATH.
class TimerCliTest : public DesktopCliTest {
 protected:
  void SetUp() override {
    DesktopCliTest::SetUp();
    const std::string config = root_.MakeFolder("config");
    runtime_ = root_.MakeFolder("runtime");
    ::chmod(runtime_.c_str(), 0700);
    environment_.Set("HOME", root_.MakeFolder("home").c_str());
    environment_.Set("XDG_CONFIG_HOME", config.c_str());
    environment_.Set("XDG_RUNTIME_DIR", runtime_.c_str());
    environment_.Set("DISPLAY", ":55");
    environment_.Set("PATH", (tools_.folder() + ":/usr/bin:/bin").c_str());
    units_ = config + "/systemd/user/tilora-wallpaper";
    install_ = {"--config", config_,    "--install-timer", "1h",           "--source",
                source_,    "--output", output_,           "--per-monitor"};
  }

  std::string runtime_;
  std::string units_;  // the units' path without .service or .timer
  std::vector<std::string> install_;
};

TEST_F(TimerCliTest, TheUnitsPassSystemdAnalyze) {
  if (!FindProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  tools_.Add("systemctl", "", 1);
  const CliRun run = Run(install_);
  ASSERT_EQ(run.exitCode, 1) << run.err;  // written, not enabled: no manager answers
  ASSERT_TRUE(std::filesystem::exists(units_ + ".timer")) << run.err;
  ProgramResult verified;
  ASSERT_TRUE(
      RunProgram({"systemd-analyze", "verify", "--user", units_ + ".timer", units_ + ".service"},
                 ProgramOptions(), &verified)
          .ok());
  if (verified.errors.find("Failed to initialize manager") != std::string::npos) {
    GTEST_SKIP() << "systemd-analyze cannot run a user manager here: " << verified.errors;
  }
  EXPECT_EQ(verified.exitCode, 0) << verified.errors;
  EXPECT_EQ(verified.errors, "");
}

TEST_F(TimerCliTest, TheTimerIsInstalledAndRemoved) {
  const std::string& units = units_;
  const std::vector<std::string>& install = install_;

  // A folder the timer's every run would fail on is refused before anything is written.
  CliRun run = Run({"--config", config_, "--install-timer", "1h", "--source", root_ / "missing",
                    "--output", output_});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("the source folder does not exist"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(units + ".service"));

  // No user manager answers: the units are written, the commands left to the user, and the
  // timer, not enabled, is no success.
  tools_.Add("systemctl", "", 1, "Failed to connect to bus: No medium found\n");
  run = Run(install);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.lines, (std::vector<std::string>{units + ".service", units + ".timer"}));
  EXPECT_EQ(
      run.err,
      "tilora-cli: no systemd user manager answers, so the timer's files are written but "
      "the timer is not enabled; in your desktop session, run:\n"
      "  systemctl --user import-environment DISPLAY\n"
      "  systemctl --user daemon-reload\n"
      "  systemctl --user enable --now tilora-wallpaper.timer\n"
      "tilora-cli: the timer keeps the newest 50 wallpapers in the output folder (--keep 50); "
      "give --keep N to change that, --keep 0 to keep all\n");
  const std::string service = FileBytes(units + ".service");
  EXPECT_NE(
      service.find("ExecStart=" + SystemdProgramWord(TILORA_CLI_PATH) + " \"--set-wallpaper\" " +
                   SystemdWord("--config=" + config_) + " " + SystemdWord("--source=" + source_) +
                   " " + SystemdWord("--output=" + output_) + " \"--per-monitor\" \"--keep=50\" \"--quiet\"\n"),
      std::string::npos)
      << service;
  EXPECT_NE(FileBytes(units + ".timer").find("OnCalendar=*-*-* 00/1:00:00\n"), std::string::npos);

  // Shown from the files, the manager's silence said.
  run = Run({"--show-timer"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{
                "tilora-wallpaper.timer: a new wallpaper every 1h",
                "  command: " +
                    CommandLineText({TILORA_CLI_PATH, "--set-wallpaper", "--config=" + config_,
                                     "--source=" + source_, "--output=" + output_, "--per-monitor",
                                     "--keep=50", "--quiet"}),
                "  files: " + units + ".timer, " + units + ".service"}));
  EXPECT_EQ(run.err,
            "tilora-cli: no systemd user manager answers: shown from the timer's files; whether "
            "the timer runs and when it runs next are not known\n");

  // Removed without a manager: the files go, and stopping a timer that may run is left to the
  // user.
  run = Run({"--remove-timer"});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(run.err,
            "tilora-cli: no systemd user manager answers, so the timer's files are removed but a "
            "timer running is not stopped; in your desktop session, run:\n"
            "  systemctl --user stop tilora-wallpaper.timer\n"
            "  systemctl --user daemon-reload\n");
  EXPECT_FALSE(std::filesystem::exists(units + ".service"));
  EXPECT_FALSE(std::filesystem::exists(units + ".timer"));
  run = Run({"--show-timer"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "tilora-cli: no timer is installed (" + units + ".timer does not exist)\n");

  // A running user manager enables and disables the timer itself.
  tools_.Add("systemctl");
  const std::size_t before = tools_.Calls().size();
  run = Run(install);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "tilora-cli: installed tilora-wallpaper.timer: a new wallpaper every 1h\n"
            "tilora-cli: the timer keeps the newest 50 wallpapers in the output folder (--keep 50); "
            "give --keep N to change that, --keep 0 to keep all\n");
  run = Run({"--remove-timer"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "tilora-cli: removed tilora-wallpaper.timer\n");
  const Calls calls = tools_.Calls();
  EXPECT_EQ(Calls(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
            (Calls{{"systemctl", "--user", "show-environment"},
                   {"systemctl", "--user", "import-environment", "DISPLAY"},
                   {"systemctl", "--user", "daemon-reload"},
                   {"systemctl", "--user", "enable", "--now", "tilora-wallpaper.timer"},
                   {"systemctl", "--user", "show-environment"},
                   {"systemctl", "--user", "disable", "--now", "tilora-wallpaper.timer"},
                   {"systemctl", "--user", "daemon-reload"}}));
  EXPECT_FALSE(std::filesystem::exists(units + ".service"));
}

// A second timer says what it replaced; --show-timer tells the manager's state and next run.
TEST_F(TimerCliTest, ReplacingAndShowingTheTimer) {
  tools_.AddScript("systemctl",
                   "[ \"$2\" = show ] && printf 'ActiveState=active\\nUnitFileState=enabled\\n"
                   "NextElapseUSecRealtime=Fri 2026-12-18 14:00:00 UTC\\n'; exit 0");
  CliRun run = Run({"--config", config_, "--install-timer", "30min", "--source", source_,
                    "--output", output_, "--keep", "5", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  run = Run({"--config", config_, "--install-timer", "1d", "--source", source_, "--output", output_,
             "--keep", "5"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string oldCommand =
      CommandLineText({TILORA_CLI_PATH, "--set-wallpaper", "--config=" + config_,
                       "--source=" + source_, "--output=" + output_, "--keep=5", "--quiet"});
  EXPECT_EQ(run.err, "tilora-cli: replaced the timer that ran every 30min: " + oldCommand +
                         "\ntilora-cli: installed tilora-wallpaper.timer: a new wallpaper every "
                         "1d\n");

  run = Run({"--show-timer"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.lines,
            (std::vector<std::string>{
                "tilora-wallpaper.timer: a new wallpaper every 1d",
                "  command: " + CommandLineText({TILORA_CLI_PATH, "--set-wallpaper",
                                                 "--config=" + config_, "--source=" + source_,
                                                 "--output=" + output_, "--keep=5", "--quiet"}),
                "  state: active, enabled", "  next run: Fri 2026-12-18 14:00:00 UTC",
                "  files: " + units_ + ".timer, " + units_ + ".service"}));
}

// A seeded timer would renew the wallpaper with the same picture each time: refused, nothing
// written.
TEST_F(TimerCliTest, ASeedIsRefusedWithTheTimer) {
  tools_.Add("systemctl");
  std::vector<std::string> arguments = install_;
  arguments.insert(arguments.end(), {"--seed", "42"});
  const CliRun run = Run(arguments);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "tilora-cli: --seed cannot go with --install-timer: every renewal would make the same "
            "picture\nTry 'tilora-cli --help'.\n");
  EXPECT_FALSE(std::filesystem::exists(units_ + ".service"));
  EXPECT_EQ(tools_.Calls(), Calls{});
}

// A run that draws nothing (no picture and no back.* loads) writes nothing, leaves the desktop
// and the older wallpapers alone and exits 1, naming the folder and why; a folder that is not
// there (a disk not mounted) as well. A background alone is still a wallpaper.
TEST_F(DesktopCliTest, ARunThatDrawsNothingWritesAndSetsNothing) {
  tools_.Add("setter");
  const std::string old1 = output_ + "/100101_000000_000.bmp";
  const std::string old2 = output_ + "/100102_000000_000.bmp";
  WriteSolidPicture(old1, 8, 8, Bgr{1, 2, 3});
  WriteSolidPicture(old2, 8, 8, Bgr{1, 2, 3});
  const std::string empty = root_.MakeFolder("empty");
  const std::string mountPoint = root_.MakeFolder("media/usb");
  const std::string texts = root_.MakeFolder("texts");
  root_.WriteFile("texts/a.txt", "not a picture\n");
  root_.WriteFile("texts/b.jpg", "not a picture either\n");
  const std::string damaged = root_.MakeFolder("damaged");
  WriteSolidPicture(damaged + "/cut.bmp", 40, 40, Bgr{9, 9, 9});
  std::filesystem::resize_file(damaged + "/cut.bmp", 30);  // inside its header
  root_.WriteFile("damaged/notes.txt", "notes\n");
  struct Case {
    std::string source;
    std::string err;
  } cases[] = {
      {empty, "tilora-cli: no picture loaded: the source folder " + empty +
                  " holds no file (is its disk or share mounted?); no wallpaper was made\n"},
      {mountPoint, "tilora-cli: no picture loaded: the source folder " + mountPoint +
                       " holds no file (is its disk or share mounted?); no wallpaper was made\n"},
      {root_ / "media/disk/Pictures",
       "tilora-cli: the source folder does not exist: " + root_ / "media/disk/Pictures" + "\n"},
      {texts, "tilora-cli: no picture loaded from the 2 files looked at in " + texts +
                  " (0 unreadable, 0 damaged pictures, the others no picture); no wallpaper "
                  "was made\n"},
      {damaged, "tilora-cli: no picture loaded from the 2 files looked at in " + damaged +
                    " (0 unreadable, 1 damaged pictures, the others no picture); no wallpaper "
                    "was made\n"},
  };
  for (const Case& c : cases) {
    const CliRun run = Run(Arguments({"--quiet", "--keep", "1", "--count", "3", "--source",
                                      c.source, "--set-command", tools_.folder() + "/setter"}));
    EXPECT_EQ(run.exitCode, 1) << c.source;
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(run.lines.empty()) << c.source;
    EXPECT_EQ(FileNames(output_),
              (std::vector<std::string>{"100101_000000_000.bmp", "100102_000000_000.bmp"}))
        << c.source;
    EXPECT_TRUE(tools_.Calls().empty()) << c.source;
  }

  // A back.* picture makes a wallpaper of the background alone, said on stderr.
  WriteSolidPicture(program_ + "/back.bmp", 16, 16, Bgr{40, 80, 120});
  const CliRun run =
      Run(Arguments({"--quiet", "--source", empty, "--set-command", tools_.folder() + "/setter"}));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "tilora-cli: warning: no picture could be loaded; the wallpapers show the background "
            "alone\n");
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(tools_.Calls(), (Calls{{"setter", run.lines[0]}}));
}

}  // namespace
}  // namespace tilora
