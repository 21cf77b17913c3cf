/*
 * Checks how a wallpaper's name is built and how its file is saved, from the time stamp up to a
 * real file on disk. The cases run as tables: a stamp from a fixed time and zone, then the full
 * path around that stamp, then a save that must land under the same name. Local time enters each
 * name, so the tests that compare stamps set a zone first. Times with no local date and format
 * rows outside the table run through the same calls as ordinary input.
 */
#include "generate/output_file.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <iterator>
#include <limits>

#include "testsupport/temp_files.h"

namespace tilora {
namespace {

// 2010-06-05 05:03:09 UTC, 14:03:09 in Japan.
constexpr std::int64_t kJune5 = 1275714189;
// 2010-12-31 14:59:59 UTC, 23:59:59 in Japan.
constexpr std::int64_t kNewYearsEve = 1293807599;

// POSIX zone strings count westward, so "JST-9" is nine hours ahead of UTC: 05:03:09 becomes
// 14:03:09. The largest 64-bit time gives the empty text because its year does not fit a std::tm.
TEST(MakeTimeStampTest, FormatsTheLocalTime) {
  struct Case {
    const char* zone;
    std::int64_t time;
    const char* stamp;
  } cases[] = {
      {"JST-9", kJune5, "/100605_140309_"},
      {"UTC0", kJune5, "/100605_050309_"},
      {"JST-9", kNewYearsEve, "/101231_235959_"},
      {"UTC0", kNewYearsEve, "/101231_145959_"},
      {"UTC0", 0, "/700101_000000_"},
      {"UTC0", std::numeric_limits<std::int64_t>::max(), ""},
  };
  for (const Case& c : cases) {
    LocalTimeZone zone(c.zone);
    EXPECT_EQ(MakeTimeStamp(c.time), c.stamp) << c.zone << " " << c.time;
  }
}

// The serial is padded to at least three digits, never cut: 9 gives "009" and 1234 stays "1234".
// Rows 0 to 3 exist, so 4 and -1 sit just outside either end and give the empty path.
TEST(WallpaperPathTest, JoinsFolderStampSerialAndExtension) {
  LocalTimeZone zone("JST-9");
  struct Case {
    std::string folder;
    std::int32_t formatIndex;
    std::int64_t time;
    std::uint32_t serial;
    std::string path;
  } cases[] = {
      {"/w", 0, kJune5, 0, "/w/100605_140309_000.bmp"},
      {"/w", 1, kJune5, 0, "/w/100605_140309_000.jpg"},
      {"/w", 1, kJune5, 9, "/w/100605_140309_009.jpg"},
      {"/w", 2, kJune5, 99, "/w/100605_140309_099.png"},
      {"/w", 3, kJune5, 1234, "/w/100605_140309_1234.gif"},
      {"/", 0, kJune5, 0, "/100605_140309_000.bmp"},
      {"rel", 0, kNewYearsEve, 1, "rel/101231_235959_001.bmp"},
      {"/w", 0, std::numeric_limits<std::int64_t>::max(), 0, "/w/000.bmp"},
      {"/w", 4, kJune5, 0, ""},
      {"/w", -1, kJune5, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WallpaperPath(c.folder, c.formatIndex, c.time, c.serial), c.path)
        << c.folder << " row " << c.formatIndex << " serial " << c.serial;
  }
}

// Every format writes a file of its kind inside the output folder, with or without a local date.
TEST(SaveWallpaperTest, WritesEachFormatInsideTheOutputFolder) {
  LocalTimeZone zone("JST-9");
  BitmapInfoHeader header;
  header.width = 2;
  header.height = 2;
  // Each row is 2 x 3 = 6 bytes of colour and two zeros of padding up to a multiple of four, so
  // two rows take 16 bytes.
  const std::uint8_t pixels[16] = {10, 20, 30, 40, 50, 60, 0, 0, 70, 80, 90, 100, 110, 120, 0, 0};
  const ImageHandle image = ImgCreate(header, pixels);
  ASSERT_NE(image, 0u);
  struct Case {
    std::int32_t formatIndex;
    std::int64_t time;
    const char* name;
    ImageKind kind;
  } cases[] = {
      {0, kJune5, "100605_140309_000.bmp", kKindBmp},
      {1, kJune5, "100605_140309_000.jpg", kKindJpeg},
      {2, kJune5, "100605_140309_000.png", kKindPng},
      {3, kJune5, "100605_140309_000.gif", kKindGif},
      {0, std::numeric_limits<std::int64_t>::max(), "000.bmp", kKindBmp},
      {3, std::numeric_limits<std::int64_t>::max(), "000.gif", kKindGif},
  };
  for (const Case& c : cases) {
    // A new parent for each case holds only "out", which is why the count of its entries below
    // must be 1.
    TempFolder parent;
    const std::string output = parent.MakeFolder("out");
    WallpaperSettings settings;
    settings.outputFolder = output;
    settings.formatIndex = c.formatIndex;
    const SaveResult result = SaveWallpaper(image, c.time, 0, settings, "");
    ASSERT_TRUE(result.status.ok()) << c.name;
    EXPECT_EQ(result.path, output + "/" + c.name);
    EXPECT_EQ(ImgIdentify(result.path), c.kind) << c.name;
    // Nothing lands beside the output folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(parent.path()),
                            std::filesystem::directory_iterator()),
              1)
        << c.name;
  }
  // SaveWallpaper leaves the handle to its caller, so one image serves every case and is freed
  // once here.
  ImgFree(image);
}

TEST(SaveWallpaperTest, ReportsAFormatOutsideTheTableWithoutWriting) {
  TempFolder folder;
  WallpaperSettings settings;
  settings.outputFolder = folder.path();
  settings.formatIndex = 7;
  // The format row is looked up before the image is used or a path is built, so handle 0 will do
  // and the path stays empty.
  const SaveResult result = SaveWallpaper(0, kJune5, 0, settings, "");
  EXPECT_FALSE(result.status.ok());
  EXPECT_TRUE(result.path.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace tilora
