// The command-line program's desktop steps: the runs the monitors ask for, the wallpaper set after
// them, and the renewal timer installed or removed instead of a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_host.h"
#include "cli/options.h"
#include "desktop/process.h"
#include "desktop/screens.h"

namespace tilora {

// One generation run of an invocation.
struct RunTarget {
  ScreenRect screen;      // the monitor (or the span) it is made for; empty size: the settings'
  std::string fileLabel;  // --per-monitor: added to each file name ("HDMI-1"); else empty
};

// The runs |options| ask for: one of the settings' size; one of the primary screen's size
// (--size screen) or of the box of all monitors (--span); or one per monitor, primary first
// (--per-monitor). Screens are read from the session in |environment|; returns the errors of
// ListScreens when they are needed and cannot be read (kNoDisplay without a display). *targets
// is the caller's, replaced on success.
DesktopStatus PlanRuns(const CliOptions& options, const Environment& environment,
                       std::vector<RunTarget>* targets);

// Gives *settings the size of |target|'s screen, when it has one.
void ApplyTarget(const RunTarget& target, WallpaperSettings* settings);

// The option that made the screens needed ("--size screen", "--per-monitor", "--span"), for
// messages; "" when none did.
std::string ScreenOptionName(const CliOptions& options);

// |path| with "-|label|" put before its extension: "/w/a_000.png", "HDMI-1" ->
// "/w/a_000-HDMI-1.png".
std::string LabelledFileName(const std::string& path, const std::string& label);

// CliHost for one target: a saved wallpaper of a labelled target is renamed to its
// LabelledFileName (the next free numbered name when that is taken: no file is ever replaced)
// before its path is printed (a failed rename is reported as a failed save), and
// the last wallpaper written is kept. The streams and the record stay the caller's.
class TargetHost : public CliHost {
 public:
  TargetHost(std::FILE* out, std::FILE* err, ProgressStyle style, const WallpaperSettings& settings,
             std::string fileLabel)
      : CliHost(out, err, style, settings), fileLabel_(std::move(fileLabel)) {}

  void WallpaperSaved(const std::string& path, const Status& status) override;

  const std::string& lastWritten() const { return lastWritten_; }  // "" when none was
  bool renameFailed() const { return renameFailed_; }

 private:
  std::string fileLabel_;
  std::string lastWritten_;
  bool renameFailed_ = false;
};

// Sets the wallpapers the runs wrote (|written|[i]: the last file of targets[i], "" for none) on
// the desktop |options| name (--set-wallpaper=NAME, --set-command, else the one DetectDesktop
// finds in |environment|): --per-monitor each on its monitor where the desktop allows it, else
// the first one written; --span with the span fit. Failures and notes go to |err| in the words of
// cli/messages.h (notes not when |quiet|). Returns false when the wallpaper was not set.
bool SetWrittenWallpapers(const CliOptions& options, const Environment& environment,
                          const std::vector<RunTarget>& targets,
                          const std::vector<std::string>& written, bool quiet, std::FILE* err);

// --install-timer or --remove-timer instead of a run: checks the folders of |settings| (install),
// writes and enables the units or stops and deletes them; unit paths go to |out|, the rest to
// |err|. Returns the exit status: 0 done (or the commands to finish it printed), 1 failed, 2 a
// folder that cannot be used.
int RunTimerCommand(const CliOptions& options, const WallpaperSettings& settings,
                    const Environment& environment, std::FILE* out, std::FILE* err);

}  // namespace tilora
