#include "generate/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <sstream>

#include "compose/compose.h"
#include "compose/test_pictures.h"
#include "generate/folder_check.h"
#include "generate/placement.h"
#include "generate/random.h"
#include "testsupport/temp_files.h"
#include "imagelib/imagelib.h"

namespace tilora {
namespace {

using testing_support::WriteSolidPicture;

constexpr std::int64_t kJune5 = 1275714189;  // 2010-06-05 05:03:09 UTC

// Records every call of the run, in order, as a short text.
class RecordingHost : public RunHost {
 public:
  void ReadSettings(WallpaperSettings* settings) override {
    events.push_back("read");
    *settings = controls;
  }
  void WriteSettings(const WallpaperSettings& settings) override {
    events.push_back("write");
    written.push_back(settings);
  }
  void PassOneMessage() override {
    events.push_back("pass");
    if (onPass) onPass(passes);
    ++passes;
  }
  void EnableExecute(bool enabled) override { events.push_back(enabled ? "enable 1" : "enable 0"); }
  bool ResolutionRowSelected() override { return rowSelected; }
  void ShowFolderMessage(const std::string& message) override {
    events.push_back("message " + message);
  }
  void CreateProgressWindow() override { events.push_back("create"); }
  void DestroyProgressWindow() override { events.push_back("destroy"); }
  void SetProgressText(const std::string& text) override {
    events.push_back("progress " + text);
    if (text.find("壁紙") != std::string::npos) slotTexts.push_back(text);
  }
  void WallpaperSaved(const std::string& path, const Status& status) override {
    events.push_back("saved " + std::filesystem::path(path).filename().string() +
                     (status.ok() ? " ok" : " failed"));
    saved.push_back(path);
  }
  void RunFailed(const std::string& message) override { events.push_back("failed " + message); }
  std::int64_t CurrentTime() override { return now; }

  WallpaperSettings controls;  // what the window's controls hold
  bool rowSelected = true;
  std::int64_t now = kJune5;
  std::function<void(int pass)> onPass;  // a handler that runs at a passing point
  int passes = 0;
  std::vector<std::string> events, slotTexts, saved;
  std::vector<WallpaperSettings> written;
};

// A wallpaper read back, bottom row first.
struct Wallpaper {
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  Bgr At(std::int64_t x, std::int64_t y) const {
    const std::uint8_t* p = pixels.data() + y * RowStride(width, 24) + x * 3;
    return Bgr{p[0], p[1], p[2]};
  }
  bool Holds(const Bgr& colour) const {
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        if (At(x, y) == colour) return true;
      }
    }
    return false;
  }
};

std::string Describe(const Bgr& c) {
  std::ostringstream text;
  text << "(" << int{c.blue} << ", " << int{c.green} << ", " << int{c.red} << ")";
  return text.str();
}

