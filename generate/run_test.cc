/*
 * Carries out whole runs in temporary folders and checks what they leave behind: the saved files,
 * the reports to the observer, the outcome and the state of the random generators. A test
 * typically writes pictures of one solid colour each, adjusts the settings, calls Run and reads
 * the wallpapers back, so that a single pixel tells which picture lies there. Settings, generators
 * and observer outlive a call to Run. Tests that run more than once therefore reseed or clear what
 * they compare, or count on the reports adding up.
 */
#include "generate/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "base/file_util.h"
#include "compose/compose.h"
#include "compose/test_pictures.h"
#include "generate/placement.h"
#include "generate/random.h"
#include "generate/wallpaper_record.h"
#include "imagelib/imagelib.h"
#include "testsupport/run_fixtures.h"

namespace tilora {
namespace {

using testing_support::WriteSolidPicture;

// A wallpaper read back, bottom row first.
struct Wallpaper {
  // A width of 0 marks a file that could not be read, which is why tests assert the width before
  // they look at pixels.
  std::int32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  // Row 0 is the bottom one, and rows are RowStride apart, which can be more than width * 3. The
  // coordinates are not checked: they must lie inside the wallpaper.
  Bgr At(std::int64_t x, std::int64_t y) const {
    const std::uint8_t* p = pixels.data() + y * RowStride(width, 24) + x * 3;
    return Bgr{p[0], p[1], p[2]};
  }
  // Looks for an exact match of all three channels in any pixel. An unread wallpaper has no pixels
  // and so holds no colour.
  bool Holds(const Bgr& colour) const {
    for (std::int32_t y = 0; y < height; ++y) {
      for (std::int32_t x = 0; x < width; ++x) {
        if (At(x, y) == colour) return true;
      }
    }
    return false;
  }
};

// Widens the channels to int, since a stream would print 8-bit values as characters. Comparing
// these texts instead of the colours makes a failed expectation show readable numbers.
std::string Describe(const Bgr& c) {
  std::ostringstream text;
  text << "(" << int{c.blue} << ", " << int{c.green} << ", " << int{c.red} << ")";
  return text.str();
}

// Returns an empty wallpaper if the file does not load or decode. The pixels are converted to 24
// bits, as At expects three bytes each, and copied out before the image is freed.
Wallpaper ReadWallpaper(const std::string& path) {
  Wallpaper wallpaper;
  ImageHandle image = 0;
  if (!LoadPicture(path, &image) || image == 0) return wallpaper;
  BitmapInfoHeader header;
  ImgGetHeader(image, &header);
  ImgTo24Bit(image);
  if (const ImageRecord* record = ImgDecode(image); record != nullptr) {
    wallpaper.width = header.width;
    wallpaper.height = header.height;
    wallpaper.pixels.assign(record->pixels, record->pixels + record->dataSize);
  }
  ImgFree(image);
  return wallpaper;
}

Bgr PictureColour(int i) { return TestPictureColour(i); }

// Gives the state a shuffle generator must have after exactly this many draws, so a test can count
// a run's draws from outside.
std::uint32_t AdvancedState(std::uint32_t seed, int draws) {
  SimpleRandom generator(seed);
  for (int i = 0; i < draws; ++i) generator.Draw();
  return generator.state();
}

// Compares the complete generator state, so one draw too many or too few is noticed. The draws
// count single outputs of the engine, of which a randomly placed picture takes two.
bool SamePositionState(const RandomGenerators& generators, std::uint32_t seed, int draws) {
  std::mt19937 reference(seed);
  reference.discard(static_cast<unsigned long long>(draws));
  return reference == generators.position;
}

class RunTest : public RunFixture {
 protected:
  // Sets the common starting point. 1024 x 768 already consists of multiples of four, so the
  // rounding leaves it alone, and the pixel positions in the tests below are worked out for it.
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    WallpaperSettings& s = settings_;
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
    generators_ = RandomGenerators::Seeded(kSeed, kSeed);
  }

  // Writes |count| pictures p0.bmp, p1.bmp, ... of PictureColour(i), width x height each.
  void WritePictures(int count, std::int32_t width = 40, std::int32_t height = 30) {
    // Up to ten pictures the names have a single digit, so that the order by name is also the
    // order by number; p10 would sort before p2.
    for (int i = 0; i < count; ++i) {
      WriteSolidPicture(source_ + "/p" + std::to_string(i) + ".bmp", width, height,
                        PictureColour(i));
    }
  }

