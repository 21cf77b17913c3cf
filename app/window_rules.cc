/*
 * Changes the settings record the way the window's controls demand, without touching a control:
 * callers pass in what was typed, stepped or selected and then show the record again. Typed
 * numbers and spin steps meet in ClampSetting, which finds the field and its range through the
 * setting's table row. The shrink ratio is held twice, as a number and as the box's text, and the
 * functions that take both decide which one follows the other.
 */
#include "app/window_rules.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "app/texts.h"

namespace tilora {

// With a range of 1 to 100, a typed -5 arrives as 4294967291, is read as -5 and becomes 1, while
// 250 becomes 100.
std::int32_t ClampBoxValue(std::uint32_t value, std::int32_t low, std::int32_t high) {
  const auto signedValue = static_cast<std::int32_t>(value);
  if (signedValue < low) return low;
  if (signedValue > high) return high;
  return signedValue;
}

double ClampShrinkRatio(double ratio) {
  // Every ordered comparison with NaN is false, so without the isnan test it would pass both
  // limits and be returned.
  if (std::isnan(ratio) || ratio < kMinShrinkRatio) return kMinShrinkRatio;
  if (ratio > 1.0) return 1.0;
  return ratio;
}

std::string FormatShrinkRatio(double ratio) {
  char buffer[64];
  // to_chars ignores the locale, and 0.256 gives "0.26". A number too long for the buffer gives
  // the fallback text.
  const auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), ratio, std::chars_format::fixed, 2);
  if (result.ec != std::errc()) return "0.00";
  return std::string(buffer, result.ptr);
}

std::optional<double> ParseShrinkRatioText(std::string_view text) {
  // The "C" locale: a point is the decimal sign whatever the user's locale says.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // strtod_l needs a terminating zero, which a string_view does not promise.
  const std::string terminated(text);
  const char* begin = terminated.c_str();
  char* end = nullptr;
  const double value = strtod_l(begin, &end, cLocale);
  if (end == begin || std::isnan(value)) return std::nullopt;
  return value;  // past the range of a double: HUGE_VAL or 0, which the clamp takes to an end
}

void TakeShrinkRatioText(std::string_view text, WallpaperSettings* settings,
                         std::string* shrinkRatioText) {
  // Stored even when it does not parse, so the box's text stays as typed. With "7" the ratio
  // becomes 1.0 while the text remains "7" until ClampSetting rewrites it; with "abc" the ratio
  // keeps its old value.
  shrinkRatioText->assign(text);
  if (text == FormatShrinkRatio(settings->shrinkRatio)) return;
  if (const std::optional<double> typed = ParseShrinkRatioText(text)) {
    settings->shrinkRatio = ClampShrinkRatio(*typed);
  }
}

namespace {

// Adds |delta| modulo 2^32, as the window's 32-bit fields do, so no value can overflow.
std::uint32_t Step(std::uint32_t value, int delta) {
  // 5 with -1 is 5 + 4294967295, which wraps to 4. 0 with -1 gives 4294967295, which ClampBoxValue
  // then reads as -1.
  return value + static_cast<std::uint32_t>(delta);
}

bool IsDetailed(SettingId id) {
  for (SettingId detailed : kDetailedSettingIds) {
    if (detailed == id) return true;
  }
  return false;
}

// Whether setting |id| is shown in a number box the window keeps in the row's range.
bool HasRangedBox(SettingId id) {
  const SettingRow& row = RowOf(id);
  return row.ranged && row.control != nullptr;
}

// Whether the number of |row| takes 0 as off besides its range (it has an off option).
bool HasOffValue(const SettingRow& row) {
  return row.kind != SettingKind::kFlag && row.offOption != nullptr;
}

}  // namespace

std::uint32_t FitPercentFromControls(bool checked, std::uint32_t boxValue) {
  // The check box alone decides about off: a 0 in the box of a checked fit is clamped like any
  // other number.
  if (!checked) return 0;
  const IntegerRange range = IntegerRangeOf(SettingId::kFit);
  return static_cast<std::uint32_t>(ClampBoxValue(boxValue, range.minimum, range.maximum));
}

bool ControlTakesInput(SettingId id, const WallpaperSettings& settings) {
  const bool fitOn = settings.fitPercent != 0;
  // Comes first because the ratio box is bound by both rules. With detailed settings on and fit at
  // 25, the frame width takes input but the ratio does not.
  if (IsDetailed(id) && settings.detailedSettings == 0) return false;
  if (id == SettingId::kShrinkRatio || id == SettingId::kAllowShrink) return !fitOn;
  if (id == SettingId::kFit) return fitOn;
  return true;
}

