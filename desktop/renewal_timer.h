// Renewal timer: a systemd user service and timer that set a new wallpaper at an interval by
// running the command-line program, written into the user's unit folder, enabled and removed.
//
// The service runs as part of the graphical session (PartOf=graphical-session.target) and, like
// every user service, gets the session's display and bus from the user manager's environment
// (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS, XDG_CURRENT_DESKTOP,
// DESKTOP_SESSION, SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE). Most desktops hand these to the user
// manager at login; EnableRenewalTimer also runs `systemctl --user import-environment` for those
// set in the environment it is given, so that a session which does not still works. A run that
// finds no session (the timer firing with no display) stops before making a file.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_status.h"
#include "desktop/process.h"

namespace tilora {

// Parses a systemd time span ("30min", "1h", "1d", "1h 30min", "90s", "2w", "1.5h"; a bare
// number is seconds; units us, ms, s, sec, second(s), m, min, minute(s), h, hr, hour(s), d,
// day(s), w, week(s), M, month(s), y, year(s)). Returns the whole seconds, or nullopt for text that
// is no time span or a span under one minute or over one year.
std::optional<std::chrono::seconds> ParseInterval(const std::string& text);

// |interval| written as systemd reads it, in the largest units that divide it ("1h 30min", "1d").
std::string FormatInterval(std::chrono::seconds interval);

struct RenewalTimer {
  std::string unitName = "tilora-wallpaper";  // the units are <unitName>.service and .timer
  std::string program;                        // the command-line program, an absolute path
  std::vector<std::string> arguments;         // its options after --set-wallpaper
  std::chrono::seconds interval{3600};
  std::string description;  // Description= of both units; none when empty
};

// The text of the service unit: a oneshot running `program --set-wallpaper arguments...`, each
// word quoted as systemd reads ExecStart= (SystemdProgramWord, SystemdWord).
std::string RenewalServiceText(const RenewalTimer& timer);

// The text of the timer unit: Persistent=true, OnCalendar= when the interval divides an hour or a
// day or is a day or a week (so that a time missed while the computer was off is caught up), else
// OnActiveSec= and OnUnitActiveSec=; WantedBy=timers.target graphical-session.target.
std::string RenewalTimerText(const RenewalTimer& timer);

// The user's unit folder: $XDG_CONFIG_HOME/systemd/user, else $HOME/.config/systemd/user; ""
// when neither variable is set.
std::string UserUnitFolder(const Environment& environment);

// Writes both units into UserUnitFolder (created when missing), each file replaced whole through a
// temporary file. Returns kInvalidArgument for an interval out of range, a program path systemd
// does not take (IsSystemdProgramPath) or a bad unit name; kSystem when there is no unit folder
// (its Status kNotFound) or a write fails. *paths (may be nullptr) receives the two files.
DesktopStatus WriteRenewalTimer(const RenewalTimer& timer, const Environment& environment,
                                std::vector<std::string>* paths = nullptr);

// What enabling or removing did, or what the user must run instead.
struct TimerActivation {
  bool userManagerRunning = false;
  // When no user manager could be reached: the commands that finish the job, each as arguments.
  std::vector<std::vector<std::string>> commandsToRun;
};

// True when `systemctl --user` reaches a running user manager.
bool UserManagerRunning();

// After WriteRenewalTimer: when a user manager runs, imports the session variables that
// |environment| sets, reloads the units and runs `systemctl --user enable --now <unit>.timer`;
// otherwise fills activation->commandsToRun with those commands. Returns the errors of RunProgram
// with kToolFailed carrying systemctl's stderr.
DesktopStatus EnableRenewalTimer(const RenewalTimer& timer, const Environment& environment,
                                 TimerActivation* activation);

// Stops and disables the timer (when a user manager runs; else the commands go to
// activation->commandsToRun), then deletes both units and their links in the .wants folders.
// Files already gone are no error. Returns kSystem when a file cannot be deleted.
DesktopStatus RemoveRenewalTimer(const std::string& unitName, const Environment& environment,
                                 TimerActivation* activation);

}  // namespace tilora
