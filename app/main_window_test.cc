// The main window, driven through its real controls on the offscreen platform.

#include "app/main_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/about_dialog.h"
#include "app/language.h"
#include "app/preview_image.h"
#include "app/qt_state.h"
#include "app/texts.h"
#include "base/config_location.h"
#include "base/file_util.h"
#include "generate/random.h"
#include "generate/run.h"
#include "imagelib/imagelib.h"
#include "settings/config_file.h"
#include "settings/setting_table.h"

namespace tilora {
namespace {

namespace fs = std::filesystem;

// Answers every modal window the window opens, so that no test can hang on one: message boxes
// are recorded and confirmed, the about item of a context menu is chosen, the about box is
// recorded and closed, and a folder dialog goes to |onFolderDialog| (cancelled by default).
// Calls |onEvent| each time |watched| receives an event of |type|, while the watch lives.
class EventWatch : public QObject {
 public:
  EventWatch(QObject* watched, QEvent::Type type, std::function<void()> onEvent)
      : watched_(watched), type_(type), onEvent_(std::move(onEvent)) {
    watched_->installEventFilter(this);
  }
  ~EventWatch() override { watched_->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) onEvent_();
    return false;
  }

 private:
  QObject* watched_;
  QEvent::Type type_;
  std::function<void()> onEvent_;
};

class ModalAnswerer {
 public:
  struct Seen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
  };

  ModalAnswerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  std::vector<Seen> messages;
  std::vector<Seen> aboutBoxes;
  std::vector<QString> menuItems;
  std::function<void(QFileDialog*)> onFolderDialog = [](QFileDialog* dialog) { dialog->reject(); };
  // Runs at every poll, also in the middle of a run.
  std::function<void()> onPoll;

 private:
  void Poll() {
    if (onPoll) onPoll();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (!widget->isVisible()) continue;
      if (auto* box = qobject_cast<QMessageBox*>(widget)) {
        messages.push_back({box->windowTitle(), box->text(), box->icon()});
        box->button(QMessageBox::Ok)->click();
        return;
      }
      if (auto* menu = qobject_cast<QMenu*>(widget)) {
        // The about item, wherever the menu has it; else the first item.
        QAction* chosen = menu->actions().value(0);
        for (QAction* action : menu->actions()) {
          menuItems.push_back(action->text());
          if (action->text().startsWith(QStringLiteral("ティローラについて"))) chosen = action;
        }
        menu->setActiveAction(chosen);
        QTest::keyClick(menu, Qt::Key_Return);
        return;
      }
      if (auto* about = qobject_cast<AboutDialog*>(widget)) {
        QString texts;
        for (QLabel* label : about->findChildren<QLabel*>()) texts += label->text();
        aboutBoxes.push_back({about->windowTitle(), texts});
        about->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        return;
      }
      if (auto* dialog = qobject_cast<QFileDialog*>(widget)) {
        onFolderDialog(dialog);
        return;
      }
    }
  }

  QTimer timer_;
};

// A 24-bit BMP of |width| x |height| pixels, every pixel one colour; or with |noise|, bytes of no
// pattern (drawn from |shade|), which an encoder can hardly compress.
void WriteBmp(const fs::path& path, int width, int height, std::uint8_t shade, bool noise = false) {
  const int stride = (width * 3 + 3) & ~3;
  const std::uint32_t imageSize = static_cast<std::uint32_t>(stride * height);
  std::vector<std::uint8_t> file(54 + imageSize, shade);
  if (noise) {
    std::uint32_t state = shade + 1u;
    for (std::size_t i = 54; i < file.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      file[i] = static_cast<std::uint8_t>(state >> 24);
    }
  }
  auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  auto put16 = [&](std::size_t at, std::uint16_t value) {
    file[at] = static_cast<std::uint8_t>(value);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  std::fill(file.begin(), file.begin() + 54, 0);
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));
  put16(26, 1);
  put16(28, 24);
  put32(34, imageSize);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  return files;
}

// Whether |path| is a whole PNG file: it ends with the IEND chunk.
bool EndsAsAPng(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  static constexpr char kEnd[] = "IEND\xAE\x42\x60\x82";
  return bytes.size() > 8 && bytes.compare(bytes.size() - 8, 8, kEnd, 8) == 0;
}

// Watches |folder| from its construction for the first bytes written to an AtomicFile's
// temporary file there, the sign that a save is under way (the file is made, and known to the
// signal handlers, before anything is written to it), and calls |onWritten| then, on a thread of
// its own.
class TemporaryFileWatch {
 public:
  TemporaryFileWatch(const fs::path& folder, std::function<void()> onWritten)
      : inotify_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    EXPECT_GE(inotify_, 0);
    EXPECT_GE(::inotify_add_watch(inotify_, folder.c_str(), IN_MODIFY), 0) << folder;
    EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
    thread_ = std::thread([this, onWritten = std::move(onWritten)] {
      if (WaitForTemporaryFile()) {
        written_ = true;
        onWritten();
      }
    });
  }
  ~TemporaryFileWatch() {
    static_cast<void>(::write(stop_[1], "s", 1));
    thread_.join();
    for (int fd : {inotify_, stop_[0], stop_[1]}) ::close(fd);
  }

  bool written() const { return written_; }

 private:
  bool WaitForTemporaryFile() {
    alignas(inotify_event) char buffer[4096];
    pollfd fds[] = {{inotify_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN) == 0) {
      const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && IsTemporaryFileName(event->name)) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

  int inotify_;
  int stop_[2] = {-1, -1};
  std::atomic<bool> written_ = false;
  std::thread thread_;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tilora_window_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    config_ = root_ / "config.ini";
    fs::create_directory(root_ / "backgrounds");
  }

  void TearDown() override {
    window_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  MainWindow& Open() {
    window_ = std::make_unique<MainWindow>(config_.string(), (root_ / "backgrounds").string());
    window_->show();
    return *window_;
  }

  // The window's control named |name|, of the type asked for; fails the test when there is none.
  template <typename Control>
  Control* Find(const char* name) {
    auto* control = window_->findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << "no control " << name;
    return control;
  }
  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
  QCheckBox* Check(const char* name) { return Find<QCheckBox>(name); }
  QListWidget* ResolutionList() { return Find<QListWidget>("resolutionList"); }
  QComboBox* FormatList() { return Find<QComboBox>("formatList"); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }

  // Clicks Execute and, when a run starts, lets the window's event loop run until it ends.
  void ClickExecute() {
    QSignalSpy finished(window_.get(), &MainWindow::runFinished);
    QTest::mouseClick(Button("executeButton"), Qt::LeftButton);
    if (window_->Running()) {
      EXPECT_TRUE(finished.wait(60000)) << "the run did not end";
    }
  }

  // Clicks the upper (up = true) or lower arrow of a spin box, where its style draws it.
  void ClickSpin(const char* name, bool up, int times = 1) {
    auto* spin = Find<QAbstractSpinBox>(name);
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_All;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QPoint arrow =
        spin->style()
            ->subControlRect(QStyle::CC_SpinBox, &option,
                             up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, spin)
            .center();
    for (int i = 0; i < times; ++i) QTest::mouseClick(spin, Qt::LeftButton, {}, arrow);
  }
  void ClickCheck(const char* name) {
    QCheckBox* box = Check(name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  }
  // Replaces the box's text by typing |keys|, one keystroke at a time.
  void Type(const char* name, const QString& keys) {
    QLineEdit* edit = Edit(name);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, keys);
  }
  // Replaces the box's text at once, as a paste does.
  void Paste(const char* name, const QString& text) {
    QLineEdit* edit = Edit(name);
    edit->setFocus();
    edit->selectAll();
    edit->insert(text);
  }

  // A source folder of |pictures| small pictures and an empty output folder, set in the window
  // with the size 320*240, BMP and |count| wallpapers.
  void PrepareRun(int pictures, int count) {
    const fs::path source = root_ / "source";
    fs::create_directory(source);
    fs::create_directory(root_ / "output");
    for (int i = 0; i < pictures; ++i) {
      std::string name = "p";  // built by appending: GCC 12 warns wrongly on "p" + text
      name += std::to_string(i) + ".bmp";
      WriteBmp(source / name, 40 + i, 30, static_cast<std::uint8_t>(60 * i));
    }
    Paste("sourceFolderEdit", QString::fromStdString(source.string()));
    Paste("outputFolderEdit", QString::fromStdString((root_ / "output").string()));
    ResolutionList()->setCurrentRow(0);
    FormatList()->setCurrentIndex(0);
    Paste("countEdit", QString::number(count));
  }

  // A settings file for a run whose every save takes a while (near half a second here): |count|
  // PNG wallpapers of 2000*1500 over a background of noise as large, which the encoder can
  // hardly compress.
  void PrepareSlowSaves(std::uint32_t count) {
    const fs::path source = root_ / "source";
    fs::create_directory(source);
    fs::create_directory(root_ / "output");
    for (int i = 0; i < 3; ++i) {
      std::string name = "p";  // built by appending: GCC 12 warns wrongly on "p" + text
      name += std::to_string(i) + ".bmp";
      WriteBmp(source / name, 300, 200, static_cast<std::uint8_t>(i), true);
    }
    WriteBmp(root_ / "backgrounds" / "back.bmp", 2000, 1500, 7, true);
    WallpaperSettings settings = DefaultSettings();
    settings.sourceFolder = source.string();
    settings.outputFolder = (root_ / "output").string();
    settings.width = 2000;
    settings.height = 1500;
    settings.customWidth = 2000;
    settings.customHeight = 1500;
    settings.formatIndex = 2;  // PNG
    settings.count = count;
    ASSERT_TRUE(SaveSettings(config_.string(), settings).ok());
  }

  fs::path root_;
  fs::path config_;
  std::unique_ptr<MainWindow> window_;
  ModalAnswerer answerer_;
};

