// Renewal timer: unit texts, interval spans and systemctl.

#include "desktop/renewal_timer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/file_util.h"
#include "desktop/quoting.h"

namespace tilora {
namespace {

// Both limits, inclusive, are applied by ParseInterval to text and again by WriteRenewalTimer to a
// number that may not have come from text.
constexpr long long kMinimumSeconds = 60;
// 366 days, so a span of "1y", which counts as 31557600 seconds, still fits.
constexpr long long kMaximumSeconds = 366LL * 86400;

// The session variables the service needs, imported into the user manager's environment.
constexpr const char* kSessionVariables[] = {"DISPLAY",
                                             "WAYLAND_DISPLAY",
                                             "XAUTHORITY",
                                             "DBUS_SESSION_BUS_ADDRESS",
                                             "XDG_CURRENT_DESKTOP",
                                             "DESKTOP_SESSION",
                                             "SWAYSOCK",
                                             "HYPRLAND_INSTANCE_SIGNATURE"};

struct Unit {
  // Up to four spellings of one unit; unused places are nullptr and are skipped by UnitSeconds.
  const char* names[4];
  double seconds;
};

// systemd's time span units.
constexpr Unit kUnits[] = {
    {{"us", "usec", "µs", nullptr}, 1e-6},       {{"ms", "msec", nullptr, nullptr}, 1e-3},
    {{"s", "sec", "second", "seconds"}, 1},      {{"m", "min", "minute", "minutes"}, 60},
    {{"h", "hr", "hour", "hours"}, 3600},        {{"d", "day", "days", nullptr}, 86400},
    {{"w", "week", "weeks", nullptr}, 604800},   {{"M", "month", "months", nullptr}, 2629800},
    {{"y", "year", "years", nullptr}, 31557600},
};

// Names are compared with their case, which matters: "m" is a minute and "M" a month.
std::optional<double> UnitSeconds(const std::string& name) {
  if (name.empty()) return 1;  // a bare number is seconds
  for (const Unit& unit : kUnits) {
    for (const char* candidate : unit.names) {
      if (candidate != nullptr && name == candidate) return unit.seconds;
    }
  }
  // Plural forms systemd also takes.
  for (const char* plural : {"secs", "mins", "hrs", "usecs", "msecs"}) {
    // Drops the final 's' and looks the singular up in the table: "mins" becomes "min", 60
    // seconds. The singular forms are not in this list, so the call goes only one level deep.
    if (name == plural) return UnitSeconds(name.substr(0, name.size() - 1));
  }
  return std::nullopt;
}

// The seconds of a systemd time span ("1h 30min", "2d 3h 4.5s"; a bare number is seconds), or
// nullopt for text that is none.
std::optional<double> SpanSeconds(const std::string& text) {
  double total = 0;
  bool any = false;
  std::size_t position = 0;
  auto skipSpace = [&] {
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) ++position;
  };
  skipSpace();
  // Each round reads a number, optional blanks and an optional unit, and adds their product: "1h
  // 30min" gives 3600 + 1800 = 5400.
  while (position < text.size()) {
    const std::size_t numberStart = position;
    while (position < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[position])) || text[position] == '.')) {
      ++position;
    }
    const std::string number = text.substr(numberStart, position - numberStart);
    // At most one dot, and not a dot alone. Signs and exponents do not get this far, because the
    // scan above takes only digits and dots.
    if (number.empty() || number == "." || number.find('.') != number.rfind('.')) {
      return std::nullopt;
    }
    skipSpace();
    const std::size_t unitStart = position;
    // A unit ends at a digit or dot as well as at a blank, so "1h30min" needs no space. Other
    // bytes are taken as they come, which lets the two-byte "µ" through.
    while (position < text.size() && text[position] != ' ' && text[position] != '\t' &&
           !std::isdigit(static_cast<unsigned char>(text[position])) && text[position] != '.') {
      ++position;
    }
    // When another number or the end of the text follows, the unit is empty and the number counts
    // as seconds: "5 10" is 15.
    const std::optional<double> unit = UnitSeconds(text.substr(unitStart, position - unitStart));
    if (!unit) return std::nullopt;
    total += std::strtod(number.c_str(), nullptr) * *unit;
    // Ends the sum long before it could become infinite or too large for an integer; the limit is
    // far above the longest interval accepted.
    if (total > 1e12) return std::nullopt;
    any = true;
    skipSpace();
  }
  // Empty or blank text is no span, which differs from "0", a valid span of zero.
  if (!any) return std::nullopt;
  return total;
}