Wallpaper ReadWallpaper(const std::string& path) {
  Wallpaper wallpaper;
  ImageHandle image = 0;
  if (!LoadPicture(path, &image) || image == 0) return wallpaper;
  BitmapInfoHeader header;
  ImgGetHeader(image, &header);
  ImgTo24Bit(image);
  if (const ImageRecord* record = ImgLock(image); record != nullptr) {
    wallpaper.width = header.width;
    wallpaper.height = header.height;
    wallpaper.pixels.assign(record->pixels, record->pixels + record->dataSize);
  }
  ImgFree(image);
  return wallpaper;
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The colour of picture i of a test folder.
Bgr PictureColour(int i) {
  return Bgr{static_cast<std::uint8_t>(20 + 20 * i), 200, static_cast<std::uint8_t>(60 + i)};
}

std::uint32_t AdvancedState(std::uint32_t seed, int draws) {
  SimpleRandom generator(seed);
  for (int i = 0; i < draws; ++i) generator.Draw();
  return generator.state();
}

bool SamePositionState(std::uint32_t seed, int draws) {
  std::mt19937 reference(seed);
  reference.discard(static_cast<unsigned long long>(draws));
  return reference == PositionGenerator();
}

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    source_ = root_.MakeFolder("pictures");
    output_ = root_.MakeFolder("walls");
    program_ = root_.MakeFolder("program");
    WallpaperSettings& s = host_.controls;
    s.sourceFolder = source_;
    s.outputFolder = output_;
    s.count = 1;
    s.pictureLimit = 100;
    s.formatIndex = 0;  // BMP: the pixels come back as drawn
    s.width = 1024;
    s.height = 768;
    s.frameWidth = 10;
    s.shadowDistance = 10;
    s.shrinkRatio = 0.5;
    s.centreTop = 1;
    s.customWidth = 1024;
    s.customHeight = 768;
    SeedGenerators(kSeed, kSeed);
  }

  // Writes |count| pictures p0.bmp, p1.bmp, ... of PictureColour(i), width x height each.
  void WritePictures(int count, std::int32_t width = 40, std::int32_t height = 30) {
    for (int i = 0; i < count; ++i) {
      WriteSolidPicture(source_ + "/p" + std::to_string(i) + ".bmp", width, height,
                        PictureColour(i));
    }
  }

  RunOutcome Run() { return RunGeneration(host_, settings_, program_); }

  std::vector<std::string> OutputNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(output_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static constexpr std::uint32_t kSeed = 20100605;
  LocalTimeZone zone_{"UTC0"};
  TempFolder root_;
  std::string source_, output_, program_;
  RecordingHost host_;
  WallpaperSettings settings_;
};

TEST_F(RunTest, AFailedFolderCheckEndsTheRunWithTheButtonBack) {
  host_.controls.sourceFolder = root_ / "missing";
  const RunOutcome outcome = Run();
  EXPECT_FALSE(outcome.foldersChecked);
  EXPECT_EQ(host_.events, (std::vector<std::string>{"read", "enable 0", "write",
                                                    std::string("message ") + kSourceMissingMessage,
                                                    "enable 1"}));
  EXPECT_TRUE(OutputNames().empty());
}

TEST_F(RunTest, NoResolutionRowEndsTheRunSilently) {
  host_.rowSelected = false;
  Run();
  EXPECT_EQ(host_.events, (std::vector<std::string>{"read", "enable 0", "write", "enable 1"}));
}

TEST_F(RunTest, AnEmptyFolderStillWritesEveryWallpaperInBlack) {
  host_.controls.count = 3;
  const RunOutcome outcome = Run();
  EXPECT_TRUE(outcome.foldersChecked);
  EXPECT_EQ(outcome.wallpapersWritten, 3u);
  EXPECT_EQ(outcome.startTime, kJune5);
  std::vector<std::string> expected = {
      "read", "enable 0", "write", "write", "create", "pass", "progress 画像を検索中  0枚", "pass"};
  for (const char* name :
       {"100605_050309_000.bmp", "100605_050309_001.bmp", "100605_050309_002.bmp"}) {
    expected.push_back("progress 画像を検索中  0枚");  // the background search
    expected.push_back(std::string("saved ") + name + " ok");
  }
  for (const char* last : {"destroy", "enable 1", "write"}) expected.push_back(last);
  EXPECT_EQ(host_.events, expected);
  EXPECT_EQ(OutputNames(),
            (std::vector<std::string>{"100605_050309_000.bmp", "100605_050309_001.bmp",
                                      "100605_050309_002.bmp"}));
  const Wallpaper wallpaper = ReadWallpaper(output_ + "/100605_050309_002.bmp");
  ASSERT_EQ(wallpaper.width, 1024);
  ASSERT_EQ(wallpaper.height, 768);
  EXPECT_TRUE(std::all_of(wallpaper.pixels.begin(), wallpaper.pixels.end(),
                          [](std::uint8_t byte) { return byte == 0; }));
  EXPECT_EQ(host_.saved.front(), output_ + "/100605_050309_000.bmp");
}