  static constexpr std::uint32_t kSeed = 20100605;
};

TEST_F(RunTest, AFailedFolderCheckEndsTheRunBeforeAnythingElse) {
  // The trailing slash is there to be removed: the tidied path has to reach the settings even
  // though the check fails.
  settings_.sourceFolder = root_ / "missing/";
  const RunOutcome outcome = Run();
  EXPECT_FALSE(outcome.foldersChecked);
  EXPECT_EQ(outcome.startTime, kJune5);
  EXPECT_EQ(observer_.events,
            (std::vector<std::string>{"folder source missing " + (root_ / "missing"), "ended"}));
  EXPECT_EQ(settings_.sourceFolder, root_ / "missing") << "the tidied text stays";
  EXPECT_TRUE(OutputNames().empty());
}

// A wallpaper on which nothing loads is no wallpaper: the run ends before composing or writing
// it, with the files it looked at counted by why they did not load.
TEST_F(RunTest, AWallpaperOnWhichNothingLoadsEndsTheRunUnwritten) {
  // Three wallpapers are asked for, yet the failure is reported once: the run ends at the first
  // one instead of trying the others.
  settings_.count = 3;
  RunOutcome outcome = Run();
  EXPECT_TRUE(outcome.foldersChecked);
  EXPECT_TRUE(outcome.failed);
  EXPECT_TRUE(outcome.nothingDrawn);
  EXPECT_EQ(outcome.wallpapersWritten, 0u);
  EXPECT_EQ(outcome.startTime, kJune5);
  EXPECT_EQ(observer_.events, (std::vector<std::string>{"rounded 1024x768", "started",
                                                        "searching 0", "found 0", "searching 0",
                                                        "failed nothing drawn: 0 files, 0 "
                                                        "unreadable, 0 damaged",
                                                        "ended"}));
  EXPECT_TRUE(OutputNames().empty());

  // Files that are no picture, and one whose first bytes say BMP that does not load.
  std::ofstream(source_ + "/notes.txt") << "text\n";
  // Three bytes: the BMP signature and the start of a header. This file counts as damaged, while
  // the text file adds only to the number of files looked at.
  std::ofstream(source_ + "/cut.bmp") << "BM\x10";
  observer_.Clear();
  outcome = Run();
  EXPECT_TRUE(outcome.nothingDrawn);
  ASSERT_GE(observer_.events.size(), 2u);
  // The last event is "ended", so the reason for the failure is the one before it.
  EXPECT_EQ(observer_.events[observer_.events.size() - 2],
            "failed nothing drawn: 2 files, 0 unreadable, 1 damaged");
  EXPECT_TRUE(OutputNames().empty());

  // A background alone is a wallpaper, black where it does not reach.
  WriteSolidPicture(program_ + "/back.bmp", 4, 4, Bgr{0, 0, 0});
  observer_.Clear();
  // The two files that do not load are still in the source folder. The background alone makes the
  // difference, and all three wallpapers get written.
  outcome = Run();
  EXPECT_FALSE(outcome.failed);
  EXPECT_FALSE(outcome.nothingDrawn);
  EXPECT_EQ(outcome.wallpapersWritten, 3u);
  EXPECT_EQ(OutputNames(),
            (std::vector<std::string>{"100605_050309_000.bmp", "100605_050309_001.bmp",
                                      "100605_050309_002.bmp"}));
  const Wallpaper wallpaper = ReadWallpaper(output_ + "/100605_050309_002.bmp");
  ASSERT_EQ(wallpaper.width, 1024);
  ASSERT_EQ(wallpaper.height, 768);
  EXPECT_TRUE(std::all_of(wallpaper.pixels.begin(), wallpaper.pixels.end(),
                          [](std::uint8_t byte) { return byte == 0; }));
}

TEST_F(RunTest, TheSizeIsRoundedUpToMultiplesOfFourAndWrittenBack) {
  WritePictures(1);
  // Both sizes leave a remainder of 2 when divided by four: 1366 = 4 * 341 + 2 becomes 1368, and
  // 1050 = 4 * 262 + 2 becomes 1052. The custom size keeps what was entered.
  settings_.width = 1366;
  settings_.height = 1050;
  settings_.customWidth = 1366;
  settings_.customHeight = 1050;
  Run();
  EXPECT_EQ(settings_.width, 1368u);
  EXPECT_EQ(settings_.height, 1052u);
  EXPECT_EQ(settings_.customWidth, 1366);
  EXPECT_EQ(settings_.customHeight, 1050);
  ASSERT_GE(observer_.events.size(), 2u);
  EXPECT_EQ(observer_.events[0], "rounded 1368x1052") << "the size boxes show it at once";
  EXPECT_EQ(observer_.events[1], "started");
  const Wallpaper wallpaper = ReadWallpaper(output_ + "/100605_050309_000.bmp");
  EXPECT_EQ(wallpaper.width, 1368);
  EXPECT_EQ(wallpaper.height, 1052);
}

TEST_F(RunTest, TenPicturesLimitThreeInListOrderWithTheThirdCentred) {
  WritePictures(10);
  settings_.count = 2;
  settings_.pictureLimit = 3;
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.wallpapersWritten, 2u);
  // The source folder's count is reported once for the run, not once for each of the two
  // wallpapers.
  EXPECT_EQ(std::count(observer_.events.begin(), observer_.events.end(), "found 10"), 1);
  EXPECT_EQ(observer_.slots,
            (std::vector<std::string>{"slot 1/3 of 1/2", "slot 2/3 of 1/2", "slot 3/3 of 1/2",
                                      "slot 1/3 of 2/2", "slot 2/3 of 2/2", "slot 3/3 of 2/2"}));
  for (const char* name : {"100605_050309_000.bmp", "100605_050309_001.bmp"}) {
    const Wallpaper wallpaper = ReadWallpaper(output_ + "/" + name);
    ASSERT_EQ(wallpaper.width, 1024) << name;
    // p2 is centred: (1024 - 40) / 2 = 492, (768 - 30) / 2 = 369.
    EXPECT_EQ(Describe(wallpaper.At(492, 369)), Describe(PictureColour(2))) << name;
    // The far corner of the 40 x 30 picture: 492 + 39 = 531 and 369 + 29 = 398. One pixel further
    // out the test asks only for another colour than p2's, not for black, because p0 or p1 may lie
    // there.
    EXPECT_EQ(Describe(wallpaper.At(531, 398)), Describe(PictureColour(2))) << name;
    EXPECT_NE(Describe(wallpaper.At(491, 369)), Describe(PictureColour(2))) << name;
    EXPECT_NE(Describe(wallpaper.At(532, 398)), Describe(PictureColour(2))) << name;
    // With a limit of 3 and no shuffle, p0 to p2 are used on both wallpapers, so none of the other
    // colours may turn up.
    for (int i = 3; i < 10; ++i)
      EXPECT_FALSE(wallpaper.Holds(PictureColour(i))) << name << " p" << i;
  }
  // Two random slots per wallpaper, two draws each; the order is never shuffled.
  EXPECT_TRUE(SamePositionState(generators_, kSeed, 8));
  EXPECT_EQ(generators_.shuffle.state(), kSeed);
}