// Writes a temporary file beside the target and renames it over the target, so a reader finds
// either the old content or the complete new one. Being in the same folder keeps the rename within
// one file system. A leftover temporary file is truncated and used again.
Status WriteWhole(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno(errno, temporary);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t count = ::write(fd, content.data() + done, content.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // Saved first, because close and unlink may set errno themselves.
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return Status::FromErrno(error, temporary);
    }
    // write may take fewer bytes than offered; the next round goes on from here.
    done += static_cast<std::size_t>(count);
  }
  // close can report a write error that came late, so its result decides whether the rename is
  // tried at all: the target is not replaced after a failed close.
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Status::FromErrno(error, path);
  }
  return Status::Ok();
}

// Passes names only; systemctl takes the values from the environment it runs in. When none of the
// variables is set the result is just the three fixed words, which EnableRenewalTimer recognises
// by the size.
std::vector<std::string> ImportCommand(const Environment& environment) {
  std::vector<std::string> command = {"systemctl", "--user", "import-environment"};
  for (const char* name : kSessionVariables) {
    if (!EnvironmentValue(environment, name).empty()) command.push_back(name);
  }
  return command;
}

// Runs the commands in order and stops at the first failure, as later ones build on earlier ones:
// enabling a timer needs the reload before it. The time limit applies to each command, not to the
// whole list.
DesktopStatus RunAll(const std::vector<std::vector<std::string>>& commands) {
  ProgramOptions options;
  options.timeout = std::chrono::seconds(30);
  for (const auto& command : commands) {
    DesktopStatus status = RunProgramChecked(command, options);
    if (!status.ok()) return status;
  }
  return DesktopStatus::Ok();
}

