// Runs over folders as users have them: thousands of files that are mostly not pictures, symbolic
// links that loop, names that are not UTF-8, pictures and folders that vanish or change mid-run.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "compose/compose.h"
#include "compose/test_pictures.h"
#include "generate/picture_search.h"
#include "generate/random.h"
#include "generate/run.h"
#include "imagelib/imagelib.h"
#include "settings/config_file.h"
#include "testsupport/run_fixtures.h"

namespace tilora {
namespace {

using testing_support::MakePicture;
using testing_support::PictureShows;
using testing_support::WriteSolidPicture;

Bgr PictureColour(int i) { return TestPictureColour(i); }

class HostileRunTest : public RunFixture {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    WallpaperSettings& s = settings_;
    s.sourceFolder = source_;
    s.outputFolder = output_;
    s.count = 1;
    s.pictureLimit = 255;
    s.formatIndex = 0;  // BMP: the pixels come back as drawn
    s.width = 640;
    s.height = 480;
    s.frameWidth = 4;
    s.shadow = 1;
    s.shadowDistance = 10;
    s.shrinkRatio = 0.5;
    s.centreTop = 1;
    s.includeSubfolders = 1;
    generators_ = RandomGenerators::Seeded(20100605, 20100605);
  }

  // Expects a run that made every wallpaper and ended normally.
  void ExpectCompleteRun(const RunOutcome& outcome, const std::string& name) {
    EXPECT_TRUE(outcome.foldersChecked) << name;
    EXPECT_FALSE(outcome.failed) << name;
    EXPECT_EQ(outcome.wallpapersWritten, settings_.count) << name;
    EXPECT_TRUE(observer_.failed.empty()) << name;
    ASSERT_FALSE(observer_.events.empty()) << name;
    EXPECT_EQ(observer_.events.back(), "ended") << name << ": the run tells it is over";
  }
};

TEST_F(HostileRunTest, TenThousandFilesMostlyNotPictures) {
  // Ten pictures that sort first, then 9,990 small files in 100 sub-folders: empty, text, and
  // the signatures of the four kinds followed by garbage or by headers that lie.
  for (int i = 0; i < 10; ++i) {
    WriteSolidPicture(source_ + "/p" + std::to_string(i) + ".bmp", 40, 30, PictureColour(i));
  }
  std::ifstream pictureFile(source_ + "/p0.bmp", std::ios::binary);
  const std::string realBmp{std::istreambuf_iterator<char>(pictureFile), {}};
  const std::string junk[] = {
      "",
      "just text\n",
      "BM" + std::string(60, '\xFF'),
      realBmp.substr(0, 70),  // a picture cut short
      realBmp.substr(0, 18) + "\xFF\xFF\x00\x00\xFF\xFF\x00\x00" + realBmp.substr(26),  // 65535²
      std::string("\xFF\xD8\xFF\xE0") + std::string(40, 'j'),
      std::string("\x89PNG\r\n\x1A\n") + std::string(40, '\x00'),
      "GIF89a\x00\x40\x00\x40\x80\x00\x00",
  };
  int written = 0;
  for (int folder = 0; folder < 100; ++folder) {
    const std::string sub = root_.MakeFolder("pictures/sub" + std::to_string(folder));
    for (int i = 0; i < 100 && written < 9990; ++i, ++written) {
      std::ofstream(sub + "/z" + std::to_string(i), std::ios::binary)
          << junk[written % std::size(junk)];
    }
  }
  settings_.count = 2;
  const RunOutcome outcome = Run();
  ExpectCompleteRun(outcome, "10,000 files");
  ASSERT_EQ(observer_.saved.size(), 2u);
  // Slots 1 to 10 hold the pictures; the rest are files that do not load.
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(PictureShows(observer_.saved[0], PictureColour(i))) << "p" << i;
  }
  // The search counted every file: the last folder's text shows all but that folder's own.
  ASSERT_FALSE(observer_.searchCounts.empty());
  EXPECT_NE(
      std::find(observer_.searchCounts.begin(), observer_.searchCounts.end(), "searching 9910"),
      observer_.searchCounts.end());
}

