#include "app/window_rules.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>

#include "app/control_ids.h"
#include "app/texts.h"

namespace tilora {

std::int32_t ClampBoxValue(std::uint32_t value, std::int32_t low, std::int32_t high) {
  const auto signedValue = static_cast<std::int32_t>(value);
  if (signedValue < low) return low;
  if (signedValue > high) return high;
  return signedValue;
}

double ClampShrinkRatio(double ratio) {
  if (std::isnan(ratio) || ratio < kMinShrinkRatio) return kMinShrinkRatio;
  if (ratio > 1.0) return 1.0;
  return ratio;
}

std::string FormatShrinkRatio(double ratio) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), ratio, std::chars_format::fixed, 2);
  if (result.ec != std::errc()) return "0.00";
  return std::string(buffer, result.ptr);
}

std::optional<double> ParseShrinkRatioText(std::string_view text) {
  // The "C" locale: a point is the decimal sign whatever the user's locale says.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::string terminated(text);
  const char* begin = terminated.c_str();
  char* end = nullptr;
  const double value = strtod_l(begin, &end, cLocale);
  if (end == begin || std::isnan(value)) return std::nullopt;
  return value;  // past the range of a double: HUGE_VAL or 0, which the clamp takes to an end
}

void TakeShrinkRatioText(std::string_view text, WallpaperSettings* settings,
                         std::string* shrinkRatioText) {
  shrinkRatioText->assign(text);
  if (text == FormatShrinkRatio(settings->shrinkRatio)) return;
  if (const std::optional<double> typed = ParseShrinkRatioText(text)) {
    settings->shrinkRatio = ClampShrinkRatio(*typed);
  }
}

namespace {

void ClampUnsigned(std::uint32_t* field, std::int32_t low, std::int32_t high) {
  *field = static_cast<std::uint32_t>(ClampBoxValue(*field, low, high));
}

// Adds |delta| modulo 2^32, as the window's 32-bit fields do, so no value can overflow.
std::uint32_t Step(std::uint32_t value, int delta) {
  return value + static_cast<std::uint32_t>(delta);
}

}  // namespace

bool ClampNumberBox(int boxId, WallpaperSettings* settings, std::string* shrinkRatioText) {
  switch (boxId) {
    case kIdcCount:
      ClampUnsigned(&settings->count, kMinCount, kMaxCount);
      return true;
    case kIdcPictureLimit:
      ClampUnsigned(&settings->pictureLimit, kMinPictureLimit, kMaxPictureLimit);
      return true;
    case kIdcHeight:
      ClampUnsigned(&settings->height, kMinSize, kMaxSize);
      settings->customHeight = static_cast<std::int32_t>(settings->height);
      return true;
    case kIdcWidth:
      ClampUnsigned(&settings->width, kMinSize, kMaxSize);
      settings->customWidth = static_cast<std::int32_t>(settings->width);
      return true;
    case kIdcFrameWidth:
      ClampUnsigned(&settings->frameWidth, kMinFrameWidth, kMaxFrameWidth);
      return true;
    case kIdcShadowDistance:
      settings->shadowDistance = ClampBoxValue(static_cast<std::uint32_t>(settings->shadowDistance),
                                               kMinShadowDistance, kMaxShadowDistance);
      return true;
    case kIdcShrinkRatio:
      settings->shrinkRatio = ClampShrinkRatio(settings->shrinkRatio);
      *shrinkRatioText = FormatShrinkRatio(settings->shrinkRatio);
      return true;
    default:
      return false;
  }
}

bool StepSpin(int spinId, int scrollCode, WallpaperSettings* settings,
              std::string* shrinkRatioText) {
  int direction = 0;
  if (scrollCode == kScrollLineUp) direction = 1;
  if (scrollCode == kScrollLineDown) direction = -1;
  const bool detailed = settings->detailedSettings != 0;
  switch (spinId) {
    case kIdcCountSpin:
      if (direction == 0) return false;
      settings->count = Step(settings->count, direction);
      ClampUnsigned(&settings->count, kMinCount, kMaxCount);
      return true;
    case kIdcFrameWidthSpin:
      if (direction == 0 || !detailed) return false;
      settings->frameWidth = Step(settings->frameWidth, direction);
      ClampUnsigned(&settings->frameWidth, kMinFrameWidth, kMaxFrameWidth);
      return true;
    case kIdcShadowDistanceSpin:
      if (direction == 0 || !detailed) return false;
      settings->shadowDistance =
          ClampBoxValue(Step(static_cast<std::uint32_t>(settings->shadowDistance), direction),
                        kMinShadowDistance, kMaxShadowDistance);
      return true;
    case kIdcShrinkRatioSpin:
      if (direction == 0 || !detailed) return false;
      settings->shrinkRatio = ClampShrinkRatio(settings->shrinkRatio + direction * kMinShrinkRatio);
      *shrinkRatioText = FormatShrinkRatio(settings->shrinkRatio);
      return true;
    case kIdcPictureLimitSpin:
      if (direction == 0 || !detailed) return false;
      settings->pictureLimit = Step(settings->pictureLimit, direction);
      ClampUnsigned(&settings->pictureLimit, kMinPictureLimit, kMaxPictureLimit);
      return true;
    default:
      return false;
  }
}

std::optional<bool> SelectResolutionRow(int row, WallpaperSettings* settings) {
  if (row < 0 || row >= static_cast<int>(ResolutionTable.size())) return std::nullopt;
  const ResolutionRow& entry = ResolutionTable[static_cast<std::size_t>(row)];
  if (row == kCustomResolutionRow) {
    settings->width = static_cast<std::uint32_t>(settings->customWidth);
    settings->height = static_cast<std::uint32_t>(settings->customHeight);
    return true;
  }
  settings->width = static_cast<std::uint32_t>(entry.width);
  settings->height = static_cast<std::uint32_t>(entry.height);
  return false;
}

bool IsUnsignedBox(int boxId) { return boxId != kIdcShadowDistance; }

std::string UnreadableNumberMessage(int boxId) {
  return IsUnsignedBox(boxId) ? texts::kUnsignedNumberWanted : texts::kNumberWanted;
}

}  // namespace tilora