// The lines of a unit file's [section], without their line ends.
std::vector<std::string> SectionLines(const std::string& text, const std::string& section) {
  std::vector<std::string> lines;
  bool inside = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // For a last line without a line end this goes one past the size, which ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Every header line sets the state anew, so lines of a section that appears twice are
      // collected from both places.
      inside = line == "[" + section + "]";
    } else if (inside && !line.empty() && line.front() != '#' && line.front() != ';') {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

// The whole number |text| is, from 1 to |maximum|; 0 when it is none.
long long SmallNumber(const std::string& text, long long maximum) {
  // Four digits at most keep the number below 10000, so the sum cannot overflow.
  if (text.empty() || text.size() > 4) return 0;
  long long number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  // Zero doubles as the failure value, so a text of "0" is refused too; a step of zero would be no
  // schedule.
  return number <= maximum ? number : 0;
}

// The interval of the schedule lines RenewalTimerText writes, read back; nullopt for others.
std::optional<std::chrono::seconds> ScheduleInterval(const std::vector<std::string>& lines) {
  // Other timer settings such as Persistent= are left out of the count below. An added or removed
  // schedule line changes the count, and the timer is then reported as having no known interval.
  std::vector<std::string> schedule;
  for (const std::string& line : lines) {
    if (line.starts_with("OnCalendar=") || line.starts_with("OnActiveSec=") ||
        line.starts_with("OnUnitActiveSec=")) {
      schedule.push_back(line);
    }
  }
  if (schedule.size() == 1) {
    const std::string calendar = schedule[0];
    if (calendar == "OnCalendar=weekly") return std::chrono::seconds(604800);
    if (calendar == "OnCalendar=daily") return std::chrono::seconds(86400);
    const std::string minutes = "OnCalendar=*-*-* *:00/", hours = "OnCalendar=*-*-* 00/";
    if (calendar.starts_with(minutes) && calendar.ends_with(":00")) {
      // Cuts off the prefix and the 3 characters of ":00": "OnCalendar=*-*-* *:00/15:00" leaves
      // "15", which is 900 seconds. The prefix ends in '/', so it cannot overlap the suffix and
      // the length cannot go below zero.
      const long long count =
          SmallNumber(calendar.substr(minutes.size(), calendar.size() - minutes.size() - 3), 59);
      if (count > 0) return std::chrono::seconds(count * 60);
    }
    if (calendar.starts_with(hours) && calendar.ends_with(":00:00")) {
      // The same with the 6 characters of ":00:00": "OnCalendar=*-*-* 00/6:00:00" leaves "6",
      // which is 21600 seconds.
      const long long count =
          SmallNumber(calendar.substr(hours.size(), calendar.size() - hours.size() - 6), 23);
      if (count > 0) return std::chrono::seconds(count * 3600);
    }
    return std::nullopt;
  }
  // 12 and 16 are the lengths of the two keys. Both lines must carry the same span; with different
  // ones the first run and the later runs have no single interval to report.
  if (schedule.size() == 2 && schedule[0].starts_with("OnActiveSec=") &&
      schedule[1].starts_with("OnUnitActiveSec=") &&
      schedule[0].substr(12) == schedule[1].substr(16)) {
    // Reads the span FormatInterval wrote, and refuses one outside the accepted range.
    return ParseInterval(schedule[1].substr(16));
  }
  return std::nullopt;
}

// The text of the unit file at |path| (at most 64 KiB are read: the units this module writes are
// far smaller).
Status ReadUnitFile(const std::string& path, std::string* text) {
  FileRead read;
  const Status status = ReadRegularFile(path, 64 * 1024, &read);
  if (!status.ok()) return status;
  text->assign(read.bytes.begin(), read.bytes.end());
  return Status::Ok();
}

// The properties `systemctl --user show` writes as NAME=VALUE lines, asked for by |names|.
std::vector<std::pair<std::string, std::string>> ShowProperties(const std::string& unit,
                                                                const std::string& names) {
  // Stays empty on any failure, so a caller sees missing properties and not an error.
  std::vector<std::pair<std::string, std::string>> properties;
  ProgramOptions options;
  options.timeout = std::chrono::seconds(10);
  ProgramResult result;
  // RunProgram is ok whatever the exit status, so the status is tested separately.
  if (!RunProgram({"systemctl", "--user", "show", "--property=" + names, unit}, options, &result)
           .ok() ||
      result.exitCode != 0) {
    return properties;
  }
  std::size_t start = 0;
  while (start < result.output.size()) {
    std::size_t end = result.output.find('\n', start);
    if (end == std::string::npos) end = result.output.size();
    const std::string line = result.output.substr(start, end - start);
    start = end + 1;
    // Splits at the first '=', which leaves any further '=' in the value.
    if (const std::size_t equals = line.find('='); equals != std::string::npos) {
      properties.emplace_back(line.substr(0, equals), line.substr(equals + 1));
    }
  }
  return properties;
}

// A time that systemctl shows as none.
bool IsNoTime(const std::string& value) {
  return value.empty() || value == "n/a" || value == "0" || value == "infinity";
}

}  // namespace

std::optional<std::chrono::seconds> ParseInterval(const std::string& text) {
  const std::optional<double> total = SpanSeconds(text);
  // Tested on the double, before the cast, so that the cast cannot meet a number too large for it.
  if (!total || *total > kMaximumSeconds) return std::nullopt;
  // Whole seconds, rounded down: "90.7" gives 90. The small addition makes up for binary rounding,
  // which can leave a sum of fractions just under the whole second it stands for.
  const long long seconds = static_cast<long long>(std::floor(*total + 1e-6));
  if (seconds < kMinimumSeconds || seconds > kMaximumSeconds) return std::nullopt;
  return std::chrono::seconds(seconds);
}

// Splits the interval from the largest unit to the smallest and leaves out units that are zero:
// 5400 becomes "1h 30min" and 90000 "1d 1h". SpanSeconds must know each unit name used here,
// because ScheduleInterval reads the text back.
std::string FormatInterval(std::chrono::seconds interval) {
  long long left = interval.count();
  if (left <= 0) return "0";
  std::string text;
  const std::pair<const char*, long long> units[] = {
      {"d", 86400}, {"h", 3600}, {"min", 60}, {"s", 1}};
  for (const auto& [name, size] : units) {
    if (left >= size) {
      if (!text.empty()) text += ' ';
      text += std::to_string(left / size) + name;
      // What is left is smaller than this unit, so the next count stays within it, for example at
      // most 23 hours after the days.
      left %= size;
    }
  }
  return text;
}

