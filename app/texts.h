// The window program's texts: every word its windows show, in one place.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "desktop/desktop_status.h"
#include "generate/folder_check.h"
#include "generate/run.h"

namespace tilora::texts {

// The window texts below are written in Japanese, the window's own language; Tr gives the text
// in the language of the translation loaded (app/language.h), or the Japanese when none is.
inline QString Tr(const char* text) { return QCoreApplication::translate("Tilora", text); }

// ---- The main window --------------------------------------------------------------------------
inline constexpr char kProgramName[] = QT_TRANSLATE_NOOP("Tilora", "ティローラ");
inline constexpr char kFileGroup[] = QT_TRANSLATE_NOOP("Tilora", "作成ファイル設定");
inline constexpr char kBasicGroup[] = QT_TRANSLATE_NOOP("Tilora", "基本設定");
inline constexpr char kDetailGroup[] = QT_TRANSLATE_NOOP("Tilora", "詳細設定");
inline constexpr char kSourceFolderLabel[] = QT_TRANSLATE_NOOP("Tilora", "対象フォルダ");
inline constexpr char kOutputFolderLabel[] = QT_TRANSLATE_NOOP("Tilora", "保存フォルダ");
inline constexpr char kResolutionLabel[] = QT_TRANSLATE_NOOP("Tilora", "解像度");
inline constexpr char kSizeSeparatorLabel[] = "*";
inline constexpr char kFormatLabel[] = QT_TRANSLATE_NOOP("Tilora", "保存フォーマット");
inline constexpr char kCountLabel[] = QT_TRANSLATE_NOOP("Tilora", "作成枚数");
inline constexpr char kFrameWidthLabel[] = QT_TRANSLATE_NOOP("Tilora", "白枠の幅");
inline constexpr char kShadowDistanceLabel[] = QT_TRANSLATE_NOOP("Tilora", "影との距離");
inline constexpr char kShrinkRatioLabel[] = QT_TRANSLATE_NOOP("Tilora", "縮小倍率");
inline constexpr char kPictureLimitLabel[] = QT_TRANSLATE_NOOP("Tilora", "使用枚数制限");
inline constexpr char kBrowseButton[] = QT_TRANSLATE_NOOP("Tilora", "参照");
inline constexpr char kExecuteButton[] = QT_TRANSLATE_NOOP("Tilora", "実行");
inline constexpr char kIncludeSubfoldersCheck[] = QT_TRANSLATE_NOOP("Tilora", "下位フォルダも対象");
inline constexpr char kWhiteFrameCheck[] = QT_TRANSLATE_NOOP("Tilora", "白枠を付ける");
inline constexpr char kShadowCheck[] = QT_TRANSLATE_NOOP("Tilora", "影を付ける");
inline constexpr char kAllowShrinkCheck[] = QT_TRANSLATE_NOOP("Tilora", "縮小を許可");
inline constexpr char kRandomOrderCheck[] = QT_TRANSLATE_NOOP("Tilora", "順序をランダムにする");
inline constexpr char kMonochromeCheck[] = QT_TRANSLATE_NOOP("Tilora", "モノクロ化");
inline constexpr char kSepiaCheck[] = QT_TRANSLATE_NOOP("Tilora", "セピア調");
inline constexpr char kCentreTopCheck[] = QT_TRANSLATE_NOOP("Tilora", "トップの絵は中央配置");
inline constexpr char kDetailedSettingsCheck[] = QT_TRANSLATE_NOOP("Tilora", "詳細設定を使用する");
inline constexpr char kSetWallpaperCheck[] =
    QT_TRANSLATE_NOOP("Tilora", "作成した壁紙をデスクトップに設定する");
// The fit's check box, read together with the percent box after it and kPercentLabel.
inline constexpr char kFitCheck[] = QT_TRANSLATE_NOOP("Tilora", "画面に収める");
inline constexpr char kPercentLabel[] = "%";
// The accessible names of the two size boxes, which share the resolution list's label.
inline constexpr char kWidthName[] = QT_TRANSLATE_NOOP("Tilora", "幅");
inline constexpr char kHeightName[] = QT_TRANSLATE_NOOP("Tilora", "高さ");

// The preview area: its accessible name, the buttons that compose a wallpaper in memory and
// write it, and the actions on the wallpaper shown (tool tips and names of icon buttons).
inline constexpr char kPreviewName[] = QT_TRANSLATE_NOOP("Tilora", "プレビュー");
inline constexpr char kPreviewButton[] = QT_TRANSLATE_NOOP("Tilora", "プレビュー");
inline constexpr char kSaveButton[] = QT_TRANSLATE_NOOP("Tilora", "保存");
inline constexpr char kOpenWallpaperButton[] = QT_TRANSLATE_NOOP("Tilora", "壁紙を開く");
inline constexpr char kShowInFolderButton[] = QT_TRANSLATE_NOOP("Tilora", "フォルダに表示");
inline constexpr char kSetAsWallpaperButton[] =
    QT_TRANSLATE_NOOP("Tilora", "デスクトップの壁紙にする");
// The first caption line of a preview composed in memory, in place of a file name.
inline constexpr char kPreviewNotSaved[] = QT_TRANSLATE_NOOP("Tilora", "プレビュー (未保存)");
// The second caption line of the wallpaper shown: "W×H  シード N", and for a wallpaper after
// the first of its run "W×H  シード N の K枚目" (K counted from 1).
QString WallpaperCaption(std::int32_t width, std::int32_t height, std::uint32_t seed,
                         std::uint32_t serial);
// A preview that could not be written: "壁紙 <path> を保存できませんでした" and the reason.
std::string WallpaperNotSavedText(const std::string& path, const Status& status);

// |text| translated, with |letter| as its Alt mnemonic: an '&' before the letter's first place
// in the translation (either case), or "(&L)" after it when the letter is not in it, as in a
// Japanese text.
QString WithMnemonic(const char* text, char letter);
// |text| as it is read out: the mnemonic of WithMnemonic taken away ("(&L)" or a lone '&');
// "&&" becomes "&".
QString WithoutMnemonic(const QString& text);
// The item of the size boxes' and the background's context menus that puts the primary
// screen's size into the custom size.
inline constexpr char kUseScreenSizeMenuItem[] = QT_TRANSLATE_NOOP("Tilora", "画面の大きさを使う");
// The resolution list's last row, as the settings table names it.
inline constexpr char kCustomResolutionRowLabel[] = QT_TRANSLATE_NOOP("Tilora", "カスタム");
inline constexpr char kChooseFolderTitle[] =
    QT_TRANSLATE_NOOP("Tilora", "フォルダを選択して下さい");
// The about item of the window background's context menu, and of every control's.
inline constexpr char kAboutMenuItem[] = QT_TRANSLATE_NOOP("Tilora", "ティローラについて(&A)...");

// A number box that holds no number, in a warning box titled kProgramName.
inline constexpr char kUnsignedNumberWanted[] =
    QT_TRANSLATE_NOOP("Tilora", "1 以上の整数を入力してください。");
inline constexpr char kNumberWanted[] = QT_TRANSLATE_NOOP("Tilora", "整数を入力してください。");

// The box shown, and the line written to the error stream, when the settings cannot be saved as
// the window closes: "設定ファイル <path> を保存できませんでした" and, on the next line, the
// reason (the system's words for |status|'s error, after the path concerned when that is not
// the file itself, such as a folder that could not be made).
std::string SettingsNotSavedText(const std::string& configPath, const Status& status);

// ---- The command line ------------------------------------------------------------------------
// What `tilora --help` prints, before any window system is asked for: both languages are here,
// as the translations need the application object that the help comes before.
std::string CommandLineHelpText(bool japanese);

// ---- The about box ----------------------------------------------------------------------------
inline constexpr char kAboutTitle[] = QT_TRANSLATE_NOOP("Tilora", "ティローラについて");
// %1 is the version of the build ("1.0").
inline constexpr char kAboutVersion[] = QT_TRANSLATE_NOOP("Tilora", "バージョン %1");
inline constexpr char kAboutDescription[] =
    QT_TRANSLATE_NOOP("Tilora", "フォルダの画像からコラージュ壁紙を作ります。");
inline constexpr char kOkButton[] = "OK";

// ---- A run: the progress window and the boxes titled kErrorTitle ------------------------------
inline constexpr char kErrorTitle[] = QT_TRANSLATE_NOOP("Tilora", "エラー");
// The progress window's text until a run first replaces it.
inline constexpr char kProgressStart[] = QT_TRANSLATE_NOOP("Tilora", "初期化中...");
// The progress window's note, above the progress line, once the main window has been closed in
// the middle of a run.
// The accessible names of the progress window's bars: the wallpaper of the run, the picture of
// the wallpaper.
inline constexpr char kWallpaperBarName[] = QT_TRANSLATE_NOOP("Tilora", "壁紙");
inline constexpr char kPictureBarName[] = QT_TRANSLATE_NOOP("Tilora", "画像");
inline constexpr char kCancelRunButton[] = QT_TRANSLATE_NOOP("Tilora", "キャンセル");
inline constexpr char kCancellingRun[] = QT_TRANSLATE_NOOP("Tilora", "キャンセルしています...");
inline constexpr char kFinishingAfterClose[] =
    QT_TRANSLATE_NOOP("Tilora", "ウィンドウを閉じました。作成中の壁紙を仕上げています...");

// The folder-check failure |problem| ("対象フォルダで指定したディレクトリがありません", ...).
std::string FolderProblemText(FolderProblem problem);

// A run's failure: "壁紙のサイズ W×H では作成できません",
// "壁紙のためのメモリ (N バイト) を確保できません", or for a wallpaper on which nothing loaded
// the source folder and the counts of the files looked at.
std::string RunFailureText(RunFailure failure, const RunFailureValues& values);

// The progress text of a search entering a folder: "画像を検索中  N枚".
std::string SearchingText(std::size_t filesFound);

// The progress text of a slot: "I枚目の壁紙を作成中  (K / M)".
std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slotCount);

// Why the last wallpaper of a run could not be put on the desktop, shown in a box titled
// kErrorTitle: the reason in |status|, and for an unknown desktop or a missing program the
// command-line way to set it by hand.
std::string WallpaperNotSetText(const DesktopStatus& status);

}  // namespace tilora::texts
