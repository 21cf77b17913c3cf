/*
 * Pins the tone of single pixels with known values, then holds the row form to it. ApplyTone is
 * checked first against a table and against integer quotients for each grey; ToneMap::Row is then
 * compared with ApplyTone, so the row tests are only as good as the pixel tests. Both source steps
 * are used, 4 bytes and 3, since Row treats them differently when there is no tone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "compose/compose.h"
#include "compose/tone_map.h"
#include "settings/setting_table.h"

namespace tilora {
namespace {

// The record with the tone two stored flags give.
WallpaperSettings ToneSettings(int monochrome, int sepia) {
  WallpaperSettings settings;
  settings.tone = ToneFromFlags(monochrome != 0, sepia != 0);
  return settings;
}

// The two flags are the stored settings that ToneSettings turns into a tone; the colours are
// listed blue, green, red.
struct ToneCase {
  const char* name;
  int monochrome, sepia;
  Bgr in, out;
};

// The expected values are truncated, not rounded: full green gives 255 * 0.587 = 149.685, so 149,
// and full blue 29.07, so 29. Sepia of 128 is 128 * 200 / 255 = 100.39 in green, so 100.
TEST(ApplyToneTest, KnownValues) {
  const ToneCase cases[] = {
      {"no tone passes bytes", 0, 0, {1, 2, 250}, {1, 2, 250}},
      {"grey of white is 255", 1, 0, {255, 255, 255}, {255, 255, 255}},
      {"grey of (0,60,220) truncates to 100", 1, 0, {0, 60, 220}, {100, 100, 100}},
      {"grey of black", 1, 0, {0, 0, 0}, {0, 0, 0}},
      {"grey weights blue", 1, 0, {255, 0, 0}, {29, 29, 29}},
      {"grey weights green", 1, 0, {0, 255, 0}, {149, 149, 149}},
      {"grey weights red", 1, 0, {0, 0, 255}, {76, 76, 76}},
      {"sepia of Y 255", 0, 1, {255, 255, 255}, {145, 200, 240}},
      {"sepia of Y 128", 0, 1, {128, 128, 128}, {72, 100, 120}},
      {"sepia wins over grey", 1, 1, {128, 128, 128}, {72, 100, 120}},
      {"any non-zero flag is on", 7, 0, {0, 60, 220}, {100, 100, 100}},
  };
  for (const ToneCase& c : cases) {
    const Bgr got = ApplyTone(c.in.blue, c.in.green, c.in.red, ToneSettings(c.monochrome, c.sepia));
    // The int{} casts print the channels as numbers; a std::uint8_t would be streamed as a
    // character.
    EXPECT_EQ(got, c.out) << c.name << ": got (" << int{got.blue} << ", " << int{got.green} << ", "
                          << int{got.red} << ")";
  }
}

// ApplyTone divides in floating point, where a result a hair too low would lose a whole step. At Y
// = 51, 51 * 200 / 255 is exactly 40, and anything below it would truncate to 39.
TEST(ApplyToneTest, SepiaEqualsIntegerQuotientsForEveryGrey) {
  for (int y = 0; y < 256; ++y) {
    const std::uint8_t g = static_cast<std::uint8_t>(y);
    // A grey pixel keeps its value as Y.
    EXPECT_EQ(ApplyTone(g, g, g, ToneSettings(1, 0)), (Bgr{g, g, g})) << "Y=" << y;
    const Bgr want{static_cast<std::uint8_t>(y * 145 / 255),
                   static_cast<std::uint8_t>(y * 200 / 255),
                   static_cast<std::uint8_t>(y * 240 / 255)};
    EXPECT_EQ(ApplyTone(g, g, g, ToneSettings(0, 1)), want) << "Y=" << y;
  }
}

// The row mapper must give ApplyTone's value for every one of the 2^24 pixels.
TEST(ToneMapTest, RowsMatchApplyToneForEveryPixel) {
  // Mode 0 is no tone, 1 is grey and 2 is sepia.
  for (int mode = 0; mode < 3; ++mode) {
    const WallpaperSettings settings = ToneSettings(mode == 1, mode == 2);
    const ToneMap tone(settings);
    EXPECT_EQ(tone.identity(), mode == 0);
    std::vector<std::uint8_t> src(256 * 4, 0xEE);
    std::vector<std::uint8_t> dst(256 * 3);
    int failures = 0;
    // The outer loops stop once five pixels have failed, so a broken tone does not run through all
    // 65536 rows; the row in progress is still compared to its end.
    for (int red = 0; red < 256 && failures < 5; ++red) {
      for (int green = 0; green < 256 && failures < 5; ++green) {
        // 4-byte source pixels with garbage in the fourth byte, as 32-bit pictures give them.
        for (int blue = 0; blue < 256; ++blue) {
          src[blue * 4] = static_cast<std::uint8_t>(blue);
          src[blue * 4 + 1] = static_cast<std::uint8_t>(green);
          src[blue * 4 + 2] = static_cast<std::uint8_t>(red);
        }
        tone.Row(src.data(), 4, dst.data(), 256);
        for (int blue = 0; blue < 256; ++blue) {
          const Bgr want =
              ApplyTone(static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green),
                        static_cast<std::uint8_t>(red), settings);
          const Bgr got{dst[blue * 3], dst[blue * 3 + 1], dst[blue * 3 + 2]};
          // Failures past the fifth in the same row are counted but not reported.
          if (got != want && ++failures <= 5) {
            ADD_FAILURE() << "mode " << mode << " pixel (" << blue << ", " << green << ", " << red
                          << "): want (" << int{want.blue} << ", " << int{want.green} << ", "
                          << int{want.red} << ") got (" << int{got.blue} << ", " << int{got.green}
                          << ", " << int{got.red} << ")";
          }
        }
      }
    }
  }
}

// A step of 3 reaches the plain copy that the 4-byte rows above never take.
TEST(ToneMapTest, PackedRowsAreCopiedOrToned) {
  const std::vector<std::uint8_t> src = {0, 60, 220, 255, 255, 255, 1, 2, 3};
  for (int mode = 0; mode < 3; ++mode) {
    const WallpaperSettings settings = ToneSettings(mode == 1, mode == 2);
    // No expected byte equals 0xAA, so a byte that Row leaves unwritten shows up as a mismatch.
    std::vector<std::uint8_t> dst(9, 0xAA);
    ToneMap(settings).Row(src.data(), 3, dst.data(), 3);
    for (int n = 0; n < 3; ++n) {
      const Bgr want = ApplyTone(src[n * 3], src[n * 3 + 1], src[n * 3 + 2], settings);
      EXPECT_EQ((Bgr{dst[n * 3], dst[n * 3 + 1], dst[n * 3 + 2]}), want)
          << "mode " << mode << " pixel " << n;
    }
  }
}

}  // namespace
}  // namespace tilora