TEST_F(WindowTest, OpensWithTheDefaultsWithoutAConfigurationFile) {
  MainWindow& window = Open();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("ティローラ"));
  EXPECT_EQ(ResolutionList()->count(), 18);
  EXPECT_EQ(ResolutionList()->currentRow(), 3);
  EXPECT_EQ(Edit("widthEdit")->text(), "1024");
  EXPECT_EQ(Edit("heightEdit")->text(), "768");
  EXPECT_TRUE(Edit("widthEdit")->isReadOnly());
  EXPECT_TRUE(Edit("heightEdit")->isReadOnly());
  EXPECT_EQ(FormatList()->currentText(), "JPEG");
  EXPECT_EQ(Edit("countEdit")->text(), "1");
  EXPECT_EQ(Edit("frameWidthEdit")->text(), "10");
  EXPECT_EQ(Edit("shadowDistanceEdit")->text(), "10");
  EXPECT_EQ(Edit("shrinkRatioEdit")->text(), "0.50");
  EXPECT_EQ(Edit("pictureLimitEdit")->text(), "100");
  for (const char* id :
       {"frameWidthEdit", "shadowDistanceEdit", "shrinkRatioEdit", "pictureLimitEdit"}) {
    EXPECT_FALSE(Edit(id)->isEnabled()) << "box " << id;
  }
  EXPECT_TRUE(Edit("sourceFolderEdit")->text().isEmpty());
  EXPECT_EQ(window.focusWidget(), Edit("sourceFolderEdit"));
  for (const char* id : {"sourceBrowseButton", "outputBrowseButton", "executeButton"}) {
    EXPECT_FALSE(Button(id)->isDefault() || Button(id)->autoDefault()) << "button " << id;
  }
  EXPECT_TRUE(answerer_.messages.empty());
}

TEST_F(WindowTest, CountBoxClampsAsItIsTypedOrPasted) {
  struct Case {
    const char* name;
    bool typed;  // keystroke by keystroke, or pasted at once
    QString text;
    QString shown;
    std::uint32_t count;
  };
  const Case cases[] = {
      {"typed 0", true, "0", "1", 1},
      {"typed 150", true, "150", "100", 100},
      {"typed 42", true, "42", "42", 42},
      {"pasted 2^31", false, "2147483648", "1", 1},
      {"pasted 2^32 - 1", false, "4294967295", "1", 1},
      {"pasted 2^32 + 150", false, "4294967446", "100", 100},
      {"pasted -5", false, "-5", "1", 1},
      {"pasted 12abc", false, "12abc", "12", 12},
      {"pasted blanks", false, "  7", "7", 7},
  };
  MainWindow& window = Open();
  for (const Case& c : cases) {
    Paste("countEdit", "3");
    if (c.typed) {
      Type("countEdit", c.text);
    } else {
      Paste("countEdit", c.text);
    }
    EXPECT_EQ(Edit("countEdit")->text(), c.shown) << c.name;
    EXPECT_EQ(window.settings().count, c.count) << c.name;
  }
  EXPECT_TRUE(answerer_.messages.empty());
}

// A box that holds no number keeps the user's text while it is edited, the setting keeping its
// value, and gets the value back when the editing ends (Enter, or the focus leaving): no
// message box interrupts the typing.
TEST_F(WindowTest, ABoxWithNoNumberGetsItsValueBackSilentlyWhenTheEditingEnds) {
  struct Case {
    const char* name;
    const char* box;
    bool backspace;  // delete the last digit, or paste |text|
    QString text;
    QString before;
    bool leave;  // the focus moves on, or Enter ends the editing
  };
  const Case cases[] = {
      {"count, last digit deleted", "countEdit", true, "", "7", false},
      {"count, sign alone", "countEdit", false, "-", "7", true},
      {"count, letters", "countEdit", false, "abc", "7", false},
      {"shadow distance, sign alone", "shadowDistanceEdit", false, "+", "12", true},
      {"width, empty", "widthEdit", false, "", "1000", true},
  };
  MainWindow& window = Open();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ClickCheck("detailedSettingsCheck");
  ResolutionList()->setCurrentRow(kCustomResolutionRow);
  for (const Case& c : cases) {
    Paste(c.box, c.before);
    const WallpaperSettings before = window.settings();
    if (c.backspace) {
      Edit(c.box)->end(false);
      QTest::keyClick(Edit(c.box), Qt::Key_Backspace);
    } else {
      Paste(c.box, c.text);
    }
    EXPECT_EQ(Edit(c.box)->text(), c.text) << c.name;
    EXPECT_EQ(window.settings().count, before.count) << c.name;
    EXPECT_EQ(window.settings().shadowDistance, before.shadowDistance) << c.name;
    EXPECT_EQ(window.settings().width, before.width) << c.name;
    if (c.leave) {
      Edit("sourceFolderEdit")->setFocus();
    } else {
      QTest::keyClick(Edit(c.box), Qt::Key_Return);
    }
    EXPECT_EQ(Edit(c.box)->text(), c.before) << c.name;
    EXPECT_TRUE(answerer_.messages.empty()) << c.name;
  }
  // -5 in the shadow-distance box is a number: it becomes the lower bound, without a message.
  answerer_.messages.clear();
  Paste("shadowDistanceEdit", "-5");
  EXPECT_EQ(Edit("shadowDistanceEdit")->text(), "1");
  EXPECT_EQ(window.settings().shadowDistance, 1);
  EXPECT_TRUE(answerer_.messages.empty());
}

TEST_F(WindowTest, DetailedSwitchEnablesTheBoxesAndTheirSpins) {
  MainWindow& window = Open();
  const char* const boxes[] = {"frameWidthEdit", "shadowDistanceEdit", "shrinkRatioEdit",
                               "pictureLimitEdit"};
  const char* const spins[] = {"frameWidthSpin", "shadowDistanceSpin", "shrinkRatioSpin",
                               "pictureLimitSpin"};
  const QString before[] = {"10", "10", "0.50", "100"};
  const QString after[] = {"11", "11", "0.51", "101"};
  for (int i = 0; i < 4; ++i) {
    ClickSpin(spins[i], true);
    EXPECT_FALSE(Edit(boxes[i])->isEnabled()) << "box " << boxes[i];
    EXPECT_EQ(Edit(boxes[i])->text(), before[i]) << "spin " << spins[i] << " while switched off";
  }
  ClickSpin("countSpin", true);
  EXPECT_EQ(Edit("countEdit")->text(), "2");

  ClickCheck("detailedSettingsCheck");
  EXPECT_EQ(window.settings().detailedSettings, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Edit(boxes[i])->isEnabled()) << "box " << boxes[i];
    ClickSpin(spins[i], true);
    EXPECT_EQ(Edit(boxes[i])->text(), after[i]) << "spin " << spins[i] << " while switched on";
  }
  ClickCheck("detailedSettingsCheck");
  for (const char* box : boxes) EXPECT_FALSE(Edit(box)->isEnabled()) << "box " << box;
  ClickSpin("countSpin", false);
  EXPECT_EQ(Edit("countEdit")->text(), "1");
}

TEST_F(WindowTest, RatioSpinStopsAtBothEnds) {
  MainWindow& window = Open();
  ClickCheck("detailedSettingsCheck");
  ClickSpin("shrinkRatioSpin", false, 49);
  EXPECT_EQ(Edit("shrinkRatioEdit")->text(), "0.01");
  ClickSpin("shrinkRatioSpin", false, 2);
  EXPECT_EQ(Edit("shrinkRatioEdit")->text(), "0.01");
  EXPECT_EQ(window.settings().shrinkRatio, kMinShrinkRatio);
  ClickSpin("shrinkRatioSpin", true, 99);
  EXPECT_EQ(Edit("shrinkRatioEdit")->text(), "1.00");
  ClickSpin("shrinkRatioSpin", true);
  EXPECT_EQ(Edit("shrinkRatioEdit")->text(), "1.00");
  EXPECT_EQ(window.settings().shrinkRatio, 1.0);
}

TEST_F(WindowTest, TypedRatioIsTakenAndShownWithTwoDecimalsWhenEditingEnds) {
  struct Case {
    QString typed;
    double ratio;
    QString shown;
  };
  const Case cases[] = {
      {"0.25", 0.25, "0.25"},         {"0.333", 0.333, "0.33"},         {"3", 1.0, "1.00"},
      {"0", kMinShrinkRatio, "0.01"}, {"abc", kMinShrinkRatio, "0.01"},  // stays as it was
  };
  MainWindow& window = Open();
  ClickCheck("detailedSettingsCheck");
  for (const Case& c : cases) {
    Type("shrinkRatioEdit", c.typed);
    EXPECT_EQ(Edit("shrinkRatioEdit")->text(), c.typed) << c.typed.toStdString();
    EXPECT_EQ(window.settings().shrinkRatio, c.ratio) << c.typed.toStdString();
    QTest::keyClick(Edit("shrinkRatioEdit"), Qt::Key_Return);
    EXPECT_EQ(Edit("shrinkRatioEdit")->text(), c.shown) << c.typed.toStdString();
  }
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(answerer_.messages.empty());
}

TEST_F(WindowTest, FixedAndCustomResolutionRows) {
  MainWindow& window = Open();
  ResolutionList()->setCurrentRow(5);
  EXPECT_EQ(Edit("widthEdit")->text(), "1280");
  EXPECT_EQ(Edit("heightEdit")->text(), "800");
  EXPECT_TRUE(Edit("widthEdit")->isReadOnly());

  ResolutionList()->setCurrentRow(kCustomResolutionRow);
  EXPECT_EQ(Edit("widthEdit")->text(), "1024");  // the default custom size
  EXPECT_EQ(Edit("heightEdit")->text(), "768");
  EXPECT_FALSE(Edit("widthEdit")->isReadOnly());
  EXPECT_FALSE(Edit("heightEdit")->isReadOnly());
  Type("widthEdit", "0");
  EXPECT_EQ(Edit("widthEdit")->text(), "1");
  Type("heightEdit", "9999");
  EXPECT_EQ(Edit("heightEdit")->text(), "9600");
  EXPECT_EQ(window.settings().customWidth, 1);
  EXPECT_EQ(window.settings().customHeight, 9600);

  // A fixed row and back: the typed custom size returns.
  ResolutionList()->setCurrentRow(0);
  EXPECT_EQ(Edit("widthEdit")->text(), "320");
  EXPECT_TRUE(Edit("heightEdit")->isReadOnly());
  ResolutionList()->setCurrentRow(kCustomResolutionRow);
  EXPECT_EQ(Edit("widthEdit")->text(), "1");
  EXPECT_EQ(Edit("heightEdit")->text(), "9600");
  EXPECT_EQ(window.settings().width, 1u);
}

