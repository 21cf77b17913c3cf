// Desktop status: names of the error kinds and the debug form.

#include "desktop/desktop_status.h"

namespace tilora {

// Turns a DesktopStatus into text for logs: DebugString starts from the fixed name of the kind and
// appends the tool, detail, exit code and system status where they apply. The names are string
// literals, so the pointer stays valid for the whole run. The switch has no default label, which
// lets a compiler that checks enum switches point out a kind without a name; a value outside the
// enum ends at "?".
const char* DesktopErrorKindName(DesktopErrorKind kind) {
  switch (kind) {
    case DesktopErrorKind::kNone:
      return "ok";
    case DesktopErrorKind::kUnknownDesktop:
      return "unknown desktop";
    case DesktopErrorKind::kToolMissing:
      return "tool missing";
    case DesktopErrorKind::kToolFailed:
      return "tool failed";
    case DesktopErrorKind::kToolTimedOut:
      return "tool timed out";
    case DesktopErrorKind::kDesktopRefused:
      return "desktop refused";
    case DesktopErrorKind::kNoDisplay:
      return "no display";
    case DesktopErrorKind::kDisplayFailed:
      return "display failed";
    case DesktopErrorKind::kNoScreens:
      return "no screens";
    case DesktopErrorKind::kPictureUnreadable:
      return "picture unreadable";
    case DesktopErrorKind::kInvalidArgument:
      return "invalid argument";
    case DesktopErrorKind::kSystem:
      return "system";
    case DesktopErrorKind::kNoSessionBus:
      return "no session bus";
    case DesktopErrorKind::kDesktopNotRunning:
      return "desktop not running";
    case DesktopErrorKind::kNotApplied:
      return "not applied";
  }
  return "?";
}

std::string DesktopStatus::DebugString() const {
  std::string text = DesktopErrorKindName(kind);
  if (!tool.empty()) text += " " + tool;
  if (!detail.empty()) text += ": " + detail;
  // Zero counts as no exit code and is left out. For kToolFailed with tool "foo", detail "bad
  // file" and code 2 the text is "tool failed foo: bad file (exit 2)".
  if (exitCode != 0) text += " (exit " + std::to_string(exitCode) + ")";
  if (kind == DesktopErrorKind::kSystem) text += " [" + system.DebugString() + "]";
  return text;
}

}  // namespace tilora
