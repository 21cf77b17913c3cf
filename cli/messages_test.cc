#include "cli/messages.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <string>

namespace tilora {
namespace {

// ---- Run reports ----

TEST(RunReportTextTest, EachReportHasItsText) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {FolderProblemText(FolderProblem::kSourceMissing),
       "対象フォルダで指定したディレクトリがありません"},
      {FolderProblemText(FolderProblem::kSourceNotAFolder),
       "対象フォルダの指定先はディレクトリではありません"},
      {FolderProblemText(FolderProblem::kOutputMissing),
       "保存フォルダで指定したディレクトリがありません"},
      {FolderProblemText(FolderProblem::kOutputNotAFolder),
       "保存フォルダの指定先はディレクトリではありません"},
      {RunFailureText(RunFailure::kUnusableSize, {0, 768, 0}),
       "壁紙のサイズ 0×768 では作成できません"},
      {RunFailureText(RunFailure::kUnusableSize, {4294967295u, 4, 0}),
       "壁紙のサイズ 4294967295×4 では作成できません"},
      {RunFailureText(RunFailure::kNoMemory, {9600, 9600, 460800000}),
       "壁紙のためのメモリ (460800000 バイト) を確保できません"},
      {SearchingText(0), "画像を検索中  0枚"},
      {SearchingText(9910), "画像を検索中  9910枚"},
      {DrawingSlotText(1, 2, 3), "1枚目の壁紙を作成中  (2 / 3)"},
      {DrawingSlotText(4294967296u, 255, 255), "4294967296枚目の壁紙を作成中  (255 / 255)"},
      {SaveFailedText("/w/b.bmp", Status::FromErrno(ENOENT, "/w/b.bmp")),
       "cannot write /w/b.bmp: No such file or directory"},
      {SaveFailedText("/w/b.gif", Status::Error(ErrorKind::kTooLarge, "gif", 70000)),
       "cannot write /w/b.gif: picture too large for gif"},
      {SaveFailedText("/w/c.png", Status::Error(ErrorKind::kNoMemory, "png")),
       "cannot write /w/c.png: out of memory"},
      {SaveFailedText("", Status::Error(ErrorKind::kInvalidArgument, "7")),
       "cannot write a wallpaper: no output format at row 7"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

// ---- Setting the wallpaper ----

TEST(DesktopTextTest, EachFailureKindHasItsReason) {
  auto error = [](DesktopErrorKind kind, const char* tool, const char* detail = "", int code = 0) {
    return DesktopStatus::Error(kind, tool, detail, code);
  };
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
      {error(DesktopErrorKind::kPictureUnreadable, "", "/w/a.png"), "cannot read /w/a.png"},
      {error(DesktopErrorKind::kInvalidArgument, "", "a\nb"), "'a\nb' cannot be passed on"},
      {DesktopStatus::FromSystem(Status::FromErrno(EACCES, "/u/.config/systemd/user")),
       "/u/.config/systemd/user: Permission denied"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopFailureReasonText(c.status), c.expected) << c.status.DebugString();
  }
  EXPECT_EQ(
      WallpaperNotSetText("/w/a.png", "gnome", error(DesktopErrorKind::kToolMissing, "gsettings")),
      "cannot set /w/a.png as the wallpaper (gnome): gsettings is not installed");
  EXPECT_EQ(WallpaperNotSetText("/w/a.png", "none",
                                error(DesktopErrorKind::kUnknownDesktop, "", "DISPLAY unset")),
            "cannot set /w/a.png as the wallpaper: no known desktop found (tried DISPLAY unset)");
  EXPECT_EQ(ScreensUnreadableText("--span", error(DesktopErrorKind::kNoDisplay, ":3")),
            "--span: cannot measure the screens: cannot open the display :3");
}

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
