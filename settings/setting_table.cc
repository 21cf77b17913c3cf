/*
 * Turns rows of the settings table into values: a format name becomes its row index, and a row's
 * default is written to the field its member pointer names.
 */
#include "settings/setting_table.h"

#include "base/text.h"

namespace tilora {

std::optional<std::int32_t> FormatIndexOfName(std::string_view name) {
  for (std::size_t index = 0; index < FormatTable.size(); ++index) {
    const FormatRow& row = FormatTable[index];
    const char* extension = ImgSaveExtension(row.kind);
    // The first matching row wins, and the null test keeps a kind without an extension matchable
    // by name.
    if (EqualsIgnoringAsciiCase(name, row.name) ||
        (extension != nullptr && EqualsIgnoringAsciiCase(name, extension))) {
      return static_cast<std::int32_t>(index);
    }
  }
  return std::nullopt;
}

void SetToDefault(const SettingRow& row, WallpaperSettings* settings) {
  WallpaperSettings& s = *settings;
  // The row's kind picks which member pointer is followed, so that pointer must be set. A new kind
  // needs a case here, or its field stays untouched.
  switch (row.kind) {
    case SettingKind::kText:
      (s.*row.textField).clear();
      break;
    case SettingKind::kUnsigned:
      s.*row.unsignedField = static_cast<std::uint32_t>(row.defaultValue);
      break;
    case SettingKind::kSigned:
    case SettingKind::kFormatName:
      s.*row.signedField = static_cast<std::int32_t>(row.defaultValue);
      break;
    case SettingKind::kFlag:
      s.*row.flagField = row.defaultValue != 0.0;
      break;
    case SettingKind::kRatio:
      s.*row.ratioField = row.defaultValue;
      break;
    case SettingKind::kTone:
      s.*row.toneField = static_cast<Tone>(row.defaultValue);
      break;
  }
}

WallpaperSettings DefaultSettings() {
  WallpaperSettings settings;
  // Rows write separate fields, so their order doesn't matter here.
  for (const SettingRow& row : SettingTable) SetToDefault(row, &settings);
  return settings;
}

}  // namespace tilora
