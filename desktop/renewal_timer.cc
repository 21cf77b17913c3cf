// Renewal timer: unit texts, interval spans and systemctl.

#include "desktop/renewal_timer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "desktop/quoting.h"

namespace tilora {
namespace {

constexpr long long kMinimumSeconds = 60;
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

std::optional<double> UnitSeconds(const std::string& name) {
  if (name.empty()) return 1;  // a bare number is seconds
  for (const Unit& unit : kUnits) {
    for (const char* candidate : unit.names) {
      if (candidate != nullptr && name == candidate) return unit.seconds;
    }
  }
  // Plural forms systemd also takes.
  for (const char* plural : {"secs", "mins", "hrs", "usecs", "msecs"}) {
    if (name == plural) return UnitSeconds(name.substr(0, name.size() - 1));
  }
  return std::nullopt;
}

Status WriteWhole(const std::string& path, const std::string& content) {
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno(errno, temporary);
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t count = ::write(fd, content.data() + done, content.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return Status::FromErrno(error, temporary);
    }
    done += static_cast<std::size_t>(count);
  }
  if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return Status::FromErrno(error, path);
  }
  return Status::Ok();
}

std::vector<std::string> ImportCommand(const Environment& environment) {
  std::vector<std::string> command = {"systemctl", "--user", "import-environment"};
  for (const char* name : kSessionVariables) {
    if (!EnvironmentValue(environment, name).empty()) command.push_back(name);
  }
  return command;
}

DesktopStatus RunAll(const std::vector<std::vector<std::string>>& commands) {
  ProgramOptions options;
  options.timeout = std::chrono::seconds(30);
  for (const auto& command : commands) {
    DesktopStatus status = RunProgramChecked(command, options);
    if (!status.ok()) return status;
  }
  return DesktopStatus::Ok();
}

}  // namespace

std::optional<std::chrono::seconds> ParseInterval(const std::string& text) {
  double total = 0;
  bool any = false;
  std::size_t position = 0;
  auto skipSpace = [&] {
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t')) ++position;
  };
  skipSpace();
  while (position < text.size()) {
    const std::size_t numberStart = position;
    while (position < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[position])) || text[position] == '.')) {
      ++position;
    }
    const std::string number = text.substr(numberStart, position - numberStart);
    if (number.empty() || number == "." || number.find('.') != number.rfind('.')) {
      return std::nullopt;
    }
    skipSpace();
    const std::size_t unitStart = position;
    while (position < text.size() && text[position] != ' ' && text[position] != '\t' &&
           !std::isdigit(static_cast<unsigned char>(text[position])) && text[position] != '.') {
      ++position;
    }
    const std::optional<double> unit = UnitSeconds(text.substr(unitStart, position - unitStart));
    if (!unit) return std::nullopt;
    total += std::strtod(number.c_str(), nullptr) * *unit;
    if (total > kMaximumSeconds) return std::nullopt;
    any = true;
    skipSpace();
  }
  if (!any) return std::nullopt;
  const long long seconds = static_cast<long long>(std::floor(total + 1e-6));
  if (seconds < kMinimumSeconds || seconds > kMaximumSeconds) return std::nullopt;
  return std::chrono::seconds(seconds);
}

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
  text += SystemdProgramWord(timer.program);
  text += ' ';
  text += SystemdWord("--set-wallpaper");
  for (const std::string& argument : timer.arguments) {
    text += ' ';
    text += SystemdWord(argument);
  }
  text += '\n';
  return text;
}

