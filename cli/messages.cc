// The command-line program's message table.

#include "cli/messages.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace tilora {
namespace {

using M = CliMessage;

// Every message once, in the order of CliMessage: its Japanese text, then its English text.
// "{option}", "{value}", "{minimum}", "{maximum}", "{choices}", "{path}", "{reason}",
// "{width}", "{height}", "{bytes}", "{count}", "{wallpaper}", "{slot}" and "{slots}" are filled
// in from CliMessageArguments.
constexpr CliMessageTexts kMessageTable[] = {
    // Option errors and usage
    {M::kUnexpectedArgument, "余分な引数 '{value}' があります", "unexpected argument '{value}'"},
    {M::kUnknownOption, "'{option}' というオプションはありません", "unknown option '{option}'"},
    {M::kMissingValue, "{option} には値を指定してください", "{option} needs a value"},
    {M::kUnwantedValue, "{option} には値を指定できません", "{option} takes no value"},
    {M::kNotAWholeNumber,
     "{option}: '{value}' は {minimum} から {maximum} までの整数ではありません",
     "{option}: '{value}' is not a whole number from {minimum} to {maximum}"},
    {M::kNotASize,
     "{option}: '{value}' は各辺 {minimum} から {maximum} までのサイズ (横x縦) ではありません",
     "{option}: '{value}' is not a size WxH with each side from {minimum} to {maximum}"},
    {M::kNotAFactor, "{option}: '{value}' は {minimum} から {maximum} までの倍率ではありません",
     "{option}: '{value}' is not a factor from {minimum} to {maximum}"},
    {M::kNotOneOf, "{option}: '{value}' は {choices} のどれでもありません",
     "{option}: '{value}' is not one of {choices}"},
    {M::kNotAFilePath, "{option}: '{value}' はファイルのパスではありません",
     "{option}: '{value}' is not a file path"},
    {M::kNotAFolderPath, "{option}: '{value}' はフォルダのパスではありません",
     "{option}: '{value}' is not a folder path"},
    {M::kConfigUnreadable, "{option}: '{value}' を読み込めません",
     "{option}: cannot read '{value}'"},
    {M::kTryHelp, "使い方は 'tilora-cli --help' で表示できます。", "Try 'tilora-cli --help'."},
    // Run reports
    {M::kSourceMissing, "対象フォルダで指定したディレクトリがありません",
     "the source folder does not exist"},
    {M::kSourceNotAFolder, "対象フォルダの指定先はディレクトリではありません",
     "the source folder is not a folder"},
    {M::kOutputMissing, "保存フォルダで指定したディレクトリがありません",
     "the output folder does not exist"},
    {M::kOutputNotAFolder, "保存フォルダの指定先はディレクトリではありません",
     "the output folder is not a folder"},
    {M::kUnusableSize, "壁紙のサイズ {width}×{height} では作成できません",
     "cannot make wallpapers of {width}×{height}"},
    {M::kNoMemoryForWallpaper, "壁紙のためのメモリ ({bytes} バイト) を確保できません",
     "cannot allocate the memory for a wallpaper ({bytes} bytes)"},
    {M::kSearching, "画像を検索中  {count}枚", "Searching pictures  {count}"},
    {M::kDrawingSlot, "{wallpaper}枚目の壁紙を作成中  ({slot} / {slots})",
     "Making wallpaper {wallpaper}  ({slot} / {slots})"},
    {M::kCannotWrite, "{path} を保存できません: {reason}", "cannot write {path}: {reason}"},
    {M::kCannotWriteAny, "壁紙を保存できません: {reason}", "cannot write a wallpaper: {reason}"},
    {M::kNoOutputFormat, "{value} 番の保存形式はありません", "no output format at row {value}"},
    // Reasons
    {M::kReasonNone, "エラーはありません", "no error"},
    {M::kReasonInvalidValue, "不正な値 {value} です", "invalid value {value}"},
    {M::kReasonNotFound, "ファイルまたはディレクトリがありません", "not found"},
    {M::kReasonNotAFolder, "ディレクトリではありません", "not a folder"},
    {M::kReasonPermissionDenied, "アクセスが許可されていません", "permission denied"},
    {M::kReasonIoError, "入出力エラーです", "input/output error"},
    {M::kReasonNoSpace, "ディスクの空きが足りません", "no space left on device"},
    {M::kReasonNoMemory, "メモリが足りません", "out of memory"},
    {M::kReasonTooLarge, "{value} には大きすぎる画像です", "picture too large for {value}"},
    {M::kReasonCorrupt, "{value} のデータが壊れています", "corrupt {value} data"},
    {M::kReasonUnsupported, "{value} では扱えません", "unsupported by {value}"},
    {M::kReasonExists, "既に存在します", "already exists"},
    {M::kReasonFailed, "失敗しました", "failed"},
    {M::kReasonNamedFailed, "{value} に失敗しました", "{value} failed"},
    // --help
    {M::kHelpUsage,
     "使い方: tilora-cli [--config PATH] [--seed N] [--background-dir DIR] [変更] [--quiet]\n",
     "Usage: tilora-cli [--config PATH] [--seed N] [--background-dir DIR] [overrides] "
     "[--quiet]\n"},
    {M::kHelpAbout,
     "画像のフォルダからコラージュ壁紙を作成します。設定はウィンドウ版と同じ config.ini\n"
     "から読み、下の変更で上書きします。保存した壁紙のパスを一行ずつ表示し、\n"
     "進み具合は標準エラー出力に表示します。\n",
     "Makes collage wallpapers from a folder of pictures with the settings of the window\n"
     "program's config.ini, changed by the overrides below, and prints the path of each\n"
     "wallpaper written. Progress goes to stderr.\n"},
    {M::kHelpConfig,
     "読み込む設定ファイル (既定値: 設定フォルダの config.ini、\n"
     "既定のファイルがなければ下の既定値)。書き込みはしません",
     "settings to read (default: config.ini of the settings folder;\n"
     "a missing default file gives the defaults below); never written"},
    {M::kHelpSeed,
     "現在時刻の代わりに N (0..4294967295) で両方の乱数を初期化します。\n"
     "同じ N と設定からは同じ壁紙ができます",
     "seed both random generators with N, 0..4294967295, instead of\n"
     "the current time: the same N and settings give the same wallpapers"},
    {M::kHelpBackgroundDir, "back.* の背景画像を探すフォルダ (既定値: 設定フォルダ)",
     "folder searched for back.* pictures (default: the settings folder)"},
    {M::kHelpQuiet, "進み具合を表示しません", "no progress on stderr"},
    {M::kHelpHelp, "この説明を表示して終了します", "show this text and exit"},
    {M::kHelpOverrides, "変更 (既定値: 設定ファイルの値、なければ表示の値):\n",
     "Overrides (default: the value in the settings file, else the one shown):\n"},
    {M::kHelpExitStatus,
     "終了ステータス: 0 すべての壁紙を保存した。1 保存できない壁紙があった (理由とともに\n"
     "標準エラー出力に表示)。2 使い方の誤り、または使えないフォルダ。\n",
     "Exit status: 0 every wallpaper written; 1 a wallpaper could not be written (each is\n"
     "named on stderr with the reason); 2 a usage error or a folder that cannot be used.\n"},
    {M::kValueOn, "オン", "on"},
    {M::kValueOff, "オフ", "off"},
    {M::kValueNone, "なし", "none"},
};

constexpr bool TableInOrder() {
  for (std::size_t index = 0; index < std::size(kMessageTable); ++index) {
    if (static_cast<std::size_t>(kMessageTable[index].message) != index) return false;
  }
  return std::size(kMessageTable) == static_cast<std::size_t>(CliMessage::kCount);
}
static_assert(TableInOrder(), "kMessageTable lists each CliMessage once, in order");

// Whether |locale| names an English one: "en" alone or followed by "_", "." or "@".
bool IsEnglish(std::string_view locale) {
  return locale.substr(0, 2) == "en" &&
         (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@');
}

std::string Number(std::uint64_t value) { return std::to_string(value); }

// The reason message of a failure of |kind|.
CliMessage ReasonOf(ErrorKind kind, bool hasDetail) {
  switch (kind) {
    case ErrorKind::kNone:
      return M::kReasonNone;
    case ErrorKind::kInvalidArgument:
      return M::kReasonInvalidValue;
    case ErrorKind::kNotFound:
      return M::kReasonNotFound;
    case ErrorKind::kNotAFolder:
      return M::kReasonNotAFolder;
    case ErrorKind::kPermissionDenied:
      return M::kReasonPermissionDenied;
    case ErrorKind::kIoError:
      return M::kReasonIoError;
    case ErrorKind::kNoMemory:
      return M::kReasonNoMemory;
    case ErrorKind::kTooLarge:
      return M::kReasonTooLarge;
    case ErrorKind::kCorrupt:
      return M::kReasonCorrupt;
    case ErrorKind::kUnsupported:
      return M::kReasonUnsupported;
    case ErrorKind::kExists:
      return M::kReasonExists;
    case ErrorKind::kOther:
      return hasDetail ? M::kReasonNamedFailed : M::kReasonFailed;
  }
  return M::kReasonFailed;
}

CliMessageArguments WithValue(std::string value) {
  CliMessageArguments arguments;
  arguments.value = std::move(value);
  return arguments;
}

}  // namespace

Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* locale : {lcAll, lcMessages, lang}) {
    if (locale != nullptr && *locale != '\0') {
      return IsEnglish(locale) ? Language::kEnglish : Language::kJapanese;
    }
  }
  return Language::kJapanese;
}

