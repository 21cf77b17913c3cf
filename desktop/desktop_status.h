// Desktop status: the outcome of talking to a desktop, a display or the user's service manager.
//
// Like Status it carries no text for the user: a kind and the values that say which (the program
// that was missing or failed, what was tried, the desktop's own error reply). Front ends put these
// into their own words.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"

namespace tilora {

enum class DesktopErrorKind : std::uint8_t {
  kNone = 0,           // success
  kUnknownDesktop,     // no back end fits; detail: what was tried ("XDG_CURRENT_DESKTOP=Foo; ...")
  kToolMissing,        // a program is not on PATH; tool: its name (or the names tried, "a|b")
  kToolFailed,         // a program ended with an error; tool, exitCode, detail: its stderr
  kToolTimedOut,       // a program did not finish in time and was stopped; tool
  kDesktopRefused,     // the desktop answered with an error; detail: its error name and message
  kNoDisplay,          // no display to talk to (neither X11 nor a known Wayland compositor)
  kDisplayFailed,      // the display refused a request; tool: the request, detail: the reason
  kNoScreens,          // the display has no active monitor
  kPictureUnreadable,  // the wallpaper file could not be loaded; detail: the path
  kInvalidArgument,    // a value the call does not take (an interval, a command); detail: it
  kSystem,             // a system call failed; system holds the Status
  kNoSessionBus,       // no D-Bus session bus to reach the desktop by (the cron case)
  kDesktopNotRunning,  // the desktop's own program is not running; tool: its name
  kNotApplied,         // the tool reported success but the desktop did not change; tool, detail
};

struct [[nodiscard]] DesktopStatus {
  DesktopErrorKind kind = DesktopErrorKind::kNone;
  std::string tool;    // the program or request concerned
  std::string detail;  // see DesktopErrorKind
  int exitCode = 0;    // of a program that failed
  Status system;       // the underlying system failure for kSystem

  bool ok() const { return kind == DesktopErrorKind::kNone; }
  static DesktopStatus Ok() { return DesktopStatus(); }
  static DesktopStatus Error(DesktopErrorKind kind, std::string tool, std::string detail = {},
                             int exitCode = 0) {
    DesktopStatus status;
    status.kind = kind;
    status.tool = std::move(tool);
    status.detail = std::move(detail);
    status.exitCode = exitCode;
    return status;
  }
  static DesktopStatus FromSystem(Status system) {
    DesktopStatus status;
    status.kind = DesktopErrorKind::kSystem;
    status.system = std::move(system);
    return status;
  }
  // For logs and test failures, not for users: "kind tool: detail (exit N)".
  std::string DebugString() const;
};

// The name of |kind| as written in DebugString ("tool missing", ...).
const char* DesktopErrorKindName(DesktopErrorKind kind);

}  // namespace tilora