TEST_F(WindowTest, ToneBoxesDisableEachOther) {
  struct Case {
    const char* clicked;
    const char* other;
  };
  const Case cases[] = {{"monochromeCheck", "sepiaCheck"}, {"sepiaCheck", "monochromeCheck"}};
  MainWindow& window = Open();
  for (const Case& c : cases) {
    ClickCheck(c.clicked);
    EXPECT_TRUE(Check(c.clicked)->isChecked()) << c.clicked;
    EXPECT_FALSE(Check(c.other)->isEnabled()) << c.clicked;
    EXPECT_EQ(window.settings().tone,
              std::string_view(c.clicked) == "sepiaCheck" ? Tone::kSepia : Tone::kGrey)
        << c.clicked;
    ClickCheck(c.clicked);
    EXPECT_TRUE(Check(c.other)->isEnabled()) << c.clicked;
    EXPECT_EQ(window.settings().tone, Tone::kNone) << c.clicked;
  }
}

// A hand-edited file with both tone flags on reads as sepia, which wins when drawing.
TEST_F(WindowTest, AFileWithBothTonesOpensAsSepia) {
  // "[config]", "モノクロ化=1" and "セピア調=1" in CP932.
  std::ofstream(config_, std::ios::binary) << "[config]\r\n"
                                              "\x83\x82\x83\x6D\x83\x4E\x83\x8D\x89\xBB=1\r\n"
                                              "\x83\x5A\x83\x73\x83\x41\x92\xB2=1\r\n";
  MainWindow& window = Open();
  EXPECT_EQ(window.settings().tone, Tone::kSepia);
  EXPECT_FALSE(Check("monochromeCheck")->isChecked());
  EXPECT_FALSE(Check("monochromeCheck")->isEnabled());
  EXPECT_TRUE(Check("sepiaCheck")->isChecked());
  EXPECT_TRUE(Check("sepiaCheck")->isEnabled());
}

TEST_F(WindowTest, AStoredSizeOfNoRowOpensOnTheCustomRowWritable) {
  WallpaperSettings stored = DefaultSettings();
  stored.width = 1000;
  stored.height = 700;
  stored.customWidth = 800;
  stored.customHeight = 500;
  stored.shrinkRatio = 0.25;
  ASSERT_TRUE(SaveSettings(config_.string(), stored).ok());
  MainWindow& window = Open();
  EXPECT_EQ(ResolutionList()->currentRow(), kCustomResolutionRow);
  EXPECT_EQ(Edit("widthEdit")->text(), "1000");
  EXPECT_EQ(Edit("heightEdit")->text(), "700");
  EXPECT_FALSE(Edit("widthEdit")->isReadOnly());
  EXPECT_EQ(window.settings().customWidth, 800);
  EXPECT_EQ(Edit("shrinkRatioEdit")->text(), "0.25");
}

TEST_F(WindowTest, WritingLeavesABoxThatShowsItsValueAlone) {
  Open();
  Paste("sourceFolderEdit", "/some/folder");
  Edit("sourceFolderEdit")->setSelection(1, 4);
  ClickCheck("shadowCheck");     // reads every control
  ClickSpin("countSpin", true);  // writes every control
  EXPECT_EQ(Edit("sourceFolderEdit")->selectedText(), "some");
}

TEST_F(WindowTest, EnterAndEscDoNothing) {
  MainWindow& window = Open();
  const char* const targets[] = {"sourceFolderEdit",   "countEdit",      "executeButton",
                                 "sourceBrowseButton", "resolutionList", "whiteFrameCheck"};
  for (const char* id : targets) {
    QWidget* target = window.findChild<QWidget*>(QString::fromLatin1(id));
    target->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      QTest::keyClick(target, key);
      EXPECT_TRUE(window.isVisible()) << "control " << id << " key " << key;
    }
  }
  EXPECT_TRUE(answerer_.messages.empty());  // no run started (it would complain of the folders)
  EXPECT_FALSE(fs::exists(config_));
}

TEST_F(WindowTest, CloseWritesTheConfigurationFile) {
  MainWindow& window = Open();
  Paste("countEdit", "7");
  ResolutionList()->setCurrentRow(8);
  ClickCheck("randomOrderCheck");
  window.close();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Rejected);
  WallpaperSettings saved;
  const LoadSettingsResult loaded = LoadSettings(config_.string(), &saved);
  EXPECT_EQ(saved.count, 7u);
  EXPECT_EQ(saved.width, 1366u);
  EXPECT_EQ(saved.randomOrder, 0);
  EXPECT_EQ(loaded.resolutionRow, 8);
  EXPECT_EQ(saved, window.settings());
}

// A save that fails is shown in a box naming the file and the reason as the window goes, and
// noted on the error stream for a log.
TEST_F(WindowTest, AFailedSaveIsShownAndNotedOnTheErrorStream) {
  config_ = root_ / "missing" / "config.ini";  // a folder that does not exist
  MainWindow& window = Open();
  bool ended = false;
  QObject::connect(&window, &MainWindow::sessionEnded, [&ended] { ended = true; });
  ::testing::internal::CaptureStderr();
  window.close();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(ended);
  const std::string expected = "設定ファイル " + config_.string() + " を保存できませんでした\n" +
                               std::strerror(ENOENT);
  ASSERT_EQ(answerer_.messages.size(), 1u);
  EXPECT_EQ(answerer_.messages[0].text.toStdString(), expected);
  EXPECT_EQ(answerer_.messages[0].title, QStringLiteral("エラー"));
  EXPECT_NE(errors.find(expected + "\n"), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(config_));
}

TEST_F(WindowTest, ExecuteWritesTheWallpapersAndEnablesTheButtonAgain) {
  MainWindow& window = Open();
  PrepareRun(3, 2);
  // The progress window shows while the button is disabled, however short the run.
  bool sawProgress = false;
  bool sawDisabled = false;
  EventWatch shown(&window.progressWindow(), QEvent::Show, [&] {
    sawProgress = true;
    sawDisabled = !Button("executeButton")->isEnabled();
  });
  ClickExecute();
  EXPECT_TRUE(answerer_.messages.empty());
  const std::vector<fs::path> written = FilesIn(root_ / "output");
  ASSERT_EQ(written.size(), 2u);
  for (const fs::path& file : written) EXPECT_EQ(file.extension(), ".bmp") << file;
  EXPECT_TRUE(Button("executeButton")->isEnabled());
  EXPECT_TRUE(sawProgress);
  EXPECT_TRUE(sawDisabled);
  EXPECT_FALSE(window.progressWindow().isVisible());
  EXPECT_EQ(window.progressWindow().progressText(), "2枚目の壁紙を作成中  (3 / 3)");
  // The bars end at wallpaper 2 of 2 and picture 3 of 3.
  EXPECT_EQ(window.progressWindow().wallpaperBar()->value(), 2);
  EXPECT_EQ(window.progressWindow().wallpaperBar()->maximum(), 2);
  EXPECT_EQ(window.progressWindow().pictureBar()->value(), 3);
  EXPECT_EQ(window.progressWindow().pictureBar()->maximum(), 3);
  EXPECT_FALSE(fs::exists(config_));  // a run writes no settings
}

TEST_F(WindowTest, AHandlerInTheMiddleOfARunChangesWhatFollows) {
  MainWindow& window = Open();
  PrepareRun(2, 3);
  // Lowering the count while the run passes its first message leaves one wallpaper.
  QTimer::singleShot(0, &window, [this] { Paste("countEdit", "1"); });
  ClickExecute();
  EXPECT_EQ(FilesIn(root_ / "output").size(), 1u);
  EXPECT_EQ(Edit("countEdit")->text(), "1");
}

TEST_F(WindowTest, ClosingDuringARunSavesThenAndLetsTheRunFinish) {
  MainWindow& window = Open();
  PrepareRun(2, 3);
  bool savedDuringRun = false;
  QString progressAfterClose;
  QTimer::singleShot(0, &window, [&] {
    window.close();
    savedDuringRun = fs::exists(config_) && !Button("executeButton")->isEnabled();
    progressAfterClose = window.progressWindow().textControl()->text();
  });
  ClickExecute();
  EXPECT_TRUE(savedDuringRun);
  // The progress window, alone on screen now, says why it is still there.
  EXPECT_TRUE(progressAfterClose.startsWith(
      QStringLiteral("ウィンドウを閉じました。作成中の壁紙を仕上げています...")))
      << progressAfterClose.toStdString();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(FilesIn(root_ / "output").size(), 3u);
  WallpaperSettings saved;
  LoadSettings(config_.string(), &saved);
  EXPECT_EQ(saved.count, 3u);
}

// Closed while a wallpaper is being saved, the window finishes that save and the rest of the
// run (it handles the close at its next event point, after the save) and then ends: every file
// is whole under its final name and no temporary file is left.
TEST_F(WindowTest, ClosedDuringASaveTheRunEndsLeavingOnlyWholeFiles) {
  PrepareSlowSaves(2);
  MainWindow& window = Open();
  const fs::path output = root_ / "output";
  std::size_t filesAtClose = 99;
  QObject::connect(&window, &QDialog::finished, [&] { filesAtClose = FilesIn(output).size(); });
  bool ended = false;
  QObject::connect(&window, &MainWindow::sessionEnded, [&ended] { ended = true; });
  {
    TemporaryFileWatch watch(output, [&window] {
      QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
    });
    ClickExecute();
    EXPECT_TRUE(watch.written());
  }
  EXPECT_TRUE(ended);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(filesAtClose, 1u);  // closed between the first save and the second
  const std::vector<fs::path> written = FilesIn(output);
  EXPECT_EQ(written.size(), 2u);
  for (const fs::path& file : written) {
    EXPECT_FALSE(IsTemporaryFileName(file.filename().string())) << file;
    EXPECT_EQ(file.extension(), ".png") << file;
    EXPECT_TRUE(EndsAsAPng(file)) << file;
  }
  EXPECT_TRUE(answerer_.messages.empty());
}

// How many pixels of the wallpaper at |path| are not grey (red, green and blue not all equal);
// -1 when it does not load.
std::int64_t ColouredPixels(const fs::path& path) {
  ImageHandle image = 0;
  if (!LoadPicture(path.string(), &image) || image == 0) return -1;
  ImgTo24Bit(image);
  const ImageRecord* record = ImgDecode(image);
  std::int64_t coloured = 0;
  for (std::size_t i = 0; record != nullptr && i + 2 < record->dataSize; i += 3) {
    const std::uint8_t* p = record->pixels + i;
    if (p[0] != p[1] || p[1] != p[2]) ++coloured;
  }
  ImgFree(image);
  return coloured;
}

