// The settings record of a run and the two fixed tables the window offers as choices.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "imagelib/imagelib.h"

namespace tilora {

// The colour tone of the pictures and backgrounds.
enum class Tone : std::int32_t { kNone, kGrey, kSepia };

// Every setting of a run. A new record is all zero, false and empty (formatIndex 0, no tone);
// LoadSettings gives it the defaults. The window keeps values in range; the file does not. The
// ranges, keys and defaults of the fields are in settings/setting_table.h.
struct WallpaperSettings {
  std::string sourceFolder;
  std::string outputFolder;
  std::uint32_t count = 0;
  std::uint32_t pictureLimit = 0;
  std::int32_t formatIndex = 0;  // row of FormatTable
  std::uint32_t height = 0;
  std::uint32_t width = 0;
  bool whiteFrame = false;
  bool allowShrink = false;
  bool shadow = false;
  bool detailedSettings = false;
  std::uint32_t frameWidth = 0;
  bool randomOrder = false;
  std::int32_t shadowDistance = 0;  // tenths of a pixel per layer
  bool includeSubfolders = false;
  Tone tone = Tone::kNone;
  double shrinkRatio = 0.0;
  std::int32_t customWidth = 0;
  std::int32_t customHeight = 0;
  bool centreTop = false;
  // 0: off. 5..100: each picture shrunk, keeping its proportions, to fit a box of that percent
  // of the wallpaper's width and height (never enlarged), in place of shrinkRatio.
  std::uint32_t fitPercent = 0;
  // The window puts the last wallpaper of a run on the desktop of the session.
  bool setWallpaper = false;
  // 0: keep every wallpaper. N: after a run of tilora-cli, the oldest wallpapers of the output
  // folder beyond the newest N are removed.
  std::uint32_t keepCount = 0;

  bool operator==(const WallpaperSettings&) const = default;
};

// The lowest shrink ratio and the ratio spin's step: the single-precision value of 0.01.
inline constexpr double kMinShrinkRatio = static_cast<double>(0.01f);

struct ResolutionRow {
  std::int32_t width;
  std::int32_t height;
  const char* label;
};

inline constexpr int kCustomResolutionRow = 17;

// The 18 wallpaper sizes in list order; the last row stands for customWidth x customHeight.
inline constexpr std::array<ResolutionRow, 18> ResolutionTable = {{
    {320, 240, "320*240"},
    {640, 480, "640*480"},
    {800, 600, "800*600"},
    {1024, 768, "1024*768"},
    {1280, 768, "1280*768"},
    {1280, 800, "1280*800"},
    {1280, 960, "1280*960"},
    {1280, 1024, "1280*1024"},
    {1366, 768, "1366*768"},
    {1400, 1050, "1400*1050"},
    {1440, 900, "1440*900"},
    {1600, 900, "1600*900"},
    {1600, 1200, "1600*1200"},
    {1680, 1050, "1680*1050"},
    {1920, 1080, "1920*1080"},
    {1920, 1200, "1920*1200"},
    {2560, 1600, "2560*1600"},
    {0, 0, "カスタム"},
}};

// An output format: its name, as the window's list, config.ini and --format give it, and the
// picture kind its wallpapers are saved as (the kind's codec gives the extension, which names
// the format too: "jpg").
struct FormatRow {
  const char* name;
  ImageKind kind;
};

// The output formats in list order.
inline constexpr std::array<FormatRow, 4> FormatTable = {{
    {"BMP", kKindBmp},
    {"JPEG", kKindJpeg},
    {"PNG", kKindPng},
    {"GIF", kKindGif},
}};

// The record as LoadSettings leaves it when the file holds no key at all: every field at the
// default its row of SettingTable gives.
WallpaperSettings DefaultSettings();

}  // namespace tilora
