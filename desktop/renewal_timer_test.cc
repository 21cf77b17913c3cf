// Tests of the renewal timer: interval spans, the unit files (checked by systemd-analyze where it
// runs) and the systemctl calls, with a stand-in systemctl.

#include "desktop/renewal_timer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/test_session.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// Each row goes through ParseInterval and is compared in whole seconds. Units may follow each
// other with or without a space, and a fraction is scaled by its unit: "1.5h" gives 1.5 * 3600 =
// 5400. "1M" is a mean month of 30.4375 days, 30.4375 * 86400 = 2629800. Some refused rows are
// well formed but out of range: "59s" and the bare "30" are under a minute, "2y" is over a year.
TEST(IntervalTest, ParsesSystemdTimeSpansWithinLimits) {
  const struct {
    const char* text;
    long long seconds;  // -1: refused
  } cases[] = {
      {"30min", 1800},    {"1h", 3600},   {"1d", 86400},   {"1h 30min", 5400}, {"1h30min", 5400},
      {" 45 min ", 2700}, {"1.5h", 5400}, {"90", 90},      {"2w", 1209600},    {"1 hour", 3600},
      {"3 days", 259200}, {"60s", 60},    {"1M", 2629800}, {"120000ms", 120},  {"", -1},
      {"abc", -1},        {"59s", -1},    {"30", -1},      {"0", -1},          {"-5min", -1},
      {"1x", -1},         {"2y", -1},     {"1..5h", -1},   {"min", -1},        {"5min garbage", -1},
  };
  for (const auto& test : cases) {
    // A refused span is mapped to -1 so that one comparison covers both outcomes. No accepted span
    // can be mistaken for it, since the shortest one is 60 seconds.
    const std::optional<std::chrono::seconds> parsed = ParseInterval(test.text);
    EXPECT_EQ(parsed ? parsed->count() : -1, test.seconds) << "\"" << test.text << "\"";
  }
  EXPECT_EQ(FormatInterval(std::chrono::seconds(5400)), "1h 30min");
  EXPECT_EQ(FormatInterval(std::chrono::seconds(86400)), "1d");
  // One second in each unit from the largest down: 86400 + 3600 + 60 + 1 = 90061. Units that do
  // not occur are left out, as the two cases above show.
  EXPECT_EQ(FormatInterval(std::chrono::seconds(90061)), "1d 1h 1min 1s");
}

TEST(RenewalUnitsTest, ServiceRunsTheProgramWithEachArgumentQuoted) {
  RenewalTimer timer;
  timer.program = "/opt/tilora/bin/tilora-cli";
  // These arguments hold what systemd would otherwise interpret: a space splits words, '%' starts
  // a specifier and '$' a variable. The expected text therefore has "%%" and "$$" inside double
  // quotes, while the non-ASCII character passes through unchanged.
  timer.arguments = {"--source", "/home/u/絵 100%", "--desktop", "$x"};
  timer.description = "Tilora wallpaper";
  // The whole text is compared, so the order of sections and lines counts too. The
  // "--set-wallpaper" word is not among timer.arguments; RenewalServiceText puts it between the
  // program and the arguments.
  EXPECT_EQ(RenewalServiceText(timer),
            "[Unit]\n"
            "Description=Tilora wallpaper\n"
            "PartOf=graphical-session.target\n"
            "After=graphical-session.target\n"
            "\n"
            "[Service]\n"
            "Type=oneshot\n"
            "ExecStart=\"/opt/tilora/bin/tilora-cli\" \"--set-wallpaper\" \"--source\" "
            "\"/home/u/絵 100%%\" \"--desktop\" \"$$x\"\n");
}