TEST_F(HostileRunTest, SymbolicLinkLoopsAreWalkedOnce) {
  WriteSolidPicture(source_ + "/p0.bmp", 40, 30, PictureColour(0));
  const std::string sub = root_.MakeFolder("pictures/sub");
  WriteSolidPicture(sub + "/p1.bmp", 40, 30, PictureColour(1));
  std::filesystem::create_directory_symlink(".", source_ + "/self");
  std::filesystem::create_directory_symlink("..", sub + "/up");
  std::filesystem::create_directory_symlink("../sub", sub + "/again");
  std::filesystem::create_directory_symlink(source_, sub + "/top");
  std::filesystem::create_symlink("missing", source_ + "/dangling");
  std::filesystem::create_symlink("chain2", source_ + "/chain1");  // a loop of file links
  std::filesystem::create_symlink("chain1", source_ + "/chain2");

  std::vector<std::string> list;
  SearchFolder("*.*", source_, true, &list, nullptr);
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::string>{source_ + "/chain1", source_ + "/chain2",
                                            source_ + "/dangling", source_ + "/p0.bmp",
                                            sub + "/p1.bmp"}));

  const RunOutcome outcome = Run();
  ExpectCompleteRun(outcome, "symbolic-link loops");
  ASSERT_EQ(observer_.saved.size(), 1u);
  EXPECT_TRUE(PictureShows(observer_.saved[0], PictureColour(0)));
  EXPECT_TRUE(PictureShows(observer_.saved[0], PictureColour(1)));
}

TEST_F(HostileRunTest, NamesThatAreNotUtf8AreFoundAndLoaded) {
  // A folder name neither UTF-8 nor CP932 can carry, holding a CP932 name and a Latin-1 one.
  const std::string folder = root_.MakeFolder("src-\xFF\xFE\x80");
  const std::string output = root_.MakeFolder("out-\xFD\xFF");
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  WriteSolidPicture(folder + "/\x82\xA0\x82\xA2.bmp", 40, 30, PictureColour(0));
  WriteSolidPicture(folder + "/caf\xE9.bmp", 40, 30, PictureColour(1));
  settings_.sourceFolder = folder;
  settings_.outputFolder = output;
  const RunOutcome outcome = Run();
  ExpectCompleteRun(outcome, "names that are not UTF-8");
  ASSERT_EQ(observer_.saved.size(), 1u);
  EXPECT_EQ(observer_.saved[0].substr(0, output.size()), output);
  EXPECT_TRUE(PictureShows(observer_.saved[0], PictureColour(0)));
  EXPECT_TRUE(PictureShows(observer_.saved[0], PictureColour(1)));

  // The settings file may store such a folder or not, but saving never fails and any folder it
  // gives back is the same bytes.
  const std::string config = root_ / "config.ini";
  ASSERT_TRUE(SaveSettings(config, settings_).ok());
  WallpaperSettings loaded;
  LoadSettings(config, &loaded);
  for (const auto& [stored, original] :
       {std::pair{loaded.sourceFolder, folder}, std::pair{loaded.outputFolder, output}}) {
    EXPECT_TRUE(stored.empty() || stored == original) << stored;
  }
}

TEST_F(HostileRunTest, PicturesThatVanishOrChangeMidRun) {
  // The passing points: 0 after the canvas, 1 after the paths are copied, then one before each
  // picture slot. The actions run at the second slot of the first wallpaper.
  struct Case {
    const char* name;
    std::function<void(const std::string& source)> action;
    bool laterDrawNothing;  // no picture of the later wallpapers loads
  } cases[] = {
      {"source folder removed",
       [](const std::string& source) { std::filesystem::remove_all(source); }, true},
      {"pictures cut short",
       [](const std::string& source) {
         for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
           if (entry.is_regular_file()) std::filesystem::resize_file(entry.path(), 60);
         }
       },
       false},
      {"pictures replaced by garbage",
       [](const std::string& source) {
         for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
           if (entry.is_regular_file()) {
             std::ofstream(entry.path(), std::ios::binary) << "BM" << std::string(5000, '\x7F');
           }
         }
       },
       true},
      {"pictures replaced by folders",
       [](const std::string& source) {
         std::vector<std::filesystem::path> files;
         for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
           if (entry.is_regular_file()) files.push_back(entry.path());
         }
         for (const auto& file : files) {
           std::filesystem::remove(file);
           std::filesystem::create_directory(file);
         }
       },
       true},
  };
  RunTuning slotBySlot;
  slotBySlot.skipHiddenPictures = false;
  slotBySlot.decodeAhead = false;
  for (const Case& c : cases) {
    for (const RunTuning& tuning : {RunTuning(), slotBySlot}) {
      const std::string name =
          std::string(c.name) + (tuning.decodeAhead ? ", decoded ahead" : ", slot by slot");
      std::filesystem::remove_all(source_);
      std::filesystem::create_directories(source_ + "/deeper");
      for (int i = 0; i < 8; ++i) {
        WriteSolidPicture(source_ + (i % 2 ? "/deeper/p" : "/p") + std::to_string(i) + ".bmp", 300,
                          200, PictureColour(i));
      }
      observer_ = RecordingObserver();
      settings_ = WallpaperSettings();
      SetUp();
      settings_.count = 3;
      observer_.onSlot = [&](int slot) {
        if (slot == 1) c.action(source_);
      };
      const RunOutcome outcome = Run(tuning);
      if (c.laterDrawNothing) {
        // The first wallpaper is written; the next loads nothing and ends the run unwritten.
        EXPECT_TRUE(outcome.nothingDrawn) << name;
        EXPECT_EQ(outcome.wallpapersWritten, 1u) << name;
        EXPECT_TRUE(observer_.failed.empty()) << name;
        EXPECT_EQ(observer_.events.back(), "ended") << name;
      } else {
        ExpectCompleteRun(outcome, name);
      }
      EXPECT_EQ(observer_.saved.size(), c.laterDrawNothing ? 1u : 3u) << name;
      EXPECT_GT(observer_.slotsBegun, 2) << name << ": the change came before the run's end";
    }
  }
}