// Every wallpaper a run writes, on the run's thread or on one of its own, is recorded; a next
// run into the same folder leaves them out of its pictures: no collage of collages.
TEST_F(RunTest, WallpapersAreRecordedAndNeverDrawnAgain) {
  WritePictures(2);
  recordFolder_ = root_ / "state";
  // The wallpapers land among the pictures, so without the record the second run would find five
  // files instead of two.
  settings_.outputFolder = source_;
  settings_.count = 3;
  ASSERT_EQ(Run().wallpapersWritten, 3u);
  const auto recordedNames = [this] {
    std::vector<std::string> names;
    for (const RecordedWallpaper& entry : WallpaperRecord(recordFolder_).Read()) {
      names.push_back(entry.path.substr(entry.path.rfind('/') + 1));
    }
    // Sorted, so that the test does not depend on the order in which the wallpapers were recorded.
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(recordedNames(),
            (std::vector<std::string>{"100605_050309_000.bmp", "100605_050309_001.bmp",
                                      "100605_050309_002.bmp"}));
  ASSERT_EQ(Run().wallpapersWritten, 3u);
  // The events of both runs are still in the observer, so two reports of "found 2" mean that each
  // run saw only the original pictures.
  EXPECT_EQ(std::count(observer_.events.begin(), observer_.events.end(), "found 2"), 2);
  EXPECT_EQ(recordedNames().size(), 6u);
}

TEST_F(RunTest, TheShuffleDrawsTenPerPictureAndCarriesOverBetweenWallpapers) {
  WritePictures(10);
  settings_.count = 3;
  settings_.pictureLimit = 1;  // the one slot is the top one, centred
  settings_.randomOrder = 1;
  Run();
  SimpleRandom reference(kSeed);
  std::vector<std::int32_t> order(10);
  std::iota(order.begin(), order.end(), 0);
  for (int k = 0; k < 3; ++k) {
    // The order is not reset between rounds: each shuffle starts from the result of the one
    // before, as the run has to do. With a limit of 1, the picture that ends up first is the one
    // shown.
    ShufflePictureOrder(&order, &reference);
    const std::string name = "100605_050309_00" + std::to_string(k) + ".bmp";
    const Wallpaper wallpaper = ReadWallpaper(output_ + "/" + name);
    ASSERT_EQ(wallpaper.width, 1024) << name;
    // The pixel (512, 384) lies inside the centred picture, which covers 492 to 531 across and 369
    // to 398 up.
    EXPECT_EQ(Describe(wallpaper.At(512, 384)), Describe(PictureColour(order[0])))
        << name << " shows p" << order[0];
  }
  // Ten draws for each of 10 pictures make 100 per wallpaper, 300 for the three. The only slot is
  // centred, so the position generator stays untouched.
  EXPECT_EQ(generators_.shuffle.state(), AdvancedState(kSeed, 300));
  EXPECT_TRUE(SamePositionState(generators_, kSeed, 0));
}

TEST_F(RunTest, ASinglePictureIsNeverSwappedAndCentredExactly) {
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::int32_t allowShrink;
    // The expected place is half of what the canvas leaves over: (1024 - 300) / 2 = 362 and (768 -
    // 200) / 2 = 284. Shrunk to 150 x 100 it is 437 and 334. For the wide picture (1024 - 1501) /
    // 2 = -238.5 is cut towards zero, to -238.
    std::int32_t x, y, shownWidth, shownHeight;
  } cases[] = {
      {"300 x 200", 300, 200, 0, 362, 284, 300, 200},
      {"300 x 200 shrunk by 0.5", 300, 200, 1, 437, 334, 150, 100},
      {"1501 x 200 wider than the canvas", 1501, 200, 0, -238, 284, 1501, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both folders are emptied, so that the run finds just this case's picture and the loop below
    // sees just this case's wallpapers.
    std::filesystem::remove_all(source_);
    std::filesystem::create_directory(source_);
    std::filesystem::remove_all(output_);
    std::filesystem::create_directory(output_);
    WriteSolidPicture(source_ + "/only.bmp", c.width, c.height, PictureColour(1));
    settings_.count = 2;
    settings_.randomOrder = 1;
    settings_.allowShrink = c.allowShrink;
    generators_ = RandomGenerators::Seeded(kSeed, kSeed);
    Run();
    // One picture still costs its ten draws per wallpaper, 20 for the two, although there is
    // nothing to swap it with.
    EXPECT_EQ(generators_.shuffle.state(), AdvancedState(kSeed, 20));
    for (const std::string& name : OutputNames()) {
      const Wallpaper w = ReadWallpaper(output_ + "/" + name);
      ASSERT_EQ(w.width, 1024) << name;
      const std::string colour = Describe(PictureColour(1)), black = Describe(Bgr{0, 0, 0});
      // Clips the picture to the canvas. The wide one reaches from -238 to 1262, so its visible
      // columns are 0 to 1023.
      const std::int32_t left = std::max(c.x, 0), right = std::min(c.x + c.shownWidth, 1024) - 1;
      const std::int32_t top = c.y + c.shownHeight - 1;
      EXPECT_EQ(Describe(w.At(left, c.y)), colour) << name;
      EXPECT_EQ(Describe(w.At(right, top)), colour) << name;
      EXPECT_EQ(Describe(w.At(left, c.y - 1)), black) << name;
      EXPECT_EQ(Describe(w.At(right, top + 1)), black) << name;
      // The neighbouring columns are checked only where the canvas has them; the wide picture
      // leaves none on either side.
      if (c.x > 0) {
        EXPECT_EQ(Describe(w.At(c.x - 1, c.y)), black) << name;
      }
      if (right < 1023) {
        EXPECT_EQ(Describe(w.At(right + 1, top)), black) << name;
      }
    }
    // Without this an empty output folder would pass, as the loop above would check nothing.
    EXPECT_EQ(OutputNames().size(), 2u);
  }
}

TEST_F(RunTest, ATextFileLeavesItsSlotEmpty) {
  struct Case {
    const char* name;
    const char* text;     // the file that is no picture
    const char* picture;  // the one picture
    // A file that does not load takes no draws. In the first case a.bmp has the random slot and
    // draws twice; in the second a.txt has it and b.bmp is centred, so nothing is drawn at all.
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
    settings_.pictureLimit = 2;
    generators_ = RandomGenerators::Seeded(kSeed, kSeed);
    observer_.slots.clear();
    const RunOutcome outcome = Run();
    EXPECT_EQ(outcome.wallpapersWritten, 1u);
    EXPECT_TRUE(SamePositionState(generators_, kSeed, c.positionDraws));
    EXPECT_EQ(observer_.slots, (std::vector<std::string>{"slot 1/2 of 1/1", "slot 2/2 of 1/1"}));
    // The events are not cleared between the cases, but each case skips a file of another name, so
    // the count stays at 1.
    EXPECT_EQ(std::count(observer_.events.begin(), observer_.events.end(),
                         std::string("skipped ") + c.text),
              1);
    if (c.centred) {
      // The output folder still holds the first case's wallpaper, so the file is taken from the
      // observer instead of by a fixed name.
      const Wallpaper w = ReadWallpaper(observer_.saved.back());
      EXPECT_EQ(Describe(w.At(492, 369)), Describe(PictureColour(4)));
    }
  }
}

TEST_F(RunTest, TheSameSeedMakesByteIdenticalWallpapers) {
  WritePictures(6, 300, 200);
  WriteSolidPicture(program_ + "/back.bmp", 64, 48, Bgr{10, 90, 30});
  WallpaperSettings& s = settings_;
  s.count = 3;
  s.randomOrder = s.whiteFrame = s.shadow = s.allowShrink = 1;
  s.pictureLimit = 4;
  s.tone = Tone::kSepia;
  auto runInto = [&](const std::string& folder, std::uint32_t seed) {
    // A folder for each run lets the runs use the same file names, although they share one start
    // time.
    settings_.outputFolder = root_.MakeFolder(folder);
    // Reseeding is what makes the runs comparable, since the generators would otherwise go on from
    // the state the previous run left.
    generators_ = RandomGenerators::Seeded(seed, seed);
    const RunOutcome outcome = Run();
    EXPECT_EQ(outcome.wallpapersWritten, 3u);
    std::vector<std::string> files;
    for (const std::string& path : observer_.saved) files.push_back(FileBytes(path));
    // Emptied so that the next call collects only its own files.
    observer_.saved.clear();
    return files;
  };
  const auto first = runInto("first", 7), second = runInto("second", 7);
  const auto other = runInto("other", 8);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(first == second) << "same seed, same settings, same files";
  // The lists differ as soon as one of the three files does.
  EXPECT_FALSE(first == other) << "another seed places the pictures elsewhere";
  const Wallpaper w = ReadWallpaper(root_ / "first/100605_050309_000.bmp");
  EXPECT_FALSE(w.Holds(Bgr{0, 0, 0})) << "the background covers the canvas";
}

// A wallpaper saved on its thread while the next is composed changes nothing a run shows: the
// files, and the reports in their order (those of the next wallpaper's slots held back until the
// save is told), for each format, with a skipped picture among the slots.
TEST_F(RunTest, SavesWhileTheNextIsComposedKeepTheFilesAndTheReports) {
  WritePictures(5, 300, 200);
  // Named like a picture but not loadable, so that a skip has to be reported at the right place
  // among the slots.
  std::ofstream(source_ + "/p5.bmp") << "not a picture";
  WallpaperSettings& s = settings_;
  s.count = 3;
  s.randomOrder = s.whiteFrame = s.shadow = s.allowShrink = 1;
  // Large enough that a PNG save outlasts the next wallpaper's drawing of small pictures.
  s.width = s.customWidth = 1600;
  s.height = s.customHeight = 1200;
  for (const std::int32_t format : {0, 1, 2, 3}) {
    SCOPED_TRACE(FormatTable[static_cast<std::size_t>(format)].name);
    auto runInto = [&](const std::string& folder, bool overlapSaves) {
      settings_.formatIndex = format;
      settings_.outputFolder = root_.MakeFolder(folder);
      generators_ = RandomGenerators::Seeded(kSeed, kSeed);
      // A new observer drops the events and saved paths of the previous run, which would otherwise
      // spoil the comparison.
      observer_ = RecordingObserver();
      RunTuning tuning;
      tuning.overlapSaves = overlapSaves;
      const RunOutcome outcome = Run(tuning);
      EXPECT_EQ(outcome.wallpapersWritten, 3u);
      std::vector<std::string> files;
      for (const std::string& path : observer_.saved) files.push_back(FileBytes(path));
      return std::make_pair(observer_.events, files);
    };
    const std::string name = std::to_string(format);
    const auto inTurn = runInto("in-turn-" + name, false);
    const auto overlapped = runInto("overlapped-" + name, true);
    // The two runs write into different folders, but the save events carry the bare file name, so
    // the lists can match entry by entry.
    EXPECT_EQ(overlapped.first, inTurn.first);
    EXPECT_EQ(overlapped.second.size(), 3u);
    EXPECT_TRUE(overlapped.second == inTurn.second) << "the same bytes in each file";
  }
}

TEST_F(RunTest, HandEditedSizesThatCannotBeMadeEndTheRunCleanly) {
  struct Case {
    std::uint32_t width, height;
    // 767 becomes 768 and 1023 becomes 1024, while a 0 stays 0. 100000 is a multiple of four
    // already. Rounding 4294967295 up would pass the end of 32 bits, so it is kept.
    const char* size;  // as the record holds it after the rounding; too wide to round: kept
  } cases[] = {{0, 767, "0x768"},
               {1023, 0, "1024x0"},
               {100000, 100000, "100000x100000"},
               {0xFFFFFFFFu, 4, "4294967295x4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    observer_.events.clear();
    settings_.width = c.width;
    settings_.height = c.height;
    const RunOutcome outcome = Run();
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.wallpapersWritten, 0u);
    // No "started" event is expected: the size is refused before the run gets that far.
    EXPECT_EQ(observer_.events,
              (std::vector<std::string>{std::string("rounded ") + c.size,
                                        std::string("failed size ") + c.size, "ended"}));
    EXPECT_TRUE(OutputNames().empty());
  }
}

TEST_F(RunTest, HandEditedRatiosAndLimitsStillMakeEveryWallpaper) {
  WritePictures(3, 60, 40);
  // A limit of 0 takes no picture: nothing is drawn, so nothing is written.
  struct Case {
    double ratio;
    std::uint32_t limit;
    std::size_t slots;
    std::uint32_t written;
  } cases[] = {{0.0, 3, 3, 1}, {-1.0, 3, 3, 1},  {std::nan(""), 3, 3, 1},
               {7.5, 3, 3, 1}, {0.5, 300, 3, 1}, {0.5, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio << ", limit " << c.limit);
    observer_.slots.clear();
    settings_.allowShrink = 1;
    settings_.randomOrder = 1;
    settings_.shrinkRatio = c.ratio;
    settings_.pictureLimit = c.limit;
    const RunOutcome outcome = Run();
    EXPECT_EQ(outcome.wallpapersWritten, c.written);
    EXPECT_EQ(outcome.nothingDrawn, c.written == 0);
    EXPECT_EQ(observer_.slots.size(), c.slots);
  }
}

// Settings handed to a running run apply from the next wallpaper begun; the size is the run's.
TEST_F(RunTest, SettingsChangedDuringAWallpaperApplyFromTheNextOne) {
  WritePictures(5);
  settings_.count = 3;
  settings_.pictureLimit = 3;
  // A separate copy, because ChangeSettings takes a whole record: the second call hands over the
  // limit and width of the first one again.
  WallpaperSettings window = settings_;  // the record a window keeps and hands over
  observer_.onSlot = [&](int slot) {
    // Slots are counted from 0 over the whole run. The first wallpaper keeps its three slots, 0 to
    // 2, so the second, now with a limit of 1, begins and ends with slot 3.
    if (slot == 0) {  // the first slot of the first wallpaper
      window.pictureLimit = 1;
      window.width = 64;  // fixed at the start of the run
      running_->ChangeSettings(window);
    }
    if (slot == 3) {  // the first slot of the second wallpaper
      window.count = 2;
      running_->ChangeSettings(window);
    }
  };
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.wallpapersWritten, 2u);
  EXPECT_FALSE(outcome.cancelled);
  // The second wallpaper still counts 3; the count of 2 ends the run before a third.
  EXPECT_EQ(observer_.slots, (std::vector<std::string>{"slot 1/3 of 1/3", "slot 2/3 of 1/3",
                                                       "slot 3/3 of 1/3", "slot 1/1 of 2/3"}));
  // The width of 64 was handed over twice and must have had no effect.
  EXPECT_EQ(ReadWallpaper(observer_.saved.back()).width, 1024);
}

