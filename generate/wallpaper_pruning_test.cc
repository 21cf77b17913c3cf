#include "generate/wallpaper_pruning.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/temp_files.h"

namespace tilora {
namespace {

namespace fs = std::filesystem;

// Writes |name| in |folder| last changed |age| seconds before now.
void WriteAged(const TempFolder& folder, const std::string& name, int age) {
  const std::string path = folder.WriteFile(name, name);
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= age;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> Names(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Only the program's own wallpapers count, the newest are kept, and the oldest go first; other
// files, names that only look like a wallpaper's, links and folders all stay.
TEST(WallpaperPrunerTest, RemovesTheOldestOfTheProgramsOwnWallpapers) {
  TempFolder folder;
  WriteAged(folder, "100605_140309_000.jpg", 500);
  WriteAged(folder, "100605_140309_001_1.png", 400);
  WriteAged(folder, "100605_140309_000-HDMI-1.bmp", 300);
  WriteAged(folder, "100605_140310_000-DP-2_1.gif", 200);  // the newest two stay
  WriteAged(folder, "100605_140311_000.jpg", 100);
  const std::vector<std::string> others = {
      "holiday.jpg", "100605_140309_000.jpeg", "100605_140309_000.JPG",
      "100605_140309_00.jpg", "x100605_140309_000.jpg", "100605_140309_000.jpg.txt",
      "100605_140309_000_.jpg", "100605_140309_000-.jpg", "100605_140309_000 copy.jpg",
      ".100605_140309_000.jpg.tilora-AbC123", "1006051_40309_000.jpg"};
  for (const std::string& name : others) WriteAged(folder, name, 1000);
  ASSERT_EQ(::symlink("holiday.jpg", (folder / "100605_000000_000.jpg").c_str()), 0);
  folder.MakeFolder("100605_000000_001.jpg");

  WallpaperPruner pruner(folder.path());
  const PruneResult result = pruner.Prune(2, {});
  EXPECT_FALSE(result.deferred);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(result.removed, (std::vector<std::string>{folder / "100605_140309_000.jpg",
                                                      folder / "100605_140309_001_1.png",
                                                      folder / "100605_140309_000-HDMI-1.bmp"}));
  std::vector<std::string> expected = others;
  expected.insert(expected.end(), {"100605_140310_000-DP-2_1.gif", "100605_140311_000.jpg",
                                   "100605_000000_000.jpg", "100605_000000_001.jpg"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(folder), expected);
}

// Nothing written since the run began is removed, however many there are, nor the file set on
// the desktop; keeping 0 keeps everything.
TEST(WallpaperPrunerTest, KeepsTheRunsOwnFilesAndTheDesktopsFile) {
  TempFolder folder;
  WriteAged(folder, "100605_140309_000.jpg", 300);
  WriteAged(folder, "100605_140309_001.jpg", 200);
  {
    WallpaperPruner keepAll(folder.path());
    EXPECT_TRUE(keepAll.Prune(0, {}).removed.empty());
  }
  WallpaperPruner pruner(folder.path());
  ::usleep(20'000);  // past the file clock's tick
  folder.WriteFile("100605_140500_000.jpg", "new");
  folder.WriteFile("100605_140500_001.jpg", "new");
  const PruneResult result = pruner.Prune(1, {folder / "100605_140309_000.jpg"});
  EXPECT_EQ(result.removed, std::vector<std::string>{folder / "100605_140309_001.jpg"});
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"100605_140309_000.jpg",
                                                     "100605_140500_000.jpg",
                                                     "100605_140500_001.jpg"}));
}

// Two runs into one folder at once, in either order of their ends: neither removes a file of the
// other (the first's written before the second began included). The second, which began beside
// the first, removes nothing; the first removes only what is older than both, and only when it
// ends alone. The next run on its own removes the rest beyond the newest.
TEST(WallpaperPrunerTest, TwoRunsAtOnceNeverRemoveEachOthersFiles) {
  const std::string old = "100605_140309_000.jpg";
  const std::string firsts = "100605_140500_000.jpg";
  const std::string seconds = "100605_140501_000.jpg";
  for (const bool firstEndsFirst : {true, false}) {
    SCOPED_TRACE(firstEndsFirst ? "the first ends first" : "the second ends first");
    TempFolder folder;
    WriteAged(folder, old, 300);
    auto first = std::make_unique<WallpaperPruner>(folder.path());
    ::usleep(20'000);
    folder.WriteFile(firsts, "first's");  // before the second begins
    auto second = std::make_unique<WallpaperPruner>(folder.path());
    folder.WriteFile(seconds, "second's");
    auto end = [](std::unique_ptr<WallpaperPruner>* run) {
      const PruneResult result = (*run)->Prune(1, {});
      run->reset();
      return result;
    };
    PruneResult byFirst, bySecond;
    if (firstEndsFirst) {
      byFirst = end(&first);
      bySecond = end(&second);
    } else {
      bySecond = end(&second);
      byFirst = end(&first);
    }
    EXPECT_TRUE(bySecond.deferred);
    EXPECT_TRUE(bySecond.removed.empty());
    EXPECT_EQ(byFirst.deferred, firstEndsFirst);
    EXPECT_EQ(byFirst.removed, firstEndsFirst ? std::vector<std::string>{}
                                              : std::vector<std::string>{folder / old});
    EXPECT_TRUE(fs::exists(folder / firsts));
    EXPECT_TRUE(fs::exists(folder / seconds));

    ::usleep(20'000);
    WallpaperPruner later(folder.path());
    const PruneResult result = later.Prune(1, {});
    EXPECT_FALSE(result.deferred);
    std::vector<std::string> expected = {folder / firsts};
    if (firstEndsFirst) expected.insert(expected.begin(), folder / old);
    EXPECT_EQ(result.removed, expected);
  }
}

TEST(WallpaperPrunerTest, AMissingFolderRemovesNothing) {
  TempFolder folder;
  WallpaperPruner pruner(folder / "missing");
  const PruneResult result = pruner.Prune(1, {});
  EXPECT_TRUE(result.deferred);
  EXPECT_TRUE(result.removed.empty());
}

}  // namespace
}  // namespace tilora