std::string RenewalServiceText(const RenewalTimer& timer) {
  std::string text = "[Unit]\n";
  if (!timer.description.empty()) text += "Description=" + timer.description + "\n";
  text +=
      "PartOf=graphical-session.target\n"
      "After=graphical-session.target\n"
      "\n"
      "[Service]\n"
      "Type=oneshot\n"
      "ExecStart=";
  // The program is quoted by different rules than the arguments after it. This call does not check
  // the path; WriteRenewalTimer does so before it asks for the text.
  text += SystemdProgramWord(timer.program);
  text += ' ';
  // Comes before the timer's own arguments, so the command ReadRenewalTimer returns has the
  // program first and this word second.
  text += SystemdWord("--set-wallpaper");
  for (const std::string& argument : timer.arguments) {
    text += ' ';
    text += SystemdWord(argument);
  }
  text += '\n';
  return text;
}

// Uses a calendar schedule when the interval divides the hour or the day evenly, and a span
// between runs otherwise. ScheduleInterval reads these forms back and must change along with them.
// The interval must not be zero, since it is a divisor below; WriteRenewalTimer refuses anything
// under a minute.
std::string RenewalTimerText(const RenewalTimer& timer) {
  const long long seconds = timer.interval.count();
  std::string schedule;
  if (seconds == 604800) {
    schedule = "OnCalendar=weekly\n";
  } else if (seconds == 86400) {
    schedule = "OnCalendar=daily\n";
  } else if (seconds < 3600 && seconds % 60 == 0 && 3600 % seconds == 0) {
    // 900 seconds divide the hour, giving "*:00/15:00". 2700 do not: steps of 45 minutes would
    // start again at each full hour, so that interval goes to the last branch as "45min".
    schedule = "OnCalendar=*-*-* *:00/" + std::to_string(seconds / 60) + ":00\n";
  } else if (seconds % 3600 == 0 && 86400 % seconds == 0) {
    // Likewise for the day: 21600 seconds give "00/6:00:00", while 5 hours do not divide 24 and
    // are written as a span.
    schedule = "OnCalendar=*-*-* 00/" + std::to_string(seconds / 3600) + ":00:00\n";
  } else {
    const std::string span = FormatInterval(timer.interval);
    // The first line times the first run from the timer's start, the second each run from the one
    // before. Without the first, a service that has not run yet would give the timer nothing to
    // count from.
    schedule = "OnActiveSec=" + span + "\nOnUnitActiveSec=" + span + "\n";
  }
  std::string text = "[Unit]\n";
  if (!timer.description.empty()) text += "Description=" + timer.description + "\n";
  return text +
         "PartOf=graphical-session.target\n"
         "After=graphical-session.target\n"
         "\n"
         "[Timer]\n" +
         schedule +
         "Persistent=true\n"
         "Unit=" +
         timer.unitName +
         ".service\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target graphical-session.target\n";
}

// A relative XDG_CONFIG_HOME is passed over in favour of HOME. The result is empty when neither
// helps: writing and reading then fail, while removing goes on without files.
std::string UserUnitFolder(const Environment& environment) {
  const std::string config = EnvironmentValue(environment, "XDG_CONFIG_HOME");
  if (!config.empty() && config[0] == '/') return config + "/systemd/user";
  const std::string home = EnvironmentValue(environment, "HOME");
  if (!home.empty()) return home + "/.config/systemd/user";
  return "";
}

// All arguments are checked before the disk is touched, so a refused timer leaves no folder or
// file behind. Nothing is activated here; EnableRenewalTimer does that with the files in place.
DesktopStatus WriteRenewalTimer(const RenewalTimer& timer, const Environment& environment,
                                std::vector<std::string>* paths) {
  const long long seconds = timer.interval.count();
  if (seconds < kMinimumSeconds || seconds > kMaximumSeconds) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "interval",
                                std::to_string(seconds));
  }
  // Needed before the service text is made, because SystemdProgramWord escapes nothing but '%'.
  if (!IsSystemdProgramPath(timer.program)) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "program", timer.program);
  }
  // The name becomes part of file names, and a '/' in it would lead to another folder.
  if (timer.unitName.empty() || timer.unitName.find('/') != std::string::npos) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "unit", timer.unitName);
  }
  const std::string folder = UserUnitFolder(environment);
  if (folder.empty()) {
    return DesktopStatus::FromSystem(Status::Error(ErrorKind::kNotFound, "XDG_CONFIG_HOME"));
  }
  std::error_code error;
  // A folder that already exists is no error. With the error_code argument, file system failures
  // come back as a status and not as an exception.
  std::filesystem::create_directories(folder, error);
  if (error) return DesktopStatus::FromSystem(Status::FromErrno(error.value(), folder));
  const std::string service = folder + "/" + timer.unitName + ".service";
  const std::string timerFile = folder + "/" + timer.unitName + ".timer";
  Status written = WriteWhole(service, RenewalServiceText(timer));
  // The timer names the service, so it is written only once the service is in place. If this
  // second write fails, the new service file stays.
  if (written.ok()) written = WriteWhole(timerFile, RenewalTimerText(timer));
  if (!written.ok()) return DesktopStatus::FromSystem(std::move(written));
  if (paths != nullptr) *paths = {service, timerFile};
  return DesktopStatus::Ok();
}