TEST(RenewalUnitsTest, TimerCatchesUpAndSchedulesByTheClockWhereItCan) {
  // Intervals that divide an hour evenly, or are whole hours dividing a day, become clock
  // schedules: 600 seconds is every tenth minute, 21600 every sixth hour. 2700 and 5400 seconds
  // are neither, so they are expected as an OnActiveSec= and OnUnitActiveSec= pair, where the
  // first starts the count and the second repeats it.
  const struct {
    long long seconds;
    const char* schedule;
  } cases[] = {
      {1800, "OnCalendar=*-*-* *:00/30:00\n"},
      {600, "OnCalendar=*-*-* *:00/10:00\n"},
      {3600, "OnCalendar=*-*-* 00/1:00:00\n"},
      {21600, "OnCalendar=*-*-* 00/6:00:00\n"},
      {86400, "OnCalendar=daily\n"},
      {604800, "OnCalendar=weekly\n"},
      {2700, "OnActiveSec=45min\nOnUnitActiveSec=45min\n"},
      {5400, "OnActiveSec=1h 30min\nOnUnitActiveSec=1h 30min\n"},
  };
  for (const auto& test : cases) {
    RenewalTimer timer;
    timer.interval = std::chrono::seconds(test.seconds);
    // Only the schedule lines differ between cases. The description is left empty, so no
    // Description= line may appear under [Unit], and Unit= carries the default unit name.
    EXPECT_EQ(RenewalTimerText(timer), std::string("[Unit]\n"
                                                   "PartOf=graphical-session.target\n"
                                                   "After=graphical-session.target\n"
                                                   "\n"
                                                   "[Timer]\n") +
                                           test.schedule +
                                           "Persistent=true\n"
                                           "Unit=tilora-wallpaper.service\n"
                                           "\n"
                                           "[Install]\n"
                                           "WantedBy=timers.target graphical-session.target\n")
        << test.seconds;
  }
}

