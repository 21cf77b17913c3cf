/*
 * Checks the rows of SettingTable against one another and pins down how two flags become one tone.
 * The first test walks the table once, collecting config keys, options and controls in three sets
 * that live across all rows, so a name used twice shows up at its second use. Links to other rows
 * are followed through RowOf, and the final count ties the collected keys to kConfigKeyCount.
 */
#include "settings/setting_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tilora {
namespace {

// Each row has the one field its kind needs, and names nothing twice across the table.
TEST(SettingTableTest, EveryRowIsComplete) {
  std::set<std::string> keys, options, controls;
  for (const SettingRow& row : SettingTable) {
    // Set before the first assertion so that each failure in this pass names its row, even when
    // the key itself is null.
    SCOPED_TRACE(row.configKey != nullptr ? row.configKey : "(no key)");
    ASSERT_NE(row.configKey, nullptr);
    EXPECT_TRUE(keys.insert(row.configKey).second) << "key twice";
    // Each comparison adds 0 or 1. A sum of 1, together with the switch below, proves that the one
    // field set is the one the kind calls for.
    const int fields = (row.textField != nullptr) + (row.unsignedField != nullptr) +
                       (row.signedField != nullptr) + (row.flagField != nullptr) +
                       (row.ratioField != nullptr) + (row.toneField != nullptr);
    EXPECT_EQ(fields, 1);
    switch (row.kind) {
      case SettingKind::kText:
        EXPECT_NE(row.textField, nullptr);
        break;
      case SettingKind::kUnsigned:
        EXPECT_NE(row.unsignedField, nullptr);
        break;
      case SettingKind::kSigned:
      case SettingKind::kFormatName:
        EXPECT_NE(row.signedField, nullptr);
        break;
      case SettingKind::kFlag:
        EXPECT_NE(row.flagField, nullptr);
        break;
      case SettingKind::kRatio:
        EXPECT_NE(row.ratioField, nullptr);
        break;
      case SettingKind::kTone:
        EXPECT_NE(row.toneField, nullptr);
        // This must stop the test, because the next line builds a std::string from the key and
        // that needs a non-null pointer.
        ASSERT_NE(row.sepiaConfigKey, nullptr);
        EXPECT_TRUE(keys.insert(row.sepiaConfigKey).second) << "key twice";
        EXPECT_NE(row.sepiaControl, nullptr);
        break;
    }
    // Both names go into one set, so an off option may not repeat another row's main option
    // either.
    for (const char* option : {row.option, row.offOption}) {
      if (option != nullptr) {
        EXPECT_TRUE(options.insert(option).second) << option;
      }
    }
    for (const char* control : {row.control, row.sepiaControl}) {
      if (control != nullptr) {
        EXPECT_TRUE(controls.insert(control).second) << control;
      }
    }
    // A number with an off option may default to 0, off, outside its range.
    const bool offByDefault =
        row.kind != SettingKind::kFlag && row.offOption != nullptr && row.defaultValue == 0;
    if (row.ranged && !offByDefault) {
      EXPECT_LE(row.minimum, row.defaultValue);
      EXPECT_LE(row.defaultValue, row.maximum);
    }
    if (row.option != nullptr) {
      ASSERT_NE(row.help, nullptr);
      EXPECT_NE(std::string(row.help).find("{default}"), std::string::npos);
      // The Japanese description fills in the same values.
      ASSERT_NE(row.helpJapanese, nullptr) << row.option;
      for (const char* field : {"{default}", "{range}"}) {
        // Compares absence with absence: a placeholder must stand in both texts or in neither.
        EXPECT_EQ(std::string(row.help).find(field) == std::string::npos,
                  std::string(row.helpJapanese).find(field) == std::string::npos)
            << row.option << " " << field;
      }
      EXPECT_GT(row.helpPosition, 0);
    }
    for (SettingId other : {row.switchFlag, row.pairedWith}) {
      if (other == SettingId::kNoSetting) continue;
      // A switch must be a flag, while a paired setting must have the kind of this row.
      EXPECT_EQ(RowOf(other).kind, row.switchFlag == other ? SettingKind::kFlag : row.kind);
    }
    if (row.switchFlag != SettingId::kNoSetting) {
      EXPECT_NE(RowOf(row.switchFlag).offOption, nullptr);
    }
  }
  // Sepia keys were inserted too, so a tone row counts as two keys.
  EXPECT_EQ(keys.size(), kConfigKeyCount);  // no key twice
}

TEST(SettingTableTest, ToneFromFlagsLetsSepiaWin) {
  EXPECT_EQ(ToneFromFlags(false, false), Tone::kNone);
  EXPECT_EQ(ToneFromFlags(true, false), Tone::kGrey);
  EXPECT_EQ(ToneFromFlags(false, true), Tone::kSepia);
  EXPECT_EQ(ToneFromFlags(true, true), Tone::kSepia);
}

}  // namespace
}  // namespace tilora