std::string RenewalTimerText(const RenewalTimer& timer) {
  const long long seconds = timer.interval.count();
  std::string schedule;
  if (seconds == 604800) {
    schedule = "OnCalendar=weekly\n";
  } else if (seconds == 86400) {
    schedule = "OnCalendar=daily\n";
  } else if (seconds < 3600 && seconds % 60 == 0 && 3600 % seconds == 0) {
    schedule = "OnCalendar=*-*-* *:00/" + std::to_string(seconds / 60) + ":00\n";
  } else if (seconds % 3600 == 0 && 86400 % seconds == 0) {
    schedule = "OnCalendar=*-*-* 00/" + std::to_string(seconds / 3600) + ":00:00\n";
  } else {
    const std::string span = FormatInterval(timer.interval);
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

std::string UserUnitFolder(const Environment& environment) {
  const std::string config = EnvironmentValue(environment, "XDG_CONFIG_HOME");
  if (!config.empty() && config[0] == '/') return config + "/systemd/user";
  const std::string home = EnvironmentValue(environment, "HOME");
  if (!home.empty()) return home + "/.config/systemd/user";
  return "";
}

DesktopStatus WriteRenewalTimer(const RenewalTimer& timer, const Environment& environment,
                                std::vector<std::string>* paths) {
  const long long seconds = timer.interval.count();
  if (seconds < kMinimumSeconds || seconds > kMaximumSeconds) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "interval",
                                std::to_string(seconds));
  }
  if (!IsSystemdProgramPath(timer.program)) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "program", timer.program);
  }
  if (timer.unitName.empty() || timer.unitName.find('/') != std::string::npos) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "unit", timer.unitName);
  }
  const std::string folder = UserUnitFolder(environment);
  if (folder.empty()) {
    return DesktopStatus::FromSystem(Status::Error(ErrorKind::kNotFound, "XDG_CONFIG_HOME"));
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return DesktopStatus::FromSystem(Status::FromErrno(error.value(), folder));
  const std::string service = folder + "/" + timer.unitName + ".service";
  const std::string timerFile = folder + "/" + timer.unitName + ".timer";
  Status written = WriteWhole(service, RenewalServiceText(timer));
  if (written.ok()) written = WriteWhole(timerFile, RenewalTimerText(timer));
  if (!written.ok()) return DesktopStatus::FromSystem(std::move(written));
  if (paths != nullptr) *paths = {service, timerFile};
  return DesktopStatus::Ok();
}

bool UserManagerRunning() {
  if (!FindProgram("systemctl")) return false;
  ProgramResult result;
  ProgramOptions options;
  options.timeout = std::chrono::seconds(10);
  return RunProgram({"systemctl", "--user", "show-environment"}, options, &result).ok() &&
         result.exitCode == 0;
}

DesktopStatus EnableRenewalTimer(const RenewalTimer& timer, const Environment& environment,
                                 TimerActivation* activation) {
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

DesktopStatus RemoveRenewalTimer(const std::string& unitName, const Environment& environment,
                                 TimerActivation* activation) {
  *activation = TimerActivation();
  if (unitName.empty() || unitName.find('/') != std::string::npos) {
    return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "unit", unitName);
  }
  activation->userManagerRunning = UserManagerRunning();
  const std::vector<std::string> disable = {"systemctl", "--user", "disable", "--now",
                                            unitName + ".timer"};
  if (activation->userManagerRunning) {
    // A timer that was never enabled makes systemctl complain; the files go all the same.
    ProgramResult ignored;
    (void)RunProgram(disable, ProgramOptions(), &ignored);
  }
  const std::string folder = UserUnitFolder(environment);
  if (!folder.empty()) {
    for (const std::string& file :
         {folder + "/" + unitName + ".service", folder + "/" + unitName + ".timer",
          folder + "/timers.target.wants/" + unitName + ".timer",
          folder + "/graphical-session.target.wants/" + unitName + ".timer"}) {
      if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        return DesktopStatus::FromSystem(Status::FromErrno(errno, file));
      }
    }
  }
  const std::vector<std::string> reload = {"systemctl", "--user", "daemon-reload"};
  if (!activation->userManagerRunning) {
    activation->commandsToRun = {reload};
    return DesktopStatus::Ok();
  }
  return RunAll({reload});
}

}  // namespace tilora