// The run takes the window's settings as each wallpaper begins: grey ticked while the first of
// three is being saved leaves it wholly in colour and makes the next two wholly grey.
TEST_F(WindowTest, AToneChangedDuringAWallpaperAppliesFromTheNextOne) {
  PrepareSlowSaves(3);
  MainWindow& window = Open();
  {
    TemporaryFileWatch watch(root_ / "output", [this, &window] {
      QMetaObject::invokeMethod(
          &window, [this] { ClickCheck("monochromeCheck"); }, Qt::QueuedConnection);
    });
    ClickExecute();
    EXPECT_TRUE(watch.written());
  }
  EXPECT_EQ(window.settings().tone, Tone::kGrey);
  std::vector<fs::path> written = FilesIn(root_ / "output");
  std::sort(written.begin(), written.end());
  ASSERT_EQ(written.size(), 3u);
  EXPECT_GT(ColouredPixels(written[0]), 0) << written[0];
  EXPECT_EQ(ColouredPixels(written[1]), 0) << written[1];
  EXPECT_EQ(ColouredPixels(written[2]), 0) << written[2];
}

// The progress window's Cancel button and Esc stop a run once its first wallpaper is written:
// that one stays, the second is not written and leaves no temporary file, and Execute can be
// pressed again.
TEST_F(WindowTest, CancelAndEscStopTheRunKeepingTheWallpapersWritten) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Esc" : "Cancel");
    fs::remove_all(root_ / "output");
    PrepareSlowSaves(3);
    MainWindow& window = Open();
    const fs::path output = root_ / "output";
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
      std::size_t whole = 0;
      for (const fs::path& file : FilesIn(output)) {
        whole += IsTemporaryFileName(file.filename().string()) ? 0 : 1;
      }
      if (whole == 0) return;
      poll.stop();
      ProgressWindow& progress = window.progressWindow();
      if (escape) {
        QTest::keyClick(&progress, Qt::Key_Escape);
      } else {
        progress.cancelButton()->click();
      }
    });
    poll.start(5);
    ClickExecute();
    poll.stop();
    const std::vector<fs::path> written = FilesIn(output);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_FALSE(IsTemporaryFileName(written[0].filename().string())) << written[0];
    EXPECT_TRUE(EndsAsAPng(written[0])) << written[0];
    EXPECT_TRUE(Button("executeButton")->isEnabled());
    EXPECT_FALSE(window.progressWindow().isVisible());
    EXPECT_TRUE(answerer_.messages.empty());
  }
}

// A signal that ends the window process in the middle of a save removes the file being written:
// neither a temporary file nor a part of the wallpaper under its final name is left. The window
// runs in a child process (this program with --window-run, see test_main.cc), signalled as soon
// as its save has made its temporary file.
TEST_F(WindowTest, ASignalDuringASaveLeavesNoFile) {
  PrepareSlowSaves(1);
  const fs::path output = root_ / "output";
  const std::string program = JoinPath(ExecutableFolder(), "app_tests");
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    std::string config = config_.string();
    std::string backgrounds = (root_ / "backgrounds").string();
    std::string mode = "--window-run";
    char* arguments[] = {const_cast<char*>(program.c_str()), mode.data(), config.data(),
                         backgrounds.data(), nullptr};
    std::atomic<pid_t> child = 0;
    TemporaryFileWatch watch(output, [&child, signal] { ::kill(child.load(), signal); });
    pid_t started = 0;
    ASSERT_EQ(::posix_spawn(&started, program.c_str(), nullptr, nullptr, arguments, environ), 0);
    child = started;
    // Should the signal come too late, the child still ends once its run has.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (::waitpid(started, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(started, SIGKILL);
        ::waitpid(started, &status, 0);
        FAIL() << "the window process did not end";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(watch.written());
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    for (const fs::path& file : FilesIn(output)) ADD_FAILURE() << "left behind: " << file;
  }
}

TEST_F(WindowTest, TheModalWindowEndsOnlyAfterARunClosedInTheMiddleHasFinished) {
  MainWindow& window = Open();
  PrepareRun(2, 2);
  bool runReturned = false;
  QTimer::singleShot(0, &window, [&] {
    QTimer::singleShot(0, &window, [&] { window.close(); });
    ClickExecute();
    runReturned = true;
  });
  EXPECT_EQ(window.exec(), QDialog::Rejected);
  EXPECT_TRUE(runReturned);
  EXPECT_EQ(FilesIn(root_ / "output").size(), 2u);
  EXPECT_TRUE(fs::exists(config_));
}

TEST_F(WindowTest, ASizeNoCanvasCanHoldIsReportedAndWritesNothing) {
  Open();
  PrepareRun(1, 1);
  // A size of 0 comes only from a hand-edited file (0*0 opens on the custom row, boxes
  // read-only); the boxes' clamps never produce it, so it is put into the record directly.
  WallpaperSettings zero = window_->settings();
  zero.width = 0;
  zero.height = 0;
  window_->WriteSettings(zero);
  bool sawProgress = false;
  answerer_.onPoll = [&] { sawProgress = sawProgress || window_->progressWindow().isVisible(); };
  ClickExecute();
  answerer_.onPoll = nullptr;
  EXPECT_FALSE(sawProgress) << "the size is refused before the progress window opens";
  ASSERT_EQ(answerer_.messages.size(), 1u);
  EXPECT_EQ(answerer_.messages[0].title, QStringLiteral("エラー"));
  EXPECT_EQ(answerer_.messages[0].text, QStringLiteral("壁紙のサイズ 0×0 では作成できません"));
  EXPECT_TRUE(FilesIn(root_ / "output").empty());
  EXPECT_TRUE(Button("executeButton")->isEnabled());
  EXPECT_FALSE(window_->progressWindow().isVisible());
}

TEST_F(WindowTest, TheRoundedSizeShowsInTheBoxesBeforeTheProgressWindow) {
  MainWindow& window = Open();
  PrepareRun(1, 1);
  WallpaperSettings odd = window.settings();
  odd.width = 322;
  odd.height = 241;
  window.WriteSettings(odd);
  QString widthAtProgress, heightAtProgress;
  EventWatch shown(&window.progressWindow(), QEvent::Show, [&] {
    widthAtProgress = Edit("widthEdit")->text();
    heightAtProgress = Edit("heightEdit")->text();
  });
  ClickExecute();
  EXPECT_EQ(widthAtProgress, "324");
  EXPECT_EQ(heightAtProgress, "244");
  EXPECT_EQ(window.settings().width, 324u);
  EXPECT_EQ(window.settings().height, 244u);
  const std::vector<fs::path> written = FilesIn(root_ / "output");
  ASSERT_EQ(written.size(), 1u);
  std::ifstream file(written[0], std::ios::binary);
  char header[26] = {};
  file.read(header, sizeof header);
  EXPECT_EQ(static_cast<unsigned char>(header[18]) | static_cast<unsigned char>(header[19]) << 8,
            324);
  EXPECT_EQ(static_cast<unsigned char>(header[22]) | static_cast<unsigned char>(header[23]) << 8,
            244);
}

TEST_F(WindowTest, NoResolutionRowEndsTheRunSilently) {
  MainWindow& window = Open();
  PrepareRun(1, 1);
  {
    // The list keeps a row selected as the user works it; the state is made behind its back.
    const QSignalBlocker blocker(ResolutionList());
    ResolutionList()->setCurrentRow(-1);
    ResolutionList()->clearSelection();
  }
  bool sawProgress = false;
  answerer_.onPoll = [&] { sawProgress = sawProgress || window.progressWindow().isVisible(); };
  ClickExecute();
  answerer_.onPoll = nullptr;
  EXPECT_TRUE(answerer_.messages.empty());
  EXPECT_FALSE(sawProgress);
  EXPECT_TRUE(Button("executeButton")->isEnabled());
  EXPECT_TRUE(FilesIn(root_ / "output").empty());
}

TEST_F(WindowTest, AFolderCheckFailureShowsItsMessageAndEnablesTheButton) {
  struct Case {
    const char* name;
    bool sourceExists;
    const char* message;
  };
  const Case cases[] = {
      {"no source folder", false, "対象フォルダで指定したディレクトリがありません"},
      {"no output folder", true, "保存フォルダで指定したディレクトリがありません"},
  };
  MainWindow& window = Open();
  for (const Case& c : cases) {
    Paste("sourceFolderEdit", c.sourceExists ? QString::fromStdString(root_.string()) : "");
    Paste("outputFolderEdit", QString::fromStdString((root_ / "missing").string()));
    answerer_.messages.clear();
    bool sawProgress = false;
    bool enabledUnderTheBox = true;
    answerer_.onPoll = [&] {
      sawProgress = sawProgress || window.progressWindow().isVisible();
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qobject_cast<QMessageBox*>(widget) != nullptr) {
          enabledUnderTheBox = Button("executeButton")->isEnabled();
        }
      }
    };
    ClickExecute();
    answerer_.onPoll = nullptr;
    EXPECT_FALSE(enabledUnderTheBox) << c.name << ": the button is off while the box shows";
    ASSERT_EQ(answerer_.messages.size(), 1u) << c.name;
    EXPECT_EQ(answerer_.messages[0].title, QStringLiteral("エラー")) << c.name;
    EXPECT_EQ(answerer_.messages[0].text, QString::fromUtf8(c.message)) << c.name;
    EXPECT_EQ(answerer_.messages[0].icon, QMessageBox::NoIcon) << c.name;
    EXPECT_TRUE(Button("executeButton")->isEnabled()) << c.name;
    EXPECT_FALSE(sawProgress) << c.name;
  }
}

TEST_F(WindowTest, FolderDialogCancelledOrConfirmed) {
  MainWindow& window = Open();
  const QString start = QString::fromStdString(root_.string());
  const fs::path chosen = root_ / "chosen";
  fs::create_directory(chosen);
  Paste("sourceFolderEdit", start);
  QString title;
  QString opened;
  answerer_.onFolderDialog = [&](QFileDialog* dialog) {
    title = dialog->windowTitle();
    opened = dialog->directory().absolutePath();
    dialog->reject();
  };
  QTest::mouseClick(Button("sourceBrowseButton"), Qt::LeftButton);
  EXPECT_EQ(title, QStringLiteral("フォルダを選択して下さい"));
  EXPECT_EQ(opened, start);
  EXPECT_EQ(Edit("sourceFolderEdit")->text(), start);

  // With its box empty, the pictures' chooser starts in the Pictures folder, the output's in
  // the home folder.
  const fs::path home = root_ / "home";
  fs::create_directories(home / "Pictures");
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);
  Paste("sourceFolderEdit", "");
  QTest::mouseClick(Button("sourceBrowseButton"), Qt::LeftButton);
  EXPECT_EQ(opened.toStdString(), (home / "Pictures").string());
  QTest::mouseClick(Button("outputBrowseButton"), Qt::LeftButton);
  EXPECT_EQ(opened.toStdString(), home.string());
  setenv("HOME", savedHome.c_str(), 1);
  Paste("sourceFolderEdit", start);

  answerer_.onFolderDialog = [&](QFileDialog* dialog) {
    dialog->setDirectory(QString::fromStdString(chosen.string()));
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, reached through its base
  };
  QTest::mouseClick(Button("outputBrowseButton"), Qt::LeftButton);
  EXPECT_EQ(Edit("outputFolderEdit")->text().toStdString(), chosen.string());
  EXPECT_EQ(window.settings().outputFolder, chosen.string());
  EXPECT_EQ(Edit("sourceFolderEdit")->text(), start);
}

