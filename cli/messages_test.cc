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

}  // namespace
}  // namespace tilora