// A cancel ends the run between pictures: the wallpapers written stay, the one being drawn is
// not written and leaves no file, and the observer hears how many were written.
TEST_F(RunTest, ACancelKeepsTheWallpapersWrittenAndWritesNoOther) {
  // Once with the default tuning and once with both switches off, since a cancel has to work on
  // either path.
  for (const RunTuning tuning : {RunTuning(), RunTuning{false, false}}) {
    SCOPED_TRACE(tuning.decodeAhead ? "planned" : "slot by slot");
    std::filesystem::remove_all(output_);
    std::filesystem::create_directory(output_);
    observer_ = RecordingObserver();
    WritePictures(4);
    settings_.count = 3;
    settings_.pictureLimit = 4;
    // Set anew in each round, as replacing the observer has removed the callback.
    observer_.onSlot = [&](int slot) {
      if (slot == 5) running_->Cancel();  // the second slot of the second wallpaper
    };
    const RunOutcome outcome = Run(tuning);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.wallpapersWritten, 1u);
    EXPECT_EQ(OutputNames(), std::vector<std::string>{"100605_050309_000.bmp"});
    ASSERT_GE(observer_.events.size(), 2u);
    EXPECT_EQ(observer_.events[observer_.events.size() - 2], "cancelled 1");
    EXPECT_EQ(observer_.events.back(), "ended");
    // Four slots of the first wallpaper and two of the second: the slot in which the cancel came
    // was announced, and none after it.
    EXPECT_EQ(observer_.slots.size(), 6u);
  }
}

