// Output naming and saving.

#include "generate/output_file.h"

#include <cstdio>
#include <cstring>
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

Status SaveBmp(const std::string& path, ImageHandle image, std::string* written) {
  return ImgSaveBmp(path, image, written);
}
Status SaveJpeg(const std::string& path, ImageHandle image, std::string* written) {
  return ImgSaveJpeg(path, image, 100, written);
}
Status SavePng(const std::string& path, ImageHandle image, std::string* written) {
  return ImgSavePng(path, image, written);
}
Status SaveGif(const std::string& path, ImageHandle image, std::string* written) {
  return ImgSaveGif(path, image, written);
}

struct OutputFormat {
  const char* name;
  const char* serialPattern;
  Status (*save)(const std::string&, ImageHandle, std::string*);
};

// Matched by name, exactly and in this order; the first match decides.
constexpr OutputFormat kOutputFormats[] = {
    {"BMP", "%03u.bmp", SaveBmp},
    {"JPEG", "%03u.jpg", SaveJpeg},
    {"PNG", "%03u.png", SavePng},
    {"GIF", "%03u.gif", SaveGif},
};

// The row for the format list's entry |formatIndex|, or nullptr when there is none.
const OutputFormat* FindFormat(std::int32_t formatIndex) {
  if (formatIndex < 0 || formatIndex >= static_cast<std::int32_t>(FormatTable.size())) {
    return nullptr;
  }
  const char* name = FormatTable[static_cast<std::size_t>(formatIndex)];
  for (const OutputFormat& format : kOutputFormats) {
    if (std::strcmp(format.name, name) == 0) return &format;
  }
  return nullptr;
}

std::string PathFor(const std::string& outputFolder, const OutputFormat& format,
                    std::int64_t runStartTime, std::uint32_t serial) {
  const std::string stamp = MakeTimeStamp(runStartTime);
  char name[32];
  std::snprintf(name, sizeof name, format.serialPattern, serial);
  // The stamp opens with its "/"; a time with no local date leaves the serial alone in the folder.
  return JoinPath(outputFolder, (stamp.empty() ? "" : stamp.substr(1)) + name);
}

}  // namespace

std::string WallpaperPath(const std::string& outputFolder, std::int32_t formatIndex,
                          std::int64_t runStartTime, std::uint32_t serial) {
  const OutputFormat* format = FindFormat(formatIndex);
  if (format == nullptr) return "";
  return PathFor(outputFolder, *format, runStartTime, serial);
}

SaveResult SaveWallpaper(ImageHandle image, std::int64_t runStartTime, std::uint32_t serial,
                         const WallpaperSettings& settings) {
  SaveResult result;
  const OutputFormat* format = FindFormat(settings.formatIndex);
  if (format == nullptr) {
    result.status =
        Status::Error(ErrorKind::kInvalidArgument, std::to_string(settings.formatIndex));
    return result;
  }
  const std::string path = PathFor(settings.outputFolder, *format, runStartTime, serial);
  result.status = format->save(path, image, &result.path);
  if (!result.status.ok()) result.path = path;
  return result;
}

}  // namespace tilora