// A unit folder under a temporary XDG_CONFIG_HOME and a PATH holding a stand-in systemctl.
class RenewalTimerTest : public testing::Test {
 protected:
  void SetUp() override {
    // This map is what the timer functions are given as the session's environment; it does not
    // change the test process's own. DISPLAY and DBUS_SESSION_BUS_ADDRESS are its only session
    // variables, and the expected import-environment calls name exactly these two.
    environment_ = {{"XDG_CONFIG_HOME", folder_.MakeFolder("config")},
                    {"HOME", folder_.MakeFolder("home")},
                    {"DISPLAY", ":5"},
                    {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/bus"}};
    // Where the units must land for the XDG_CONFIG_HOME above. The folder is not made here,
    // because WriteRenewalTimer has to create it.
    unitFolder_ = folder_ / "config/systemd/user";
    tools_.emplace(folder_.MakeFolder("bin"));
    // The program is a real file and made executable, because systemd-analyze complains about an
    // ExecStart= it cannot execute and the verification test expects no output at all.
    timer_.program = folder_.WriteFile("tilora-cli", "#!/bin/sh\n");
    ::chmod(timer_.program.c_str(), 0755);
    // A space, non-ASCII text, '%' and '$' take part in each test that writes timer_, so a quoting
    // mistake shows up both when the units are verified and when they are read back.
    timer_.arguments = {"--source", folder_ / "写真 a", "--output", "100% $HOME"};
    timer_.interval = std::chrono::seconds(1800);
  }

  // A file that cannot be opened reads as "", the same as an empty one, so a comparison with
  // non-empty text also proves that the file exists.
  static std::string Read(const std::string& path) {
    std::stringstream content;
    content << std::ifstream(path).rdbuf();
    return content.str();
  }

  // Declared first and so destroyed last: the folder that tools_ works in lies inside this one.
  TempFolder folder_;
  Environment environment_;
  std::string unitFolder_;
  // Optional because its folder is only made in SetUp, which constructs it in place.
  std::optional<StandInPrograms> tools_;
  RenewalTimer timer_;
};

TEST_F(RenewalTimerTest, WritesBothUnitsIntoTheUserFolder) {
  std::vector<std::string> paths;
  const DesktopStatus status = WriteRenewalTimer(timer_, environment_, &paths);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  // The order of the paths is fixed, service first and timer second; the two reads below rely on
  // it.
  EXPECT_EQ(paths, (std::vector<std::string>{unitFolder_ + "/tilora-wallpaper.service",
                                             unitFolder_ + "/tilora-wallpaper.timer"}));
  EXPECT_EQ(Read(paths[0]), RenewalServiceText(timer_));
  EXPECT_EQ(Read(paths[1]), RenewalTimerText(timer_));
  EXPECT_EQ(UserUnitFolder({{"HOME", "/home/u"}}), "/home/u/.config/systemd/user");
  // A relative XDG_CONFIG_HOME counts as unset, so the folder falls back to the one under HOME
  // instead of depending on the working directory.
  EXPECT_EQ(UserUnitFolder({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "relative"}}),
            "/home/u/.config/systemd/user");
}

TEST_F(RenewalTimerTest, RefusesWhatCannotBeWritten) {
  RenewalTimer timer = timer_;
  // One second below the shortest interval ParseInterval accepts. The struct can be filled without
  // that parser, so writing has to check the range itself.
  timer.interval = std::chrono::seconds(59);
  EXPECT_EQ(WriteRenewalTimer(timer, environment_).kind, DesktopErrorKind::kInvalidArgument);
  timer = timer_;
  // In turn a relative path, a single quote, a backslash and a line break. The last would end the
  // ExecStart= line early and begin another line in the unit.
  for (const char* program : {"tilora-cli", "/it's/cli", "/back\\slash", "/new\nline"}) {
    timer.program = program;
    EXPECT_EQ(WriteRenewalTimer(timer, environment_).kind, DesktopErrorKind::kInvalidArgument)
        << program;
  }
  timer = timer_;
  // The unit name becomes part of a file name, so a slash in it would place the files outside the
  // unit folder.
  timer.unitName = "../escape";
  EXPECT_EQ(WriteRenewalTimer(timer, environment_).kind, DesktopErrorKind::kInvalidArgument);
  // With an empty environment there is neither XDG_CONFIG_HOME nor HOME. The outer kind is only
  // kSystem; the nested status tells this case from a failed write.
  const DesktopStatus noFolder = WriteRenewalTimer(timer_, {});
  EXPECT_EQ(noFolder.kind, DesktopErrorKind::kSystem);
  EXPECT_EQ(noFolder.system.kind(), ErrorKind::kNotFound);
  // A file where the folder should be.
  const std::string blocked = folder_.WriteFile("blocked", "");
  // The folders systemd/user cannot be created below a regular file, so this fails while making
  // the folder, before a unit could be written.
  EXPECT_EQ(WriteRenewalTimer(timer_, {{"XDG_CONFIG_HOME", blocked}}).kind,
            DesktopErrorKind::kSystem);
}

TEST_F(RenewalTimerTest, UnitsPassSystemdVerification) {
  if (!FindProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
  // A private runtime folder, open to its owner only, keeps the manager that systemd-analyze sets
  // up away from the one of the real session.
  const std::string runtime = folder_.MakeFolder("runtime");
  ::chmod(runtime.c_str(), 0700);
  const ProgramOptions verifyOptions = [&] {
    ProgramOptions options;
    options.timeout = std::chrono::seconds(60);
    options.extraEnvironment = {{"XDG_CONFIG_HOME", folder_ / "config"},
                                {"XDG_RUNTIME_DIR", runtime}};
    return options;
  }();
  auto verify = [&](ProgramResult* result) {
    // The status only tells whether the program could be run; what it thought of the units is in
    // the result's exit code and stderr, which the callers check separately.
    return RunProgram(
        {"systemd-analyze", "verify", "--user", unitFolder_ + "/tilora-wallpaper.timer",
         unitFolder_ + "/tilora-wallpaper.service"},
        verifyOptions, result);
  };
  // One interval for each form of schedule: minutes, every hour, several hours, daily, weekly and
  // the OnActiveSec= pair. Each round overwrites the units of the one before.
  for (const long long seconds : {1800LL, 3600LL, 21600LL, 86400LL, 604800LL, 5400LL}) {
    SCOPED_TRACE(seconds);
    timer_.interval = std::chrono::seconds(seconds);
    ASSERT_TRUE(WriteRenewalTimer(timer_, environment_).ok());
    ProgramResult result;
    ASSERT_TRUE(verify(&result).ok());
    // Having the tool installed is not enough, since it may be unable to set up a user manager
    // where the tests run. GTEST_SKIP returns from the whole test, so the path check after the
    // loop is left out as well.
    if (result.errors.find("Failed to initialize manager") != std::string::npos) {
      GTEST_SKIP() << "systemd-analyze cannot run a user manager here: " << result.errors;
    }
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    // Stderr must be empty too, so that a mere warning about a unit also fails the test.
    EXPECT_EQ(result.errors, "");
  }
  // systemd reads the program's path back exactly: spaces, '%' and '$' included.
  timer_.program = folder_ / "no such dir/100% $HOME 壁紙";
  ASSERT_TRUE(WriteRenewalTimer(timer_, environment_).ok());
  ProgramResult result;
  ASSERT_TRUE(verify(&result).ok());
  // The path does not exist, and the complaint about it shows how systemd understood ExecStart=.
  // An undoubled '%' or '$', or a missing quote, would make the path in the message differ from
  // timer_.program.
  EXPECT_NE(result.errors.find("Command " + timer_.program + " is not executable"),
            std::string::npos)
      << result.errors;
}

TEST_F(RenewalTimerTest, EnablesThroughARunningUserManager) {
  tools_->Add("systemctl");
  EnvironmentOverride path;
  path.Set("PATH", tools_->folder().c_str());
  ASSERT_TRUE(WriteRenewalTimer(timer_, environment_).ok());
  TimerActivation activation;
  const DesktopStatus status = EnableRenewalTimer(timer_, environment_, &activation);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  EXPECT_TRUE(activation.userManagerRunning);
  EXPECT_TRUE(activation.commandsToRun.empty());
  // The order matters. The first call asks whether a manager runs. The variables are imported
  // before `enable --now` starts the timer, since its service takes its environment from the
  // manager, and the reload lets the manager see the newly written units. HOME and XDG_CONFIG_HOME
  // are set as well but are not session variables, so they are not imported.
  EXPECT_EQ(
      tools_->Calls(),
      (Calls{{"systemctl", "--user", "show-environment"},
             {"systemctl", "--user", "import-environment", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"},
             {"systemctl", "--user", "daemon-reload"},
             {"systemctl", "--user", "enable", "--now", "tilora-wallpaper.timer"}}));

  // Removing: disabled, then the units and the links enabling made are gone.
  for (const char* wants : {"timers.target.wants", "graphical-session.target.wants"}) {
    const std::string folder = unitFolder_ + "/" + wants;
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(unitFolder_ + "/tilora-wallpaper.timer",
                                    folder + "/tilora-wallpaper.timer");
  }
  ::unlink(tools_->log().c_str());
  ASSERT_TRUE(RemoveRenewalTimer("tilora-wallpaper", environment_, &activation).ok());
  // The log was deleted just before, so these are the calls of the removal alone. Disabling comes
  // while the unit file is still there, and the reload comes last so that the manager forgets the
  // units.
  EXPECT_EQ(tools_->Calls(),
            (Calls{{"systemctl", "--user", "show-environment"},
                   {"systemctl", "--user", "disable", "--now", "tilora-wallpaper.timer"},
                   {"systemctl", "--user", "daemon-reload"}}));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(unitFolder_)) {
    // Empty folders may stay behind. A link whose target is gone is no directory, so a forgotten
    // .wants link would be listed here.
    if (!entry.is_directory()) left.push_back(entry.path().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{});
  // Removing again finds nothing to remove and is no error.
  EXPECT_TRUE(RemoveRenewalTimer("tilora-wallpaper", environment_, &activation).ok());
}

TEST_F(RenewalTimerTest, WithoutAUserManagerReturnsTheCommandsToRun) {
  tools_->Add("systemctl", "", 1, "Failed to connect to bus: No medium found\n");
  EnvironmentOverride path;
  path.Set("PATH", tools_->folder().c_str());
  TimerActivation activation;
  // No units were written in this test: without a manager the call only puts commands together,
  // and still succeeds.
  ASSERT_TRUE(EnableRenewalTimer(timer_, environment_, &activation).ok());
  EXPECT_FALSE(activation.userManagerRunning);
  // The same commands in the same order as with a running manager, less the initial question, so
  // that the user can run them one after another.
  EXPECT_EQ(
      activation.commandsToRun,
      (Calls{{"systemctl", "--user", "import-environment", "DISPLAY", "DBUS_SESSION_BUS_ADDRESS"},
             {"systemctl", "--user", "daemon-reload"},
             {"systemctl", "--user", "enable", "--now", "tilora-wallpaper.timer"}}));
  // After the failed question systemctl is not called again.
  EXPECT_EQ(tools_->Calls(), (Calls{{"systemctl", "--user", "show-environment"}}));
}

TEST_F(RenewalTimerTest, NoSessionVariablesMeansNoImport) {
  tools_->Add("systemctl", "", 1);
  EnvironmentOverride path;
  path.Set("PATH", tools_->folder().c_str());
  TimerActivation activation;
  // HOME is no session variable, so there is nothing to import. The command has to be dropped
  // altogether, because import-environment without names would import the whole environment.
  ASSERT_TRUE(EnableRenewalTimer(timer_, {{"HOME", "/home/u"}}, &activation).ok());
  EXPECT_EQ(activation.commandsToRun,
            (Calls{{"systemctl", "--user", "daemon-reload"},
                   {"systemctl", "--user", "enable", "--now", "tilora-wallpaper.timer"}}));
}

TEST_F(RenewalTimerTest, AFailingSystemctlIsReported) {
  // show-environment succeeds, every later call fails.
  const std::string script = tools_->folder() + "/systemctl";
  // "$2" is the subcommand, since "$1" is --user. The temporary stream is closed at the end of
  // this statement, so the script is complete and no longer open for writing when it is run.
  std::ofstream(script) << "#!/bin/sh\n[ \"$2\" = show-environment ] && exit 0\n"
                           "echo 'Failed to enable unit: Unit file tilora-wallpaper.timer does "
                           "not exist.' >&2\nexit 1\n";
  ::chmod(script.c_str(), 0755);
  EnvironmentOverride path;
  path.Set("PATH", tools_->folder().c_str());
  TimerActivation activation;
  const DesktopStatus status = EnableRenewalTimer(timer_, environment_, &activation);
  EXPECT_EQ(status.kind, DesktopErrorKind::kToolFailed);
  EXPECT_EQ(status.tool, "systemctl");
  // The detail is systemctl's stderr without the line break that echo adds.
  EXPECT_EQ(status.detail,
            "Failed to enable unit: Unit file tilora-wallpaper.timer does not exist.");
  EXPECT_EQ(status.exitCode, 1);
}

// What a written timer reads back as: the interval of each schedule RenewalTimerText writes and
// the command, quoting and all; the manager's state and next run when it answers.
TEST_F(RenewalTimerTest, AWrittenTimerReadsBack) {
  // Covers both ways back to an interval: clock schedules such as 60 or 604800 seconds, and spans
  // such as 90061 seconds, which divides neither an hour nor a day. Reading must undo whatever
  // RenewalTimerText chose.
  for (const long long seconds :
       {60LL, 1800LL, 3600LL, 21600LL, 86400LL, 604800LL, 2700LL, 5400LL, 90061LL}) {
    SCOPED_TRACE(seconds);
    timer_.interval = std::chrono::seconds(seconds);
    ASSERT_TRUE(WriteRenewalTimer(timer_, environment_).ok());
    InstalledTimer installed;
    const DesktopStatus status =
        ReadRenewalTimer("tilora-wallpaper", environment_, false, &installed);
    ASSERT_TRUE(status.ok()) << status.DebugString();
    EXPECT_EQ(installed.interval, timer_.interval);
    // The expected words are the plain ones, with single '%' and '$', so reading has to undo the
    // doubling as well as the quotes.
    std::vector<std::string> command = {timer_.program, "--set-wallpaper"};
    command.insert(command.end(), timer_.arguments.begin(), timer_.arguments.end());
    EXPECT_EQ(installed.command, command);
    EXPECT_EQ(installed.timerPath, unitFolder_ + "/tilora-wallpaper.timer");
    EXPECT_FALSE(installed.managerAnswered);
  }
  // A schedule of another hand is shown as written, with no interval.
  folder_.WriteFile("config/systemd/user/tilora-wallpaper.timer",
                    "[Timer]\nOnCalendar=Mon *-*-* 09:00\n[Install]\nWantedBy=timers.target\n");
  // "%h" is a specifier that only systemd expands. The command is then reported as unread, an
  // empty list, rather than with a word that is not what would run.
  folder_.WriteFile("config/systemd/user/tilora-wallpaper.service",
                    "[Service]\nExecStart=/bin/x %h\n");
  InstalledTimer installed;
  ASSERT_TRUE(ReadRenewalTimer("tilora-wallpaper", environment_, false, &installed).ok());
  EXPECT_EQ(installed.interval, std::nullopt);
  EXPECT_EQ(installed.schedule, "OnCalendar=Mon *-*-* 09:00");
  EXPECT_EQ(installed.command, std::vector<std::string>{});

  // No timer: kNotFound.
  const DesktopStatus missing = ReadRenewalTimer("other", environment_, false, &installed);
  EXPECT_EQ(missing.kind, DesktopErrorKind::kSystem);
  EXPECT_EQ(missing.system.kind(), ErrorKind::kNotFound);
}

TEST_F(RenewalTimerTest, TheManagerTellsTheStateAndTheNextRun) {
  ASSERT_TRUE(WriteRenewalTimer(timer_, environment_).ok());
  EnvironmentOverride path;
  path.Set("PATH", tools_->folder().c_str());
  // A realtime next run is taken as systemctl writes it.
  tools_->Add("systemctl",
              "ActiveState=active\nUnitFileState=enabled\n"
              "NextElapseUSecRealtime=Fri 2026-12-18 14:00:00 UTC\nNextElapseUSecMonotonic=0\n");
  InstalledTimer installed;
  ASSERT_TRUE(ReadRenewalTimer("tilora-wallpaper", environment_, true, &installed).ok());
  EXPECT_TRUE(installed.managerAnswered);
  EXPECT_EQ(installed.activeState, "active");
  EXPECT_EQ(installed.unitFileState, "enabled");
  EXPECT_EQ(installed.nextRun, "Fri 2026-12-18 14:00:00 UTC");
  // Just one of nextRun and nextRunTime is filled. The realtime value is kept as text and not
  // parsed, and the monotonic 0 stands for no such run.
  EXPECT_EQ(installed.nextRunTime, std::nullopt);
  // A single `show` fetches all four properties, after the question whether a manager runs.
  EXPECT_EQ(tools_->Calls(), (Calls{{"systemctl", "--user", "show-environment"},
                                    {"systemctl", "--user", "show",
                                     "--property=ActiveState,UnitFileState,NextElapseUSecRealtime,"
                                     "NextElapseUSecMonotonic",
                                     "tilora-wallpaper.timer"}}));

  // A monotonic one (a span since boot) becomes a time: an hour from the boot time onwards.
  timespec now = {};
  ASSERT_EQ(::clock_gettime(CLOCK_MONOTONIC, &now), 0);
  // Rounds up to the next full hour since boot, so the run is always in the future. With 10000
  // seconds on the clock this is 2 + 1 = 3, and "3h 30min" is 12600, which lies 2600 seconds
  // ahead.
  const long long hoursAhead = now.tv_sec / 3600 + 1;
  tools_->Add("systemctl",
              "ActiveState=active\nNextElapseUSecRealtime=n/a\n"
              "NextElapseUSecMonotonic=" +
                  std::to_string(hoursAhead) + "h 30min\n");
  ASSERT_TRUE(ReadRenewalTimer("tilora-wallpaper", environment_, true, &installed).ok());
  // The same struct is passed again, so this also shows that the text of the earlier read is
  // cleared.
  EXPECT_EQ(installed.nextRun, "");
  ASSERT_TRUE(installed.nextRunTime.has_value());
  const auto ahead = *installed.nextRunTime - std::chrono::system_clock::now();
  const long long expected = hoursAhead * 3600 + 1800 - now.tv_sec;
  // The monotonic clock was read before the call and the system clock after it, so the two sides
  // differ by the time spent between; a minute of tolerance absorbs this on a slow machine.
  EXPECT_NEAR(std::chrono::duration<double>(ahead).count(), expected, 60.0);

  // An inactive timer has no next run; a manager that does not answer tells nothing.
  tools_->Add("systemctl", "ActiveState=inactive\nNextElapseUSecRealtime=\n");
  ASSERT_TRUE(ReadRenewalTimer("tilora-wallpaper", environment_, true, &installed).ok());
  EXPECT_EQ(installed.activeState, "inactive");
  EXPECT_EQ(installed.nextRun, "");
  // The time from the monotonic read above must not survive into this one.
  EXPECT_EQ(installed.nextRunTime, std::nullopt);
  tools_->Add("systemctl", "", 1, "Failed to connect to bus: No medium found\n");
  ASSERT_TRUE(ReadRenewalTimer("tilora-wallpaper", environment_, true, &installed).ok());
  EXPECT_TRUE(installed.managerAsked);
  EXPECT_FALSE(installed.managerAnswered);
  // The interval comes from the unit file, so it is known even when the manager is silent;
  // managerAsked and managerAnswered together tell this case from one where nobody asked.
  EXPECT_EQ(installed.interval, timer_.interval);
}

// A timer that cannot be disabled keeps its files, so that removing can be tried again; a timer
// whose files went but which still runs is stopped; without a manager the commands to stop it
// are returned, and only when there was a timer.
TEST_F(RenewalTimerTest, RemovingStopsTheTimerOrSaysHow) {
  EnvironmentOverride path;
  path.Set("PATH", tools_->folder().c_str());
  ASSERT_TRUE(WriteRenewalTimer(timer_, environment_).ok());
  // The manager answers but refuses everything else, so the removal fails at `disable`, before it
  // has deleted a file.
  tools_->AddScript("systemctl",
                    "[ \"$2\" = show-environment ] && exit 0\n"
                    "echo 'Failed to disable unit: Access denied' >&2; exit 1");
  TimerActivation activation;
  DesktopStatus status = RemoveRenewalTimer("tilora-wallpaper", environment_, &activation);
  EXPECT_EQ(status.kind, DesktopErrorKind::kToolFailed);
  EXPECT_EQ(status.detail, "Failed to disable unit: Access denied");
  EXPECT_TRUE(std::filesystem::exists(unitFolder_ + "/tilora-wallpaper.timer"));

  // The files gone by another hand, the timer still loaded: stopped.
  std::filesystem::remove(unitFolder_ + "/tilora-wallpaper.timer");
  std::filesystem::remove(unitFolder_ + "/tilora-wallpaper.service");
  tools_->Add("systemctl");
  ::unlink(tools_->log().c_str());
  ASSERT_TRUE(RemoveRenewalTimer("tilora-wallpaper", environment_, &activation).ok());
  // No file is left, so it is the successful `stop` alone that makes the timer count as found.
  EXPECT_TRUE(activation.found);
  // `stop` takes the place of `disable --now`, which needs the unit file.
  EXPECT_EQ(tools_->Calls(), (Calls{{"systemctl", "--user", "show-environment"},
                                    {"systemctl", "--user", "stop", "tilora-wallpaper.timer"},
                                    {"systemctl", "--user", "daemon-reload"}}));
  // Not loaded either: nothing was there.
  tools_->AddScript("systemctl", "[ \"$2\" = stop ] && exit 5; exit 0");
  // Here `stop` exits with 5, which is taken as a timer that is not loaded and not as a failure:
  // the status stays ok and found is false.
  ASSERT_TRUE(RemoveRenewalTimer("tilora-wallpaper", environment_, &activation).ok());
  EXPECT_FALSE(activation.found);

  tools_->Add("systemctl", "", 1, "Failed to connect to bus: No medium found\n");
  ASSERT_TRUE(RemoveRenewalTimer("tilora-wallpaper", environment_, &activation).ok());
  EXPECT_FALSE(activation.found);
  // With neither files nor a manager there is no sign of a timer, so the user is not told to run
  // anything.
  EXPECT_EQ(activation.commandsToRun, Calls{});
  ASSERT_TRUE(WriteRenewalTimer(timer_, environment_).ok());
  ASSERT_TRUE(RemoveRenewalTimer("tilora-wallpaper", environment_, &activation).ok());
  EXPECT_TRUE(activation.found);
  EXPECT_FALSE(std::filesystem::exists(unitFolder_ + "/tilora-wallpaper.timer"));
  // The files are deleted even without a manager. The user is left to stop a timer that may still
  // be loaded, not to disable it, since its unit file is already gone.
  EXPECT_EQ(activation.commandsToRun,
            (Calls{{"systemctl", "--user", "stop", "tilora-wallpaper.timer"},
                   {"systemctl", "--user", "daemon-reload"}}));
}

}  // namespace
}  // namespace tilora
