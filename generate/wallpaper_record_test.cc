#include "generate/wallpaper_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/temp_files.h"

namespace tilora {
namespace {

std::vector<std::string> PathsOf(const std::vector<RecordedWallpaper>& entries) {
  std::vector<std::string> paths;
  for (const RecordedWallpaper& entry : entries) paths.push_back(entry.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A path with every byte a line could break on comes back whole, with its identity and the
// fields a later version added; a line that does not read whole is left out, the rest kept.
TEST(WallpaperRecordTextTest, LinesComeBackWholeAndDamagedOnesAreLeftOut) {
  RecordedWallpaper entry;
  entry.path = "/home/u/walls/a\tb\nc%41 d\x7f.jpg";
  entry.identity = {
      .device = 2049, .inode = 1234567, .size = 99, .seconds = 1275714189, .nanoseconds = 5};
  entry.otherFields = {"seed=42", "note=x"};
  const std::string text = FormatWallpaperRecord({entry});
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  const std::vector<RecordedWallpaper> read = ParseWallpaperRecord(text);
  ASSERT_EQ(read.size(), 1u) << text;
  EXPECT_EQ(read[0].path, entry.path);
  EXPECT_EQ(read[0].identity, entry.identity);
  EXPECT_EQ(read[0].otherFields, entry.otherFields);

  const std::string header = "tilora wallpapers 1\n";
  const std::string good = "/w/ok.jpg\tdevice=1\tinode=2\tsize=3\tmodified=4.000000005\n";
  struct Case {
    const char* name;
    std::string text;
    std::size_t entries;
  } cases[] = {
      {"good", header + good, 1},
      {"no header", good, 0},
      {"another header", "tilora wallpapers 9\n" + good, 0},
      {"empty", "", 0},
      {"relative path",
       header + "w/x.jpg\tdevice=1\tinode=2\tsize=3\tmodified=4.000000005\n" + good, 1},
      {"field missing", header + "/w/x.jpg\tdevice=1\tinode=2\tmodified=4.000000005\n" + good, 1},
      {"number broken",
       header + "/w/x.jpg\tdevice=1\tinode=2x\tsize=3\tmodified=4.000000005\n" + good, 1},
      {"short nanoseconds", header + "/w/x.jpg\tdevice=1\tinode=2\tsize=3\tmodified=4.5\n" + good,
       1},
      {"broken escape",
       header + "/w/x%4.jpg\tdevice=1\tinode=2\tsize=3\tmodified=4.000000005\n" + good, 1},
      {"no line end", header + good.substr(0, good.size() - 1), 1},
      {"binary", header + std::string("\0\xff\n\n", 4) + good, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseWallpaperRecord(c.text).size(), c.entries) << c.name << ":\n" << c.text;
  }
}

// Add records a file as it is; the same path again replaces its entry; entries of files gone
// from a folder still there, or changed since, leave at the next change, while those of a
// folder that is gone (an unmounted disk) stay; a rename follows the file.
TEST(WallpaperRecordTest, AddKeepsOneEntryPerFileStillAsWritten) {
  TempFolder root;
  const WallpaperRecord record(root / "state/tilora");
  const std::string walls = root.MakeFolder("walls");
  const std::string gone = root.MakeFolder("gone");
  const std::string a = root.WriteFile("walls/a.jpg", "a");
  const std::string b = root.WriteFile("walls/b.jpg", "b");
  const std::string c = root.WriteFile("walls/c.jpg", "c");
  const std::string elsewhere = root.WriteFile("gone/d.jpg", "d");
  for (const std::string& path : {a, b, c, elsewhere}) ASSERT_TRUE(record.Add(path).ok()) << path;
  ASSERT_TRUE(record.Add(a).ok());
  EXPECT_EQ(record.Read().size(), 4u);
  struct stat info;
  ASSERT_EQ(::stat((root / "state/tilora").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::unlink(b.c_str());
  root.WriteFile("walls/c.jpg", "changed");
  const std::string resolvedElsewhere = ResolvedFilePath(elsewhere);
  std::filesystem::remove_all(gone);
  const std::string e = root.WriteFile("walls/e.jpg", "e");
  ASSERT_TRUE(record.Add(e).ok());
  ASSERT_EQ(::rename(e.c_str(), (walls + "/f.jpg").c_str()), 0);
  ASSERT_TRUE(record.Rename(e, walls + "/f.jpg").ok());
  ASSERT_TRUE(record.Rename(a, walls + "/c.jpg").ok());  // another file there: no change
  EXPECT_EQ(PathsOf(record.Read()),
            (std::vector<std::string>{resolvedElsewhere, ResolvedFilePath(a),
                                      ResolvedFilePath(walls + "/f.jpg")}));
}

// A missing, damaged or unreadable record knows nothing and is no error; the next Add starts it
// afresh. No folder names no record: Add writes nothing.
TEST(WallpaperRecordTest, ADamagedOrMissingRecordKnowsNothing) {
  TempFolder root;
  const std::string file = root.WriteFile("a.jpg", "a");
  const WallpaperRecord record(root / "state");
  EXPECT_TRUE(record.Read().empty());
  root.MakeFolder("state");
  root.WriteFile("state/wallpapers.list", std::string("\x89PNG\0garbage", 12));
  EXPECT_TRUE(record.Read().empty());
  EXPECT_TRUE(record.Add(file).ok());
  EXPECT_EQ(PathsOf(record.Read()), std::vector<std::string>{ResolvedFilePath(file)});
  root.MakeFolder("state2/wallpapers.list");  // a folder where the file should be
  EXPECT_TRUE(WallpaperRecord(root / "state2").Read().empty());

  const WallpaperRecord none("");
  EXPECT_TRUE(none.Add(file).ok());
  EXPECT_TRUE(none.Read().empty());
}

// Runs recording into one record at once lose none of each other's entries.
TEST(WallpaperRecordTest, RunsAtOnceLoseNoEntry) {
  TempFolder root;
  const WallpaperRecord record(root / "state");
  constexpr int kFiles = 40;
  std::vector<std::thread> runs;
  for (int run = 0; run < 2; ++run) {
    runs.emplace_back([&root, &record, run] {
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = std::to_string(run) + "_" + std::to_string(i) + ".jpg";
        EXPECT_TRUE(record.Add(root.WriteFile(name, name)).ok());
      }
    });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(record.Read().size(), 2u * kFiles);
}

// The files of a record, looked up as a search does: the file as written, not a copy of it, nor
// the file once changed.
TEST(WrittenFilesTest, HoldsOnlyTheFilesAsWritten) {
  TempFolder root;
  const WallpaperRecord record(root / "state");
  const std::string wallpaper = root.WriteFile("w.jpg", "wallpaper");
  ASSERT_TRUE(record.Add(wallpaper).ok());
  std::filesystem::copy_file(wallpaper, root / "copy.jpg");
  const WrittenFiles files(record.Read());
  struct stat info;
  ASSERT_EQ(::stat(wallpaper.c_str(), &info), 0);
  EXPECT_TRUE(files.Holds(info));
  ASSERT_EQ(::stat((root / "copy.jpg").c_str(), &info), 0);
  EXPECT_FALSE(files.Holds(info));
  root.WriteFile("w.jpg", "changed!!");
  ASSERT_EQ(::stat(wallpaper.c_str(), &info), 0);
  EXPECT_FALSE(files.Holds(info));
  EXPECT_TRUE(WrittenFiles().empty());
}

}  // namespace
}  // namespace tilora