Language CliLanguage() {
  static const Language language =
      LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  return language;
}

const CliMessageTexts* CliMessageRow(CliMessage message) {
  const auto index = static_cast<std::size_t>(message);
  return index < std::size(kMessageTable) ? &kMessageTable[index] : nullptr;
}

std::string CliMessageText(CliMessage message, const CliMessageArguments& arguments,
                           Language language) {
  const CliMessageTexts* row = CliMessageRow(message);
  if (row == nullptr) return {};
  const std::string_view pattern = language == Language::kEnglish ? row->english : row->japanese;
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"{option}", &arguments.option},   {"{value}", &arguments.value},
      {"{minimum}", &arguments.minimum}, {"{maximum}", &arguments.maximum},
      {"{choices}", &arguments.choices}, {"{path}", &arguments.path},
      {"{reason}", &arguments.reason},   {"{width}", &arguments.width},
      {"{height}", &arguments.height},   {"{bytes}", &arguments.bytes},
      {"{count}", &arguments.count},     {"{wallpaper}", &arguments.wallpaper},
      {"{slot}", &arguments.slot},       {"{slots}", &arguments.slots},
  };
  std::string text;
  std::size_t at = 0;
  while (at < pattern.size()) {
    bool filled = false;
    if (pattern[at] == '{') {
      for (const auto& [name, value] : fields) {
        if (pattern.substr(at, name.size()) == name) {
          text += *value;
          at += name.size();
          filled = true;
          break;
        }
      }
    }
    if (!filled) text += pattern[at++];
  }
  return text;
}

