// The run controller without a window: real runs on tiny folders, and the signals they emit.

#include "app/run_controller.h"

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/texts.h"
#include "compose/test_pictures.h"
#include "settings/settings.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

namespace fs = std::filesystem;

// The names of the files in |folder|, sorted.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  // The iterator yields entries in an unspecified order, hence the sort below, and this overload
  // throws when the folder does not exist, so a lost output folder fails the test instead of
  // passing as empty.
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Records the signals of a controller, in order, one line each; the progress (progressChanged,
// countsChanged, snapshotTaken), which a run reports as often as it likes, is left out.
class SignalLog {
 public:
  // Only signals emitted after this constructor are recorded, so each test makes its log before
  // the first controller call it wants to check.
  explicit SignalLog(RunController& controller) : controller_(controller) {
    QObject::connect(&controller, &RunController::folderCheckFailed, &context_,
                     [this](const QString& message) { Add("folder " + message.toStdString()); });
    QObject::connect(&controller, &RunController::sizeRounded, &context_,
                     [this](quint32 w, quint32 h) {
                       Add("size " + std::to_string(w) + "x" + std::to_string(h));
                     });
    QObject::connect(&controller, &RunController::runStarted, &context_,
                     [this] { Add("started"); });
    QObject::connect(&controller, &RunController::runFailed, &context_,
                     [this](const QString& message) { Add("failed " + message.toStdString()); });
    QObject::connect(&controller, &RunController::wallpaperWritten, &context_,
                     [this](quint32 serial, const QImage& image, const std::string& path) {
                       Add("written " + std::to_string(serial));
                       // In a saving run the path and the image are pushed together, so written[i]
                       // and images[i] belong to the same wallpaper. A preview adds an image but
                       // no path.
                       written.push_back(path);
                       images.push_back(image);
                     });
    QObject::connect(&controller, &RunController::previewComposed, &context_,
                     [this](quint32 serial, const QImage& image, const SharedPixels& pixels) {
                       Add("preview " + std::to_string(serial));
                       images.push_back(image);
                       previewPixels = pixels;
                     });
    QObject::connect(&controller, &RunController::runFinished, &context_,
                     [this](const std::string& lastWritten, bool cancelled) {
                       Add(std::string("finished") + (cancelled ? " cancelled" : ""));
                       finishedWith = lastWritten;
                       // Sampled inside the handler rather than after the wait, to show that a
                       // listener reacting to the end already finds the controller idle.
                       runningAtFinish = controller_.Running();
                     });
  }

  // Lets the event loop run until the run has finished; false after a minute without.
  bool WaitForFinish() {
    // The wait processes events between looks at the counter, so signals queued for this thread
    // still arrive; a plain sleep would hold them back.
    return QTest::qWaitFor([this] { return finishes_ > 0; }, 60000);
  }

  // These members are declared before context_ and so destroyed after it: the connections are gone
  // before the containers their handlers fill.
  std::vector<std::string> events;
  std::vector<std::string> written;
  std::vector<QImage> images;
  SharedPixels previewPixels;
  std::string finishedWith;
  // Starts as true so that a handler that never ran cannot satisfy a test expecting false.
  bool runningAtFinish = true;

 private:
  void Add(const std::string& event) {
    // A match at position 0 is a prefix test, so both "finished" and "finished cancelled" count. A
    // "failed ..." line does not end the wait; only the finish signal does.
    if (event.rfind("finished", 0) == 0) ++finishes_;
    events.push_back(event);
  }

  // Ends the connections with the log.
  QObject context_;
  // Held by reference, so the controller must outlive the log. The tests keep the log local and
  // the controller in the fixture.
  RunController& controller_;
  int finishes_ = 0;
};

class RunControllerTest : public ::testing::Test {
 protected:
  RunControllerTest()
      : source_(root_.MakeFolder("pictures")),
        output_(root_.MakeFolder("walls")),
        backgrounds_(root_.MakeFolder("program")),
        controller_(backgrounds_) {
    for (int i = 0; i < 3; ++i) {
      // Gives p0.bmp to p2.bmp, 30, 31 and 32 pixels wide and 20 high, with 0, 40 and 80 as the
      // first colour value, so no two pictures are alike.
      testing_support::WriteSolidPicture(source_ + "/p" + std::to_string(i) + ".bmp", 30 + i, 20,
                                         Bgr{static_cast<std::uint8_t>(40 * i), 200, 90});
    }
    settings_.sourceFolder = source_;
    settings_.outputFolder = output_;
    settings_.width = 62;  // rounded up to 64
    settings_.height = 48;
    settings_.formatIndex = 0;  // BMP
    settings_.count = 2;
    settings_.pictureLimit = 3;
  }

  // The order of these members matters: root_ must exist before the folders are made in it, and
  // backgrounds_ before the controller is built from it. Destruction runs in reverse, so the
  // controller goes before the temporary folder.
  TempFolder root_;
  std::string source_, output_, backgrounds_;
  WallpaperSettings settings_;
  RunController controller_;
};

TEST_F(RunControllerTest, ARunWritesItsWallpapersAndTellsEachThenItsEnd) {
  SignalLog log(controller_);
  ASSERT_TRUE(controller_.CheckFolders(&settings_));
  // Asserted rather than expected: without a started run, the wait below would only run into its
  // time limit.
  ASSERT_TRUE(controller_.Start(settings_, false));
  EXPECT_TRUE(controller_.Running());
  EXPECT_FALSE(controller_.Start(settings_, false)) << "a second run while one is under way";
  ASSERT_TRUE(log.WaitForFinish());
  EXPECT_FALSE(controller_.Running());
  EXPECT_FALSE(log.runningAtFinish);
  // The size is told before the start because 62 was rounded up to 64; the height of 48 stays. The
  // single "started" also shows that the refused second call left no trace.
  EXPECT_EQ(log.events, (std::vector<std::string>{"size 64x48", "started", "written 0", "written 1",
                                                  "finished"}));
  const std::vector<std::string> files = FileNames(output_);
  ASSERT_EQ(files.size(), 2u);
  ASSERT_EQ(log.written.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(fs::path(log.written[i]).is_absolute()) << log.written[i];
    // The files are sorted by name while the log is in order of writing, so this also requires
    // names that sort in the order the wallpapers were written.
    EXPECT_EQ(fs::path(log.written[i]).filename().string(), files[i]);
    EXPECT_FALSE(log.images[i].isNull()) << i;
  }
  EXPECT_EQ(log.finishedWith, log.written.back());
  // The controller takes the next run once this one has ended.
  EXPECT_TRUE(controller_.Start(settings_, false));
  EXPECT_TRUE(log.WaitForFinish());
}

TEST_F(RunControllerTest, APreviewComposesOneWallpaperInMemoryAndWritesNothing) {
  SignalLog log(controller_);
  // The second argument asks for a preview. The count of 2 in the settings plays no part: one
  // picture is composed, with serial 0.
  ASSERT_TRUE(controller_.Start(settings_, true));
  // A preview takes no change: it is composed wholly with the settings it began with.
  WallpaperSettings changed = settings_;
  changed.count = 5;
  controller_.ChangeSettings(changed);
  ASSERT_TRUE(log.WaitForFinish());
  EXPECT_EQ(log.events,
            (std::vector<std::string>{"size 64x48", "started", "preview 0", "finished"}));
  // Stops the test here on null, as the next lines dereference the pointer.
  ASSERT_NE(log.previewPixels, nullptr);
  EXPECT_EQ(log.previewPixels->width, 64);
  EXPECT_EQ(log.previewPixels->height, 48);
  EXPECT_TRUE(log.finishedWith.empty());
  EXPECT_TRUE(FileNames(output_).empty());
}

TEST_F(RunControllerTest, ACancelOrAChangeHandedOverReachesTheRun) {
  struct Case {
    const char* name;
    bool cancel;
    std::uint32_t countChangedTo;  // 0: no change
    std::vector<std::string> events;
    std::size_t files;
  };
  // The last row is the control: left alone, the same settings give two files, so the 0 and 1
  // above it come from the cancel and the lowered count.
  const Case cases[] = {
      {"cancel", true, 0, {"size 64x48", "started", "finished cancelled"}, 0},
      {"count lowered", false, 1, {"size 64x48", "started", "written 0", "finished"}, 1},
      {"nothing", false, 0, {"size 64x48", "started", "written 0", "written 1", "finished"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the output folder so that the file count belongs to this case alone. The controller
    // is kept, so each later case also shows that it can run again after the previous end, a
    // cancelled one included.
    fs::remove_all(output_);
    fs::create_directory(output_);
    SignalLog log(controller_);
    settings_.count = 2;
    ASSERT_TRUE(controller_.Start(settings_, false));
    // Both reach the run before its first wallpaper begins: it is still searching the folder.
    if (c.cancel) controller_.Cancel();
    if (c.countChangedTo != 0) {
      WallpaperSettings changed = settings_;
      changed.count = c.countChangedTo;
      controller_.ChangeSettings(changed);
    }
    ASSERT_TRUE(log.WaitForFinish());
    EXPECT_EQ(log.events, c.events);
    EXPECT_EQ(FileNames(output_).size(), c.files);
    // The path told at the end is empty exactly when nothing was written, here only in the
    // cancelled case.
    EXPECT_EQ(log.finishedWith.empty(), c.files == 0);
  }
  // Between runs both are ignored.
  controller_.Cancel();
  controller_.ChangeSettings(settings_);
  EXPECT_FALSE(controller_.Running());
}

TEST_F(RunControllerTest, TheFolderChecksTellEachProblemInTheWindowsWords) {
  SignalLog log(controller_);
  settings_.sourceFolder = source_ + "/";
  EXPECT_TRUE(controller_.CheckFolders(&settings_));
  EXPECT_EQ(settings_.sourceFolder, source_) << "the trailing separator is removed in place";
  // A check that passes is silent; success is told by the return value alone.
  EXPECT_TRUE(log.events.empty());

  settings_.sourceFolder = root_ / "missing";
  EXPECT_FALSE(controller_.CheckFolders(&settings_));
  // Guards the access to events[0] below, and shows that one problem is told once.
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0], "folder " + texts::FolderProblemText(FolderProblem::kSourceMissing));
  EXPECT_FALSE(controller_.Running());
}

}  // namespace
}  // namespace tilora
