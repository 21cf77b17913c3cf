// The table of settings: each field of WallpaperSettings once, with its key in config.ini, its
// default, its range, its command-line option and help, and the window control it binds to.
//
// The configuration file, the command-line options, --help and the window's range checks all
// read this table. A new setting is a field in settings.h and a row here, plus the code that
// uses its value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace tilora {

// The rows of SettingTable, in the order a new config.ini lists their keys.
enum class SettingId : int {
  kSourceFolder,
  kOutputFolder,
  kWidth,
  kHeight,
  kCustomWidth,
  kCustomHeight,
  kCount,
  kFormat,
  kWhiteFrame,
  kFrameWidth,
  kShadow,
  kShadowDistance,
  kAllowShrink,
  kShrinkRatio,
  kRandomOrder,
  kIncludeSubfolders,
  kTone,
  kCentreTop,
  kPictureLimit,
  kDetailedSettings,
  kFit,
  kSetWallpaper,
  kKeep,
  kNoSetting,  // not a row: "none" where a row names another
};

// How a value is stored in the record and written in the file.
enum class SettingKind {
  kText,        // std::string; the file holds the text
  kUnsigned,    // std::uint32_t; the file holds it as a signed 32-bit number
  kSigned,      // std::int32_t
  kFlag,        // bool; the file holds 0 or 1 and reads any number other than 0 as on
  kRatio,       // double; the file holds thousandths, truncated toward zero
  kFormatName,  // std::int32_t row of FormatTable; the file holds the format's name
  kTone,        // Tone; the file holds two flags, grey and sepia, and sepia wins when both are on
};

struct SettingRow {
  SettingId id = SettingId::kNoSetting;
  SettingKind kind = SettingKind::kText;
  const char* configKey = nullptr;       // UTF-8; for the tone, the grey flag's key
  const char* sepiaConfigKey = nullptr;  // the tone's sepia flag's key
  // The field: the one member pointer that matches |kind| (signedField for kFormatName too).
  std::string WallpaperSettings::*textField = nullptr;
  std::uint32_t WallpaperSettings::*unsignedField = nullptr;
  std::int32_t WallpaperSettings::*signedField = nullptr;
  bool WallpaperSettings::*flagField = nullptr;
  double WallpaperSettings::*ratioField = nullptr;
  Tone WallpaperSettings::*toneField = nullptr;
  // The default: a number, 0 or 1 for a flag, the FormatTable row, or the Tone's value; text
  // fields default to empty.
  double defaultValue = 0.0;
  // The range the window keeps the value in and the command line accepts (when |ranged|).
  bool ranged = false;
  double minimum = 0.0;
  double maximum = 0.0;
  // The command line: "--option VALUE" sets the field, "--off-option" clears a flag (or sets a
  // number to 0, which a number with an off option takes as off besides its range). A value
  // option with a |switchFlag| also turns that flag on, and the flag's off option is listed
  // beside it; one with a |pairedWith| row reads "AxB" into both fields.
  const char* option = nullptr;
  const char* offOption = nullptr;
  const char* valueName = nullptr;  // "N", "DIR", "WxH"...
  // The --help description, in English and in Japanese: "{range}" and "{default}" are filled in,
  // and a "\n" goes on to an indented line. |helpPosition| orders the help lines (0: no line of its
  // own).
  const char* help = nullptr;
  const char* helpJapanese = nullptr;  // the same description in Japanese
  int helpPosition = 0;
  SettingId switchFlag = SettingId::kNoSetting;
  SettingId pairedWith = SettingId::kNoSetting;
  // The window: the objectName of the control showing the value (for the tone, the grey check
  // box), or nullptr when no control shows it.
  const char* control = nullptr;
  const char* sepiaControl = nullptr;
};