// Any command that needs the manager would do; this one changes nothing. A missing systemctl, a
// timeout and a non-zero exit all count as not running.
bool UserManagerRunning() {
  if (!FindProgram("systemctl")) return false;
  ProgramResult result;
  ProgramOptions options;
  options.timeout = std::chrono::seconds(10);
  return RunProgram({"systemctl", "--user", "show-environment"}, options, &result).ok() &&
         result.exitCode == 0;
}

// Expects the unit files to be written already. Without a user manager it still returns ok and
// hands the commands over in commandsToRun, so callers must look at *activation as well as at the
// status.
DesktopStatus EnableRenewalTimer(const RenewalTimer& timer, const Environment& environment,
                                 TimerActivation* activation) {
  // The order matters: the variables must be in the manager before the timer can start the
  // service, and the reload must come before enable so that the manager knows the new files.
  std::vector<std::vector<std::string>> commands = {
      ImportCommand(environment),
      {"systemctl", "--user", "daemon-reload"},
      {"systemctl", "--user", "enable", "--now", timer.unitName + ".timer"}};
  // import-environment without names would import every variable: with none set, none is.
  if (commands.front().size() == 3) commands.erase(commands.begin());
  *activation = TimerActivation();
  activation->userManagerRunning = UserManagerRunning();
  if (!activation->userManagerRunning) {
    activation->commandsToRun = commands;
    return DesktopStatus::Ok();
  }
  return RunAll(commands);
}

// Works in a fixed order: note what exists, have the manager stop and disable the timer, delete
// the files, then reload. Removing a timer that is not there is ok, with found left false.
DesktopStatus RemoveRenewalTimer(const std::string& unitName, const Environment& environment,
                                 TimerActivation* activation) {
  *activation = TimerActivation();
  if (unitName.empty() || unitName.find('/') != std::string::npos) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "unit", unitName);
  }
  const std::string folder = UserUnitFolder(environment);
  std::vector<std::string> files;
  if (!folder.empty()) {
    // The second entry must stay the timer file, as files[1] is tested below. The last two are the
    // links that enabling creates for the targets in the [Install] section.
    files = {folder + "/" + unitName + ".service", folder + "/" + unitName + ".timer",
             folder + "/timers.target.wants/" + unitName + ".timer",
             folder + "/graphical-session.target.wants/" + unitName + ".timer"};
  }
  for (const std::string& file : files) {
    struct stat status;
    // lstat looks at the link itself, so an enable link whose timer file is gone still counts as
    // found.
    if (::lstat(file.c_str(), &status) == 0) activation->found = true;
  }
  const std::string timerUnit = unitName + ".timer";
  activation->userManagerRunning = UserManagerRunning();
  if (activation->userManagerRunning) {
    ProgramOptions options;
    options.timeout = std::chrono::seconds(30);
    if (files.size() > 1 && ::access(files[1].c_str(), F_OK) == 0) {
      // The timer stops and is disabled before its files go: a timer left running once its file
      // is gone stays loaded, and fires, until the manager ends.
      DesktopStatus disabled =
          RunProgramChecked({"systemctl", "--user", "disable", "--now", timerUnit}, options);
      // Returns before any file is deleted, so the timer stays whole and the removal can be tried
      // again.
      if (!disabled.ok()) return disabled;
    } else {
      // Only a timer still loaded stops; for one that is not, systemctl says so and fails,
      // which is no error here.
      ProgramResult result;
      if (RunProgram({"systemctl", "--user", "stop", timerUnit}, options, &result).ok() &&
          result.exitCode == 0) {
        // A timer can be loaded though its file is gone; stopping one means there was something to
        // remove.
        activation->found = true;
      }
    }
  }
  for (const std::string& file : files) {
    // A file already missing is fine: disabling has normally removed the links by now.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      return DesktopStatus::FromSystem(Status::FromErrno(errno, file));
    }
  }
  const std::vector<std::string> reload = {"systemctl", "--user", "daemon-reload"};
  if (!activation->userManagerRunning) {
    if (activation->found) {
      // The files are deleted by this point, so what remains for the user is to stop a timer that
      // may still be loaded and to reload.
      activation->commandsToRun = {{"systemctl", "--user", "stop", timerUnit}, reload};
    }
    return DesktopStatus::Ok();
  }
  // Reloads after the deletion, so that the manager forgets the units.
  return RunAll({reload});
}

