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
  // Removing: whether any of the timer's files was there (or, with a user manager, the timer).
  bool found = false;
  // When no user manager could be reached: the commands that finish the job, each as arguments.
  std::vector<std::vector<std::string>> commandsToRun;
};

// True when `systemctl --user` reaches a running user manager.
bool UserManagerRunning();

// After WriteRenewalTimer: when a user manager runs, imports the session variables that
// |environment| sets, reloads the units and runs `systemctl --user enable --now <unit>.timer`;
// otherwise fills activation->commandsToRun with those commands (the timer is then not enabled,
// which is no error here). Returns the errors of RunProgram with kToolFailed carrying systemctl's
// stderr.
DesktopStatus EnableRenewalTimer(const RenewalTimer& timer, const Environment& environment,
                                 TimerActivation* activation);

// With a user manager: stops and disables the timer (`disable --now` when its file is there,
// else `stop`, for a timer still loaded whose file went), then deletes both units and their links
// in the .wants folders and reloads. Without one: deletes the files and puts the commands that
// stop the timer and reload into activation->commandsToRun when there were files. Files already
// gone are no error. Returns kToolFailed when systemctl could not disable the timer (the files
// are then kept, so that the timer can still be removed), kSystem when a file cannot be deleted.
DesktopStatus RemoveRenewalTimer(const std::string& unitName, const Environment& environment,
                                 TimerActivation* activation);

// A timer as it is installed: what its unit files say and, when a user manager answers, what the
// manager tells of it.
struct InstalledTimer {
  std::string timerPath;    // the timer unit's file
  std::string servicePath;  // the service unit's file
  // The interval the schedule stands for; nullopt for a schedule RenewalTimerText does not write.
  std::optional<std::chrono::seconds> interval;
  std::string schedule;              // the [Timer] schedule lines as written, joined by "; "
  std::vector<std::string> command;  // ExecStart= as words; empty when it is missing or unread
  bool managerAsked = false;         // the manager was to be asked
  bool managerAnswered = false;
  std::string activeState;    // systemd's ActiveState ("active", "inactive"); "" when not told
  std::string unitFileState;  // systemd's UnitFileState ("enabled", "disabled"); "" when not told
  // The next run: NextElapseUSecRealtime as systemctl writes it ("Fri 2026-12-18 14:00:00 UTC"),
  // or nextRunTime from NextElapseUSecMonotonic; both empty when none is scheduled or not told.
  std::string nextRun;
  std::optional<std::chrono::system_clock::time_point> nextRunTime;
};

// Reads the timer |unitName| from the user's unit folder into *installed and, when |askManager|
// and a user manager answers, its state and next run from `systemctl --user show`. Returns kSystem
// with kNotFound when the timer's unit file is not there (or there is no unit folder), kSystem for
// a file that cannot be read; a manager that does not answer is no error (managerAnswered false).
DesktopStatus ReadRenewalTimer(const std::string& unitName, const Environment& environment,
                               bool askManager, InstalledTimer* installed);

}  // namespace tilora