TEST_F(RunTest, TheSizeIsRoundedUpToMultiplesOfFourAndWrittenBack) {
  host_.controls.width = 1366;
  host_.controls.height = 1050;
  host_.controls.customWidth = 1366;
  host_.controls.customHeight = 1050;
  Run();
  EXPECT_EQ(settings_.width, 1368u);
  EXPECT_EQ(settings_.height, 1052u);
  EXPECT_EQ(settings_.customWidth, 1366);
  EXPECT_EQ(settings_.customHeight, 1050);
  ASSERT_GE(host_.written.size(), 2u);
  EXPECT_EQ(host_.written[1].width, 1368u) << "the size boxes show the rounded size at once";
  EXPECT_EQ(host_.written[1].height, 1052u);
  const Wallpaper wallpaper = ReadWallpaper(output_ + "/100605_050309_000.bmp");
  EXPECT_EQ(wallpaper.width, 1368);
  EXPECT_EQ(wallpaper.height, 1052);
}

TEST_F(RunTest, TenPicturesLimitThreeInListOrderWithTheThirdCentred) {
  WritePictures(10);
  host_.controls.count = 2;
  host_.controls.pictureLimit = 3;
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.wallpapersWritten, 2u);
  EXPECT_EQ(host_.slotTexts, (std::vector<std::string>{
                                 "1枚目の壁紙を作成中  (1 / 3)", "1枚目の壁紙を作成中  (2 / 3)",
                                 "1枚目の壁紙を作成中  (3 / 3)", "2枚目の壁紙を作成中  (1 / 3)",
                                 "2枚目の壁紙を作成中  (2 / 3)", "2枚目の壁紙を作成中  (3 / 3)"}));
  for (const char* name : {"100605_050309_000.bmp", "100605_050309_001.bmp"}) {
    const Wallpaper wallpaper = ReadWallpaper(output_ + "/" + name);
    ASSERT_EQ(wallpaper.width, 1024) << name;
    // p2 is centred: (1024 - 40) / 2 = 492, (768 - 30) / 2 = 369.
    EXPECT_EQ(Describe(wallpaper.At(492, 369)), Describe(PictureColour(2))) << name;
    EXPECT_EQ(Describe(wallpaper.At(531, 398)), Describe(PictureColour(2))) << name;
    EXPECT_NE(Describe(wallpaper.At(491, 369)), Describe(PictureColour(2))) << name;
    EXPECT_NE(Describe(wallpaper.At(532, 398)), Describe(PictureColour(2))) << name;
    for (int i = 3; i < 10; ++i)
      EXPECT_FALSE(wallpaper.Holds(PictureColour(i))) << name << " p" << i;
  }
  // Two random slots per wallpaper, two draws each; the order is never shuffled.
  EXPECT_TRUE(SamePositionState(kSeed, 8));
  EXPECT_EQ(ShuffleGenerator().state(), kSeed);
}

TEST_F(RunTest, TheShuffleDrawsTenPerPictureAndCarriesOverBetweenWallpapers) {
  WritePictures(10);
  host_.controls.count = 3;
  host_.controls.pictureLimit = 1;  // the one slot is the top one, centred
  host_.controls.randomOrder = 1;
  Run();
  SimpleRandom reference(kSeed);
  std::vector<std::int32_t> order(10);
  std::iota(order.begin(), order.end(), 0);
  for (int k = 0; k < 3; ++k) {
    ShufflePictureOrder(&order, &reference);
    const std::string name = "100605_050309_00" + std::to_string(k) + ".bmp";
    const Wallpaper wallpaper = ReadWallpaper(output_ + "/" + name);
    ASSERT_EQ(wallpaper.width, 1024) << name;
    EXPECT_EQ(Describe(wallpaper.At(512, 384)), Describe(PictureColour(order[0])))
        << name << " shows p" << order[0];
  }
  EXPECT_EQ(ShuffleGenerator().state(), AdvancedState(kSeed, 300));
  EXPECT_TRUE(SamePositionState(kSeed, 0));
}

