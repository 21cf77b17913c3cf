#include "generate/wallpaper_pruning.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/run_fixtures.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

namespace fs = std::filesystem;

// Sets the time |path| was last changed to |age| seconds before now.
void Age(const std::string& path, int age) {
  timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= age;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// An output folder and the record of the program's wallpapers, in a temporary folder.
struct PruneFolders {
  TempFolder root;
  std::string output = root.MakeFolder("walls");
  std::string user = root.MakeFolder("user");  // the user's own files, outside the output
  WallpaperRecord record{root / "state/tilora"};

  std::string Out(const std::string& name) const { return output + "/" + name; }
  // A wallpaper as the program writes one: written, |age| seconds old, then recorded.
  std::string Wallpaper(const std::string& name, int age) const {
    const std::string path = root.WriteFile("walls/" + name, "wallpaper " + name);
    Age(path, age);
    EXPECT_TRUE(record.Add(path).ok()) << path;
    return path;
  }
  // The names in the output folder, each with its content (a link: "-> target").
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(output)) {
      const std::string name = entry.path().filename().string();
      contents[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                                          : FileBytes(entry.path().string());
    }
    return contents;
  }
};

// Only files the record holds, still as the program wrote them, are ever removed: whatever
// another file is called, whatever its time, however it came into the folder. Each case adds to
// three old recorded wallpapers (A oldest, C newest) what a user did; --keep 1 then removes what
// is listed, and every other file stays with its content.
TEST(WallpaperPrunerTest, RemovesOnlyTheProgramsOwnFilesAsWritten) {
  const std::string a = "100605_140309_000.jpg";
  const std::string b = "100605_140309_001_1.png";
  const std::string c = "100605_140310_000-DP-2.gif";
  struct Case {
    const char* name;
    std::function<void(const PruneFolders&)> userDoes;
    std::vector<std::string> removed;
  } cases[] = {
      {"nothing", [](const PruneFolders&) {}, {a, b}},
      {"a file moved in with an old time",
       [](const PruneFolders& f) {
         const std::string photo = f.root.WriteFile("user/200101_120000_000.jpg", "my photo");
         Age(photo, 5000);
         ASSERT_EQ(::rename(photo.c_str(), f.Out("200101_120000_000.jpg").c_str()), 0);
       },
       {a, b}},
      {"a user's files named like wallpapers, of other kinds under their extensions",
       [](const PruneFolders& f) {
         for (const char* name : {"200101_120000_000.jpg", "200101_120000_006.gif",
                                  "200101_120000_007.bmp", "100605_140309_002.png"}) {
           f.root.WriteFile(std::string("walls/") + name, std::string("user's ") + name);
           Age(f.Out(name), 5000);
         }
       },
       {a, b}},
      {"a wallpaper replaced under its name, with its size and time",
       [&a](const PruneFolders& f) {
         struct stat before;
         ASSERT_EQ(::stat(f.Out(a).c_str(), &before), 0);
         const std::string mine = f.root.WriteFile("user/mine", "wallpaper " + a);
         ASSERT_EQ(::rename(mine.c_str(), f.Out(a).c_str()), 0);
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, f.Out(a).c_str(), times, 0), 0);
       },
       {b}},
      {"a wallpaper rewritten in place",
       [&a](const PruneFolders& f) { f.root.WriteFile("walls/" + a, "edited by hand"); },
       {b}},
      {"a wallpaper replaced by a symbolic link to a user's file",
       [&a](const PruneFolders& f) {
         const std::string mine = f.root.WriteFile("user/mine.jpg", "my photo");
         ASSERT_EQ(::unlink(f.Out(a).c_str()), 0);
         ASSERT_EQ(::symlink(mine.c_str(), f.Out(a).c_str()), 0);
       },
       {b}},
      {"a symbolic link named like a wallpaper, to a wallpaper",
       [&c](const PruneFolders& f) {
         ASSERT_EQ(::symlink(c.c_str(), f.Out("100605_000000_000.jpg").c_str()), 0);
       },
       {a, b}},
      {"a wallpaper replaced by a hard link to a user's file",
       [&a](const PruneFolders& f) {
         const std::string mine = f.root.WriteFile("user/mine.jpg", "my photo");
         Age(mine, 5000);
         ASSERT_EQ(::unlink(f.Out(a).c_str()), 0);
         ASSERT_EQ(::link(mine.c_str(), f.Out(a).c_str()), 0);
       },
       {b}},
      {"a hard link to a user's file, named like a wallpaper",
       [](const PruneFolders& f) {
         const std::string mine = f.root.WriteFile("user/mine.jpg", "my photo");
         Age(mine, 5000);
         ASSERT_EQ(::link(mine.c_str(), f.Out("100605_000000_000.jpg").c_str()), 0);
       },
       {a, b}},
  };
  for (const Case& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    PruneFolders folders;
    folders.Wallpaper(a, 500);
    folders.Wallpaper(b, 400);
    folders.Wallpaper(c, 300);
    testCase.userDoes(folders);
    std::map<std::string, std::string> expected = folders.Contents();
    const std::vector<RecordedWallpaper> recordBefore = folders.record.Read();
    std::vector<std::string> removed;
    for (const std::string& name : testCase.removed) {
      removed.push_back(folders.Out(name));
      expected.erase(name);
    }

    // A dry run lists the same and changes nothing.
    {
      WallpaperPruner dryRun(folders.output, folders.record);
      EXPECT_EQ(dryRun.Prune(1, {}, true).removed, removed);
      EXPECT_EQ(folders.record.Read().size(), recordBefore.size());
    }
    WallpaperPruner pruner(folders.output, folders.record);
    const PruneResult result = pruner.Prune(1, {});
    EXPECT_FALSE(result.deferred);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(result.removed, removed);
    EXPECT_EQ(folders.Contents(), expected);
    if (fs::exists(folders.user + "/mine.jpg")) {
      EXPECT_EQ(FileBytes(folders.user + "/mine.jpg"), "my photo");
    }
    // The files removed leave the record.
    for (const RecordedWallpaper& entry : folders.record.Read()) {
      for (const std::string& name : testCase.removed) {
        EXPECT_EQ(entry.path.find(name), std::string::npos) << entry.path;
      }
    }
  }
}