// Every setting, in the order a new config.ini lists its keys.
inline constexpr std::array<SettingRow, static_cast<std::size_t>(SettingId::kNoSetting)>
    SettingTable = {{
        {.id = SettingId::kSourceFolder,
         .kind = SettingKind::kText,
         .configKey = "対象フォルダ",
         .textField = &WallpaperSettings::sourceFolder,
         .option = "--source",
         .valueName = "DIR",
         .help = "folder of the pictures (default: {default})",
         .helpJapanese = "画像のフォルダ (既定値: {default})",
         .helpPosition = 1,
         .control = "sourceFolderEdit"},
        {.id = SettingId::kOutputFolder,
         .kind = SettingKind::kText,
         .configKey = "保存フォルダ",
         .textField = &WallpaperSettings::outputFolder,
         .option = "--output",
         .valueName = "DIR",
         .help = "folder the wallpapers are written to (default: {default})",
         .helpJapanese = "壁紙を保存するフォルダ (既定値: {default})",
         .helpPosition = 2,
         .control = "outputFolderEdit"},
        {.id = SettingId::kWidth,
         .kind = SettingKind::kUnsigned,
         .configKey = "解像度：横",
         .unsignedField = &WallpaperSettings::width,
         .defaultValue = 1024,
         .ranged = true,
         .minimum = 1,
         .maximum = 9600,
         .option = "--size",
         .valueName = "WxH",
         .help = "wallpaper size in pixels, each side {range}, rounded up to a\n"
                 "multiple of 4 (default: {default})",
         .helpJapanese = "壁紙のサイズ (ピクセル)、各辺 {range}、4 の倍数に切り上げ\n"
                         "(既定値: {default})",
         .helpPosition = 4,
         .pairedWith = SettingId::kHeight,
         .control = "widthEdit"},
        {.id = SettingId::kHeight,
         .kind = SettingKind::kUnsigned,
         .configKey = "解像度：縦",
         .unsignedField = &WallpaperSettings::height,
         .defaultValue = 768,
         .ranged = true,
         .minimum = 1,
         .maximum = 9600,
         .control = "heightEdit"},
        {.id = SettingId::kCustomWidth,
         .kind = SettingKind::kSigned,
         .configKey = "カスタム解像度：横",
         .signedField = &WallpaperSettings::customWidth,
         .defaultValue = 1024,
         .ranged = true,
         .minimum = 1,
         .maximum = 9600},
        {.id = SettingId::kCustomHeight,
         .kind = SettingKind::kSigned,
         .configKey = "カスタム解像度：縦",
         .signedField = &WallpaperSettings::customHeight,
         .defaultValue = 768,
         .ranged = true,
         .minimum = 1,
         .maximum = 9600},
        {.id = SettingId::kCount,
         .kind = SettingKind::kUnsigned,
         .configKey = "作成枚数",
         .unsignedField = &WallpaperSettings::count,
         .defaultValue = 1,
         .ranged = true,
         .minimum = 1,
         .maximum = 100,
         .option = "--count",
         .valueName = "N",
         .help = "wallpapers to make, {range} (default: {default})",
         .helpJapanese = "作成する壁紙の枚数、{range} (既定値: {default})",
         .helpPosition = 3,
         .control = "countEdit"},
        {.id = SettingId::kFormat,
         .kind = SettingKind::kFormatName,
         .configKey = "保存フォーマット",
         .signedField = &WallpaperSettings::formatIndex,
         .defaultValue = 1,  // JPEG
         .option = "--format",
         .valueName = "bmp|jpeg|png|gif",
         .help = "file format (default: {default})",
         .helpJapanese = "保存形式 (既定値: {default})",
         .helpPosition = 5,
         .control = "formatList"},
        {.id = SettingId::kWhiteFrame,
         .kind = SettingKind::kFlag,
         .configKey = "白枠を付ける",
         .flagField = &WallpaperSettings::whiteFrame,
         .defaultValue = 1,
         .offOption = "--no-frame",
         .control = "whiteFrameCheck"},
        {.id = SettingId::kFrameWidth,
         .kind = SettingKind::kUnsigned,
         .configKey = "白枠の幅",
         .unsignedField = &WallpaperSettings::frameWidth,
         .defaultValue = 10,
         .ranged = true,
         .minimum = 1,
         .maximum = 50,
         .option = "--frame",
         .valueName = "N",
         .help = "white frame N pixels wide, {range} (default: {default})",
         .helpJapanese = "幅 N ピクセルの白枠、{range} (既定値: {default})",
         .helpPosition = 7,
         .switchFlag = SettingId::kWhiteFrame,
         .control = "frameWidthEdit"},
        {.id = SettingId::kShadow,
         .kind = SettingKind::kFlag,
         .configKey = "影を付ける",
         .flagField = &WallpaperSettings::shadow,
         .defaultValue = 1,
         .offOption = "--no-shadow",
         .control = "shadowCheck"},
        {.id = SettingId::kShadowDistance,
         .kind = SettingKind::kSigned,
         .configKey = "影との距離",
         .signedField = &WallpaperSettings::shadowDistance,
         .defaultValue = 10,
         .ranged = true,
         .minimum = 1,
         .maximum = 50,
         .option = "--shadow",
         .valueName = "N",
         .help = "shadow offset in tenths of a pixel per layer, {range}\n(default: {default})",
         .helpJapanese = "一層ごとの影のずれ (0.1 ピクセル単位)、{range}\n(既定値: {default})",
         .helpPosition = 8,
         .switchFlag = SettingId::kShadow,
         .control = "shadowDistanceEdit"},
        {.id = SettingId::kAllowShrink,
         .kind = SettingKind::kFlag,
         .configKey = "縮小を許可",
         .flagField = &WallpaperSettings::allowShrink,
         .defaultValue = 1,
         .offOption = "--no-shrink",
         .control = "allowShrinkCheck"},
        {.id = SettingId::kShrinkRatio,
         .kind = SettingKind::kRatio,
         .configKey = "縮小倍率",
         .ratioField = &WallpaperSettings::shrinkRatio,
         .defaultValue = 0.5,
         .ranged = true,
         .minimum = kMinShrinkRatio,
         .maximum = 1.0,
         .option = "--shrink",
         .valueName = "R",
         .help = "shrink the pictures by the factor R, {range} (default: {default})",
         .helpJapanese = "画像を倍率 R で縮小、{range} (既定値: {default})",
         .helpPosition = 9,
         .switchFlag = SettingId::kAllowShrink,
         .control = "shrinkRatioEdit"},
        {.id = SettingId::kRandomOrder,
         .kind = SettingKind::kFlag,
         .configKey = "順序をランダムにする",
         .flagField = &WallpaperSettings::randomOrder,
         .defaultValue = 1,
         .option = "--random",
         .offOption = "--no-random",
         .help = "shuffle the pictures (default: {default})",
         .helpJapanese = "画像をランダムな順に並べる (既定値: {default})",
         .helpPosition = 10,
         .control = "randomOrderCheck"},
        {.id = SettingId::kIncludeSubfolders,
         .kind = SettingKind::kFlag,
         .configKey = "下位フォルダも対象",
         .flagField = &WallpaperSettings::includeSubfolders,
         .defaultValue = 0,
         .option = "--subfolders",
         .offOption = "--no-subfolders",
         .help = "search the source folder's sub-folders too (default: {default})",
         .helpJapanese = "対象フォルダのサブフォルダも検索する (既定値: {default})",
         .helpPosition = 11,
         .control = "includeSubfoldersCheck"},
        {.id = SettingId::kTone,
         .kind = SettingKind::kTone,
         .configKey = "モノクロ化",
         .sepiaConfigKey = "セピア調",
         .toneField = &WallpaperSettings::tone,
         .defaultValue = static_cast<double>(Tone::kNone),
         .option = "--tone",
         .valueName = "none|grey|sepia",
         .help = "tone of the pictures and backgrounds (default: {default})",
         .helpJapanese = "画像と背景の色調 (既定値: {default})",
         .helpPosition = 12,
         .control = "monochromeCheck",
         .sepiaControl = "sepiaCheck"},
        {.id = SettingId::kCentreTop,
         .kind = SettingKind::kFlag,
         .configKey = "トップの絵は中央配置",
         .flagField = &WallpaperSettings::centreTop,
         .defaultValue = 1,
         .option = "--centre-top",
         .offOption = "--no-centre-top",
         .help = "centre the topmost picture (default: {default})",
         .helpJapanese = "一番上の画像を中央に置く (既定値: {default})",
         .helpPosition = 13,
         .control = "centreTopCheck"},
        {.id = SettingId::kPictureLimit,
         .kind = SettingKind::kUnsigned,
         .configKey = "使用枚数制限",
         .unsignedField = &WallpaperSettings::pictureLimit,
         .defaultValue = 100,
         .ranged = true,
         .minimum = 1,
         .maximum = 255,
         .option = "--limit",
         .valueName = "N",
         .help = "most pictures on one wallpaper, {range} (default: {default})",
         .helpJapanese = "一枚の壁紙に置く画像の最大数、{range} (既定値: {default})",
         .helpPosition = 6,
         .control = "pictureLimitEdit"},
        {.id = SettingId::kDetailedSettings,
         .kind = SettingKind::kFlag,
         .configKey = "詳細設定を使用する",
         .flagField = &WallpaperSettings::detailedSettings,
         .defaultValue = 0,
         .control = "detailedSettingsCheck"},
        {.id = SettingId::kFit,
         .kind = SettingKind::kUnsigned,
         .configKey = "画面に収める割合",
         .unsignedField = &WallpaperSettings::fitPercent,
         .defaultValue = 0,  // off
         .ranged = true,
         .minimum = 5,
         .maximum = 100,
         .option = "--fit",
         .offOption = "--no-fit",
         .valueName = "P",
         .help = "shrink each picture to fit P % of the wallpaper's width and height, keeping "
                 "its shape, in place of --shrink; for large photos of mixed sizes, P {range} "
                 "(default: {default})",
         .helpJapanese =
             "各画像を縦横比を保って壁紙の幅と高さの P % に収まるよう縮小 (--shrink "
             "の代わり)、大きさのまちまちな大きい写真向け、P {range} (既定値: {default})",
         .helpPosition = 14,
         .control = "fitPercentEdit"},
        // The window's own: the command line sets wallpapers with --set-wallpaper instead.
        {.id = SettingId::kSetWallpaper,
         .kind = SettingKind::kFlag,
         .configKey = "壁紙をデスクトップに設定",
         .flagField = &WallpaperSettings::setWallpaper,
         .defaultValue = 0,
         .help = "set the last wallpaper as the desktop background (window only)",
         .helpJapanese = "作成した壁紙をデスクトップに設定する (ウィンドウのみ)",
         .control = "setWallpaperCheck"},
        // tilora-cli's own: the window removes no wallpaper.
        {.id = SettingId::kKeep,
         .kind = SettingKind::kUnsigned,
         .configKey = "残す壁紙の枚数",
         .unsignedField = &WallpaperSettings::keepCount,
         .defaultValue = 0,  // keep all
         .ranged = true,
         .minimum = 0,
         .maximum = 100000,
         .option = "--keep",
         .valueName = "N",
         .help = "after the run, remove the oldest wallpapers in the output folder beyond the "
                 "newest N; 0 keeps all, N {range} (default: {default})",
         .helpJapanese = "実行後、保存フォルダの壁紙を新しい N 枚だけ残して古いものを削除、"
                         "0 ですべて残す、N {range} (既定値: {default})",
         .helpPosition = 15},
    }};