TEST_F(RunTest, ASinglePictureIsNeverSwappedAndCentredExactly) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::int32_t allowShrink;
    std::int32_t x, y, shownWidth, shownHeight;
  } cases[] = {
      {"300 x 200", 300, 200, 0, 362, 284, 300, 200},
      {"300 x 200 shrunk by 0.5", 300, 200, 1, 437, 334, 150, 100},
      {"1501 x 200 wider than the canvas", 1501, 200, 0, -238, 284, 1501, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(source_);
    std::filesystem::create_directory(source_);
    std::filesystem::remove_all(output_);
    std::filesystem::create_directory(output_);
    WriteSolidPicture(source_ + "/only.bmp", c.width, c.height, PictureColour(1));
    host_.controls.count = 2;
    host_.controls.randomOrder = 1;
    host_.controls.allowShrink = c.allowShrink;
    SeedGenerators(kSeed, kSeed);
    Run();
    EXPECT_EQ(ShuffleGenerator().state(), AdvancedState(kSeed, 20));
    for (const std::string& name : OutputNames()) {
      const Wallpaper w = ReadWallpaper(output_ + "/" + name);
      ASSERT_EQ(w.width, 1024) << name;
      const std::string colour = Describe(PictureColour(1)), black = Describe(Bgr{0, 0, 0});
      const std::int32_t left = std::max(c.x, 0), right = std::min(c.x + c.shownWidth, 1024) - 1;
      const std::int32_t top = c.y + c.shownHeight - 1;
      EXPECT_EQ(Describe(w.At(left, c.y)), colour) << name;
      EXPECT_EQ(Describe(w.At(right, top)), colour) << name;
      EXPECT_EQ(Describe(w.At(left, c.y - 1)), black) << name;
      EXPECT_EQ(Describe(w.At(right, top + 1)), black) << name;
      if (c.x > 0) {
        EXPECT_EQ(Describe(w.At(c.x - 1, c.y)), black) << name;
      }
      if (right < 1023) {
        EXPECT_EQ(Describe(w.At(right + 1, top)), black) << name;
      }
    }
    EXPECT_EQ(OutputNames().size(), 2u);
  }
}

