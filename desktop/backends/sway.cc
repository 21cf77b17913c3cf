// The sway back end: swaymsg output * bg PATH fill (or one output per picture), after
// swaymsg -t get_outputs has listed the outputs; each command's reply must be a success.

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

#include "base/text.h"
#include "desktop/backends/back_end.h"
#include "desktop/json.h"
#include "desktop/quoting.h"
#include "desktop/screens.h"

namespace tilora {
namespace {

bool IsPlainOutputName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char character) {
    return std::isalnum(static_cast<unsigned char>(character)) || character == '-' ||
           character == '_' || character == '.';
  });
}

// swaymsg's reply to a command: an array of {"success": bool, "error": text}; every command must
// have succeeded.
DesktopStatus SwayReply(const ProgramResult& result) {
  const std::optional<JsonValue> reply = ParseJson(result.output);
  std::string error(TrimAsciiSpace(result.errors.empty() ? result.output : result.errors));
  bool succeeded = result.exitCode == 0 && reply && reply->type == JsonValue::Type::kArray &&
                   !reply->items.empty();
  if (reply && reply->type == JsonValue::Type::kArray) {
    for (const JsonValue& item : reply->items) {
      if (!item.BoolOr("success")) {
        succeeded = false;
        if (!item.TextOr("error").empty()) error = item.TextOr("error");
      }
    }
  }
  if (succeeded) return DesktopStatus::Ok();
  return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, "swaymsg", error, result.exitCode);
}

DesktopStatus SetSway(const std::vector<MonitorWallpaper>& pictures,
                      const WallpaperRequest& request) {
  // sway takes a background for an output it does not have and shows it nowhere.
  std::vector<ScreenRect> outputs;
  ProgramResult listing;
  DesktopStatus status = RunProgramChecked({"swaymsg", "-t", "get_outputs", "-r"},
                                           ProgramOptionsFor(request), &listing);
  if (!status.ok()) return status;
  if (!ParseSwayOutputs(listing.output, &outputs)) {
    return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, "swaymsg",
                                std::string(TrimAsciiSpace(listing.output)).substr(0, 200));
  }
  if (outputs.empty()) return DesktopStatus::Error(DesktopErrorKind::kNoScreens, "swaymsg");
  for (const MonitorWallpaper& picture : pictures) {
    if (picture.monitor != "*" && !IsPlainOutputName(picture.monitor)) {
      return DesktopStatus::Error(DesktopErrorKind::kInvalidArgument, "", picture.monitor);
    }
    if (picture.monitor != "*" &&
        std::none_of(outputs.begin(), outputs.end(), [&picture](const ScreenRect& output) {
          return output.name == picture.monitor;
        })) {
      return DesktopStatus::Error(DesktopErrorKind::kNoScreens, "swaymsg", picture.monitor);
    }
    ProgramResult result;
    status =
        RunProgram({"swaymsg", "output", picture.monitor, "bg", SwayArgument(picture.path), "fill"},
                   ProgramOptionsFor(request), &result);
    if (!status.ok()) return status;
    status = SwayReply(result);
    if (!status.ok()) return status;
  }
  return DesktopStatus::Ok();
}

}  // namespace

DesktopBackEnd SwayBackEnd() {
  return {.desktop = Desktop::kSway,
          .name = "sway",
          .aliases = {},
          .namedBySession = true,
          .detectedBy = "SWAYSOCK",
          .tools = {"swaymsg"},
          .need = SessionNeed::kSwaySocket,
          .perMonitor = true,
          // Its commands end at a line break.
          .passable = [](const std::string& path) { return IsSwayPassable(path); },
          .set = SetSway};
}

}  // namespace tilora