TEST_F(WindowTest, ContextMenuOpensTheAboutBox) {
  MainWindow& window = Open();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, window.height() - 5),
                          window.mapToGlobal(QPoint(5, window.height() - 5)));
  QApplication::sendEvent(&window, &event);
  // The screen's size, then the about item.
  ASSERT_EQ(answerer_.menuItems.size(), 2u);
  EXPECT_EQ(answerer_.menuItems[0], QStringLiteral("画面の大きさを使う"));
  EXPECT_EQ(answerer_.menuItems[1], QStringLiteral("ティローラについて(&A)..."));
  ASSERT_EQ(answerer_.aboutBoxes.size(), 1u);
  EXPECT_EQ(answerer_.aboutBoxes[0].title, QStringLiteral("ティローラについて"));
  EXPECT_TRUE(answerer_.aboutBoxes[0].text.contains(QStringLiteral("バージョン " TILORA_VERSION)))
      << answerer_.aboutBoxes[0].text.toStdString();
  EXPECT_TRUE(window.isVisible());
}

TEST_F(WindowTest, ProgressWindowFirstShowsTheLastTextOfTheRunBefore) {
  MainWindow& window = Open();
  ProgressWindow& progress = window.progressWindow();
  // A tool window owned by the main window: no task bar entry of its own.
  EXPECT_EQ(progress.parentWidget(), &window);
  EXPECT_FALSE(progress.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(progress.windowTitle(), QStringLiteral("ティローラ"));
  progress.ShowForRun();
  EXPECT_TRUE(progress.isVisible());
  EXPECT_EQ(progress.textControl()->text(), "");
  progress.SetProgressText("画像を検索中  0枚");
  EXPECT_EQ(progress.textControl()->text(), QStringLiteral("画像を検索中  0枚"));
  progress.HideAfterRun();
  EXPECT_FALSE(progress.isVisible());
  progress.ShowForRun();
  EXPECT_EQ(progress.textControl()->text(), QStringLiteral("画像を検索中  0枚"));
  progress.HideAfterRun();
}

TEST_F(WindowTest, EveryControlsContextMenuAndF1OpenTheAboutBox) {
  Open();
  struct Case {
    const char* control;
    QString item;  // the about item of the menu the right-click opens
  } cases[] = {
      {"countEdit", QStringLiteral("ティローラについて(&A)...")},
      {"sourceFolderEdit", QStringLiteral("ティローラについて(&A)...")},
      {"widthEdit", QStringLiteral("ティローラについて(&A)...")},
      {"executeButton", QStringLiteral("ティローラについて(&A)...")},
      {"monochromeCheck", QStringLiteral("ティローラについて(&A)...")},
  };
  for (const Case& c : cases) {
    answerer_.menuItems.clear();
    answerer_.aboutBoxes.clear();
    QWidget* control = Find<QWidget>(c.control);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                            control->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(control, &event);
    EXPECT_NE(std::find(answerer_.menuItems.begin(), answerer_.menuItems.end(), c.item),
              answerer_.menuItems.end())
        << c.control;
    EXPECT_EQ(answerer_.aboutBoxes.size(), 1u) << c.control;
  }
  // A box's menu keeps its edit items.
  answerer_.menuItems.clear();
  QContextMenuEvent editEvent(QContextMenuEvent::Mouse, QPoint(2, 2),
                              Edit("countEdit")->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(Edit("countEdit"), &editEvent);
  EXPECT_GT(answerer_.menuItems.size(), 3u);

  answerer_.aboutBoxes.clear();
  Edit("countEdit")->setFocus();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::keyClick(Edit("countEdit"), Qt::Key_F1);
  EXPECT_EQ(answerer_.aboutBoxes.size(), 1u);
}

TEST_F(WindowTest, AFolderBoxKeepsTheFirstLineOfAPaste) {
  Open();
  struct Case {
    QString before;
    int cursor;
    QString pasted;
    QString expected;
  } cases[] = {
      {"", 0, "/tmp/pictures\n", "/tmp/pictures"}, {"", 0, "/tmp/pictures\r\n", "/tmp/pictures"},
      {"", 0, "/tmp/a\n/tmp/b\n", "/tmp/a"},       {"/tmp/", 5, "pictures\nmore", "/tmp/pictures"},
      {"/home/x", 6, "y\n", "/home/yx"},
  };
  for (const Case& c : cases) {
    QLineEdit* edit = Edit("sourceFolderEdit");
    edit->setText(c.before);
    edit->setCursorPosition(c.cursor);
    edit->insert(c.pasted);
    EXPECT_EQ(edit->text(), c.expected) << c.pasted.toStdString();
    EXPECT_EQ(window_->settings().sourceFolder, c.expected.toStdString()) << c.pasted.toStdString();
  }
}

TEST_F(WindowTest, APastedFolderWithALineBreakPassesTheFolderCheck) {
  Open();
  PrepareRun(1, 1);
  Paste("sourceFolderEdit", QString::fromStdString((root_ / "source").string()) + "\n");
  Paste("outputFolderEdit", QString::fromStdString((root_ / "output").string()) + "\r\n");
  ClickExecute();
  EXPECT_TRUE(answerer_.messages.empty());
  EXPECT_EQ(FilesIn(root_ / "output").size(), 1u);
}

TEST_F(WindowTest, SizeBoxesOfAFixedRowLookReadOnlyAndStaySelectable) {
  MainWindow& window = Open();
  struct Case {
    int row;
    bool readOnly;
  } cases[] = {{0, true}, {kCustomResolutionRow, false}, {3, true}};
  for (const Case& c : cases) {
    ResolutionList()->setCurrentRow(c.row);
    for (const char* name : {"widthEdit", "heightEdit"}) {
      QLineEdit* box = Edit(name);
      EXPECT_EQ(box->isReadOnly(), c.readOnly) << name << " row " << c.row;
      const QColor expected = c.readOnly ? window.palette().color(QPalette::Window)
                                         : window.palette().color(QPalette::Base);
      EXPECT_EQ(box->palette().color(QPalette::Base), expected) << name << " row " << c.row;
      box->selectAll();
      EXPECT_TRUE(box->hasSelectedText()) << name << " row " << c.row;
    }
  }
}

// The window under each locale: Japanese for a Japanese locale, English for every other.
TEST_F(WindowTest, TheWindowSpeaksTheLocalesLanguage) {
  struct Case {
    const char* locale;
    QString execute, title, positive, setWallpaper, fit, unknownDesktop;
  } cases[] = {
      {"en_US.UTF-8", "Generate", "Tilora", "Please enter a whole number of 1 or more.",
       "Set the last wallpaper as the desktop background", "Fit pictures to",
       "The wallpaper could not be set as the desktop background.\nThe desktop is not known (X).\n"
       "Set the wallpaper with tilora-cli --set-wallpaper=NAME (gnome, plasma, xfce, ...) or "
       "--set-command=COMMAND."},
      {"ja_JP.UTF-8", QStringLiteral("実行"), QStringLiteral("ティローラ"),
       QStringLiteral("1 以上の整数を入力してください。"),
       QStringLiteral("作成した壁紙をデスクトップに設定する"), QStringLiteral("画面に収める"),
       QStringLiteral(
           "壁紙をデスクトップに設定できませんでした。\nデスクトップの種類がわかりません "
           "(X)。\ntilora-cli --set-wallpaper=NAME (gnome, plasma, xfce など) か "
           "--set-command=COMMAND で設定してください。")},
      {"C.UTF-8", "Generate", "Tilora", "Please enter a whole number of 1 or more.",
       "Set the last wallpaper as the desktop background", "Fit pictures to", QString()},
      {"de_DE.UTF-8", "Generate", "Tilora", "Please enter a whole number of 1 or more.",
       "Set the last wallpaper as the desktop background", "Fit pictures to", QString()},
  };
  const char* saved = std::getenv("LC_ALL");
  const std::string savedAll = saved ? saved : "";
  for (const Case& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    const WindowTranslations translations(LanguageFromEnvironment());
    Open();
    EXPECT_EQ(Button("executeButton")->text(), c.execute) << c.locale;
    EXPECT_EQ(window_->windowTitle(), c.title) << c.locale;
    EXPECT_EQ(Edit("countEdit")->toolTip(), c.positive) << c.locale;
    EXPECT_EQ(texts::WithoutMnemonic(Check("setWallpaperCheck")->text()), c.setWallpaper)
        << c.locale;
    EXPECT_EQ(texts::WithoutMnemonic(Check("fitCheck")->text()), c.fit) << c.locale;
    if (!c.unknownDesktop.isEmpty()) {
      const std::string text = texts::WallpaperNotSetText(
          DesktopStatus::Error(DesktopErrorKind::kUnknownDesktop, "", "X"));
      EXPECT_EQ(QString::fromStdString(text), c.unknownDesktop) << c.locale;
    }
    window_.reset();
  }
  if (saved) {
    setenv("LC_ALL", savedAll.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

// An installed program's window reads and writes config.ini in the per-user folder it makes,
// with every key of the table, and leaves its own folder alone.
TEST_F(WindowTest, AnInstalledProgramKeepsItsSettingsInTheUserFolder) {
  const fs::path bindir = root_ / "bin";
  fs::create_directory(bindir);
  ConfigSurroundings surroundings;
  surroundings.executableFolder = bindir.string();
  surroundings.installedBindir = bindir.string();
  surroundings.xdgConfigHome = (root_ / "xdg").string();
  surroundings.home = (root_ / "home").string();
  surroundings.executableFolderWritable = true;
  const ConfigLocation location = ChooseConfigLocation(surroundings);
  const fs::path userConfig = root_ / "xdg" / "tilora" / "config.ini";
  ASSERT_EQ(location.savePath, userConfig.string());
  window_ = std::make_unique<MainWindow>(location);
  window_->show();
  Paste("countEdit", "9");
  window_->close();

  WallpaperSettings saved;
  static_cast<void>(LoadSettings(userConfig.string(), &saved));
  EXPECT_EQ(saved.count, 9u);
  std::ifstream file(userConfig, std::ios::binary);
  std::string line;
  int keyLines = 0;
  while (std::getline(file, line)) keyLines += line.find('=') != std::string::npos ? 1 : 0;
  EXPECT_EQ(keyLines, static_cast<int>(kConfigKeyCount));
  EXPECT_TRUE(FilesIn(bindir).empty());
  EXPECT_FALSE(fs::exists(root_ / "home"));
  // Made in the user's folder: UTF-8 without a mark, LF line ends.
  std::ifstream again(userConfig, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(again), {}};
  EXPECT_EQ(bytes.rfind("[config]\n", 0), 0u);
  EXPECT_EQ(bytes.find('\r'), std::string::npos);
  EXPECT_NE(bytes.find("作成枚数=9\n"), std::string::npos);
}

// Settings that cannot be saved are shown in a box naming the file and why, as the window goes:
// here the per-user folder cannot be made because a file stands where a folder is needed.
TEST_F(WindowTest, AFailedSaveIsShownInTheWindow) {
  const fs::path bindir = root_ / "bin";
  fs::create_directory(bindir);
  std::ofstream(root_ / "xdg") << "a file, not a folder";
  ConfigSurroundings surroundings;
  surroundings.executableFolder = bindir.string();
  surroundings.installedBindir = bindir.string();
  surroundings.xdgConfigHome = (root_ / "xdg").string();
  const ConfigLocation location = ChooseConfigLocation(surroundings);
  window_ = std::make_unique<MainWindow>(location);
  window_->show();
  answerer_.messages.clear();
  window_->close();
  ASSERT_EQ(answerer_.messages.size(), 1u);
  const QString text = answerer_.messages[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("設定ファイル ") +
                              QString::fromStdString(location.savePath) +
                              QStringLiteral(" を保存できませんでした\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString((root_ / "xdg" / "tilora").string()) +
                            QStringLiteral(": ")))
      << text.toStdString();
  EXPECT_EQ(answerer_.messages[0].title, QStringLiteral("エラー"));
}

// A stand-in for the desktop that records each request and answers with |answer|.
struct DesktopStandIn {
  DesktopStatus answer;
  std::vector<std::string> paths;

  MainWindow::WallpaperSetter Setter() {
    return [this](const WallpaperRequest& request, Desktop* used) {
      paths.push_back(request.path);
      if (used != nullptr) *used = Desktop::kGnome;
      return answer;
    };
  }
};

TEST_F(WindowTest, TheLastWallpaperGoesToTheDesktopWhenTheBoxIsOn) {
  MainWindow& window = Open();
  DesktopStandIn desktop;
  window.SetWallpaperSetter(desktop.Setter());
  PrepareRun(2, 2);
  EXPECT_FALSE(Check("setWallpaperCheck")->isChecked());  // off by default
  ClickCheck("setWallpaperCheck");
  EXPECT_TRUE(window.settings().setWallpaper);
  QSignalSpy finished(&window, &MainWindow::wallpaperSetFinished);
  ClickExecute();
  ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
  ASSERT_EQ(desktop.paths.size(), 1u);
  const fs::path set = desktop.paths[0];
  EXPECT_TRUE(set.is_absolute()) << set;
  // The newest of the run's files, which are named in the order they are made.
  std::vector<fs::path> written = FilesIn(root_ / "output");
  ASSERT_EQ(written.size(), 2u);
  std::sort(written.begin(), written.end());
  EXPECT_EQ(fs::canonical(set), fs::canonical(written.back()));
  EXPECT_TRUE(answerer_.messages.empty());
  EXPECT_FALSE(window.SettingWallpaper());
  window.close();
  WallpaperSettings saved;
  static_cast<void>(LoadSettings(config_.string(), &saved));
  EXPECT_TRUE(saved.setWallpaper);
}

TEST_F(WindowTest, WithTheBoxOffNoWallpaperGoesToTheDesktop) {
  MainWindow& window = Open();
  DesktopStandIn desktop;
  window.SetWallpaperSetter(desktop.Setter());
  PrepareRun(1, 1);
  ClickExecute();
  QTest::qWait(50);
  EXPECT_FALSE(window.SettingWallpaper());
  EXPECT_TRUE(desktop.paths.empty());
}

TEST_F(WindowTest, ADesktopFailureIsShownInTheWindowsWords) {
  struct Case {
    DesktopStatus answer;
    const char* expectedPart;
  } cases[] = {
      {DesktopStatus::Error(DesktopErrorKind::kUnknownDesktop, "", "XDG_CURRENT_DESKTOP=Foo"),
       "--set-wallpaper=NAME"},
      {DesktopStatus::Error(DesktopErrorKind::kToolMissing, "gsettings"), "--set-command=COMMAND"},
      {DesktopStatus::Error(DesktopErrorKind::kToolFailed, "gsettings", "no schema", 1),
       "gsettings がエラーで終了しました (終了コード 1)。no schema"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedPart);
    answerer_.messages.clear();
    MainWindow& window = Open();
    DesktopStandIn desktop{c.answer, {}};
    window.SetWallpaperSetter(desktop.Setter());
    PrepareRun(1, 1);
    ClickCheck("setWallpaperCheck");
    QSignalSpy finished(&window, &MainWindow::wallpaperSetFinished);
    ClickExecute();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(5000));
    ASSERT_EQ(answerer_.messages.size(), 1u);
    EXPECT_EQ(answerer_.messages[0].title, "エラー");
    EXPECT_TRUE(answerer_.messages[0].text.startsWith("壁紙をデスクトップに設定できませんでした。"))
        << answerer_.messages[0].text.toStdString();
    EXPECT_TRUE(answerer_.messages[0].text.contains(QString::fromUtf8(c.expectedPart)))
        << answerer_.messages[0].text.toStdString();
    window.close();
    fs::remove_all(root_ / "output");
    fs::remove(config_);
  }
}

// Takes the file URLs the window hands the desktop to open, in place of the desktop's viewer.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
  ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  std::vector<QUrl> urls;

 public slots:
  void Open(const QUrl& url) { urls.push_back(url); }
};

// The actions on the wallpaper shown, and whether each is enabled.
std::vector<bool> ActionsEnabled(MainWindow& window) {
  std::vector<bool> enabled;
  for (const char* name : {"openWallpaperButton", "showInFolderButton", "setAsWallpaperButton",
                           "previewButton", "saveButton"}) {
    auto* button = window.findChild<QAbstractButton*>(QString::fromLatin1(name));
    enabled.push_back(button != nullptr && button->isEnabled());
  }
  return enabled;
}

// During a run the preview follows the canvas; after it, it shows the last wallpaper written
// with its name, size and seed, and the actions on a file are enabled.
TEST_F(WindowTest, ThePreviewFollowsARunThenShowsItsLastWallpaper) {
  PrepareSlowSaves(2);
  MainWindow& window = Open();
  EXPECT_EQ(ActionsEnabled(window), (std::vector<bool>{false, false, false, true, false}));
  int live = 0;
  QObject::connect(&window.previewImage(), &PreviewImage::imageChanged, [&] {
    if (window.Running()) ++live;
  });
  ClickExecute();
  std::vector<fs::path> written = FilesIn(root_ / "output");
  ASSERT_EQ(written.size(), 2u);
  std::sort(written.begin(), written.end());
  EXPECT_GT(live, 0) << "no live update came";
  const MainWindow::ShownWallpaper& shown = window.shownWallpaper();
  EXPECT_EQ(fs::canonical(shown.path), fs::canonical(written.back()));
  EXPECT_EQ(shown.width, 2000);
  EXPECT_EQ(shown.height, 1500);
  EXPECT_EQ(shown.serial, 1u);
  EXPECT_EQ(shown.pixels, nullptr);
  EXPECT_EQ(window.previewImage().image().size(), QSize(667, 500));
  EXPECT_EQ(window.previewImage().caption(),
            QString::fromStdString(written.back().filename().string()) +
                QStringLiteral("\n2000×1500  シード %1 の 2枚目").arg(shown.seed));
  EXPECT_EQ(ActionsEnabled(window), (std::vector<bool>{true, true, true, true, false}));
  // Nothing follows the end of the run.
  QSignalSpy after(&window.previewImage(), &PreviewImage::imageChanged);
  EXPECT_FALSE(after.wait(600));
}

// Preview composes in memory and writes nothing; another Preview gives another arrangement;
// Save writes the one shown, which the command-line program makes with its seed.
TEST_F(WindowTest, PreviewWritesNothingAndSaveWritesWhatTheCommandLineMakesWithItsSeed) {
  MainWindow& window = Open();
  PrepareRun(4, 3);
  FormatList()->setCurrentIndex(2);  // PNG
  auto preview = [&] {
    QSignalSpy finished(&window, &MainWindow::runFinished);
    QTest::mouseClick(Button("previewButton"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(60000));
  };
  preview();
  EXPECT_TRUE(FilesIn(root_ / "output").empty());
  const std::uint32_t firstSeed = window.shownWallpaper().seed;
  const std::vector<std::uint8_t> firstPixels = window.shownWallpaper().pixels->bgr;
  preview();
  EXPECT_TRUE(FilesIn(root_ / "output").empty());
  const MainWindow::ShownWallpaper& shown = window.shownWallpaper();
  ASSERT_NE(shown.pixels, nullptr);
  EXPECT_NE(shown.seed, firstSeed);
  EXPECT_NE(shown.pixels->bgr, firstPixels) << "the same arrangement again";
  EXPECT_EQ(shown.width, 320);
  EXPECT_EQ(shown.height, 240);
  EXPECT_TRUE(shown.path.empty());
  EXPECT_EQ(window.previewImage().caption(),
            QStringLiteral("プレビュー (未保存)\n320×240  シード %1").arg(shown.seed));
  EXPECT_EQ(ActionsEnabled(window), (std::vector<bool>{false, false, false, true, true}));
  const std::uint32_t seed = shown.seed;

  QSignalSpy saved(&window, &MainWindow::previewSaveFinished);
  QTest::mouseClick(Button("saveButton"), Qt::LeftButton);
  ASSERT_TRUE(saved.wait(60000));
  const std::vector<fs::path> written = FilesIn(root_ / "output");
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].extension(), ".png");
  EXPECT_EQ(fs::canonical(window.shownWallpaper().path), fs::canonical(written[0]));
  EXPECT_EQ(ActionsEnabled(window), (std::vector<bool>{true, true, true, true, false}));
  EXPECT_TRUE(answerer_.messages.empty());

  // The command-line program, given the seed and the same settings, makes the same file first.
  const fs::path cliOutput = root_ / "cli";
  fs::create_directory(cliOutput);
  const fs::path cliConfig = root_ / "cli.ini";
  ASSERT_TRUE(SaveSettings(cliConfig.string(), window.settings()).ok());
  std::string program = TILORA_CLI;
  std::vector<std::string> arguments = {program,
                                        "--config",
                                        cliConfig.string(),
                                        "--seed",
                                        std::to_string(seed),
                                        "--output",
                                        cliOutput.string(),
                                        "--background-dir",
                                        (root_ / "backgrounds").string(),
                                        "--quiet"};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  std::vector<fs::path> made = FilesIn(cliOutput);
  ASSERT_EQ(made.size(), 3u);
  std::sort(made.begin(), made.end());
  auto bytes = [](const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(bytes(made[0]), bytes(written[0]));
  EXPECT_GT(bytes(made[0]).size(), 100u);
}

// Open and Show in folder hand the desktop the file or its folder; Set as wallpaper puts the
// file on the desktop; none of them is there without a wallpaper.
TEST_F(WindowTest, TheActionsOnTheWallpaperShownReachTheDesktop) {
  MainWindow& window = Open();
  DesktopStandIn desktop;
  window.SetWallpaperSetter(desktop.Setter());
  UrlRecorder opened;
  PrepareRun(2, 1);
  ClickExecute();
  const std::vector<fs::path> written = FilesIn(root_ / "output");
  ASSERT_EQ(written.size(), 1u);
  const fs::path file = fs::canonical(written[0]);
  ASSERT_EQ(fs::canonical(window.shownWallpaper().path), file);
  QTest::mouseClick(Find<QAbstractButton>("openWallpaperButton"), Qt::LeftButton);
  ASSERT_EQ(opened.urls.size(), 1u);
  EXPECT_EQ(fs::canonical(opened.urls[0].toLocalFile().toStdString()), file);
  QTest::mouseClick(Find<QAbstractButton>("showInFolderButton"), Qt::LeftButton);
  const QDBusConnection bus = QDBusConnection::sessionBus();
  const QString kFileManager = QStringLiteral("org.freedesktop.FileManager1");
  const bool fileManager =
      bus.isConnected() &&
      (bus.interface()->isServiceRegistered(kFileManager).value() ||
       bus.interface()->activatableServiceNames().value().contains(kFileManager));
  if (!fileManager) {
    ASSERT_EQ(opened.urls.size(), 2u) << "without a file manager's interface the folder opens";
    EXPECT_EQ(fs::canonical(opened.urls[1].toLocalFile().toStdString()), file.parent_path());
  }
  QSignalSpy set(&window, &MainWindow::wallpaperSetFinished);
  QTest::mouseClick(Find<QAbstractButton>("setAsWallpaperButton"), Qt::LeftButton);
  ASSERT_TRUE(set.wait(5000));
  ASSERT_EQ(desktop.paths.size(), 1u);
  EXPECT_EQ(fs::canonical(desktop.paths[0]), file);
  EXPECT_TRUE(answerer_.messages.empty());
}

// The file dialogs' own state lands in the program's per-user folder, not in the configuration
// folder itself.
TEST_F(WindowTest, QtsOwnStateLandsInTheProgramsFolder) {
  const fs::path xdg = root_ / "xdg";
  const char* before = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = before != nullptr ? before : "";
  setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
  KeepQtStateInUserFolder();
  Open();
  QTest::mouseClick(Button("sourceBrowseButton"), Qt::LeftButton);
  EXPECT_TRUE(fs::exists(xdg / "tilora" / "QtProject.conf"));
  EXPECT_FALSE(fs::exists(xdg / "QtProject.conf"));
  // The later tests' dialogs write where Qt writes by default.
  if (before != nullptr) {
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
  }
}

TEST_F(WindowTest, TheScreensSizeGoesIntoTheCustomSize) {
  MainWindow& window = Open();
  ResolutionList()->setCurrentRow(2);
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const int width = qRound(screen->geometry().width() * screen->devicePixelRatio());
  const int height = qRound(screen->geometry().height() * screen->devicePixelRatio());
  window.UseScreenSize();
  EXPECT_EQ(ResolutionList()->currentRow(), kCustomResolutionRow);
  EXPECT_EQ(ResolutionList()->count(), 18);
  EXPECT_EQ(Edit("widthEdit")->text(), QString::number(width));
  EXPECT_EQ(Edit("heightEdit")->text(), QString::number(height));
  EXPECT_FALSE(Edit("widthEdit")->isReadOnly());
  EXPECT_EQ(window.settings().customWidth, width);
  EXPECT_EQ(window.settings().customHeight, height);
  EXPECT_EQ(window.settings().width, static_cast<std::uint32_t>(width));
}

// The fit percent's key and its two controls: 0 is the check box clear, the box greyed at the
// start percent; a percent is the check box ticked and the percent in the box.
TEST_F(WindowTest, TheFitPercentGoesBetweenTheFileAndItsControls) {
  struct Case {
    std::uint32_t stored;
    bool checked;
    QString shown;
    std::uint32_t saved;
  };
  const Case cases[] = {
      {0, false, "25", 0},
      {25, true, "25", 25},
      {60, true, "60", 60},
      {3, true, "3", 5},  // a hand-edited percent is shown as it is; a read brings it in range
  };
  for (const Case& c : cases) {
    WallpaperSettings stored = DefaultSettings();
    stored.fitPercent = c.stored;
    ASSERT_TRUE(SaveSettings(config_.string(), stored).ok());
    MainWindow& window = Open();
    EXPECT_EQ(Check("fitCheck")->isChecked(), c.checked) << "stored " << c.stored;
    EXPECT_EQ(Edit("fitPercentEdit")->text(), c.shown) << "stored " << c.stored;
    EXPECT_EQ(Edit("fitPercentEdit")->isEnabled(), c.checked) << "stored " << c.stored;
    window.close();
    WallpaperSettings saved;
    static_cast<void>(LoadSettings(config_.string(), &saved));
    EXPECT_EQ(saved.fitPercent, c.saved) << "stored " << c.stored;
    window_.reset();
  }
}

TEST_F(WindowTest, ATypedFitPercentIsKeptInRangeOnlyWhileFitIsOn) {
  struct Case {
    QString typed;
    std::uint32_t taken;
    QString shownAfterEnter;
  };
  const Case cases[] = {
      {"25", 25, "25"},  // typed key by key: the "2" on the way is not raised to 5 in the box
      {"0", 5, "5"},    {"4", 5, "5"}, {"300", 100, "100"}, {"100", 100, "100"},
  };
  MainWindow& window = Open();
  ClickCheck("fitCheck");
  EXPECT_EQ(window.settings().fitPercent, 25u);
  for (const Case& c : cases) {
    Type("fitPercentEdit", c.typed);
    EXPECT_EQ(Edit("fitPercentEdit")->text(), c.typed) << c.typed.toStdString();
    EXPECT_EQ(window.settings().fitPercent, c.taken) << c.typed.toStdString();
    QTest::keyClick(Edit("fitPercentEdit"), Qt::Key_Return);
    EXPECT_EQ(Edit("fitPercentEdit")->text(), c.shownAfterEnter) << c.typed.toStdString();
  }
  Type("fitPercentEdit", "40");
  // Unchecking switches fit off and keeps 40 in the greyed box, where a text put in it while
  // off changes nothing; checking again within the session brings 40 back.
  ClickCheck("fitCheck");
  EXPECT_EQ(window.settings().fitPercent, 0u);
  EXPECT_EQ(Edit("fitPercentEdit")->text(), "40");
  EXPECT_FALSE(Edit("fitPercentEdit")->isEnabled());
  Edit("fitPercentEdit")->setText("300");
  EXPECT_EQ(window.settings().fitPercent, 0u);
  EXPECT_EQ(Edit("fitPercentEdit")->text(), "40");
  ClickCheck("fitCheck");
  EXPECT_EQ(window.settings().fitPercent, 40u);
  EXPECT_EQ(Edit("fitPercentEdit")->text(), "40");
  EXPECT_TRUE(answerer_.messages.empty());

  // The file keeps 0 for off, so the next session starts again from 25.
  ClickCheck("fitCheck");
  window.close();
  window_.reset();
  MainWindow& next = Open();
  EXPECT_EQ(Edit("fitPercentEdit")->text(), "25");
  ClickCheck("fitCheck");
  EXPECT_EQ(next.settings().fitPercent, 25u);
}

// Fit takes the place of the shrink controls: while it is on they are greyed and the ratio's spin
// does nothing, as the detailed boxes are and do while the detailed settings are off.
TEST_F(WindowTest, FitGreysTheShrinkControls) {
  struct Case {
    bool detailed, fit;
    bool ratioBox, allowShrink, fitBox, frameBox;
    QString ratioAfterSpin;
  };
  const Case cases[] = {
      {false, false, false, true, false, false, "0.50"},
      {true, false, true, true, false, true, "0.51"},
      {false, true, false, false, true, false, "0.50"},
      {true, true, false, false, true, true, "0.50"},
  };
  for (const Case& c : cases) {
    const std::string name =
        std::string(c.detailed ? "detailed" : "basic") + (c.fit ? ", fit on" : ", fit off");
    Open();
    if (c.detailed) ClickCheck("detailedSettingsCheck");
    if (c.fit) ClickCheck("fitCheck");
    EXPECT_EQ(Edit("shrinkRatioEdit")->isEnabled(), c.ratioBox) << name;
    EXPECT_EQ(Check("allowShrinkCheck")->isEnabled(), c.allowShrink) << name;
    EXPECT_EQ(Edit("fitPercentEdit")->isEnabled(), c.fitBox) << name;
    EXPECT_EQ(Edit("frameWidthEdit")->isEnabled(), c.frameBox) << name;
    ClickSpin("shrinkRatioSpin", true);
    EXPECT_EQ(Edit("shrinkRatioEdit")->text(), c.ratioAfterSpin) << name;
    EXPECT_TRUE(Check("allowShrinkCheck")->isChecked()) << name;  // greyed, not changed
    // Switching fit back off gives the shrink controls back.
    if (c.fit) {
      ClickCheck("fitCheck");
      EXPECT_EQ(Edit("shrinkRatioEdit")->isEnabled(), c.detailed) << name;
      EXPECT_TRUE(Check("allowShrinkCheck")->isEnabled()) << name;
      EXPECT_FALSE(Edit("fitPercentEdit")->isEnabled()) << name;
    }
    window_.reset();
  }
}

// Every input reads out with a name, and every label and check box has its own Alt key.
TEST_F(WindowTest, EveryInputHasAnAccessibleNameAndEachMnemonicIsOnce) {
  for (const char* locale : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
    setenv("LC_ALL", locale, 1);
    const WindowTranslations translations(LanguageFromEnvironment());
    Open();
    int inputs = 0;
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
      if (widget->window() != window_.get()) continue;
      const bool input = qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                         qobject_cast<QAbstractSpinBox*>(widget) ||
                         qobject_cast<QComboBox*>(widget) || qobject_cast<QListWidget*>(widget);
      if (!input) continue;
      ++inputs;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      ASSERT_NE(accessible, nullptr) << widget->objectName().toStdString();
      EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
          << locale << " " << widget->objectName().toStdString();
      EXPECT_FALSE(accessible->text(QAccessible::Name).contains(QLatin1Char('&')))
          << locale << " " << widget->objectName().toStdString();
    }
    EXPECT_GT(inputs, 20) << locale;
    std::map<QString, QString> mnemonics;  // the key and the text that has it
    auto take = [&](const QString& text) {
      const QKeySequence key = QKeySequence::mnemonic(text);
      EXPECT_FALSE(key.isEmpty()) << locale << " " << text.toStdString();
      const auto [place, added] = mnemonics.emplace(key.toString(), text);
      EXPECT_TRUE(added) << locale << " " << text.toStdString() << " and "
                         << place->second.toStdString();
    };
    for (QCheckBox* box : window_->findChildren<QCheckBox*>()) take(box->text());
    for (QLabel* label : window_->findChildren<QLabel*>()) {
      if (label->buddy() != nullptr) take(label->text());
    }
    EXPECT_GE(mnemonics.size(), 19u) << locale;
    window_.reset();
  }
  unsetenv("LC_ALL");
}

// A check box changed without a click (an assistive tool's Toggle action is toggle()) reaches
// the settings and the greying as a click does.
TEST_F(WindowTest, ACheckBoxToggledInAnyWayReachesTheSettingsAndTheGreying) {
  MainWindow& window = Open();
  Check("detailedSettingsCheck")->toggle();
  EXPECT_EQ(window.settings().detailedSettings, 1);
  EXPECT_TRUE(Find<QWidget>("frameWidthSpin")->isEnabled());
  EXPECT_TRUE(Edit("pictureLimitEdit")->isEnabled());

  Check("monochromeCheck")->toggle();
  EXPECT_EQ(window.settings().tone, Tone::kGrey);
  EXPECT_FALSE(Check("sepiaCheck")->isEnabled());
  Check("monochromeCheck")->toggle();
  EXPECT_TRUE(Check("sepiaCheck")->isEnabled());

  Check("fitCheck")->toggle();
  EXPECT_EQ(window.settings().fitPercent, kFitStartPercent);
  EXPECT_FALSE(Find<QWidget>("shrinkRatioSpin")->isEnabled());
  EXPECT_TRUE(Edit("fitPercentEdit")->isEnabled());

  const bool whiteFrame = window.settings().whiteFrame;
  Check("whiteFrameCheck")->toggle();
  EXPECT_NE(window.settings().whiteFrame, whiteFrame);
  QTest::keyClick(Check("whiteFrameCheck"), Qt::Key_Space);
  EXPECT_EQ(window.settings().whiteFrame, whiteFrame);
}

// Tab goes through the controls top to bottom and, within a row, left to right.
TEST_F(WindowTest, TabGoesTopToBottomAndLeftToRight) {
  MainWindow& window = Open();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ClickCheck("detailedSettingsCheck");
  ClickCheck("fitCheck");  // the fit percent box takes input; the shrink controls do not
  const char* const expected[] = {"sourceFolderEdit",
                                  "sourceBrowseButton",
                                  "executeButton",
                                  "outputFolderEdit",
                                  "outputBrowseButton",
                                  "resolutionList",
                                  "widthEdit",
                                  "heightEdit",
                                  "formatList",
                                  "countSpin",
                                  "includeSubfoldersCheck",
                                  "whiteFrameCheck",
                                  "shadowCheck",
                                  "randomOrderCheck",
                                  "monochromeCheck",
                                  "sepiaCheck",
                                  "centreTopCheck",
                                  "detailedSettingsCheck",
                                  "frameWidthSpin",
                                  "shadowDistanceSpin",
                                  "pictureLimitSpin",
                                  "fitCheck",
                                  "fitPercentEdit",
                                  "setWallpaperCheck",
                                  "previewButton",
                                  "sourceFolderEdit"};
  Edit("sourceFolderEdit")->setFocus();
  std::vector<std::string> order;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    order.push_back(QApplication::focusWidget()->objectName().toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(order, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

// During a run the progress sits inside the main window, beside the settings and over none of
// them, and the window still fits a 1280*800 screen at scale 1.75.
TEST_F(WindowTest, TheProgressOfARunCoversNoSetting) {
  MainWindow& window = Open();
  PrepareRun(3, 1);
  bool checked = false;
  EventWatch shown(&window.progressWindow(), QEvent::Show, [&] {
    checked = true;
    ProgressWindow& progress = window.progressWindow();
    EXPECT_FALSE(progress.isWindow());
    window.layout()->activate();
    const QRect place(progress.mapTo(&window, QPoint(0, 0)), progress.size());
    for (QWidget* control : window.findChildren<QWidget*>()) {
      const bool setting = qobject_cast<QLineEdit*>(control) || qobject_cast<QCheckBox*>(control) ||
                           qobject_cast<QComboBox*>(control) ||
                           qobject_cast<QListWidget*>(control) ||
                           qobject_cast<QAbstractSpinBox*>(control);
      if (!setting || !control->isVisible() || progress.isAncestorOf(control)) continue;
      const QRect rect(control->mapTo(&window, QPoint(0, 0)), control->size());
      EXPECT_FALSE(rect.intersects(place)) << control->objectName().toStdString();
    }
    EXPECT_LE(window.minimumSizeHint().width(), 1280 / 1.75 - 10);
    EXPECT_LE(window.minimumSizeHint().height(), 800 / 1.75 - 64);
  });
  ClickExecute();
  EXPECT_TRUE(checked);
  EXPECT_FALSE(window.progressWindow().isVisible());
  EXPECT_TRUE(Button("previewButton")->isVisible());
}

// The window can be resized, and its smallest size fits a 1280*800 screen at scale 1.75 (731*457
// in the window's own pixels) with room for a title bar and a panel of 32 pixels each.
TEST_F(WindowTest, TheSmallestWindowFitsASmallScreenAtScaleOneAndThreeQuarters) {
  for (const char* locale : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
    setenv("LC_ALL", locale, 1);
    const WindowTranslations translations(LanguageFromEnvironment());
    MainWindow& window = Open();
    const QSize smallest = window.minimumSize();
    EXPECT_LE(smallest.width(), 1280 / 1.75 - 10) << locale;
    EXPECT_LE(smallest.height(), 800 / 1.75 - 64) << locale;
    EXPECT_LT(smallest.width(), window.maximumWidth()) << locale;
    EXPECT_LT(smallest.height(), window.maximumHeight()) << locale;
    window_.reset();
  }
  unsetenv("LC_ALL");
}

// The progress window goes beside the main window, on the first side with room, and only
// without room anywhere over it (the screen's bottom-right corner).
TEST(PlaceBesideTest, TakesTheFirstSideWithRoom) {
  const QSize size(200, 100);
  struct Case {
    const char* name;
    QRect owner;
    QPoint place;
  } cases[] = {
      {"right", QRect(0, 0, 600, 400), QPoint(608, 0)},
      {"right, kept on the screen", QRect(0, 700, 600, 200), QPoint(608, 668)},
      {"left", QRect(500, 50, 500, 400), QPoint(292, 50)},
      {"below", QRect(0, 0, 1000, 400), QPoint(0, 408)},
      {"above", QRect(0, 300, 1024, 400), QPoint(0, 192)},
      {"no room", QRect(0, 0, 1024, 768), QPoint(824, 668)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceBeside(c.owner, size, QRect(0, 0, 1024, 768)), c.place) << c.name;
  }
}

// The about box speaks the window's language throughout, its icon beside the text.
TEST(AboutBoxTest, SpeaksOneLanguageWithTheIconBesideTheText) {
  struct Case {
    const char* locale;
    QString title, version, description;
  } cases[] = {
      {"ja_JP.UTF-8", QStringLiteral("ティローラについて"), QStringLiteral("バージョン " TILORA_VERSION),
       QStringLiteral("フォルダの画像からコラージュ壁紙を作ります。")},
      {"en_US.UTF-8", "About Tilora", "Version " TILORA_VERSION,
       "Makes collage wallpapers from a folder of pictures."},
  };
  for (const Case& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    const WindowTranslations translations(LanguageFromEnvironment());
    AboutDialog about;
    about.show();
    EXPECT_EQ(about.windowTitle(), c.title) << c.locale;
    QLabel* version = about.findChild<QLabel*>(QStringLiteral("versionText"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), c.version) << c.locale;
    QStringList texts;
    for (QLabel* label : about.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains(c.description)) << c.locale;
    QLabel* icon = about.findChild<QLabel*>(QStringLiteral("aboutIcon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_LT(icon->geometry().right(), version->geometry().left()) << c.locale;
    EXPECT_LT(icon->geometry().top(), version->geometry().bottom()) << c.locale;
  }
  unsetenv("LC_ALL");
}

TEST(ProgramFolderTest, IsTheFolderOfTheRunningProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
  EXPECT_TRUE(fs::exists(JoinPath(folder, "app_tests"))) << folder;
}

}  // namespace
}  // namespace tilora

#include "main_window_test.moc"
