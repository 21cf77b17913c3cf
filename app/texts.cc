// The window program's texts that carry values.

#include "app/texts.h"

namespace tilora::texts {

std::string SettingsNotSavedText(const std::string& configPath) {
  return Tr(QT_TRANSLATE_NOOP("Tilora", "設定ファイル %1 を保存できませんでした"))
      .arg(QString::fromStdString(configPath))
      .toStdString();
}

std::string FolderProblemText(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::kSourceMissing:
      return Tr(QT_TRANSLATE_NOOP("Tilora", "対象フォルダで指定したディレクトリがありません"))
          .toStdString();
    case FolderProblem::kSourceNotAFolder:
      return Tr(QT_TRANSLATE_NOOP("Tilora", "対象フォルダの指定先はディレクトリではありません"))
          .toStdString();
    case FolderProblem::kOutputMissing:
      return Tr(QT_TRANSLATE_NOOP("Tilora", "保存フォルダで指定したディレクトリがありません"))
          .toStdString();
    case FolderProblem::kOutputNotAFolder:
      return Tr(QT_TRANSLATE_NOOP("Tilora", "保存フォルダの指定先はディレクトリではありません"))
          .toStdString();
  }
  return "";
}

std::string RunFailureText(RunFailure failure, const RunFailureValues& values) {
  if (failure == RunFailure::kUnusableSize) {
    return Tr(QT_TRANSLATE_NOOP("Tilora", "壁紙のサイズ %1×%2 では作成できません"))
        .arg(static_cast<qulonglong>(values.width))
        .arg(static_cast<qulonglong>(values.height))
        .toStdString();
  }
  return Tr(QT_TRANSLATE_NOOP("Tilora", "壁紙のためのメモリ (%1 バイト) を確保できません"))
      .arg(static_cast<qulonglong>(values.bytes))
      .toStdString();
}

std::string SearchingText(std::size_t filesFound) {
  return Tr(QT_TRANSLATE_NOOP("Tilora", "画像を検索中  %1枚"))
      .arg(static_cast<int>(filesFound))
      .toStdString();
}

std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slotCount) {
  return Tr(QT_TRANSLATE_NOOP("Tilora", "%1枚目の壁紙を作成中  (%2 / %3)"))
      .arg(static_cast<qulonglong>(wallpaper))
      .arg(static_cast<qulonglong>(slot))
      .arg(static_cast<qulonglong>(slotCount))
      .toStdString();
}

}  // namespace tilora::texts