// Takes what it can get from three sources. The timer file must be readable, or the call fails;
// the service file adds the command; the manager, if asked and running, adds the state and the
// next run. Fields without a source keep their defaults.
DesktopStatus ReadRenewalTimer(const std::string& unitName, const Environment& environment,
                               bool askManager, InstalledTimer* installed) {
  *installed = InstalledTimer();
  if (unitName.empty() || unitName.find('/') != std::string::npos) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "unit", unitName);
  }
  const std::string folder = UserUnitFolder(environment);
  if (folder.empty()) {
    return DesktopStatus::FromSystem(Status::Error(ErrorKind::kNotFound, "XDG_CONFIG_HOME"));
  }
  installed->timerPath = folder + "/" + unitName + ".timer";
  installed->servicePath = folder + "/" + unitName + ".service";
  std::string text;
  if (Status read = ReadUnitFile(installed->timerPath, &text); !read.ok()) {
    return DesktopStatus::FromSystem(std::move(read));
  }
  const std::vector<std::string> timerLines = SectionLines(text, "Timer");
  // nullopt for a schedule this module would not have written; the lines themselves are still
  // collected below for display.
  installed->interval = ScheduleInterval(timerLines);
  for (const std::string& line : timerLines) {
    if (line.starts_with("OnCalendar=") || line.starts_with("OnActiveSec=") ||
        line.starts_with("OnUnitActiveSec=")) {
      installed->schedule += (installed->schedule.empty() ? "" : "; ") + line;
    }
  }
  // A missing or unreadable service leaves the command empty: the timer is still shown.
  if (ReadUnitFile(installed->servicePath, &text).ok()) {
    for (const std::string& line : SectionLines(text, "Service")) {
      if (!line.starts_with("ExecStart=")) continue;
      // 10 is the length of "ExecStart=". With several such lines the last one counts, and a line
      // that cannot be split gives an empty command.
      installed->command = SplitSystemdWords(line.substr(10)).value_or(std::vector<std::string>());
    }
  }
  installed->managerAsked = askManager;
  if (!askManager || !UserManagerRunning()) return DesktopStatus::Ok();
  // Together with managerAsked this tells a manager that was not asked from one that was asked but
  // is not running.
  installed->managerAnswered = true;
  for (const auto& [name, value] :
       ShowProperties(unitName + ".timer",
                      "ActiveState,UnitFileState,NextElapseUSecRealtime,NextElapseUSecMonotonic")) {
    if (name == "ActiveState") installed->activeState = value;
    if (name == "UnitFileState") installed->unitFileState = value;
    if (name == "NextElapseUSecRealtime" && !IsNoTime(value)) installed->nextRun = value;
    if (name == "NextElapseUSecMonotonic" && !IsNoTime(value)) {
      // A span since boot on the monotonic clock, which this process shares with the manager.
      const std::optional<double> seconds = SpanSeconds(value);
      timespec now = {};
      if (seconds && ::clock_gettime(CLOCK_MONOTONIC, &now) == 0) {
        // The distance from now, which is then added to the wall clock: a run due at 5000 seconds
        // with the clock at 4400 is 600 seconds ahead. A time already past is raised to zero, so
        // the run shows as due now.
        const double ahead = *seconds - (static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9);
        installed->nextRunTime = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::system_clock::now() + std::chrono::duration<double>(std::max(ahead, 0.0)));
      }
    }
  }
  // A realtime next run is the one systemctl names; the monotonic one counts when it is alone.
  if (!installed->nextRun.empty()) installed->nextRunTime.reset();
  return DesktopStatus::Ok();
}

}  // namespace tilora
