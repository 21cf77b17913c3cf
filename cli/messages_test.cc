/*
 * Compares the texts the command line prints with the strings expected of them, in English and
 * Japanese. Most tests are tables: a row holds the input, or a text already made from it, beside
 * the full expected string, and a loop at the end checks them all. One test instead walks the
 * message table itself, to catch a missing translation or a placeholder that one language lacks.
 * The last one covers how a command is written out for a shell. The tests share no state and can
 * run in any order, but a change of wording has to be made here as well.
 */
#include "cli/messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tilora {
namespace {

// ---- Run reports ----

TEST(RunReportTextTest, EachReportHasItsText) {
  // Rows call the text functions while the array is being built, so a crash in one of them ends
  // the test before the first comparison. The numbers sit at edges: a width of 0, 4294967295 as
  // the largest 32-bit value, and 4294967296 as a wallpaper number that would print as 0 if it
  // were cut to 32 bits. An empty path must give a sentence without a path, and the 70000 passed
  // with kTooLarge must not show up in the text.
  struct Case {
    std::string text, expected;
  } cases[] = {
      {FolderProblemText(FolderProblem::kSourceMissing, Language::kJapanese),
       "対象フォルダで指定したディレクトリがありません"},
      {FolderProblemText(FolderProblem::kSourceNotAFolder, Language::kJapanese),
       "対象フォルダの指定先はディレクトリではありません"},
      {FolderProblemText(FolderProblem::kOutputMissing, Language::kJapanese),
       "保存フォルダで指定したディレクトリがありません"},
      {FolderProblemText(FolderProblem::kOutputNotAFolder, Language::kJapanese),
       "保存フォルダの指定先はディレクトリではありません"},
      {RunFailureText(RunFailure::kUnusableSize, {0, 768, 0}, Language::kJapanese),
       "壁紙のサイズ 0×768 では作成できません"},
      {RunFailureText(RunFailure::kUnusableSize, {4294967295u, 4, 0}, Language::kJapanese),
       "壁紙のサイズ 4294967295×4 では作成できません"},
      {RunFailureText(RunFailure::kNoMemory, {9600, 9600, 460800000}, Language::kJapanese),
       "壁紙のためのメモリ (460800000 バイト) を確保できません"},
      {SearchingText(0, Language::kJapanese), "画像を検索中  0枚"},
      {SearchingText(9910, Language::kJapanese), "画像を検索中  9910枚"},
      {DrawingSlotText(1, 2, 3, Language::kJapanese), "1枚目の壁紙を作成中  (2 / 3)"},
      {DrawingSlotText(4294967296u, 255, 255, Language::kJapanese),
       "4294967296枚目の壁紙を作成中  (255 / 255)"},
      {SaveFailedText("/w/b.bmp", Status::FromErrno(ENOENT, "/w/b.bmp"), Language::kEnglish),
       "cannot write /w/b.bmp: No such file or directory"},
      {SaveFailedText("/w/b.gif", Status::Error(ErrorKind::kTooLarge, "gif", 70000),
                      Language::kEnglish),
       "cannot write /w/b.gif: picture too large for gif"},
      {SaveFailedText("/w/c.png", Status::Error(ErrorKind::kNoMemory, "png"), Language::kEnglish),
       "cannot write /w/c.png: out of memory"},
      {SaveFailedText("", Status::Error(ErrorKind::kInvalidArgument, "7"), Language::kEnglish),
       "cannot write a wallpaper: no output format at row 7"},
      {SaveFailedText("/w/b.bmp", Status::FromErrno(ENOENT, "/w/b.bmp"), Language::kJapanese),
       "/w/b.bmp を保存できません: ファイルまたはディレクトリがありません"},
      {SaveFailedText("/w/b.bmp", Status::FromErrno(ENOSPC, "/w/b.bmp"), Language::kJapanese),
       "/w/b.bmp を保存できません: ディスクの空きが足りません"},
      {SaveFailedText("/w/b.gif", Status::Error(ErrorKind::kTooLarge, "gif", 70000),
                      Language::kJapanese),
       "/w/b.gif を保存できません: gif には大きすぎる画像です"},
      {SaveFailedText("", Status::Error(ErrorKind::kInvalidArgument, "7"), Language::kJapanese),
       "壁紙を保存できません: 7 番の保存形式はありません"},
      {FolderProblemText(FolderProblem::kSourceMissing, Language::kEnglish),
       "the source folder does not exist"},
      {RunFailureText(RunFailure::kUnusableSize, {0, 768, 0}, Language::kEnglish),
       "cannot make wallpapers of 0×768"},
      {SearchingText(12, Language::kEnglish), "Searching pictures  12"},
      {DrawingSlotText(1, 2, 3, Language::kEnglish), "Making wallpaper 1  (2 / 3)"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run lists all wrong texts. No row label
  // is needed, since the failure prints both strings.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

// Why a wallpaper drew nothing: no file, none readable, or none a picture that loads.
TEST(RunReportTextTest, NothingDrawnSaysWhy) {
  // Sets the fields by name, because the other test's short form {0, 768, 0} fills in the members
  // by position. The folder is the same for all rows; just the three counts choose the sentence.
  auto values = [](std::uint64_t files, std::uint64_t unreadable, std::uint64_t damaged) {
    RunFailureValues v;
    v.folder = "/media/usb";
    v.files = files;
    v.unreadable = unreadable;
    v.damaged = damaged;
    return v;
  };
  // The counts pick one of three sentences: 0 files means an empty folder, 3 unreadable of 3 means
  // nothing could be read, and 5 files with 1 unreadable and 2 damaged gives the mixed text. There
  // the remaining 5 - 1 - 2 = 2 files are called "the others", without a number. Unlike the table
  // above, a row keeps its inputs, so that the loop can name the row that failed.
  struct Case {
    RunFailureValues values;
    Language language;
    std::string expected;
  } cases[] = {
      {values(0, 0, 0), Language::kEnglish,
       "no picture loaded: the source folder /media/usb holds no file (is its disk or share "
       "mounted?); no wallpaper was made"},
      {values(3, 3, 0), Language::kEnglish,
       "no picture loaded: none of the 3 files looked at in /media/usb could be read; no "
       "wallpaper was made"},
      {values(5, 1, 2), Language::kEnglish,
       "no picture loaded from the 5 files looked at in /media/usb (1 unreadable, 2 damaged "
       "pictures, the others no picture); no wallpaper was made"},
      {values(0, 0, 0), Language::kJapanese,
       "対象フォルダ /media/usb にファイルがありません (ディスクや共有フォルダはマウントされていま"
       "すか)。壁紙は作成していません"},
      {values(3, 3, 0), Language::kJapanese,
       "対象フォルダ /media/usb で調べたファイル 3 個はどれも読めません。壁紙は作成していません"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunFailureText(RunFailure::kNothingDrawn, c.values, c.language), c.expected)
        << c.values.files << " files";
  }
}

// Every message has both texts, and the Japanese one fills in the same arguments.
TEST(MessageTableTest, EveryMessageHasBothTextsWithTheSameFields) {
  // Walks the enum by number, so the messages must stay consecutive from 0 with kCount as the last
  // entry. A message added after kCount would not be visited.
  for (int index = 0; index < static_cast<int>(CliMessage::kCount); ++index) {
    const CliMessageTexts* row = CliMessageRow(static_cast<CliMessage>(index));
    // These three are ASSERT, not EXPECT: going on with a null row or text would pass a null
    // pointer to strlen or strstr below and crash the test.
    ASSERT_NE(row, nullptr) << index;
    ASSERT_NE(row->japanese, nullptr) << index;
    ASSERT_NE(row->english, nullptr) << index;
    EXPECT_GT(std::strlen(row->japanese), 0u) << row->english;
    // The placeholders are listed by hand. A new one has to be added here too, or a translation
    // that leaves it out goes unnoticed.
    for (const char* field :
         {"{option}",     "{value}",     "{minimum}", "{maximum}",  "{choices}",
          "{path}",       "{reason}",    "{width}",   "{height}",   "{bytes}",
          "{count}",      "{wallpaper}", "{slot}",    "{slots}",    "{tool}",
          "{exitStatus}", "{desktop}",   "{unit}",    "{interval}", "{detail}"}) {
      // Compares whether a field occurs, not where or how often. The two languages may therefore
      // put their fields in a different order, but a field in one text and not in the other fails.
      EXPECT_EQ(std::strstr(row->japanese, field) == nullptr,
                std::strstr(row->english, field) == nullptr)
          << field << " in " << row->english;
    }
  }
  // kCount is no message, so looking it up must give null and not a row past the end of the table.
  EXPECT_EQ(CliMessageRow(CliMessage::kCount), nullptr);
}

// ---- Setting the wallpaper ----

TEST(DesktopTextTest, EachFailureKindHasItsReason) {
  // The defaults keep rows short when a failure has no detail or exit status. What tool and detail
  // hold depends on the kind: for kNoDisplay the tool is the display's name, for
  // kPictureUnreadable the detail is the path.
  auto error = [](DesktopErrorKind kind, const char* tool, const char* detail = "", int code = 0) {
    return DesktopStatus::Error(kind, tool, detail, code);
  };
  // Several rows differ in one part that changes the sentence. A tool written as
  // "dbus-send|gdbus|qdbus" stands for alternatives and becomes a comma list after "none of",
  // while a single name gives "is not installed". An empty detail for kToolFailed drops the colon
  // as well, and kNoDisplay has one text without a display name and one with it.
  const struct Case {
    DesktopStatus status;
    std::string expected;
  } cases[] = {
      {error(DesktopErrorKind::kUnknownDesktop, "", "XDG_CURRENT_DESKTOP=Foo; DISPLAY unset"),
       "no known desktop found (tried XDG_CURRENT_DESKTOP=Foo; DISPLAY unset)"},
      {error(DesktopErrorKind::kToolMissing, "gsettings"), "gsettings is not installed"},
      {error(DesktopErrorKind::kToolMissing, "dbus-send|gdbus|qdbus"),
       "none of dbus-send, gdbus, qdbus is installed"},
      {error(DesktopErrorKind::kToolFailed, "swaymsg", "no output", 2),
       "swaymsg failed with exit status 2: no output"},
      {error(DesktopErrorKind::kToolFailed, "my-setter", "", 1),
       "my-setter failed with exit status 1"},
      {error(DesktopErrorKind::kToolTimedOut, "xfconf-query"),
       "xfconf-query did not finish in time"},
      {error(DesktopErrorKind::kDesktopRefused, "dbus-send", "org.kde.Error: no"),
       "the desktop refused it (dbus-send): org.kde.Error: no"},
      {error(DesktopErrorKind::kNoDisplay, ""),
       "no display: DISPLAY is not set, nor WAYLAND_DISPLAY of sway or Hyprland"},
      {error(DesktopErrorKind::kNoDisplay, ":9"), "cannot open the display :9"},
      {error(DesktopErrorKind::kDisplayFailed, "CreatePixmap", "BadAlloc"),
       "the display refused CreatePixmap: BadAlloc"},
      {error(DesktopErrorKind::kNoScreens, "monitors", ""), "no monitor is active"},
      {error(DesktopErrorKind::kPictureUnreadable, "", "/w/a.png"), "cannot read /w/a.png"},
      {error(DesktopErrorKind::kInvalidArgument, "", "a\nb"), "'a\nb' cannot be passed on"},
      {error(DesktopErrorKind::kNoSessionBus, ""),
       "no D-Bus session bus (not run inside a desktop session)"},
      {error(DesktopErrorKind::kDesktopNotRunning, "pcmanfm-qt --desktop"),
       "pcmanfm-qt --desktop is not running"},
      {error(DesktopErrorKind::kNotApplied, "gsettings", "org.mate.background x = ''"),
       "gsettings reported success but the wallpaper did not change: org.mate.background x = "
       "''"},
      {DesktopStatus::FromSystem(Status::FromErrno(EACCES, "/u/.config/systemd/user")),
       "/u/.config/systemd/user: Permission denied"},
  };
  for (const Case& c : cases) {
    // Labels a mismatch with the status itself, since the text alone need not tell which kind was
    // being tested.
    EXPECT_EQ(DesktopFailureReasonText(c.status, Language::kEnglish), c.expected)
        << c.status.DebugString();
  }
  const Language english = Language::kEnglish, japanese = Language::kJapanese;
  // Whole reports, which put a reason from the table above behind what was being attempted. The
  // desktop name goes in parentheses, except for "none", where the parentheses disappear too. The
  // Japanese rows take a sample of the reasons, not all of them.
  const struct Report {
    std::string text, expected;
  } reports[] = {
      {WallpaperNotSetText("/w/a.png", "gnome", error(DesktopErrorKind::kToolMissing, "gsettings"),
                           english),
       "cannot set /w/a.png as the wallpaper (gnome): gsettings is not installed"},
      {WallpaperNotSetText("/w/a.png", "none",
                           error(DesktopErrorKind::kUnknownDesktop, "", "DISPLAY unset"), english),
       "cannot set /w/a.png as the wallpaper: no known desktop found (tried DISPLAY unset)"},
      {ScreensUnreadableText("--span", error(DesktopErrorKind::kNoDisplay, ":3"), english),
       "--span: cannot measure the screens: cannot open the display :3"},
      {WallpaperNotSetText("/w/a.png", "gnome", error(DesktopErrorKind::kToolMissing, "gsettings"),
                           japanese),
       "/w/a.png を壁紙に設定できません (gnome): gsettings がインストールされていません"},
      {WallpaperNotSetText("/w/a.png", "none",
                           error(DesktopErrorKind::kUnknownDesktop, "", "DISPLAY unset"), japanese),
       "/w/a.png を壁紙に設定できません: 対応しているデスクトップが見つかりません (調べたもの: "
       "DISPLAY unset)"},
      {DesktopFailureReasonText(error(DesktopErrorKind::kToolFailed, "swaymsg", "no output", 2),
                                japanese),
       "swaymsg が終了ステータス 2 で失敗しました: no output"},
      {DesktopFailureReasonText(error(DesktopErrorKind::kToolMissing, "dbus-send|gdbus"), japanese),
       "dbus-send, gdbus のどれもインストールされていません"},
      {ScreensUnreadableText("--span", error(DesktopErrorKind::kNoDisplay, ":3"), japanese),
       "--span: 画面の大きさを測れません: ディスプレイ :3 を開けません"},
      {TimerInstalledText("tilora-wallpaper", "1h", japanese),
       "tilora-wallpaper.timer をインストールしました: 1h ごとに新しい壁紙を作成します"},
      {TimerInstalledText("tilora-wallpaper", "1h", english),
       "installed tilora-wallpaper.timer: a new wallpaper every 1h"},
      {TimerFailedText(false, error(DesktopErrorKind::kToolTimedOut, "systemctl"), japanese),
       "タイマーを削除できません: systemctl が時間内に終わりませんでした"},
  };
  for (const Report& r : reports) EXPECT_EQ(r.text, r.expected);
}

// Words of plain letters, digits, dashes and dots stay bare. An empty argument becomes '' because
// it would otherwise vanish, and $HOME is quoted so that a shell does not expand it. A quote
// inside a word closes the quoted part, adds an escaped quote and opens it again, so it's becomes
// 'it'\''s'. Text outside ASCII is quoted as well.
TEST(DesktopTextTest, CommandLinesQuoteOnlyWhatAShellWouldSplit) {
  const struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  } cases[] = {
      {{"systemctl", "--user", "enable", "--now", "tilora-wallpaper.timer"},
       "systemctl --user enable --now tilora-wallpaper.timer"},
      {{"systemctl", "--user", "import-environment", "DISPLAY"},
       "systemctl --user import-environment DISPLAY"},
      {{"echo", "a b", "", "it's", "$HOME", "壁紙"}, "echo 'a b' '' 'it'\\''s' '$HOME' '壁紙'"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandLineText(c.arguments), c.expected);
}

}  // namespace
}  // namespace tilora
