// The desktop steps of the command-line program that need no desktop: the file names of
// per-monitor wallpapers.

#include "cli/desktop_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "desktop/test_session.h"
#include "testsupport/run_fixtures.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// A monitor's labelled name that is taken (an earlier run's file) is never replaced: the
// wallpaper takes the next numbered name and that is the path printed and kept.
TEST(TargetHostTest, ATakenLabelledNameGetsTheNextNumberedOne) {
  TempFolder folder;
  const std::string saved = folder.WriteFile("261216_081151_000.png", "new");
  const std::string taken = folder.WriteFile("261216_081151_000-HDMI-1.png", "old");
  const std::string outputPath = folder.path() + "/out.txt";
  std::FILE* out = std::fopen(outputPath.c_str(), "w+");
  std::FILE* err = std::fopen("/dev/null", "w");
  ASSERT_TRUE(out != nullptr && err != nullptr);
  WallpaperSettings settings;
  TargetHost host(out, err, ProgressStyle::kNone, settings, "HDMI-1");
  host.WallpaperSaved(saved, Status::Ok());
  std::fclose(out);
  std::fclose(err);
  const std::string expected = folder.path() + "/261216_081151_000-HDMI-1_1.png";
  EXPECT_FALSE(host.renameFailed());
  EXPECT_EQ(host.lastWritten(), expected);
  EXPECT_EQ(FileBytes(taken), "old");
  EXPECT_EQ(FileBytes(expected), "new");
  EXPECT_FALSE(std::filesystem::exists(saved));
  EXPECT_EQ(FileBytes(outputPath), expected + "\n");
}

}  // namespace
}  // namespace tilora
