// The command-line program's desktop steps: the runs the monitors ask for, the desktop chosen and
// checked before them, the wallpaper set after them, and the renewal timer installed or removed
// instead of a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_host.h"
#include "cli/options.h"
#include "desktop/monitor_targets.h"
#include "desktop/process.h"
#include "desktop/wallpaper.h"

namespace tilora {

// The runs |options| ask for (PlanMonitorTargets with the options' layout): the screen's size
// also when |desktop| shows its picture stretched (LXQt) and no size was asked of the monitors.
DesktopStatus PlanRuns(const CliOptions& options, Desktop desktop, const Environment& environment,
                       std::vector<MonitorTarget>* targets);

// The option that made the screens needed ("--size screen", "--per-monitor", "--span"), for
// messages; "" when none did.
std::string ScreenOptionName(const CliOptions& options);

// Before anything is made, when |options| ask for the wallpaper to be set: picks the desktop
// (--set-command, --set-wallpaper=NAME, else the one DetectDesktop finds in |environment|) into
// *desktop and checks that it can be reached and can be given a file in |outputFolder|
// (CheckDesktopReachable). A failure goes to |err| in the words of cli/messages.h. Returns the
// exit status: 0 go on (also when no setting is asked), 1 the desktop cannot be reached, 2 the
// output folder's path cannot be passed to it.
int PrepareWallpaperSetting(const CliOptions& options, const Environment& environment,
                            const std::string& outputFolder, std::FILE* err, Desktop* desktop);

// CliHost for one target: a saved wallpaper of a labelled target is renamed to its
// LabelledFileName (the next free numbered name when that is taken: no file is ever replaced)
// before its path is printed (a failed rename is reported as a failed save), and
// the last wallpaper written is kept; the wallpaper record in |recordFolder| follows the rename.
// The streams and the settings record stay the caller's.
class TargetHost : public CliHost {
 public:
  TargetHost(std::FILE* out, std::FILE* err, ProgressStyle style, const WallpaperSettings& settings,
             std::string fileLabel, std::string recordFolder)
      : CliHost(out, err, style, settings),
        fileLabel_(std::move(fileLabel)),
        recordFolder_(std::move(recordFolder)) {}

  void WallpaperSaved(const std::string& path, const Status& status) override;

  const std::string& lastWritten() const { return lastWritten_; }  // "" when none was
  bool renameFailed() const { return renameFailed_; }

 private:
  std::string fileLabel_;
  std::string recordFolder_;
  std::string lastWritten_;
  bool renameFailed_ = false;
};

// Sets the wallpapers the runs wrote (|written|[i]: the last file of targets[i], "" for none) on
// |desktop| (chosen by PrepareWallpaperSetting): --per-monitor each on its monitor where the
// desktop allows it, else the first one written; --span with the span fit. Failures and notes go
// to |err| in the words of cli/messages.h (notes not when |quiet|). Returns false when the
// wallpaper was not set.
bool SetWrittenWallpapers(const CliOptions& options, Desktop desktop,
                          const std::vector<MonitorTarget>& targets,
                          const std::vector<std::string>& written, bool quiet, std::FILE* err);

// --install-timer, --remove-timer or --show-timer instead of a run: checks the folders of
// |settings| (install), writes and enables the units (saying what they replaced), stops and
// deletes them, or shows what is installed; unit paths and what is shown go to |out|, the rest to
// |err|. Returns the exit status: 0 done; 1 failed, or not finished because no user manager
// answered (the commands that finish it printed), or no timer to show; 2 a folder that cannot be
// used.
int RunTimerCommand(const CliOptions& options, const WallpaperSettings& settings,
                    const Environment& environment, std::FILE* out, std::FILE* err);

}  // namespace tilora