// The row of |id| (which must not be kNoSetting).
constexpr const SettingRow& RowOf(SettingId id) {
  return SettingTable[static_cast<std::size_t>(id)];
}

// Each row sits at its own id.
constexpr bool RowsSitAtTheirIds() {
  for (std::size_t i = 0; i < SettingTable.size(); ++i) {
    if (static_cast<std::size_t>(SettingTable[i].id) != i) return false;
  }
  return true;
}
static_assert(RowsSitAtTheirIds(), "SettingTable rows must follow the order of SettingId");

// The keys of the [config] section: one for each row, two for the tone.
inline constexpr std::size_t kConfigKeyCount = [] {
  std::size_t count = 0;
  for (const SettingRow& row : SettingTable) count += row.sepiaConfigKey != nullptr ? 2 : 1;
  return count;
}();

// Whether |text| is the names of FormatTable in order, in lower case, each after a "|" but the
// first (--format takes them in any case, and each format's file extension too).
constexpr bool NamesEveryFormat(std::string_view text) {
  for (std::size_t index = 0; index < FormatTable.size(); ++index) {
    if (index > 0) {
      if (text.empty() || text.front() != '|') return false;
      text.remove_prefix(1);
    }
    const std::string_view name = FormatTable[index].name;
    if (text.size() < name.size()) return false;
    for (std::size_t at = 0; at < name.size(); ++at) {
      const char lower = name[at] >= 'A' && name[at] <= 'Z' ? name[at] - 'A' + 'a' : name[at];
      if (text[at] != lower) return false;
    }
    text.remove_prefix(name.size());
  }
  return text.empty();
}
static_assert(NamesEveryFormat(RowOf(SettingId::kFormat).valueName),
              "--format's value name lists FormatTable");