// ---- Run reports ------------------------------------------------------------------------------

std::string FolderProblemText(FolderProblem problem, Language language) {
  switch (problem) {
    case FolderProblem::kSourceMissing:
      return CliMessageText(M::kSourceMissing, {}, language);
    case FolderProblem::kSourceNotAFolder:
      return CliMessageText(M::kSourceNotAFolder, {}, language);
    case FolderProblem::kOutputMissing:
      return CliMessageText(M::kOutputMissing, {}, language);
    case FolderProblem::kOutputNotAFolder:
      return CliMessageText(M::kOutputNotAFolder, {}, language);
  }
  return "";
}

std::string RunFailureText(RunFailure failure, const RunFailureValues& values, Language language) {
  CliMessageArguments arguments;
  if (failure == RunFailure::kUnusableSize) {
    arguments.width = Number(values.width);
    arguments.height = Number(values.height);
    return CliMessageText(M::kUnusableSize, arguments, language);
  }
  arguments.bytes = Number(values.bytes);
  return CliMessageText(M::kNoMemoryForWallpaper, arguments, language);
}

std::string SearchingText(std::size_t filesFound, Language language) {
  CliMessageArguments arguments;
  arguments.count = Number(filesFound);
  return CliMessageText(M::kSearching, arguments, language);
}

std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slots,
                            Language language) {
  CliMessageArguments arguments;
  arguments.wallpaper = Number(wallpaper);
  arguments.slot = Number(slot);
  arguments.slots = Number(slots);
  return CliMessageText(M::kDrawingSlot, arguments, language);
}

std::string FailureReasonText(const Status& status, Language language) {
  const int error = status.systemError();
  if (error != 0) {
    if (language == Language::kEnglish) return std::strerror(error);
    if (error == ENOSPC) return CliMessageText(M::kReasonNoSpace, {}, language);
  }
  const CliMessage reason = ReasonOf(status.kind(), !status.detail().empty());
  return CliMessageText(reason, WithValue(status.detail()), language);
}

std::string SaveFailedText(const std::string& path, const Status& status, Language language) {
  CliMessageArguments arguments;
  arguments.path = path;
  // An empty path with an argument refused: the settings named no output format (the detail
  // holds the row).
  arguments.reason = path.empty() && status.kind() == ErrorKind::kInvalidArgument
                         ? CliMessageText(M::kNoOutputFormat, WithValue(status.detail()), language)
                         : FailureReasonText(status, language);
  return CliMessageText(path.empty() ? M::kCannotWriteAny : M::kCannotWrite, arguments, language);
}

// ---- End of the run reports -------------------------------------------------------------------

}  // namespace tilora