// The length of |file| (a BMP, JPEG or PNG) up to the first byte of its body, that byte
// included: the header reads, and not one row of the picture does.
std::size_t HeaderAndOneByte(const std::string& file) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(file[at]); };
  if (file.compare(0, 2, "BM") == 0) {
    return (byte(10) | byte(11) << 8 | byte(12) << 16 | std::size_t{byte(13)} << 24) + 1;
  }
  if (file.compare(1, 3, "PNG") == 0) return file.find("IDAT") + 4 + 1;
  const std::size_t scan = file.find("\xFF\xDA");  // JPEG: the first scan's header
  return scan + 2 + (byte(scan + 2) << 8 | byte(scan + 3)) + 1;
}

TEST_F(HostileRunTest, PicturesCutShortAfterTheirHeadersLeaveTheirSlotsEmpty) {
  // Downloads cut short right after their headers, among whole pictures, make the same wallpapers
  // as the same folder with those files replaced by text: their slots stay empty and take no
  // draws of the position generator, slot by slot and planned alike. Three wallpapers of nine
  // slots out of eleven files in random order, so that the cut files fall on different slots.
  for (int i = 0; i < 8; ++i) {
    WriteSolidPicture(source_ + "/p" + std::to_string(i) + ".bmp", 160 + 10 * i, 120,
                      PictureColour(i));
  }
  const ImageHandle picture = MakePicture(150, 100, 24);
  ASSERT_NE(picture, 0u);
  ASSERT_TRUE(ImgSaveBmp(root_ / "cut.bmp", picture).ok());
  ASSERT_TRUE(ImgSaveJpeg(root_ / "cut.jpg", picture, 90).ok());
  ASSERT_TRUE(ImgSavePng(root_ / "cut.png", picture).ok());
  ImgFree(picture);
  const std::vector<std::string> cutNames = {"cut.bmp", "cut.jpg", "cut.png"};

  RunTuning slotBySlot;
  slotBySlot.skipHiddenPictures = false;
  slotBySlot.decodeAhead = false;
  std::vector<std::string> firstFiles;
  for (const RunTuning& tuning : {slotBySlot, RunTuning()}) {
    const std::string order = tuning.decodeAhead ? "planned" : "slot by slot";
    std::vector<std::string> files[2];
    for (bool cut : {true, false}) {
      const std::string name = order + (cut ? ", cut short" : ", text");
      for (const std::string& cutName : cutNames) {
        const std::string whole = FileBytes(root_ / cutName);
        ASSERT_FALSE(whole.empty());
        std::ofstream(source_ + "/" + cutName, std::ios::binary)
            << (cut ? whole.substr(0, HeaderAndOneByte(whole)) : "no picture\n");
      }
      observer_ = RecordingObserver();
      settings_ = WallpaperSettings();
      SetUp();
      settings_.count = 3;
      settings_.pictureLimit = 9;
      settings_.randomOrder = 1;
      settings_.outputFolder = root_.MakeFolder(cut ? "cut-" + order : "text-" + order);
      const RunOutcome outcome = Run(tuning);
      ExpectCompleteRun(outcome, name);
      ASSERT_EQ(observer_.saved.size(), 3u) << name;
      for (const std::string& path : observer_.saved) files[cut].push_back(FileBytes(path));
      for (const std::string& cutName : cutNames) {
        EXPECT_NE(std::find(observer_.events.begin(), observer_.events.end(), "skipped " + cutName),
                  observer_.events.end())
            << name << ": " << cutName << " falls on a slot and is skipped";
      }
    }
    for (std::size_t w = 0; w < 3; ++w) {
      EXPECT_TRUE(files[true][w] == files[false][w]) << order << ", wallpaper " << w;
    }
    if (firstFiles.empty()) firstFiles = files[true];
    EXPECT_TRUE(firstFiles == files[true]) << "the planned order writes the same bytes";
  }
}

}  // namespace
}  // namespace tilora