TEST_F(RunTest, ATextFileLeavesItsSlotEmpty) {
  struct Case {
    const char* name;
    const char* text;     // the file that is no picture
    const char* picture;  // the one picture
    int positionDraws;    // random slots take two draws each; the centred one none
    bool centred;
  } cases[] = {
      {"on the last slot nothing is centred", "b.txt", "a.bmp", 2, false},
      {"on the first slot the later picture is still centred", "a.txt", "b.bmp", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(source_);
    std::filesystem::create_directory(source_);
    root_.WriteFile(std::string("pictures/") + c.text, "no picture at all\n");
    WriteSolidPicture(source_ + "/" + c.picture, 40, 30, PictureColour(4));
    host_.controls.pictureLimit = 2;
    SeedGenerators(kSeed, kSeed);
    host_.slotTexts.clear();
    const RunOutcome outcome = Run();
    EXPECT_EQ(outcome.wallpapersWritten, 1u);
    EXPECT_TRUE(SamePositionState(kSeed, c.positionDraws));
    EXPECT_EQ(host_.slotTexts, (std::vector<std::string>{"1枚目の壁紙を作成中  (1 / 2)",
                                                         "1枚目の壁紙を作成中  (2 / 2)"}));
    if (c.centred) {
      const Wallpaper w = ReadWallpaper(host_.saved.back());
      EXPECT_EQ(Describe(w.At(492, 369)), Describe(PictureColour(4)));
    }
  }
}

TEST_F(RunTest, TheSameSeedMakesByteIdenticalWallpapers) {
  WritePictures(6, 300, 200);
  WriteSolidPicture(program_ + "/back.bmp", 64, 48, Bgr{10, 90, 30});
  WallpaperSettings& s = host_.controls;
  s.count = 3;
  s.randomOrder = s.whiteFrame = s.shadow = s.allowShrink = 1;
  s.pictureLimit = 4;
  s.tone = Tone::kSepia;
  auto runInto = [&](const std::string& folder, std::uint32_t seed) {
    host_.controls.outputFolder = root_.MakeFolder(folder);
    SeedGenerators(seed, seed);
    const RunOutcome outcome = Run();
    EXPECT_EQ(outcome.wallpapersWritten, 3u);
    std::vector<std::string> files;
    for (const std::string& path : host_.saved) files.push_back(FileBytes(path));
    host_.saved.clear();
    return files;
  };
  const auto first = runInto("first", 7), second = runInto("second", 7);
  const auto other = runInto("other", 8);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(first == second) << "same seed, same settings, same files";
  EXPECT_FALSE(first == other) << "another seed places the pictures elsewhere";
  const Wallpaper w = ReadWallpaper(root_ / "first/100605_050309_000.bmp");
  EXPECT_FALSE(w.Holds(Bgr{0, 0, 0})) << "the background covers the canvas";
}

TEST_F(RunTest, HandEditedSizesThatCannotBeMadeEndTheRunCleanly) {
  struct Case {
    std::uint32_t width, height;
  } cases[] = {{0, 768}, {1024, 0}, {100000, 100000}, {0xFFFFFFFFu, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    host_.events.clear();
    host_.controls.width = c.width;
    host_.controls.height = c.height;
    const RunOutcome outcome = Run();
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.wallpapersWritten, 0u);
    ASSERT_GE(host_.events.size(), 3u);
    EXPECT_EQ(host_.events[host_.events.size() - 3].rfind("failed 壁紙のサイズ", 0), 0u);
    EXPECT_EQ(host_.events[host_.events.size() - 2], "enable 1");
    EXPECT_EQ(std::count(host_.events.begin(), host_.events.end(), "create"), 0);
    EXPECT_TRUE(OutputNames().empty());
  }
}

TEST_F(RunTest, HandEditedRatiosAndLimitsStillMakeEveryWallpaper) {
  WritePictures(3, 60, 40);
  struct Case {
    double ratio;
    std::uint32_t limit;
    std::size_t slots;
  } cases[] = {{0.0, 3, 3}, {-1.0, 3, 3},  {std::nan(""), 3, 3},
               {7.5, 3, 3}, {0.5, 300, 3}, {0.5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio << ", limit " << c.limit);
    host_.slotTexts.clear();
    host_.controls.allowShrink = 1;
    host_.controls.randomOrder = 1;
    host_.controls.shrinkRatio = c.ratio;
    host_.controls.pictureLimit = c.limit;
    const RunOutcome outcome = Run();
    EXPECT_EQ(outcome.wallpapersWritten, 1u);
    EXPECT_EQ(host_.slotTexts.size(), c.slots);
  }
}

TEST_F(RunTest, SettingsChangedAtAPassingPointApplyFromTheirNextReading) {
  WritePictures(5);
  host_.controls.count = 3;
  host_.controls.pictureLimit = 3;
  host_.onPass = [this](int pass) {
    if (pass == 2) {               // the first slot of the first wallpaper
      settings_.pictureLimit = 1;  // read again before the next wallpaper
      settings_.width = 64;        // fixed at the start of the run
    }
    if (pass == 5) settings_.count = 2;  // the first slot of the second wallpaper
  };
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.wallpapersWritten, 2u);
  EXPECT_EQ(host_.slotTexts, (std::vector<std::string>{
                                 "1枚目の壁紙を作成中  (1 / 3)", "1枚目の壁紙を作成中  (2 / 3)",
                                 "1枚目の壁紙を作成中  (3 / 3)", "2枚目の壁紙を作成中  (1 / 1)"}));
  EXPECT_EQ(ReadWallpaper(host_.saved.back()).width, 1024);
}

TEST_F(RunTest, ASaveIntoAFolderRemovedMidRunIsReportedAndTheRunGoesOn) {
  WritePictures(2);
  host_.controls.count = 3;
  host_.onPass = [this](int pass) {
    if (pass == 4) std::filesystem::remove_all(output_);  // during the second wallpaper
  };
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.wallpapersWritten, 1u);
  EXPECT_EQ(outcome.wallpapersFailed, 2u);
  EXPECT_EQ(std::count(host_.events.begin(), host_.events.end(), "saved 100605_050309_000.bmp ok"),
            1);
  EXPECT_EQ(
      std::count(host_.events.begin(), host_.events.end(), "saved 100605_050309_001.bmp failed"),
      1);
  EXPECT_EQ(
      std::count(host_.events.begin(), host_.events.end(), "saved 100605_050309_002.bmp failed"),
      1);
  EXPECT_EQ(host_.events.back(), "write");
}

}  // namespace
}  // namespace tilora
