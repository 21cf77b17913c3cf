// The window program's texts: every word its windows show, in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "generate/folder_check.h"
#include "generate/run.h"

namespace tilora::texts {

// ---- The main window --------------------------------------------------------------------------
inline constexpr char kProgramName[] = "ティローラ";
inline constexpr char kFileGroup[] = "作成ファイル設定";
inline constexpr char kBasicGroup[] = "基本設定";
inline constexpr char kDetailGroup[] = "詳細設定";
inline constexpr char kSourceFolderLabel[] = "対象フォルダ";
inline constexpr char kOutputFolderLabel[] = "保存フォルダ";
inline constexpr char kResolutionLabel[] = "解像度";
inline constexpr char kSizeSeparatorLabel[] = "*";
inline constexpr char kFormatLabel[] = "保存フォーマット";
inline constexpr char kCountLabel[] = "作成枚数";
inline constexpr char kFrameWidthLabel[] = "白枠の幅";
inline constexpr char kShadowDistanceLabel[] = "影との距離";
inline constexpr char kShrinkRatioLabel[] = "縮小倍率";
inline constexpr char kPictureLimitLabel[] = "使用枚数制限";
inline constexpr char kBrowseButton[] = "参照";
inline constexpr char kExecuteButton[] = "実行";
inline constexpr char kIncludeSubfoldersCheck[] = "下位フォルダも対象";
inline constexpr char kWhiteFrameCheck[] = "白枠を付ける";
inline constexpr char kShadowCheck[] = "影を付ける";
inline constexpr char kAllowShrinkCheck[] = "縮小を許可";
inline constexpr char kRandomOrderCheck[] = "順序をランダムにする";
inline constexpr char kMonochromeCheck[] = "モノクロ化";
inline constexpr char kSepiaCheck[] = "セピア調";
inline constexpr char kCentreTopCheck[] = "トップの絵は中央配置";
inline constexpr char kDetailedSettingsCheck[] = "詳細設定を使用する";
inline constexpr char kChooseFolderTitle[] = "フォルダを選択して下さい";
inline constexpr char kAboutMenuItem[] = "バージョン情報 ティローラ(&A)...";

// A number box that holds no number, in a warning box titled kProgramName.
inline constexpr char kUnsignedNumberWanted[] = "0 以上の整数を入力してください。";
inline constexpr char kNumberWanted[] = "整数を入力してください。";

// The line written to the error stream when the settings cannot be saved as the window closes:
// "設定ファイル <path> を保存できませんでした".
std::string SettingsNotSavedText(const std::string& configPath);

// ---- The about box ----------------------------------------------------------------------------
inline constexpr char kAboutTitle[] = "バージョン情報 ティローラ";
inline constexpr char kAboutVersion[] = "ティローラ Version 1.00";
inline constexpr char kOkButton[] = "OK";

// ---- A run: the progress window and the boxes titled kErrorTitle ------------------------------
inline constexpr char kErrorTitle[] = "エラー";
// The progress window's text until a run first replaces it.
inline constexpr char kProgressStart[] = "初期化中...";

// The folder-check failure |problem| ("対象フォルダで指定したディレクトリがありません", ...).
std::string FolderProblemText(FolderProblem problem);

// A failure before the first wallpaper: "壁紙のサイズ W×H では作成できません" or
// "壁紙のためのメモリ (N バイト) を確保できません".
std::string RunFailureText(RunFailure failure, const RunFailureValues& values);

// The progress text of a search entering a folder: "画像を検索中  N枚".
std::string SearchingText(std::size_t filesFound);

// The progress text of a slot: "I枚目の壁紙を作成中  (K / M)".
std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slotCount);

}  // namespace tilora::texts
