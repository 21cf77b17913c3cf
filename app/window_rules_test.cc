/*
 * Checks the rules between the settings window's controls and the stored WallpaperSettings:
 * clamping typed numbers, stepping spins, reading and showing the shrink ratio, and telling which
 * controls take input. Most tests walk a table of cases. Where a rule works on settings, each case
 * starts from a fresh InRange(), overwrites the fields under test, calls the rule and compares the
 * fields afterwards. No state passes from one case to the next, so rows can be added or reordered
 * freely. Several tests also compare fields the rule must leave alone.
 */
#include "app/window_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tilora {
namespace {

// The expectations below repeat these numbers as literals (1000 and 700 for the custom size, 5,
// 10, 100 and 10 for the spins, 0.5 for the ratio), so a change here has to be carried into those
// tables. The fit percent is not set: the ratio stepping test relies on its default meaning off.
WallpaperSettings InRange() {
  WallpaperSettings settings;
  settings.count = 5;
  settings.pictureLimit = 100;
  settings.width = 1024;
  settings.height = 768;
  // Both tens lie well inside 1 to 50, so one step either way shows as 9 or 11 and is not hidden
  // by clamping.
  settings.frameWidth = 10;
  settings.shadowDistance = 10;
  settings.shrinkRatio = 0.5;
  // Differs from the width of 1024, so a test can tell whether a rule wrote the custom size or the
  // current one.
  settings.customWidth = 1000;
  settings.customHeight = 700;
  return settings;
}

// The value arrives unsigned but is ordered as signed: 2147483647 is still positive and clamps to
// 100, while 2147483648 reads as the most negative number and clamps to 1. An unsigned comparison
// would turn the last three rows into 100.
TEST(ClampBoxValueTest, ComparesAsSigned32Bit) {
  struct Case {
    std::uint32_t value;
    std::int32_t expected;
  };
  const Case cases[] = {
      {0, 1},           {1, 1},           {50, 50},
      {100, 100},       {150, 100},       {2147483647u, 100},
      {2147483648u, 1}, {4294967295u, 1}, {4294967291u /* -5 */, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClampBoxValue(c.value, 1, 100), c.expected) << "value " << c.value;
  }
}

// The clamped ratio is compared exactly, so clamping must not round to the two decimals shown:
// 0.5099999997764826 stays as it is while its text is "0.51". Not-a-number has no order, yet must
// end at the minimum; infinity ends at 1.0.
TEST(ShrinkRatioTest, ClampsAndFormats) {
  struct Case {
    double ratio;
    double clamped;
    const char* text;
  };
  const Case cases[] = {
      {0.5, 0.5, "0.50"},
      {0.0, kMinShrinkRatio, "0.01"},
      {-3.0, kMinShrinkRatio, "0.01"},
      {0.009, kMinShrinkRatio, "0.01"},
      {1.0, 1.0, "1.00"},
      {1.5, 1.0, "1.00"},
      {0.5099999997764826, 0.5099999997764826, "0.51"},
      {0.25, 0.25, "0.25"},
      {std::numeric_limits<double>::quiet_NaN(), kMinShrinkRatio, "0.01"},
      {std::numeric_limits<double>::infinity(), 1.0, "1.00"},
  };
  for (const Case& c : cases) {
    // The text is made from the clamped value, which is why the row for -3.0 expects "0.01" and
    // not "-3.00".
    const double clamped = ClampShrinkRatio(c.ratio);
    EXPECT_EQ(clamped, c.clamped) << "ratio " << c.ratio;
    EXPECT_EQ(FormatShrinkRatio(clamped), c.text) << "ratio " << c.ratio;
  }
  EXPECT_EQ(FormatShrinkRatio(0.009), "0.01");  // an unclamped stored 9 shows as 0.01
  EXPECT_EQ(FormatShrinkRatio(0.125), "0.12");  // halves round to even, as printf does
}

// Reading takes the number at the start of the text and ignores what follows, so "0.25x" gives
// 0.25. It does not clamp: -0.5 comes back negative, and 1e400 as infinity. A doubled sign, a lone
// sign and "nan" count as no number.
TEST(ShrinkRatioTest, ParsesTypedText) {
  struct Case {
    const char* text;
    // No number and zero must stay distinct: TakeShrinkRatioText keeps the stored ratio for an
    // empty text, but turns a typed "0" into the minimum.
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"0.25", 0.25},        {"  0.3", 0.3},        {"+0.4", 0.4},
      {"-0.5", -0.5},        {".5", 0.5},           {"1", 1.0},
      {"0.25x", 0.25},       {"1e400", HUGE_VAL},   {"1e-400", 0.0},
      {"", std::nullopt},    {"abc", std::nullopt}, {"-", std::nullopt},
      {"+-1", std::nullopt}, {"nan", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseShrinkRatioText(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

// A text equal to what the stored ratio already shows is not taken as input. Otherwise merely
// passing the window's values through would change them: 0.5099999997764826 shows as "0.51", and
// reading that back would store 0.51.
TEST(ShrinkRatioTest, OnlyATypedTextChangesTheRatio) {
  struct Case {
    double stored;
    const char* text;
    double expected;
  };
  const Case cases[] = {
      // The window's own texts leave the stored ratio as it is.
      {kMinShrinkRatio, "0.01", kMinShrinkRatio},
      {0.009, "0.01", 0.009},
      {0.5099999997764826, "0.51", 0.5099999997764826},
      // Typed texts are taken, clamped.
      {0.5, "0.25", 0.25},
      {0.5, "0", kMinShrinkRatio},
      {0.5, "7", 1.0},
      {0.5, "-2", kMinShrinkRatio},
      // No number: the ratio stays.
      {0.5, "", 0.5},
      {0.5, "x", 0.5},
  };
  for (const Case& c : cases) {
    WallpaperSettings settings = InRange();
    settings.shrinkRatio = c.stored;
    // Starts empty, so the last check proves that the text is handed over in every row, also when
    // it holds no number.
    std::string text;
    TakeShrinkRatioText(c.text, &settings, &text);
    EXPECT_EQ(settings.shrinkRatio, c.expected) << "stored " << c.stored << " text " << c.text;
    // The text stays as typed even where the ratio is clamped: "7" stores 1.0 but remains "7".
    // ClampSetting is the rule that rewrites it.
    EXPECT_EQ(text, c.text);
  }
}

// The rows pin both ends of the ranges: count 1 to 100, picture limit 1 to 255, frame width and
// shadow distance 1 to 50. Values of 2147483648 and above read as negative and go to the low end,
// so 4294967291, or -5, becomes 1, or 5 for fit.
TEST(ClampSettingTest, EachBoxItsRange) {
  struct Case {
    SettingId box;
    std::uint32_t typed;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {SettingId::kCount, 0, 1},
      {SettingId::kCount, 150, 100},
      {SettingId::kCount, 2147483648u, 1},
      {SettingId::kPictureLimit, 0, 1},
      {SettingId::kPictureLimit, 256, 255},
      {SettingId::kPictureLimit, 255, 255},
      {SettingId::kHeight, 0, 1},
      {SettingId::kHeight, 9601, 9600},
      {SettingId::kWidth, 4294967291u, 1},
      {SettingId::kWidth, 9600, 9600},
      {SettingId::kFrameWidth, 51, 50},
      {SettingId::kFrameWidth, 0, 1},
      {SettingId::kShadowDistance, 4294967291u, 1},
      {SettingId::kShadowDistance, 60, 50},
      // Fit keeps 0, off, outside its range.
      {SettingId::kFit, 0, 0},
      {SettingId::kFit, 3, 5},
      {SettingId::kFit, 150, 100},
      {SettingId::kFit, 4294967291u, 5},
  };
  for (const Case& c : cases) {
    WallpaperSettings settings = InRange();
    std::string ratioText = "0.50";
    // Points into this round's settings, so the value is written, clamped and read back through
    // one pointer whichever field the box has.
    std::uint32_t* field = nullptr;
    switch (c.box) {
      case SettingId::kCount:
        field = &settings.count;
        break;
      case SettingId::kPictureLimit:
        field = &settings.pictureLimit;
        break;
      case SettingId::kHeight:
        field = &settings.height;
        break;
      case SettingId::kWidth:
        field = &settings.width;
        break;
      case SettingId::kFrameWidth:
        field = &settings.frameWidth;
        break;
      case SettingId::kShadowDistance:
        // The distance is stored signed. Reaching it through the unsigned type of the same width
        // is allowed and lets the table hold one type: 4294967291 is stored as -5.
        field = reinterpret_cast<std::uint32_t*>(&settings.shadowDistance);
        break;
      case SettingId::kFit:
        field = &settings.fitPercent;
        break;
      default:
        ADD_FAILURE() << "no field for box " << RowOf(c.box).configKey;
        // Continues the loop rather than leaving the switch, so the null pointer is not written
        // through when a row names a box without a case here.
        continue;
    }
    *field = c.typed;
    // True means that the box has a range, not that the value changed: the rows 255 to 255 and
    // 9600 to 9600 expect it too.
    ASSERT_TRUE(ClampSetting(c.box, &settings, &ratioText)) << "box " << RowOf(c.box).control;
    EXPECT_EQ(*field, c.expected) << "box " << RowOf(c.box).control << " typed " << c.typed;
    // The size boxes carry the clamped value into the custom size; no other box touches it.
    EXPECT_EQ(settings.customWidth,
              c.box == SettingId::kWidth ? static_cast<std::int32_t>(c.expected) : 1000)
        << "box " << RowOf(c.box).control;
    EXPECT_EQ(settings.customHeight,
              c.box == SettingId::kHeight ? static_cast<std::int32_t>(c.expected) : 700)
        << "box " << RowOf(c.box).control;
  }
  // The ratio is a double with a text of its own, so it is checked outside the table. Here both
  // change: 3.0 becomes 1.0 and the text "typed" is replaced by "1.00".
  WallpaperSettings settings = InRange();
  std::string ratioText = "typed";
  settings.shrinkRatio = 3.0;
  ASSERT_TRUE(ClampSetting(SettingId::kShrinkRatio, &settings, &ratioText));
  EXPECT_EQ(settings.shrinkRatio, 1.0);
  EXPECT_EQ(ratioText, "1.00");
  // A folder has no numeric range, so there is nothing to clamp and the answer is false.
  EXPECT_FALSE(ClampSetting(SettingId::kSourceFolder, &settings, &ratioText));
}

// Count steps with the detailed switch on or off; frame width, shadow distance and picture limit
// step only with it on. A direction of 0 and a box without a spin report false and leave the
// values as they were.
TEST(StepSettingTest, StepsClampsAndRespectsTheDetailedSwitch) {
  struct Case {
    const char* name;
    SettingId spin;
    int direction;
    bool detailed;
    bool stepped;
    // The values expected after the call. All four are compared in every row, so a step that lands
    // in the wrong field fails as well.
    std::uint32_t count, frameWidth, pictureLimit;
    std::int32_t shadowDistance;
  };
  // Starting from count 5, frame 10, limit 100, distance 10.
  const Case cases[] = {
      {"count up", SettingId::kCount, 1, false, true, 6, 10, 100, 10},
      {"count down", SettingId::kCount, -1, false, true, 4, 10, 100, 10},
      {"count, no direction", SettingId::kCount, 0, false, false, 5, 10, 100, 10},
      {"count, no direction, detailed", SettingId::kCount, 0, true, false, 5, 10, 100, 10},
      {"frame inert", SettingId::kFrameWidth, 1, false, false, 5, 10, 100, 10},
      {"frame up", SettingId::kFrameWidth, 1, true, true, 5, 11, 100, 10},
      {"distance inert", SettingId::kShadowDistance, -1, false, false, 5, 10, 100, 10},
      {"distance down", SettingId::kShadowDistance, -1, true, true, 5, 10, 100, 9},
      {"limit inert", SettingId::kPictureLimit, 1, false, false, 5, 10, 100, 10},
      {"limit up", SettingId::kPictureLimit, 1, true, true, 5, 10, 101, 10},
      {"width has no spin", SettingId::kWidth, 1, true, false, 5, 10, 100, 10},
  };
  for (const Case& c : cases) {
    WallpaperSettings settings = InRange();
    settings.detailedSettings = c.detailed ? 1 : 0;
    std::string ratioText = "0.50";
    EXPECT_EQ(StepSetting(c.spin, c.direction, &settings, &ratioText), c.stepped) << c.name;
    EXPECT_EQ(settings.count, c.count) << c.name;
    EXPECT_EQ(settings.frameWidth, c.frameWidth) << c.name;
    EXPECT_EQ(settings.pictureLimit, c.pictureLimit) << c.name;
    EXPECT_EQ(settings.shadowDistance, c.shadowDistance) << c.name;
    EXPECT_EQ(settings.shrinkRatio, 0.5) << c.name;
  }
}

// The step comes first and the clamp second, so a value far outside is pulled to the nearest end:
// 500 down is 499, then 100. The sum wraps: 0xFFFFFFFF up is 0, then 1, and 0x7FFFFFFF up reads as
// the most negative number, so the distance ends at 1 and not at 50.
TEST(StepSettingTest, StaysInsideEveryRangeFromAnyValue) {
  struct Case {
    const char* name;
    SettingId spin;
    int direction;
    std::uint32_t start;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"count at top", SettingId::kCount, 1, 100, 100},
      {"count at bottom", SettingId::kCount, -1, 1, 1},
      {"count hand-edited 500", SettingId::kCount, -1, 500, 100},
      {"count hand-edited -1", SettingId::kCount, 1, 0xFFFFFFFFu, 1},
      {"count hand-edited 0", SettingId::kCount, -1, 0, 1},
      {"limit at top", SettingId::kPictureLimit, 1, 255, 255},
      {"frame at bottom", SettingId::kFrameWidth, -1, 1, 1},
      {"distance at top", SettingId::kShadowDistance, 1, 50, 50},
      {"distance largest int", SettingId::kShadowDistance, 1, 0x7FFFFFFFu, 1},
  };
  for (const Case& c : cases) {
    WallpaperSettings settings = InRange();
    // Without it the limit, frame and distance spins would be inert and their rows would keep the
    // start value.
    settings.detailedSettings = 1;
    // The last branch takes every other spin as the shadow distance, so a row for a new spin needs
    // its own branch here.
    std::uint32_t* field = c.spin == SettingId::kCount          ? &settings.count
                           : c.spin == SettingId::kPictureLimit ? &settings.pictureLimit
                           : c.spin == SettingId::kFrameWidth
                               ? &settings.frameWidth
                               : reinterpret_cast<std::uint32_t*>(&settings.shadowDistance);
    *field = c.start;
    std::string ratioText;
    StepSetting(c.spin, c.direction, &settings, &ratioText);
    EXPECT_EQ(*field, c.expected) << c.name;
  }
}

// kMinShrinkRatio is both the step and the lower bound. Stepping down from it gives 0, which
// clamps back to it, and stepping up from 1.0 passes the top and returns to 1.0. The expected
// values use the same double arithmetic, so they can be compared exactly.
TEST(StepSettingTest, RatioStepsByTheSinglePrecisionHundredth) {
  struct Case {
    const char* name;
    double start;
    int direction;
    double expected;
    const char* text;
  };
  const Case cases[] = {
      {"up from 0.5", 0.5, 1, 0.5 + kMinShrinkRatio, "0.51"},
      {"down from 0.5", 0.5, -1, 0.5 - kMinShrinkRatio, "0.49"},
      {"down at the bottom", kMinShrinkRatio, -1, kMinShrinkRatio, "0.01"},
      {"up at the top", 1.0, 1, 1.0, "1.00"},
      {"down from a hand-edited 0", 0.0, -1, kMinShrinkRatio, "0.01"},
  };
  for (const Case& c : cases) {
    WallpaperSettings settings = InRange();
    settings.detailedSettings = 1;
    settings.shrinkRatio = c.start;
    std::string ratioText;
    // True also at the ends of the range, where the ratio does not move: the spin acted, and the
    // clamp undid it.
    EXPECT_TRUE(StepSetting(SettingId::kShrinkRatio, c.direction, &settings, &ratioText)) << c.name;
    EXPECT_EQ(settings.shrinkRatio, c.expected) << c.name;
    EXPECT_EQ(ratioText, c.text) << c.name;
  }
  // Ties the literal used in the format and typed text tables to the real step. Adding a
  // double-precision 0.01 would give 0.51 instead.
  EXPECT_EQ(0.5 + kMinShrinkRatio, 0.5099999997764826);
}

// The shrink ratio's spin stops while fit takes its place; the fit percent has no spin at all.
TEST(StepSettingTest, FitStopsTheRatioSpinAndHasNoSpin) {
  struct Case {
    const char* name;
    SettingId spin;
    std::uint32_t fitPercent;
    bool stepped;
    double shrinkRatio;
    std::uint32_t fitAfter;
  };
  const Case cases[] = {
      {"ratio, fit off", SettingId::kShrinkRatio, 0, true, 0.5 + kMinShrinkRatio, 0},
      {"ratio, fit on", SettingId::kShrinkRatio, 25, false, 0.5, 25},
      {"fit off", SettingId::kFit, 0, false, 0.5, 0},
      {"fit on", SettingId::kFit, 25, false, 0.5, 25},
      {"count, fit on", SettingId::kCount, 25, true, 0.5, 25},
  };
  for (const Case& c : cases) {
    WallpaperSettings settings = InRange();
    // With the detailed switch on, a refused ratio step can only come from fit.
    settings.detailedSettings = 1;
    settings.fitPercent = c.fitPercent;
    std::string ratioText;
    EXPECT_EQ(StepSetting(c.spin, 1, &settings, &ratioText), c.stepped) << c.name;
    EXPECT_EQ(settings.shrinkRatio, c.shrinkRatio) << c.name;
    EXPECT_EQ(settings.fitPercent, c.fitAfter) << c.name;
  }
}

// Unchecked gives 0 whatever the box holds. Checked never gives 0, since that would be stored as
// off: a box of 0 becomes 5, the low end. The box is compared as signed here too, so 2147483648
// also becomes 5.
TEST(FitTest, TheCheckBoxDecidesAndTheBoxIsKeptInRange) {
  struct Case {
    bool checked;
    std::uint32_t box;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {false, 25, 0},         {false, 0, 0},          {true, 25, 25},   {true, 0, 5},
      {true, 4, 5},           {true, 5, 5},           {true, 100, 100}, {true, 101, 100},
      {true, 2147483648u, 5}, {true, 4294967291u, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitPercentFromControls(c.checked, c.box), c.expected)
        << "checked " << c.checked << " box " << c.box;
  }
}

// Frame width follows the detailed switch, allow-shrink needs fit off, and the ratio needs both.
// The fit box takes input while the percent is not 0, which is why 3 counts as on although it is
// below the range. Count takes input in every row.
TEST(FitTest, ControlsThatTakeInputWithDetailedSettingsAndFit) {
  struct Case {
    bool detailed;
    std::uint32_t fitPercent;
    bool frameWidth, shrinkRatio, allowShrink, fit, count;
  };
  const Case cases[] = {
      {false, 0, false, false, true, false, true},  {true, 0, true, true, true, false, true},
      {false, 25, false, false, false, true, true}, {true, 25, true, false, false, true, true},
      {true, 3, true, false, false, true, true},  // a hand-edited percent out of range is still on
  };
  for (const Case& c : cases) {
    WallpaperSettings settings = InRange();
    settings.detailedSettings = c.detailed;
    settings.fitPercent = c.fitPercent;
    std::string name = "detailed ";  // built by appending, as GCC 12 warns wrongly on "x" + text
    name += std::to_string(c.detailed) + " fit " + std::to_string(c.fitPercent);
    EXPECT_EQ(ControlTakesInput(SettingId::kFrameWidth, settings), c.frameWidth) << name;
    EXPECT_EQ(ControlTakesInput(SettingId::kShrinkRatio, settings), c.shrinkRatio) << name;
    EXPECT_EQ(ControlTakesInput(SettingId::kAllowShrink, settings), c.allowShrink) << name;
    EXPECT_EQ(ControlTakesInput(SettingId::kFit, settings), c.fit) << name;
    EXPECT_EQ(ControlTakesInput(SettingId::kCount, settings), c.count) << name;
  }
}

TEST(ExchangeOrderTest, EveryControlOnceInTheWindowsOrder) {
  const std::vector<SettingId> order = ExchangeOrder();
  // Stops the test before the indexing below could read past the end of a short list.
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], SettingId::kSourceFolder);
  EXPECT_EQ(order[2], SettingId::kCount);  // before the limit and the size
  // Walks the table of settings rather than a list kept here, so a new setting with a control
  // fails until it is in the order, and one without a control fails if it is.
  for (const SettingRow& row : SettingTable) {
    const auto count = std::count(order.begin(), order.end(), row.id);
    EXPECT_EQ(count, row.control != nullptr ? 1 : 0) << "setting " << row.configKey;
  }
}

// Rows 0 to 16 are fixed sizes, row 17 is the custom size taken from customWidth and customHeight,
// and anything outside returns no value and leaves width and height alone.
TEST(SelectResolutionRowTest, FixedRowsCustomRowAndOutside) {
  struct Case {
    int row;
    // Three answers: size boxes writable, not writable, or no such row. An optional holding false
    // is itself true in a condition, so the result has to be compared, not just tested.
    std::optional<bool> writable;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {0, false, 320, 240},     {3, false, 1024, 768}, {8, false, 1366, 768},
      {16, false, 2560, 1600},  {17, true, 1000, 700}, {-1, std::nullopt, 1, 2},
      {18, std::nullopt, 1, 2},
  };
  for (const Case& c : cases) {
    WallpaperSettings settings = InRange();
    // 1 by 2 is none of the sizes expected from a valid row, so rows -1 and 18 show that nothing
    // was written.
    settings.width = 1;
    settings.height = 2;
    EXPECT_EQ(SelectResolutionRow(c.row, &settings), c.writable) << "row " << c.row;
    EXPECT_EQ(settings.width, c.width) << "row " << c.row;
    EXPECT_EQ(settings.height, c.height) << "row " << c.row;
    // Choosing a fixed row must not overwrite the custom width, or row 17 could not bring it back
    // later.
    EXPECT_EQ(settings.customWidth, 1000) << "row " << c.row;
  }
}

}  // namespace
}  // namespace tilora