// Nothing written since the run began is removed, however many there are, nor the file set on
// the desktop; keeping 0 keeps everything; no record, or a folder that is not there, removes
// nothing.
TEST(WallpaperPrunerTest, KeepsTheRunsOwnFilesTheDesktopsFileAndAllWithoutARecord) {
  PruneFolders folders;
  const std::string first = folders.Wallpaper("100605_140309_000.jpg", 300);
  const std::string second = folders.Wallpaper("100605_140309_001.jpg", 200);
  {
    WallpaperPruner keepAll(folders.output, folders.record);
    EXPECT_TRUE(keepAll.Prune(0, {}).removed.empty());
    WallpaperPruner noRecord(folders.output, WallpaperRecord(""));
    EXPECT_TRUE(noRecord.Prune(1, {}).removed.empty());
    WallpaperPruner missing(folders.output + "/missing", folders.record);
    EXPECT_TRUE(missing.Prune(1, {}).deferred);
  }
  WallpaperPruner pruner(folders.output, folders.record);
  ::usleep(20'000);  // past the file clock's tick
  folders.Wallpaper("100605_140500_000.jpg", 0);
  folders.Wallpaper("100605_140500_001.jpg", 0);
  const PruneResult result = pruner.Prune(1, {first});
  EXPECT_EQ(result.removed, std::vector<std::string>{second});
  EXPECT_EQ(FileNames(folders.output),
            (std::vector<std::string>{"100605_140309_000.jpg", "100605_140500_000.jpg",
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
    PruneFolders folders;
    folders.Wallpaper(old, 300);
    auto first = std::make_unique<WallpaperPruner>(folders.output, folders.record);
    ::usleep(20'000);
    folders.Wallpaper(firsts, 0);  // before the second begins
    auto second = std::make_unique<WallpaperPruner>(folders.output, folders.record);
    folders.Wallpaper(seconds, 0);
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
                                              : std::vector<std::string>{folders.Out(old)});
    EXPECT_TRUE(fs::exists(folders.Out(firsts)));
    EXPECT_TRUE(fs::exists(folders.Out(seconds)));

    ::usleep(20'000);
    WallpaperPruner later(folders.output, folders.record);
    const PruneResult result = later.Prune(1, {});
    EXPECT_FALSE(result.deferred);
    std::vector<std::string> expected = {folders.Out(firsts)};
    if (firstEndsFirst) expected.insert(expected.begin(), folders.Out(old));
    EXPECT_EQ(result.removed, expected);
  }
}

// The output folder in the source folder, compared with links resolved: the same folder always,
// a folder inside it only when sub-folders are searched.
TEST(OutputInSourceFolderTest, TheSameFolderOrOneInsideASearchedTree) {
  TempFolder root;
  root.MakeFolder("photos/walls");
  root.MakeFolder("photos2");
  ASSERT_EQ(::symlink((root / "photos").c_str(), (root / "link").c_str()), 0);
  struct Case {
    std::string source, output;
    bool descend, expected;
  } cases[] = {
      {root / "photos", root / "photos", false, true},
      {root / "photos", root / "link", false, true},
      {root / "link", root / "photos/", false, true},
      {root / "photos", root / "photos/walls", false, false},
      {root / "photos", root / "link/walls", true, true},
      {root / "photos", root / "photos2", true, false},
      {root / "photos/walls", root / "photos", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputInSourceFolder(c.source, c.output, c.descend), c.expected)
        << c.source << " " << c.output << " descend " << c.descend;
  }
}

}  // namespace
}  // namespace tilora
