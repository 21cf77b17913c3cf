// Screens from the compositors' own tools, and the span of several screens.

#include "desktop/screens.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "desktop/json.h"

namespace tilora {
namespace {

// Reads the monitors of the running session as device-pixel rectangles and computes the box around
// them. ListScreens picks the source from the environment; for sway and Hyprland, ReadFromTool
// runs the compositor's tool and hands its output to the matching parser. Each parser gathers into
// a list of its own and moves it to the caller's only after the whole reply has been read, so a
// failed call leaves the caller's list as it was. Scaled rounds to the nearest pixel, halves away
// from zero.
int Scaled(double value, double scale) { return static_cast<int>(std::lround(value * scale)); }

// Runs |arguments| and parses its output with |parse|.
DesktopStatus ReadFromTool(const std::vector<std::string>& arguments,
                           bool (*parse)(const std::string&, std::vector<ScreenRect>*),
                           std::vector<ScreenRect>* screens) {
  ProgramResult result;
  DesktopStatus status = RunProgramChecked(arguments, ProgramOptions(), &result);
  if (!status.ok()) return status;
  std::vector<ScreenRect> found;
  if (!parse(result.output, &found)) {
    // Output that does not parse counts as a refusal by the tool, with at most its first 200 bytes
    // as the detail.
    return DesktopStatus::Error(DesktopErrorKind::kDesktopRefused, arguments[0],
                                result.output.substr(0, 200));
  }
  *screens = std::move(found);
  return DesktopStatus::Ok();
}

}  // namespace

bool ParseSwayOutputs(const std::string& json, std::vector<ScreenRect>* screens) {
  const std::optional<JsonValue> outputs = ParseJson(json);
  if (!outputs || outputs->type != JsonValue::Type::kArray) return false;
  std::vector<ScreenRect> found;
  for (const JsonValue& output : outputs->items) {
    // The rect is looked up before the active flag, so one output without it refuses the whole
    // reply, even if that output is inactive.
    const JsonValue* rect = output.Find("rect");
    if (rect == nullptr) return false;
    const JsonValue* active = output.Find("active");
    // Only an explicit false drops an output; one with no active member, or one that is not a
    // boolean, is kept.
    if (active != nullptr && active->type == JsonValue::Type::kBool && !active->boolean) continue;
    // A missing, zero or negative scale counts as 1, so it cannot collapse or mirror the
    // rectangle.
    const double scale = output.NumberOr("scale", 1.0) > 0 ? output.NumberOr("scale", 1.0) : 1.0;
    found.push_back({output.TextOr("name"), Scaled(rect->NumberOr("x", 0), scale),
                     Scaled(rect->NumberOr("y", 0), scale),
                     Scaled(rect->NumberOr("width", 0), scale),
                     Scaled(rect->NumberOr("height", 0), scale),
                     output.BoolOr("primary") || output.BoolOr("focused")});
  }
  // A stable partition puts the primary screen first and keeps the reply's order among the rest.
  std::stable_partition(found.begin(), found.end(), [](const ScreenRect& s) { return s.primary; });
  *screens = std::move(found);
  return true;
}

bool ParseHyprlandMonitors(const std::string& json, std::vector<ScreenRect>* screens) {
  const std::optional<JsonValue> monitors = ParseJson(json);
  if (!monitors || monitors->type != JsonValue::Type::kArray) return false;
  std::vector<ScreenRect> found;
  for (const JsonValue& monitor : monitors->items) {
    if (monitor.type != JsonValue::Type::kObject || monitor.Find("width") == nullptr) return false;
    if (monitor.BoolOr("disabled")) continue;
    const double scale = monitor.NumberOr("scale", 1.0) > 0 ? monitor.NumberOr("scale", 1.0) : 1.0;
    // The size is taken unscaled, unlike the position below.
    int width = static_cast<int>(monitor.NumberOr("width", 0));
    int height = static_cast<int>(monitor.NumberOr("height", 0));
    // Transforms 1, 3, 5 and 7 turn the monitor by a quarter.
    if (static_cast<int>(monitor.NumberOr("transform", 0)) % 2 == 1) std::swap(width, height);
    found.push_back({monitor.TextOr("name"), Scaled(monitor.NumberOr("x", 0), scale),
                     Scaled(monitor.NumberOr("y", 0), scale), width, height,
                     monitor.BoolOr("focused")});
  }
  std::stable_partition(found.begin(), found.end(), [](const ScreenRect& s) { return s.primary; });
  *screens = std::move(found);
  return true;
}

DesktopStatus ListScreens(const Environment& environment, std::vector<ScreenRect>* screens) {
  // Both variables are needed: WAYLAND_DISPLAY alone does not tell which compositor runs. This
  // comes before DISPLAY, which may be set in the same session.
  if (!EnvironmentValue(environment, "WAYLAND_DISPLAY").empty() &&
      !EnvironmentValue(environment, "SWAYSOCK").empty()) {
    return ReadFromTool({"swaymsg", "-t", "get_outputs", "-r"}, ParseSwayOutputs, screens);
  }
  if (!EnvironmentValue(environment, "HYPRLAND_INSTANCE_SIGNATURE").empty()) {
    return ReadFromTool({"hyprctl", "monitors", "-j"}, ParseHyprlandMonitors, screens);
  }
  const std::string display = EnvironmentValue(environment, "DISPLAY");
  // An empty name would make ListX11Screens use the process's own DISPLAY instead of
  // |environment|, so it stops here.
  if (display.empty()) return DesktopStatus::Error(DesktopErrorKind::kNoDisplay, "");
  return ListX11Screens(display, screens);
}

ScreenRect SpanOf(const std::vector<ScreenRect>& screens) {
  ScreenRect span;
  span.name = "span";
  // Without this return the starting limits below would reach the subtractions and overflow.
  if (screens.empty()) return span;
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (const ScreenRect& screen : screens) {
    left = std::min(left, screen.x);
    top = std::min(top, screen.y);
    // The right and bottom edges are exclusive: x 100 with width 50 gives 150.
    right = std::max(right, screen.x + screen.width);
    bottom = std::max(bottom, screen.y + screen.height);
  }
  span.x = left;
  span.y = top;
  span.width = right - left;
  span.height = bottom - top;
  return span;
}

}  // namespace tilora
