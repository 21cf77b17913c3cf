// The settings record of a run and the two fixed tables the window offers as choices.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tilora {

// Every setting of a run. A new record is all zero and empty (formatIndex 0); LoadSettings
// gives it the defaults. Flags hold 0 or 1 (a hand-edited file may store other numbers; any
// value other than 0 means on). The window keeps values in range; the file does not.
struct WallpaperSettings {
  std::string sourceFolder;
  std::string outputFolder;
  std::uint32_t count = 0;          // 1..100
  std::uint32_t pictureLimit = 0;   // 1..255
  std::int32_t formatIndex = 0;     // row of FormatTable
  std::uint32_t height = 0;         // 1..9600
  std::uint32_t width = 0;          // 1..9600
  std::int32_t whiteFrame = 0;
  std::int32_t allowShrink = 0;
  std::int32_t shadow = 0;
  std::int32_t detailedSettings = 0;
  std::uint32_t frameWidth = 0;     // 1..50
  std::int32_t randomOrder = 0;
  std::int32_t shadowDistance = 0;  // 1..50, tenths of a pixel per layer
  std::int32_t includeSubfolders = 0;
  std::int32_t monochrome = 0;
  std::int32_t sepia = 0;
  double shrinkRatio = 0.0;         // kMinShrinkRatio..1.0
  std::int32_t customWidth = 0;     // 1..9600
  std::int32_t customHeight = 0;    // 1..9600
  std::int32_t centreTop = 0;

  bool operator==(const WallpaperSettings&) const = default;
};

// The lowest shrink ratio and the ratio spin's step: the single-precision value of 0.01.
inline constexpr double kMinShrinkRatio = static_cast<double>(0.01f);

// The value ranges the window enforces.
inline constexpr std::int32_t kMinCount = 1, kMaxCount = 100;
inline constexpr std::int32_t kMinPictureLimit = 1, kMaxPictureLimit = 255;
inline constexpr std::int32_t kMinSize = 1, kMaxSize = 9600;
inline constexpr std::int32_t kMinFrameWidth = 1, kMaxFrameWidth = 50;
inline constexpr std::int32_t kMinShadowDistance = 1, kMaxShadowDistance = 50;

struct ResolutionRow {
  std::int32_t width;
  std::int32_t height;
  const char* label;
};

inline constexpr int kCustomResolutionRow = 17;

// The 18 wallpaper sizes in list order; the last row stands for customWidth x customHeight.
inline constexpr std::array<ResolutionRow, 18> ResolutionTable = {{
    {320, 240, "320*240"},     {640, 480, "640*480"},     {800, 600, "800*600"},
    {1024, 768, "1024*768"},   {1280, 768, "1280*768"},   {1280, 800, "1280*800"},
    {1280, 960, "1280*960"},   {1280, 1024, "1280*1024"}, {1366, 768, "1366*768"},
    {1400, 1050, "1400*1050"}, {1440, 900, "1440*900"},   {1600, 900, "1600*900"},
    {1600, 1200, "1600*1200"}, {1680, 1050, "1680*1050"}, {1920, 1080, "1920*1080"},
    {1920, 1200, "1920*1200"}, {2560, 1600, "2560*1600"}, {0, 0, "カスタム"},
}};

// The four output format names in list order.
inline constexpr std::array<const char*, 4> FormatTable = {"BMP", "JPEG", "PNG", "GIF"};

// The record as LoadSettings leaves it when the file holds no key at all.
WallpaperSettings DefaultSettings();

}  // namespace tilora
