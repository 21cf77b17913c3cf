// The main window's rules that need no toolkit: number-box clamps, spin steps, resolution rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/setting_table.h"
#include "settings/settings.h"

namespace tilora {

// Brings a number box's value into low..high, comparing it as a signed 32-bit number: every
// value from 2^31 to 2^32 - 1 (a negative number typed in the box) becomes |low|.
std::int32_t ClampBoxValue(std::uint32_t value, std::int32_t low, std::int32_t high);

// Brings a shrink ratio into kMinShrinkRatio..1.0; a ratio that is not a number becomes the
// lowest ratio.
double ClampShrinkRatio(double ratio);

// The shrink-ratio box's text for |ratio|: two decimals ("%1.2f"), always with a point whatever
// the user's locale.
std::string FormatShrinkRatio(double ratio);

// Reads a typed shrink ratio: leading blanks, one optional sign, then a decimal number with a
// point; anything after the number is ignored ("0.25x" gives 0.25). Returns nothing when no
// number follows, or for a text that reads as "not a number".
std::optional<double> ParseShrinkRatioText(std::string_view text);

// The read of the shrink-ratio box: |text| becomes *shrinkRatioText, and a text that differs
// from the stored ratio's own text and reads as a number becomes the ratio, clamped. A text the
// window wrote itself therefore never changes the ratio (0.0099999997764826 shown as "0.01"
// stays as it is).
void TakeShrinkRatioText(std::string_view text, WallpaperSettings* settings,
                         std::string* shrinkRatioText);

// The settings whose boxes and spins work only while detailedSettings is set.
inline constexpr SettingId kDetailedSettingIds[] = {
    SettingId::kFrameWidth, SettingId::kShadowDistance, SettingId::kShrinkRatio,
    SettingId::kPictureLimit};

// The percent the fit box shows until fit has been on in this session: switching fit on starts
// from it.
inline constexpr std::uint32_t kFitStartPercent = 25;

// The fit percent the fit check box and its box stand for: 0 (off) while the check box is clear,
// whatever the box holds; otherwise the box's number brought into the row's range (compared as a
// signed 32-bit number), so that no number typed while fit is on switches it off.
std::uint32_t FitPercentFromControls(bool checked, std::uint32_t boxValue);

// Whether the control of setting |id| takes input with the fields as in |settings|: the detailed
// boxes only while detailedSettings is set; the shrink check box and the ratio box only while fit
// is off, fit taking their place; the fit percent box only while fit is on. Every other control
// always does. A spin steps only while its box takes input.
bool ControlTakesInput(SettingId id, const WallpaperSettings& settings);

// The order in which the window exchanges its controls with the settings record: a read stops
// at a number box that holds no number, leaving the fields after it as they were. The listed
// rows come first, in the window's own order (the folders, the count and the picture limit
// before the size); any other row with a control follows in table order, so a new setting takes
// part without being listed.
std::vector<SettingId> ExchangeOrder();

// The middle step of a number box's change handler: brings the field of setting |id| into the
// range its table row gives (the size boxes also set customWidth or customHeight; the ratio
// rewrites *shrinkRatioText from the clamped ratio). A number whose row has an off option keeps
// 0, its off value. Returns false, changing nothing, for a setting that has no ranged box in the
// window.
bool ClampSetting(SettingId id, WallpaperSettings* settings, std::string* shrinkRatioText);

// A spin's change to the fields: |direction| 1 adds one step to the field of setting |id|, -1
// subtracts one, then the field is clamped; 0 changes nothing. A spin steps only while its box
// takes input (ControlTakesInput). Returns whether a field was stepped (false also for a setting
// that has no spin: the size boxes and the fit percent).
bool StepSetting(SettingId id, int direction, WallpaperSettings* settings,
                 std::string* shrinkRatioText);

// The resolution list's change to the fields: width and height take row |row| of
// ResolutionTable, or customWidth and customHeight for the custom row. Returns whether the size
// boxes become writable, or nothing (and no change) for a row outside the table.
std::optional<bool> SelectResolutionRow(int row, WallpaperSettings* settings);

// Whether the number box of setting |id| stores an unsigned value (all but a signed setting's).
bool IsUnsignedBox(SettingId id);

// The message shown when the number box of setting |id| holds no number.
std::string UnreadableNumberMessage(SettingId id);

}  // namespace tilora
