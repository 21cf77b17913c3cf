// Monitor targets: the wallpapers a front end makes for the monitors (one, one per monitor, or
// one over all of them), each with its size and the label its file is named with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/desktop_status.h"
#include "desktop/process.h"
#include "desktop/screens.h"
#include "settings/settings.h"

namespace tilora {

// How the wallpaper's size follows the monitors.
enum class MonitorLayout : std::uint8_t {
  kOne,         // one wallpaper of the settings' size (or the primary screen's)
  kPerMonitor,  // one wallpaper for each monitor, in its size
  kSpan,        // one wallpaper over the box of all monitors
};

// One wallpaper of a run to make.
struct MonitorTarget {
  ScreenRect screen;      // the monitor (or the span) it is made for; empty size: the settings'
  std::string fileLabel;  // per monitor: added to each file name ("HDMI-1"); else empty
};

// The targets of |layout|: one of the settings' size (no screen read); one of the primary
// screen's size (kOne with |sizeFromScreen|) or of the box of all monitors (kSpan); or one per
// monitor, primary first, each labelled with its output's name made safe for a file name
// ("monitorN" when it has none, "-N" added to a name taken twice). Screens are read from the
// session in |environment|; returns the errors of ListScreens (kNoDisplay without a display) or
// kNoScreens. *targets is the caller's, replaced on success.
DesktopStatus PlanMonitorTargets(MonitorLayout layout, bool sizeFromScreen,
                                 const Environment& environment,
                                 std::vector<MonitorTarget>* targets);

// Gives *settings the size of |target|'s screen, when it has one.
void ApplyTarget(const MonitorTarget& target, WallpaperSettings* settings);

// |path| with "-|label|" put before its extension: "/w/a_000.png", "HDMI-1" ->
// "/w/a_000-HDMI-1.png".
std::string LabelledFileName(const std::string& path, const std::string& label);

}  // namespace tilora