TEST_F(RunTest, ASaveIntoAFolderRemovedMidRunIsReportedAndTheRunGoesOn) {
  WritePictures(2);
  settings_.count = 3;
  observer_.onSlot = [this](int slot) {
    // Two pictures give each wallpaper two slots, so slot 2 opens the second one. Slot reports
    // wait until the previous save has been told, so the first wallpaper is complete before its
    // folder goes.
    if (slot == 2) std::filesystem::remove_all(output_);  // during the second wallpaper
  };
  const RunOutcome outcome = Run();
  EXPECT_EQ(outcome.wallpapersWritten, 1u);
  // The folder is not made again, so the third save fails like the second. Neither failure stops
  // the run.
  EXPECT_EQ(outcome.wallpapersFailed, 2u);
  EXPECT_EQ(std::count(observer_.events.begin(), observer_.events.end(),
                       "saved 100605_050309_000.bmp ok"),
            1);
  EXPECT_EQ(std::count(observer_.events.begin(), observer_.events.end(),
                       "saved 100605_050309_001.bmp failed"),
            1);
  EXPECT_EQ(std::count(observer_.events.begin(), observer_.events.end(),
                       "saved 100605_050309_002.bmp failed"),
            1);
  EXPECT_EQ(observer_.events.back(), "ended");
  ASSERT_EQ(observer_.saveFailures.size(), 2u);
  EXPECT_EQ(observer_.failed[0], output_ + "/100605_050309_001.bmp");
}

