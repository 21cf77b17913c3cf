/*
 * Pins the Japanese wording of the composed window texts, character for character, with no
 * translation loaded. Each test lays out a table of inputs beside the strings expected, then
 * compares row by row. The first two cover the reports of a run and of setting the desktop
 * wallpaper; the last covers marking an Alt letter in a text and dropping it again. A change of
 * wording in the texts has to be made here too.
 */
#include "app/texts.h"

#include <gtest/gtest.h>

#include <string>

namespace tilora::texts {
namespace {

TEST(RunTextsTest, EachReportHasItsText) {
  // The texts are composed while the table is being built, so the loop below only compares
  // finished strings.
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
      {RunFailureText(RunFailure::kUnusableSize, {1024, 0, 0}),
       "壁紙のサイズ 1024×0 では作成できません"},
      {RunFailureText(RunFailure::kNoMemory, {9600, 9600, 460800000}),
       "壁紙のためのメモリ (460800000 バイト) を確保できません"},
      {SearchingText(0), "画像を検索中  0枚"},
      {SearchingText(12), "画像を検索中  12枚"},
      {DrawingSlotText(2, 3, 3), "2枚目の壁紙を作成中  (3 / 3)"},
      {DrawingSlotText(3, 5, 40), "3枚目の壁紙を作成中  (5 / 40)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(RunTextsTest, AWallpaperNotSetSaysWhyAndTheWayByHand) {
  struct Case {
    // The Ok row expects an empty text: a status without an error has nothing to show.
    DesktopStatus status;
    std::string expected;
  } cases[] = {
      {DesktopStatus::Error(DesktopErrorKind::kUnknownDesktop, "", "XDG_CURRENT_DESKTOP=Foo"),
       "壁紙をデスクトップに設定できませんでした。\nデスクトップの種類がわかりません "
       "(XDG_CURRENT_DESKTOP=Foo)。\ntilora-cli --set-wallpaper=NAME (gnome, plasma, xfce など) "
       "か --set-command=COMMAND で設定してください。"},
      {DesktopStatus::Error(DesktopErrorKind::kToolTimedOut, "swaymsg"),
       "壁紙をデスクトップに設定できませんでした。\nswaymsg "
       "が時間内に終わらなかったため止めました。"},
      {DesktopStatus::Error(DesktopErrorKind::kNoDisplay, ""),
       "壁紙をデスクトップに設定できませんでした。\n接続できる画面がありません。"},
      {DesktopStatus::Ok(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WallpaperNotSetText(c.status), c.expected) << c.expected;
}

// Untranslated (Japanese) texts take the letter in brackets; a text that holds the letter
// takes the '&' before its first place, whatever its case; reading out drops either form.
TEST(MnemonicTest, TheLetterIsMarkedOrAddedAndReadingOutDropsIt) {
  struct Case {
    const char* text;
    char letter;
    QString marked;
    QString plain;
  } cases[] = {
      {"対象フォルダ", 'P', QStringLiteral("対象フォルダ(&P)"), QStringLiteral("対象フォルダ")},
      {"Save to", 'v', "Sa&ve to", "Save to"},
      {"Centre the top picture", 'T', "Cen&tre the top picture", "Centre the top picture"},
      {"Frame", 'M', "Fra&me", "Frame"},
      {"R&D", 'X', "R&D(&X)", "RD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithMnemonic(c.text, c.letter), c.marked) << c.text;
    // Reading out starts from the expected marked text, not from what WithMnemonic returned, so a
    // failure in one function does not hide or cause one in the other.
    EXPECT_EQ(WithoutMnemonic(c.marked), c.plain) << c.text;
  }
  EXPECT_EQ(WithoutMnemonic("Salt && &Pepper"), "Salt & Pepper");
}

}  // namespace
}  // namespace tilora::texts