// The range of a whole-number setting, as the window's 32-bit number boxes compare it.
struct IntegerRange {
  std::int32_t minimum;
  std::int32_t maximum;
};

constexpr IntegerRange IntegerRangeOf(SettingId id) {
  return {static_cast<std::int32_t>(RowOf(id).minimum),
          static_cast<std::int32_t>(RowOf(id).maximum)};
}

// The value ranges the window enforces, taken from the table.
inline constexpr std::int32_t kMinCount = IntegerRangeOf(SettingId::kCount).minimum;
inline constexpr std::int32_t kMaxCount = IntegerRangeOf(SettingId::kCount).maximum;
inline constexpr std::int32_t kMinPictureLimit = IntegerRangeOf(SettingId::kPictureLimit).minimum;
inline constexpr std::int32_t kMaxPictureLimit = IntegerRangeOf(SettingId::kPictureLimit).maximum;
inline constexpr std::int32_t kMinSize = IntegerRangeOf(SettingId::kWidth).minimum;
inline constexpr std::int32_t kMaxSize = IntegerRangeOf(SettingId::kWidth).maximum;
inline constexpr std::int32_t kMinFrameWidth = IntegerRangeOf(SettingId::kFrameWidth).minimum;
inline constexpr std::int32_t kMaxFrameWidth = IntegerRangeOf(SettingId::kFrameWidth).maximum;
inline constexpr std::int32_t kMinShadowDistance =
    IntegerRangeOf(SettingId::kShadowDistance).minimum;
inline constexpr std::int32_t kMaxShadowDistance =
    IntegerRangeOf(SettingId::kShadowDistance).maximum;
static_assert(RowOf(SettingId::kShrinkRatio).minimum == kMinShrinkRatio);

// The tone two stored flags give: sepia wins over grey.
constexpr Tone ToneFromFlags(bool grey, bool sepia) {
  return sepia ? Tone::kSepia : grey ? Tone::kGrey : Tone::kNone;
}

// The FormatTable row whose name or file extension is |name|, ASCII letters compared
// case-insensitively ("png" is PNG, "jpg" JPEG). Returns nothing when no row matches.
std::optional<std::int32_t> FormatIndexOfName(std::string_view name);

// Sets the field of |row| in *settings to the row's default.
void SetToDefault(const SettingRow& row, WallpaperSettings* settings);

}  // namespace tilora
