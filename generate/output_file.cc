// Output naming and saving.

#include "generate/output_file.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "base/file_util.h"
#include "generate/wallpaper_record.h"

namespace tilora {

std::string MakeTimeStamp(std::int64_t time) {
  if (time < std::numeric_limits<std::time_t>::min() ||
      time > std::numeric_limits<std::time_t>::max()) {
    return "";
  }
  const std::time_t seconds = static_cast<std::time_t>(time);
  std::tm local;
  if (::localtime_r(&seconds, &local) == nullptr) return "";
  char text[128];
  const std::size_t length = std::strftime(text, sizeof text, "/%y%m%d_%H%M%S_", &local);
  return std::string(text, length);
}

namespace {

// Wallpapers in a lossy format are saved at the best quality.
constexpr int kSaveQuality = 100;

// The row for the format list's entry |formatIndex|, or nullptr when there is none.
const FormatRow* FindFormat(std::int32_t formatIndex) {
  if (formatIndex < 0 || formatIndex >= static_cast<std::int32_t>(FormatTable.size())) {
    return nullptr;
  }
  return &FormatTable[static_cast<std::size_t>(formatIndex)];
}

std::string PathFor(const std::string& outputFolder, const FormatRow& format,
                    std::int64_t runStartTime, std::uint32_t serial) {
  const std::string stamp = MakeTimeStamp(runStartTime);
  const char* extension = ImgSaveExtension(format.kind);
  char name[32];
  std::snprintf(name, sizeof name, "%03u.%s", serial, extension == nullptr ? "" : extension);
  // The stamp opens with its "/"; a time with no local date leaves the serial alone in the folder.
  return JoinPath(outputFolder, (stamp.empty() ? "" : stamp.substr(1)) + name);
}

}  // namespace

std::string WallpaperPath(const std::string& outputFolder, std::int32_t formatIndex,
                          std::int64_t runStartTime, std::uint32_t serial) {
  const FormatRow* format = FindFormat(formatIndex);
  if (format == nullptr) return "";
  return PathFor(outputFolder, *format, runStartTime, serial);
}

bool IsWallpaperFileName(std::string_view name) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Takes |count| digits or more (at least |count|, at most |most|) from the front of |rest|.
  auto takeDigits = [&](std::string_view* rest, std::size_t count, std::size_t most) {
    std::size_t taken = 0;
    while (taken < rest->size() && taken < most && isDigit((*rest)[taken])) ++taken;
    if (taken < count) return false;
    rest->remove_prefix(taken);
    return true;
  };
  auto take = [](std::string_view* rest, char c) {
    if (rest->empty() || rest->front() != c) return false;
    rest->remove_prefix(1);
    return true;
  };
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view extension = name.substr(dot);
  bool known = false;
  for (const FormatRow& format : FormatTable) {
    const char* written = ImgSaveExtension(format.kind);
    known = known || (written != nullptr && extension.substr(1) == written);
  }
  if (!known) return false;
  std::string_view rest = name.substr(0, dot);
  if (!takeDigits(&rest, 6, 6) || !take(&rest, '_') || !takeDigits(&rest, 6, 6) ||
      !take(&rest, '_') || !takeDigits(&rest, 3, rest.size())) {
    return false;
  }
  if (!rest.empty() && rest.front() == '_') {
    rest.remove_prefix(1);
    if (!takeDigits(&rest, 1, rest.size())) return false;
  }
  if (rest.empty()) return true;
  if (!take(&rest, '-') || rest.empty()) return false;
  for (const char c : rest) {
    const bool allowed = isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         c == '.' || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

SaveResult SaveWallpaper(ImageHandle image, std::int64_t runStartTime, std::uint32_t serial,
                         const WallpaperSettings& settings, const std::string& recordFolder) {
  SaveResult result;
  const FormatRow* format = FindFormat(settings.formatIndex);
  if (format == nullptr) {
    result.status =
        Status::Error(ErrorKind::kInvalidArgument, std::to_string(settings.formatIndex));
    return result;
  }
  const std::string path = PathFor(settings.outputFolder, *format, runStartTime, serial);
  result.status = ImgSave(format->kind, path, image, kSaveQuality, &result.path);
  if (!result.status.ok()) {
    result.path = path;
  } else {
    // Only a file in the record is ever the program's to remove or to leave out of a search. A
    // record that cannot be written leaves the file unknown, so never removed: the save stands.
    static_cast<void>(WallpaperRecord(recordFolder).Add(result.path));
  }
  return result;
}

}  // namespace tilora