std::vector<SettingId> ExchangeOrder() {
  static constexpr SettingId kWindowOrder[] = {
      SettingId::kSourceFolder,
      SettingId::kOutputFolder,
      SettingId::kCount,
      SettingId::kPictureLimit,
      SettingId::kFormat,
      SettingId::kHeight,
      SettingId::kWidth,
      SettingId::kWhiteFrame,
      SettingId::kAllowShrink,
      SettingId::kShadow,
      SettingId::kDetailedSettings,
      SettingId::kFrameWidth,
      SettingId::kShrinkRatio,
      SettingId::kRandomOrder,
      SettingId::kShadowDistance,
      SettingId::kIncludeSubfolders,
      SettingId::kTone,
      SettingId::kCentreTop,
  };
  std::vector<SettingId> order(std::begin(kWindowOrder), std::end(kWindowOrder));
  for (const SettingRow& row : SettingTable) {
    if (row.control == nullptr) continue;
    // The search keeps a listed row from being exchanged twice.
    if (std::find(order.begin(), order.end(), row.id) == order.end()) order.push_back(row.id);
  }
  return order;
}

// The row's kind tells which of its member pointers is valid, so each case uses only its own.
bool ClampSetting(SettingId id, WallpaperSettings* settings, std::string* shrinkRatioText) {
  if (!HasRangedBox(id)) return false;
  const SettingRow& row = RowOf(id);
  switch (row.kind) {
    case SettingKind::kUnsigned: {
      const IntegerRange range = IntegerRangeOf(id);
      std::uint32_t& field = settings->*row.unsignedField;
      // Tested before the clamp, which would lift 0 to any minimum above it.
      if (field == 0 && HasOffValue(row)) return true;  // off stays off
      field = static_cast<std::uint32_t>(ClampBoxValue(field, range.minimum, range.maximum));
      // A size typed in its box is also the custom size.
      if (id == SettingId::kWidth) settings->customWidth = static_cast<std::int32_t>(field);
      if (id == SettingId::kHeight) settings->customHeight = static_cast<std::int32_t>(field);
      return true;
    }
    case SettingKind::kSigned: {
      const IntegerRange range = IntegerRangeOf(id);
      std::int32_t& field = settings->*row.signedField;
      // The trip through unsigned loses nothing: -5 becomes 4294967291 and is read as -5 again.
      field = ClampBoxValue(static_cast<std::uint32_t>(field), range.minimum, range.maximum);
      return true;
    }
    case SettingKind::kRatio:
      settings->*row.ratioField = ClampShrinkRatio(settings->*row.ratioField);
      *shrinkRatioText = FormatShrinkRatio(settings->*row.ratioField);
      return true;
    default:
      return false;
  }
}

// Steps first and clamps after, so a field at its maximum goes one past it and is brought back.
// The result is still true then, although the value has not changed.
bool StepSetting(SettingId id, int direction, WallpaperSettings* settings,
                 std::string* shrinkRatioText) {
  if (direction == 0 || !HasRangedBox(id)) return false;
  if (id == SettingId::kWidth || id == SettingId::kHeight || id == SettingId::kFit) {
    return false;  // no spin
  }
  if (!ControlTakesInput(id, *settings)) return false;
  const SettingRow& row = RowOf(id);
  switch (row.kind) {
    case SettingKind::kUnsigned:
      settings->*row.unsignedField = Step(settings->*row.unsignedField, direction);
      break;
    case SettingKind::kSigned:
      settings->*row.signedField = static_cast<std::int32_t>(
          Step(static_cast<std::uint32_t>(settings->*row.signedField), direction));
      break;
    // A step up from 0.5 is shown as "0.51"; a step down from the lowest ratio gives 0 and is
    // clamped back to it.
    case SettingKind::kRatio:
      // One step is the lowest ratio, a hundredth as single precision stores it.
      settings->*row.ratioField += direction * kMinShrinkRatio;
      break;
    default:
      return false;
  }
  return ClampSetting(id, settings, shrinkRatioText);
}

std::optional<bool> SelectResolutionRow(int row, WallpaperSettings* settings) {
  // Also covers the -1 a list gives when no row is selected.
  if (row < 0 || row >= static_cast<int>(ResolutionTable.size())) return std::nullopt;
  const ResolutionRow& entry = ResolutionTable[static_cast<std::size_t>(row)];
  // A preset row leaves customWidth and customHeight alone, so after 1000 x 700 was typed and a
  // preset chosen, the custom row brings 1000 x 700 back.
  if (row == kCustomResolutionRow) {
    settings->width = static_cast<std::uint32_t>(settings->customWidth);
    settings->height = static_cast<std::uint32_t>(settings->customHeight);
    return true;
  }
  settings->width = static_cast<std::uint32_t>(entry.width);
  settings->height = static_cast<std::uint32_t>(entry.height);
  // This false is a value, unlike the empty result above, so callers must test for a value before
  // reading it.
  return false;
}

// Flags and the ratio count as unsigned too, so the answer means something only for a setting with
// a number box.
bool IsUnsignedBox(SettingId id) { return RowOf(id).kind != SettingKind::kSigned; }

std::string UnreadableNumberMessage(SettingId id) {
  return texts::Tr(IsUnsignedBox(id) ? texts::kUnsignedNumberWanted : texts::kNumberWanted)
      .toStdString();
}

}  // namespace tilora