// Runs share nothing: two on two threads at once make the bytes each makes alone.
TEST_F(RunTest, TwoRunsAtOnceMakeWhatEachMakesAlone) {
  WritePictures(8, 300, 200);
  WriteSolidPicture(program_ + "/back.bmp", 64, 48, Bgr{10, 90, 30});
  settings_.count = 2;
  settings_.randomOrder = settings_.whiteFrame = settings_.shadow = settings_.allowShrink = 1;
  settings_.tone = Tone::kSepia;
  struct Made {
    // Each run reports to an observer of its own, so the results of two threads do not mix.
    RecordingObserver observer;
    std::vector<std::string> files;
  };
  // Builds the run by hand instead of calling Run, which works on the fixture's settings,
  // generators and observer. Here each call has its own copies, and the threads only read
  // settings_.
  auto make = [&](const std::string& folder, std::uint32_t seed, Made* made) {
    WallpaperSettings settings = settings_;
    settings.outputFolder = root_.MakeFolder(folder);
    RunSetup setup;
    setup.backgroundFolder = program_;
    setup.startTime = kJune5;
    setup.generators = RandomGenerators::Seeded(seed, seed);
    WallpaperRun run(made->observer, settings, setup);
    run.Execute();
    for (const std::string& path : made->observer.saved) made->files.push_back(FileBytes(path));
  };
  Made aloneA, aloneB, togetherA, togetherB;
  make("alone-a", 11, &aloneA);
  make("alone-b", 12, &aloneB);
  std::thread first([&] { make("together-a", 11, &togetherA); });
  std::thread second([&] { make("together-b", 12, &togetherB); });
  first.join();
  second.join();
  // Makes sure there are files to compare, as two empty lists would be equal as well.
  ASSERT_EQ(aloneA.files.size(), 2u);
  EXPECT_TRUE(togetherA.files == aloneA.files);
  EXPECT_TRUE(togetherB.files == aloneB.files);
  // The two seeds must give different files, or a mix-up between the runs would go unnoticed.
  EXPECT_FALSE(aloneA.files == aloneB.files);
}

