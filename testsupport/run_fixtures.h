// Test support: the folders, settings and observer of whole generation runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "generate/run.h"
#include "settings/settings.h"
#include "testsupport/recording_observer.h"
#include "testsupport/temp_files.h"

namespace tilora {

inline constexpr std::int64_t kJune5 = 1275714189;  // 2010-06-05 05:03:09 UTC

// The whole content of the file at |path|; empty when it cannot be read.
std::string FileBytes(const std::string& path);

// The names of the entries of |folder|, sorted; none when it cannot be listed.
std::vector<std::string> FileNames(const std::string& folder);

// The colour of test picture |i| (0 to 11): each one distinct, and none black or white.
Bgr TestPictureColour(int i);

// A test of whole runs. Under a fresh temporary folder: pictures/ (source_), walls/ (output_)
// and program/ (program_, where the back.* backgrounds are looked for); the local time zone is
// UTC, so the files of a run started at kJune5 are named 100605_050309_NNN. |settings_| is the
// record the run reads (its folders set, everything else as a fresh record has it) and
// |observer_| records what the run reports.
class RunFixture : public ::testing::Test {
 protected:
  RunFixture();

  // Runs over |settings_| from kJune5 with the backgrounds of program_ and |generators_|; then
  // |settings_| and |generators_| hold what the run ended with. |running_| is the run while it
  // runs (for the observer's hooks), else null.
  RunOutcome Run(const RunTuning& tuning = RunTuning());

  // The names of the files written into output_, sorted.
  std::vector<std::string> OutputNames() const { return FileNames(output_); }

  LocalTimeZone zone_{"UTC0"};
  TempFolder root_;
  std::string source_, output_, program_;
  WallpaperSettings settings_;
  RecordingObserver observer_;
  RandomGenerators generators_;
  std::string recordFolder_;  // the wallpaper record's folder; empty: none
  WallpaperRun* running_ = nullptr;
};

}  // namespace tilora
