// Monitor targets: planning the wallpapers of the monitors and naming their files.

#include "desktop/monitor_targets.h"

#include <cctype>
#include <set>

namespace tilora {
namespace {

// |name| as a part of a file name: letters, digits, '-', '_' and '.' kept, anything else '_'.
std::string FileLabel(const std::string& name) {
  // An empty name gives an empty label, which PlanMonitorTargets replaces.
  std::string label;
  for (const char c : name) {
    // The cast is needed because isalnum is undefined for negative char values. A dot is kept only
    // after another character, so ".x" becomes "_x" and the label cannot start with a dot.
    const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                      (c == '.' && !label.empty());
    label += kept ? c : '_';
  }
  return label;
}

}  // namespace

DesktopStatus PlanMonitorTargets(MonitorLayout layout, bool sizeFromScreen,
                                 const Environment& environment,
                                 std::vector<MonitorTarget>* targets) {
  // The only combination that works without a display: the default target has an empty screen,
  // which ApplyTarget takes as "keep the settings' size".
  if (!sizeFromScreen && layout == MonitorLayout::kOne) {
    *targets = {MonitorTarget()};
    return DesktopStatus::Ok();
  }
  std::vector<ScreenRect> screens;
  DesktopStatus status = ListScreens(environment, &screens);
  if (!status.ok()) return status;
  if (screens.empty()) {
    return DesktopStatus::Error(DesktopErrorKind::kNoScreens, "monitors");
  }
  // Built apart from *targets, which the error returns above leave untouched.
  std::vector<MonitorTarget> planned;
  switch (layout) {
    case MonitorLayout::kOne:
      // Relies on ListScreens putting the primary screen first.
      planned.push_back({screens.front(), ""});
      break;
    case MonitorLayout::kSpan:
      planned.push_back({SpanOf(screens), ""});
      break;
    case MonitorLayout::kPerMonitor: {
      std::set<std::string> labels;
      for (std::size_t index = 0; index < screens.size(); ++index) {
        // The place in the list, counted from 1, not a count of repeats: a fourth monitor whose
        // label a_b is taken becomes a_b-4.
        const std::string number = std::to_string(index + 1);
        std::string label = FileLabel(screens[index].name);
        if (label.empty()) label = "monitor" + number;
        if (!labels.insert(label).second) label += "-" + number;
        labels.insert(label);
        planned.push_back({screens[index], label});
      }
      break;
    }
  }
  *targets = std::move(planned);
  return DesktopStatus::Ok();
}

void ApplyTarget(const MonitorTarget& target, WallpaperSettings* settings) {
  // Sizes of zero or less stop here, which also keeps the casts to unsigned below from wrapping.
  if (target.screen.width <= 0 || target.screen.height <= 0) return;
  settings->width = static_cast<std::uint32_t>(target.screen.width);
  settings->height = static_cast<std::uint32_t>(target.screen.height);
}

std::string LabelledFileName(const std::string& path, const std::string& label) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: in "/w.d/noextension" the dot is at 2 and the
  // slash at 4, so the label goes to the end.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return path + "-" + label;
  }
  return path.substr(0, dot) + "-" + label + path.substr(dot);
}

}  // namespace tilora
