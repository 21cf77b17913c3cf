// The command-line program's message table: every text it writes for its user, in one place, in
// Japanese (the default) and English.
//
// Each message is one row of the table in messages.cc holding both texts; a new message is a
// CliMessage value here and its row there, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "generate/folder_check.h"
#include "generate/run.h"

namespace tilora {

// ---- Language ----------------------------------------------------------------------------------

enum class Language {
  kJapanese,  // the default
  kEnglish,
};

// The language of a locale environment: the first of |lcAll|, |lcMessages|, |lang| that is set
// and not empty decides; English when it names an "en" locale ("en", "en_US.UTF-8", "en@..."),
// Japanese otherwise (also "C", "POSIX" and nothing set). nullptr stands for an unset variable.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The program's language, from LC_ALL, LC_MESSAGES and LANG as read at the first call.
Language CliLanguage();

// ---- The messages ------------------------------------------------------------------------------

enum class CliMessage {
  // Option errors and usage
  kUnexpectedArgument,  // an argument that is no option
  kUnknownOption,
  kMissingValue,      // an option that takes a value came last
  kUnwantedValue,     // "--name=VALUE" for an option without value
  kNotAWholeNumber,   // the value is not a whole number within the range
  kNotASize,          // the value is not "WxH" with both sides within the range
  kNotAFactor,        // the value is not a decimal number within the range
  kNotOneOf,          // the value is none of the choices
  kNotAFilePath,      // an empty file path
  kNotAFolderPath,    // an empty folder path
  kConfigUnreadable,  // the settings file named by an option cannot be read
  kTryHelp,           // the line that follows a usage error
  // Run reports
  kSourceMissing,
  kSourceNotAFolder,
  kOutputMissing,
  kOutputNotAFolder,
  kUnusableSize,          // {width}, {height}
  kNoMemoryForWallpaper,  // {bytes}
  kSearching,             // {count}
  kDrawingSlot,           // {wallpaper}, {slot}, {slots}
  kCannotWrite,           // {path}: {reason}
  kCannotWriteAny,        // a wallpaper without a path: {reason}
  kNoOutputFormat,        // the reason when no format matched: row {value}
  // Reasons: why an operation failed ({value}: the detail of the failure)
  kReasonNone,
  kReasonInvalidValue,
  kReasonNotFound,
  kReasonNotAFolder,
  kReasonPermissionDenied,
  kReasonIoError,
  kReasonNoSpace,
  kReasonNoMemory,
  kReasonTooLarge,
  kReasonCorrupt,
  kReasonUnsupported,
  kReasonExists,
  kReasonFailed,
  kReasonNamedFailed,
  // --help
  kHelpUsage,
  kHelpAbout,
  kHelpConfig,
  kHelpSeed,
  kHelpBackgroundDir,
  kHelpQuiet,
  kHelpHelp,
  kHelpOverrides,
  kHelpExitStatus,
  kValueOn,  // a flag's default that is on
  kValueOff,
  kValueNone,  // a folder left empty
  kCount,      // not a message: the number of them
};

// The words a message is filled in with; each message uses the ones it names in braces.
struct CliMessageArguments {
  std::string option;   // "--count"
  std::string value;    // the value or argument as given
  std::string minimum;  // the range, as --help writes it
  std::string maximum;
  std::string choices;  // "BMP, JPEG, PNG, GIF"
  std::string path;
  std::string reason;
  std::string width, height, bytes, count, wallpaper, slot, slots;
};

// One row of the table: a message and its two texts, "{name}" standing for an argument.
struct CliMessageTexts {
  CliMessage message;
  const char* japanese;
  const char* english;
};

// The row of |message|, nullptr for kCount.
const CliMessageTexts* CliMessageRow(CliMessage message);

// The text of |message| in |language| filled in from |arguments|, without the program's name or
// a line end. Never fails.
std::string CliMessageText(CliMessage message, const CliMessageArguments& arguments,
                           Language language = CliLanguage());

// ---- Run reports: what a generation run tells, as the program writes it on stderr ----------
// The Japanese texts are those of the window program, so that both read alike. The program's
// name and the line end are added by the writer, not here.

// The folder-check failure |problem| ("対象フォルダで指定したディレクトリがありません", ...).
std::string FolderProblemText(FolderProblem problem, Language language = CliLanguage());

// A failure before the first wallpaper: "壁紙のサイズ W×H では作成できません" for
// kUnusableSize, "壁紙のためのメモリ (N バイト) を確保できません" for kNoMemory.
std::string RunFailureText(RunFailure failure, const RunFailureValues& values,
                           Language language = CliLanguage());

// The progress line of a search entering a folder: "画像を検索中  N枚".
std::string SearchingText(std::size_t filesFound, Language language = CliLanguage());

// The progress line of a slot: "I枚目の壁紙を作成中  (K / M)".
std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slots,
                            Language language = CliLanguage());

// Why an operation failed, in a few words: in English the system's text for a system error,
// otherwise (and always in Japanese) one for the error kind ("out of memory", ...).
std::string FailureReasonText(const Status& status, Language language = CliLanguage());

// A wallpaper that was not written: "cannot write PATH: REASON" ("a wallpaper" for an empty
// path, "no output format at row N" as the reason when no format matched).
std::string SaveFailedText(const std::string& path, const Status& status,
                           Language language = CliLanguage());

// ---- End of the run reports -----------------------------------------------------------------

}  // namespace tilora
