// The XFCE back end: xfconf-query, channel xfce4-desktop: last-image and image-style of every
// /backdrop/screen0/monitor*/workspace*, created where missing.

#include <set>
#include <string>
#include <utility>

#include "base/text.h"
#include "desktop/backends/back_end.h"
#include "desktop/screens.h"

namespace tilora {
namespace {

// "/backdrop/screen0/monitorX/workspaceY" when |property| lies under such a folder, else "".
std::string WorkspaceFolder(const std::string& property) {
  const std::string prefix = "/backdrop/screen0/monitor";
  if (property.rfind(prefix, 0) != 0) return "";
  const std::size_t workspace = property.find("/workspace", prefix.size());
  // The first slash after the prefix must be the one that opens "/workspace". So
  // ".../monitorHDMI-1/workspace0/last-image" passes and gives ".../monitorHDMI-1/workspace0",
  // while ".../monitor0/image-path" gives "".
  if (workspace == std::string::npos || property.find('/', prefix.size()) != workspace) return "";
  // For a property that ends at the workspace itself, end is npos and substr returns the whole
  // text.
  const std::size_t end = property.find('/', workspace + 1);
  return property.substr(0, end);
}

// Puts the first picture on every workspace, so the list must not be empty. The first failing
// write ends the work, and workspaces already written keep the new picture.
DesktopStatus SetXfce(const std::vector<MonitorWallpaper>& pictures,
                      const WallpaperRequest& request) {
  const std::string& path = pictures.front().path;
  const ProgramOptions options = ProgramOptionsFor(request);
  ProgramResult listing;
  DesktopStatus status =
      RunProgramChecked({"xfconf-query", "-c", "xfce4-desktop", "-l"}, options, &listing);
  if (!status.ok()) return status;
  // The full names tell later which properties exist; the folders are a set because one workspace
  // usually lists several properties and must be written once.
  std::set<std::string> properties;
  std::set<std::string> workspaces;
  std::size_t start = 0;
  while (start < listing.output.size()) {
    std::size_t end = listing.output.find('\n', start);
    // The last line may lack its line break; start then moves past the end and the loop stops.
    if (end == std::string::npos) end = listing.output.size();
    const std::string property(TrimAsciiSpace(listing.output.substr(start, end - start)));
    properties.insert(property);
    const std::string folder = WorkspaceFolder(property);
    if (!folder.empty()) workspaces.insert(folder);
    start = end + 1;
  }
  // A desktop that never wrote its settings yet reads each monitor's first workspace under the
  // monitor's RandR name ("monitorHDMI-1"), else under the first monitor's number.
  if (workspaces.empty()) {
    std::vector<ScreenRect> monitors;
    // A failure to list the screens is not returned: the set stays empty and the monitor0 folder
    // below is used instead.
    if (ListX11Screens("", &monitors).ok()) {
      for (const ScreenRect& monitor : monitors) {
        // A slash in the name would add a level to the property path, and an empty name would give
        // no monitor at all.
        if (!monitor.name.empty() && monitor.name.find('/') == std::string::npos) {
          workspaces.insert("/backdrop/screen0/monitor" + monitor.name + "/workspace0");
        }
      }
    }
  }
  if (workspaces.empty()) workspaces.insert("/backdrop/screen0/monitor0/workspace0");
  const std::string style = request.fit == WallpaperFit::kSpan ? "6" : "5";
  for (const std::string& workspace : workspaces) {
    const std::pair<std::string, std::pair<std::string, std::string>> settings[] = {
        {workspace + "/last-image", {"string", path}},
        {workspace + "/image-style", {"int", style}}};
    for (const auto& [property, typed] : settings) {
      std::vector<std::string> arguments = {"xfconf-query", "-c", "xfce4-desktop", "-p", property};
      // xfconf-query creates a missing property only when given -n, and then needs its type; an
      // existing one is set with -s alone. The listing from the start is still right here, as each
      // property is visited once.
      if (properties.count(property) == 0) {
        arguments.insert(arguments.end(), {"-n", "-t", typed.first});
      }
      arguments.insert(arguments.end(), {"-s", typed.second});
      status = RunProgramChecked(arguments, options);
      if (!status.ok()) return status;
    }
  }
  return DesktopStatus::Ok();
}

}  // namespace

// The row offers spanning but not a picture per monitor, in line with SetXfce, which reads the fit
// and only the first picture.
DesktopBackEnd XfceBackEnd() {
  return {.desktop = Desktop::kXfce,
          .name = "xfce",
          .aliases = {"xfce4", "xubuntu"},
          .namedBySession = true,
          .tools = {"xfconf-query"},
          .need = SessionNeed::kSessionBus,
          .span = true,
          .set = SetXfce};
}

}  // namespace tilora
