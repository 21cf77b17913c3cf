// Output naming and saving.

#include "generate/output_file.h"

#include <cstdio>
#include <ctime>
#include <limits>

#include "base/file_util.h"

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

SaveResult SaveWallpaper(ImageHandle image, std::int64_t runStartTime, std::uint32_t serial,
                         const WallpaperSettings& settings) {
  SaveResult result;
  const FormatRow* format = FindFormat(settings.formatIndex);
  if (format == nullptr) {
    result.status =
        Status::Error(ErrorKind::kInvalidArgument, std::to_string(settings.formatIndex));
    return result;
  }
  const std::string path = PathFor(settings.outputFolder, *format, runStartTime, serial);
  result.status = ImgSave(format->kind, path, image, kSaveQuality, &result.path);
  if (!result.status.ok()) result.path = path;
  return result;
}

}  // namespace tilora
