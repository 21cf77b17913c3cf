// The command-line program's message table: every text it writes for its user, in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "generate/folder_check.h"
#include "generate/run.h"

namespace tilora {

// ---- Option errors and usage ----------------------------------------------------------------

enum class CliMessage {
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
  kConfigIsAFolder,   // --config names a folder
  kFolderUnreadable,  // a folder to read (pictures, backgrounds) cannot be listed
  kFolderMissing,     // a folder named by an option is not there or no folder
  kFolderUnwritable,  // the output folder does not take a new file
  kVersion,           // the --version line
};

// The words a message is filled in with; each message uses the ones it names.
struct CliMessageArguments {
  std::string option;   // "--count"
  std::string value;    // the value or argument as given
  std::string minimum;  // the range, as --help writes it
  std::string maximum;
  std::string choices;  // "BMP, JPEG, PNG, GIF"
  std::string reason;   // why, in the system's words ("Permission denied")
};

// The English text of |message| filled in from |arguments|, without the program's name or a
// line end. Never fails.
std::string CliMessageText(CliMessage message, const CliMessageArguments& arguments);


// ---- Run reports: what a generation run tells, as the program writes it on stderr ----------
// The texts are those of the window program, so that both read alike. The program's name and
// the line end are added by the writer, not here.

// The folder-check failure |problem| ("対象フォルダで指定したディレクトリがありません", ...).
std::string FolderProblemText(FolderProblem problem);

// A failure before the first wallpaper: "壁紙のサイズ W×H では作成できません" for
// kUnusableSize, "壁紙のためのメモリ (N バイト) を確保できません" for kNoMemory.
std::string RunFailureText(RunFailure failure, const RunFailureValues& values);

// The progress line of a search entering a folder: "画像を検索中  N枚".
std::string SearchingText(std::size_t filesFound);

// The progress line of a slot: "I枚目の壁紙を作成中  (K / M)".
std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slots);

// Why an operation failed, in a few words: the system's text for a system error, otherwise one
// for the error kind ("out of memory", "picture too large for gif", ...).
std::string FailureReasonText(const Status& status);

// A wallpaper that was not written: "cannot write PATH: REASON" ("a wallpaper" for an empty
// path, "no output format at row N" as the reason when no format matched).
std::string SaveFailedText(const std::string& path, const Status& status);

// After the pictures' search: "found F files, P of them pictures" and, when files of kinds the
// program cannot read were among them, "; skipped N HEIC, M WebP (kinds tilora-cli cannot read)".
// |skipped| pairs a kind's name with its count, in the order to show.
std::string SearchSummaryText(std::size_t files, std::size_t pictures,
                              const std::vector<std::pair<std::string, std::size_t>>& skipped);

// The warning of a run in which no picture loaded at all.
std::string NoPictureLoadedText();

// Standard output did not take the paths: "cannot write to standard output: REASON".
std::string StandardOutputFailedText(int error);

// The progress line of a wallpaper begun, written once per wallpaper off a terminal:
// "I枚目の壁紙を作成中  (全N枚)".
std::string WallpaperBegunText(std::uint64_t wallpaper, std::uint64_t wallpapers);

// Picture kinds by file name extension, with the name shown for them and the name a codec of
// the image library gives that kind ("heif"): kinds without such a codec are the ones the
// program cannot read, which the search summary names.
struct PictureKindName {
  const char* shown;       // "HEIC"
  const char* codecName;   // the codec that would read it
  const char* extensions;  // lower case, separated by blanks: "heic heif hif"
};
const std::vector<PictureKindName>& PictureKindNames();

// ---- End of the run reports -----------------------------------------------------------------

}  // namespace tilora
