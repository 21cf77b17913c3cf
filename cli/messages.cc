// The command-line program's message table.

#include "cli/messages.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace tilora {
namespace {

// Each message's text: {option}, {value}, {minimum}, {maximum} and {choices} are filled in.
std::string_view Template(CliMessage message) {
  switch (message) {
    case CliMessage::kUnexpectedArgument:
      return "unexpected argument '{value}'";
    case CliMessage::kUnknownOption:
      return "unknown option '{option}'";
    case CliMessage::kMissingValue:
      return "{option} needs a value";
    case CliMessage::kUnwantedValue:
      return "{option} takes no value";
    case CliMessage::kNotAWholeNumber:
      return "{option}: '{value}' is not a whole number from {minimum} to {maximum}";
    case CliMessage::kNotASize:
      return "{option}: '{value}' is not a size WxH with each side from {minimum} to {maximum}";
    case CliMessage::kNotAFactor:
      return "{option}: '{value}' is not a factor from {minimum} to {maximum}";
    case CliMessage::kNotOneOf:
      return "{option}: '{value}' is not one of {choices}";
    case CliMessage::kNotAFilePath:
      return "{option}: '{value}' is not a file path";
    case CliMessage::kNotAFolderPath:
      return "{option}: '{value}' is not a folder path";
    case CliMessage::kConfigUnreadable:
      return "{option}: cannot read '{value}': {reason}";
    case CliMessage::kTryHelp:
      return "Try 'tilora-cli --help'.";
    case CliMessage::kConfigIsAFolder:
      return "{option}: '{value}' is a folder, not a settings file";
    case CliMessage::kFolderUnreadable:
      return "{option}: cannot read the folder '{value}': {reason}";
    case CliMessage::kFolderMissing:
      return "{option}: '{value}' is no folder: {reason}";
    case CliMessage::kFolderUnwritable:
      return "{option}: cannot write into the folder '{value}': {reason}";
    case CliMessage::kVersion:
      return "tilora-cli {value}";
  }
  return {};
}

}  // namespace

std::string CliMessageText(CliMessage message, const CliMessageArguments& arguments) {
  const std::string_view pattern = Template(message);
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"{option}", &arguments.option},   {"{value}", &arguments.value},
      {"{minimum}", &arguments.minimum}, {"{maximum}", &arguments.maximum},
      {"{choices}", &arguments.choices}, {"{reason}", &arguments.reason},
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

std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slots) {
  char text[128];
  std::snprintf(text, sizeof text, "%llu枚目の壁紙を作成中  (%llu / %llu)",
                static_cast<unsigned long long>(wallpaper), static_cast<unsigned long long>(slot),
                static_cast<unsigned long long>(slots));
  return text;
}

std::string FailureReasonText(const Status& status) {
  if (status.systemError() != 0) return std::strerror(status.systemError());
  switch (status.kind()) {
    case ErrorKind::kNone: return "no error";
    case ErrorKind::kInvalidArgument: return "invalid value " + status.detail();
    case ErrorKind::kNotFound: return "not found";
    case ErrorKind::kNotAFolder: return "not a folder";
    case ErrorKind::kPermissionDenied: return "permission denied";
    case ErrorKind::kIoError: return "input/output error";
    case ErrorKind::kNoMemory: return "out of memory";
    case ErrorKind::kTooLarge: return "picture too large for " + status.detail();
    case ErrorKind::kCorrupt: return "corrupt " + status.detail() + " data";
    case ErrorKind::kUnsupported: return "unsupported by " + status.detail();
    case ErrorKind::kExists: return "already exists";
    case ErrorKind::kOther: return status.detail().empty() ? "failed" : status.detail() + " failed";
  }
  return "failed";
}

std::string SaveFailedText(const std::string& path, const Status& status) {
  // An empty path with an argument refused: the settings named no output format (the detail
  // holds the row).
  const std::string reason = path.empty() && status.kind() == ErrorKind::kInvalidArgument
                                 ? "no output format at row " + status.detail()
                                 : FailureReasonText(status);
  return "cannot write " + (path.empty() ? std::string("a wallpaper") : path) + ": " + reason;
}

std::string SearchSummaryText(std::size_t files, std::size_t pictures,
                              const std::vector<std::pair<std::string, std::size_t>>& skipped) {
  std::string text = "found " + std::to_string(files) + (files == 1 ? " file, " : " files, ") +
                     std::to_string(pictures) + " of them " +
                     (pictures == 1 ? "a picture" : "pictures");
  if (!skipped.empty()) {
    text += "; skipped ";
    for (std::size_t i = 0; i < skipped.size(); ++i) {
      if (i > 0) text += ", ";
      text += std::to_string(skipped[i].second) + " " + skipped[i].first;
    }
    text += " (kinds tilora-cli cannot read)";
  }
  return text;
}

std::string NoPictureLoadedText() {
  return "warning: no picture could be loaded; the wallpapers show the background alone";
}

std::string StandardOutputFailedText(int error) {
  return std::string("cannot write to standard output: ") + std::strerror(error);
}

std::string WallpaperBegunText(std::uint64_t wallpaper, std::uint64_t wallpapers) {
  char text[128];
  std::snprintf(text, sizeof text, "%llu枚目の壁紙を作成中  (全%llu枚)",
                static_cast<unsigned long long>(wallpaper),
                static_cast<unsigned long long>(wallpapers));
  return text;
}

const std::vector<PictureKindName>& PictureKindNames() {
  static const std::vector<PictureKindName> kinds = {
      {"BMP", "bmp", "bmp dib"},
      {"JPEG", "jpeg", "jpg jpeg jpe jfif"},
      {"PNG", "png", "png"},
      {"GIF", "gif", "gif"},
      {"WebP", "webp", "webp"},
      {"HEIC", "heif", "heic heif hif"},
      {"AVIF", "heif", "avif"},
      {"TIFF", "tiff", "tif tiff"},
      {"JPEG XL", "jxl", "jxl"},
      {"JPEG 2000", "jpeg2000", "jp2 j2k jpf jpx"},
      {"camera raw", "raw", "dng cr2 cr3 nef arw raf orf rw2 pef srw"},
      {"Photoshop", "psd", "psd"},
      {"SVG", "svg", "svg svgz"},
      {"ICO", "ico", "ico"},
  };
  return kinds;
}

// ---- End of the run reports -------------------------------------------------------------------

}  // namespace tilora