// Two runs started in the same second into one folder: the second takes the next free names,
// and the first one's files stay as they were.
TEST_F(RunTest, ARunStartedInTheSameSecondReplacesNothing) {
  WritePictures(3, 300, 200);
  settings_.count = 2;
  ASSERT_EQ(Run().wallpapersWritten, 2u);
  // Read before the second run, to compare with the same file afterwards.
  const std::string first = FileBytes(output_ + "/100605_050309_000.bmp");
  // Another seed places the pictures elsewhere, so that an overwritten file would show in its
  // bytes.
  generators_ = RandomGenerators::Seeded(kSeed + 1, kSeed + 1);
  ASSERT_EQ(Run().wallpapersWritten, 2u);
  // The plain name comes before the one with _1, because a dot sorts before an underscore. The
  // observer's list below is in the order of saving instead, first run before second.
  EXPECT_EQ(OutputNames(),
            (std::vector<std::string>{"100605_050309_000.bmp", "100605_050309_000_1.bmp",
                                      "100605_050309_001.bmp", "100605_050309_001_1.bmp"}));
  EXPECT_EQ(observer_.saved,
            (std::vector<std::string>{output_ + "/100605_050309_000.bmp",
                                      output_ + "/100605_050309_001.bmp",
                                      output_ + "/100605_050309_000_1.bmp",
                                      output_ + "/100605_050309_001_1.bmp"}));
  EXPECT_TRUE(FileBytes(output_ + "/100605_050309_000.bmp") == first);
}

// A run's temporary files left by a killed run (no lock on them) go when the next run writes
// into the folder; one a live writer holds stays.
TEST_F(RunTest, LeftOverTemporaryFilesGoAndLiveOnesStay) {
  WritePictures(1);
  // Written as an ordinary file, so nothing holds a lock on it, just as after a writer that was
  // killed.
  root_.WriteFile("walls/.100605_050309_000.bmp.tilora-Ab12Cd", "killed mid-save");
  AtomicFile live;
  // Stays open during the run below; its lock is what tells its temporary file from the left-over
  // one.
  ASSERT_TRUE(live.Open(output_ + "/elsewhere.bmp").ok());
  ASSERT_EQ(Run().wallpapersWritten, 1u);
  std::vector<std::string> names = OutputNames();
  // The new wallpaper and the live temporary file remain. The latter comes first, as its name
  // begins with a dot, which sorts before digits.
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1], "100605_050309_000.bmp");
  EXPECT_TRUE(IsTemporaryFileName(names[0]) && names[0].starts_with(".elsewhere.bmp"))
      << names[0];
  // Given up only after the checks, since the file has to be held for as long as the run may clear
  // the folder.
  live.Abort();
}

}  // namespace
}  // namespace tilora
