// The window program's texts that carry values.

#include "app/texts.h"

#include <cstdio>

namespace tilora::texts {

std::string SettingsNotSavedText(const std::string& configPath) {
  return "設定ファイル " + configPath + " を保存できませんでした";
}

std::string FolderProblemText(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::kSourceMissing:
      return "対象フォルダで指定したディレクトリがありません";
    case FolderProblem::kSourceNotAFolder:
      return "対象フォルダの指定先はディレクトリではありません";
    case FolderProblem::kOutputMissing:
      return "保存フォルダで指定したディレクトリがありません";
    case FolderProblem::kOutputNotAFolder:
      return "保存フォルダの指定先はディレクトリではありません";
  }
  return "";
}

std::string RunFailureText(RunFailure failure, const RunFailureValues& values) {
  char text[160];
  if (failure == RunFailure::kUnusableSize) {
    std::snprintf(text, sizeof text, "壁紙のサイズ %llu×%llu では作成できません",
                  static_cast<unsigned long long>(values.width),
                  static_cast<unsigned long long>(values.height));
  } else {
    std::snprintf(text, sizeof text, "壁紙のためのメモリ (%llu バイト) を確保できません",
                  static_cast<unsigned long long>(values.bytes));
  }
  return text;
}

std::string SearchingText(std::size_t filesFound) {
  char text[64];
  std::snprintf(text, sizeof text, "画像を検索中  %d枚", static_cast<int>(filesFound));
  return text;
}

std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slotCount) {
  char text[128];
  std::snprintf(text, sizeof text, "%llu枚目の壁紙を作成中  (%llu / %llu)",
                static_cast<unsigned long long>(wallpaper), static_cast<unsigned long long>(slot),
                static_cast<unsigned long long>(slotCount));
  return text;
}

}  // namespace tilora::texts
