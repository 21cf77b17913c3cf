/*
 * Exercises the canvas on its own, without drawing pictures. Sizes go through AllocateCanvas,
 * which must either give zeroed planes or leave an empty canvas with the right error. The clearing
 * tests first fill planes with non-zero bytes, because a fresh canvas is already zero and would
 * pass without any clearing. The last test hands the colour plane and its header to the image
 * library and reads the result back.
 */
#include "compose/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace tilora {
namespace {

struct SizeCase {
  std::int32_t width, height;
  bool ok;
  // Compared only when ok is false, so the successful cases leave it at its default.
  ErrorKind failure = ErrorKind::kNone;  // the kind of a failure
};

TEST(AllocateCanvasTest, SizesAreCheckedAndPlanesZeroFilled) {
  // The negative sizes are multiples of 4, so only the sign check can refuse them. With a 64-bit
  // size_t, both kNoMemory cases stay under the total-size limit and are refused because width * 3
  // does not fit in 32 bits; no memory is requested for them.
  const SizeCase cases[] = {
      {4, 8, true},
      {0, 0, true},
      {320, 240, true},
      {5, 4, false, ErrorKind::kInvalidArgument},
      {4, 6, false, ErrorKind::kInvalidArgument},
      {-4, 4, false, ErrorKind::kInvalidArgument},
      {4, -4, false, ErrorKind::kInvalidArgument},
      {1 << 30, 1 << 30, false, ErrorKind::kNoMemory},
      {INT32_MAX - 3, 4, false, ErrorKind::kNoMemory},
  };
  for (const SizeCase& c : cases) {
    Canvas canvas;
    ASSERT_TRUE(AllocateCanvas(&canvas, 8, 8).ok());  // earlier planes are replaced
    const Status status = AllocateCanvas(&canvas, c.width, c.height);
    const std::string where = std::to_string(c.width) + " x " + std::to_string(c.height);
    ASSERT_EQ(status.ok(), c.ok) << where << ": " << status.DebugString();
    if (!c.ok) {
      EXPECT_EQ(status.kind(), c.failure) << where << ": " << status.DebugString();
      if (c.failure == ErrorKind::kInvalidArgument) {
        EXPECT_EQ(status.detail(), std::to_string(c.width) + "x" + std::to_string(c.height));
      } else {
        // The first factor is widened to 64 bits before multiplying, since 2^30 * 2^30 * 5 would
        // not fit in 32.
        EXPECT_EQ(status.value(),
                  std::uint64_t(std::uint32_t(c.width)) * std::uint32_t(c.height) * 5)
            << where;
      }
      EXPECT_EQ(canvas.width, 0) << where;
      EXPECT_EQ(canvas.height, 0) << where;
      EXPECT_EQ(canvas.colourPlane, nullptr) << where;
      // A refused canvas has no planes, so the checks below must not run on it.
      continue;
    }
    EXPECT_EQ(canvas.width, c.width) << where;
    EXPECT_EQ(canvas.height, c.height) << where;
    EXPECT_EQ(canvas.rowStride, c.width * 3) << where;
    // For 0 x 0 this is 0, and the three scans below pass over empty ranges.
    const std::size_t n = canvas.PixelCount();
    EXPECT_TRUE(std::all_of(canvas.colourPlane.get(), canvas.colourPlane.get() + n * 3,
                            [](std::uint8_t b) { return b == 0; }))
        << where;
    EXPECT_TRUE(std::all_of(canvas.layerPlane.get(), canvas.layerPlane.get() + n,
                            [](std::uint8_t b) { return b == 0; }))
        << where;
    EXPECT_TRUE(std::all_of(canvas.shadowMarks.get(),
                            canvas.shadowMarks.get() + canvas.ShadowMarkBytes(),
                            [](std::uint8_t b) { return b == 0; }))
        << where;
  }
}

TEST(ClearCanvasTest, EmptiesAllThreePlanes) {
  Canvas canvas;
  ASSERT_TRUE(AllocateCanvas(&canvas, 12, 4).ok());
  std::memset(canvas.colourPlane.get(), 0x5A, 12 * 4 * 3);
  std::memset(canvas.layerPlane.get(), 7, 12 * 4);
  // 48 pixels make 6 mark bytes, and 0xFF sets the mark of each pixel, so one left behind would be
  // seen.
  std::memset(canvas.shadowMarks.get(), 0xFF, canvas.ShadowMarkBytes());
  ClearCanvas(&canvas);
  for (std::size_t i = 0; i < 12 * 4; ++i) {
    ASSERT_EQ(canvas.layerPlane[i], 0) << "pixel " << i;
    ASSERT_FALSE(canvas.ShadowMarked(i)) << "pixel " << i;
    for (int c = 0; c < 3; ++c) ASSERT_EQ(canvas.colourPlane[i * 3 + c], 0) << "pixel " << i;
  }
  Canvas empty;
  ClearCanvas(&empty);  // no planes: nothing to do
}

// Runs that start and end inside a byte, on a byte's edge, or span whole bytes clear their own
// marks and no neighbour's.
TEST(ClearShadowMarksTest, ClearsExactlyTheRun) {
  struct Run {
    std::size_t index, count;
  };
  // The canvas has 64 pixels, so 8 mark bytes. {4, 8} is as long as a byte but covers only halves
  // of two, so no byte is cleared whole. {1, 30} takes all three steps: bits 1 to 7, bytes 1 and
  // 2, then bits 24 to 30. {63, 1} and {20, 44} end exactly at the last pixel, and {0, 0} must
  // change nothing.
  const Run kRuns[] = {{0, 0}, {0, 1}, {3, 1}, {7, 1}, {5, 2}, {0, 8}, {8, 8}, {4, 8},
                       {3, 13}, {1, 30}, {9, 22}, {16, 40}, {0, 64}, {63, 1}, {20, 44}};
  for (const Run& run : kRuns) {
    Canvas canvas;
    ASSERT_TRUE(AllocateCanvas(&canvas, 16, 4).ok());
    // Starting with the marks all set makes a neighbour cleared by mistake visible; a new canvas
    // for each run keeps the runs independent.
    std::memset(canvas.shadowMarks.get(), 0xFF, canvas.ShadowMarkBytes());
    ClearShadowMarks(canvas, run.index, run.count);
    for (std::size_t i = 0; i < canvas.PixelCount(); ++i) {
      const bool inRun = i >= run.index && i < run.index + run.count;
      ASSERT_EQ(canvas.ShadowMarked(i), !inRun)
          << "run " << run.index << "+" << run.count << ", pixel " << i;
    }
  }
}

TEST(CanvasHeaderTest, DescribesTheColourPlane) {
  Canvas canvas;
  // 1924 is a multiple of 4 but not of 8 or 16. Its rows of 5772 bytes divide by 4, so the data
  // size expected below has no padding in it.
  ASSERT_TRUE(AllocateCanvas(&canvas, 1924, 1080).ok());
  const BitmapInfoHeader header = CanvasHeader(canvas);
  EXPECT_EQ(header.size, 40u);
  EXPECT_EQ(header.width, 1924);
  EXPECT_EQ(header.height, 1080);
  EXPECT_EQ(header.planes, 1);
  EXPECT_EQ(header.bitCount, 24);
  EXPECT_EQ(header.compression, 0u);
  EXPECT_EQ(header.sizeImage, 1924u * 1080u * 3u);
  EXPECT_EQ(header.xPelsPerMeter, 0);
  EXPECT_EQ(header.yPelsPerMeter, 0);
  EXPECT_EQ(header.clrUsed, 0u);
  EXPECT_EQ(header.clrImportant, 0u);
  // The canvas becomes an image of its own pixels.
  canvas.colourPlane[3] = 9;
  const ImageHandle image = ImgCreate(header, canvas.colourPlane.get());
  ASSERT_NE(image, 0u);
  const ImageRecord* record = ImgDecode(image);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->dataSize, 1924u * 1080u * 3u);
  EXPECT_EQ(record->pixels[3], 9);
  ImgFree(image);
}

}  // namespace
}  // namespace tilora
