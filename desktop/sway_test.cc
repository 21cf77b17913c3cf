// Tests on a real headless sway: the wallpaper each output shows, compared by pixels with the
// picture set, for folder names that sway's command syntax must carry.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "desktop/test_session.h"
#include "desktop/wallpaper.h"
#include "imagelib/imagelib.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// Writes a |width| x |height| PNG of one colour, readable by everyone.
void WriteColour(const std::string& path, int width, int height, Rgb colour) {
  BitmapInfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = 24;
  std::vector<std::uint8_t> pixels(RowStride(width, 24) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* pixel = pixels.data() + RowStride(width, 24) * y + 3 * x;
      pixel[0] = static_cast<std::uint8_t>(colour.blue);
      pixel[1] = static_cast<std::uint8_t>(colour.green);
      pixel[2] = static_cast<std::uint8_t>(colour.red);
    }
  }
  const ImageHandle image = ImgCreate(header, pixels.data());
  ASSERT_TRUE(ImgSavePng(path, image).ok());
  ImgFree(image);
  ::chmod(path.c_str(), 0644);
}

// The colours of the picture at |path| at |points| (x, y from the top); empty when it does not
// load.
std::vector<Rgb> ColoursAt(const std::string& path,
                           const std::vector<std::pair<int, int>>& points) {
  ImageHandle image = 0;
  std::vector<Rgb> colours;
  if (!LoadPicture(path, &image) || image == 0) return colours;
  ImageRecord* record = ImgTo24Bit(image) ? ImgDecode(image) : nullptr;
  if (record != nullptr && record->header != nullptr) {
    const int width = record->header->width;
    const int height = record->header->height;
    const int bits = record->header->bitCount;
    for (const auto& [x, y] : points) {
      if (x >= width || y >= height) continue;
      const std::uint8_t* pixel = record->pixels + RowStride(width, bits) * (height - 1 - y) +
                                  bits / 8 * static_cast<std::size_t>(x);
      colours.push_back({pixel[2], pixel[1], pixel[0]});
    }
  }
  ImgFree(image);
  return colours;
}

class SwayTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = sway_.Start(folder_.path(), {"320x240", "160x120"});
    if (!reason.empty()) GTEST_SKIP() << reason;
  }

  // Waits (up to 5 s: swaybg draws on its own time) until the screenshot shows |wanted| at
  // |points|; reports what it shows otherwise.
  void ExpectShown(const std::vector<std::pair<int, int>>& points, const std::vector<Rgb>& wanted) {
    const std::string shot = folder_ / "shot.png";
    std::vector<Rgb> seen;
    for (int tries = 0; tries < 100 && seen != wanted; ++tries) {
      if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (sway_.Screenshot(shot)) seen = ColoursAt(shot, points);
    }
    ASSERT_EQ(seen.size(), wanted.size()) << "no screenshot";
    for (std::size_t index = 0; index < seen.size(); ++index) {
      EXPECT_EQ(seen[index], wanted[index])
          << "x " << points[index].first << ", y " << points[index].second << ": screen "
          << seen[index].red << "," << seen[index].green << "," << seen[index].blue << " picture "
          << wanted[index].red << "," << wanted[index].green << "," << wanted[index].blue;
    }
  }

  TempFolder folder_;
  HeadlessSway sway_;
};

TEST_F(SwayTest, FolderNamesWithCharactersSwayReadsAreShown) {
  const char* names[] = {"quote \"q\"", "it's",   "back\\slash",
                         "two  spaces", "$HOME",  "壁紙 フォルダ",
                         "semi;colon",  "~tilde", "*"};
  int shade = 20;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string folder = folder_.MakeFolder(name);
    ::chmod(folder.c_str(), 0755);
    const Rgb colour = {shade, 200 - shade, 90};
    shade += 20;
    WriteColour(folder + "/picture.png", 320, 240, colour);
    WallpaperRequest request;
    request.path = folder + "/picture.png";
    const DesktopStatus status = SetWallpaper(Desktop::kSway, request);
    ASSERT_TRUE(status.ok()) << status.DebugString();
    ExpectShown({{0, 0}, {319, 239}, {400, 60}}, {colour, colour, colour});
  }
}

TEST_F(SwayTest, EachOutputShowsItsOwnPicture) {
  const Rgb left = {250, 10, 10}, right = {10, 10, 250};
  WriteColour(folder_ / "left.png", 320, 240, left);
  WriteColour(folder_ / "right.png", 160, 120, right);
  WallpaperRequest request;
  request.perMonitor = {{"HEADLESS-1", folder_ / "left.png"},
                        {"HEADLESS-2", folder_ / "right.png"}};
  const DesktopStatus status = SetWallpaper(Desktop::kSway, request);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  ExpectShown({{0, 0}, {319, 239}, {320, 0}, {479, 119}}, {left, left, right, right});
  // A path with a line break would end sway's command: it is refused, and nothing changes.
  const std::string folder = folder_.MakeFolder("two\nlines");
  ::chmod(folder.c_str(), 0755);
  WriteColour(folder + "/picture.png", 320, 240, {1, 2, 3});
  request.perMonitor.clear();
  request.path = folder + "/picture.png";
  EXPECT_EQ(SetWallpaper(Desktop::kSway, request).kind, DesktopErrorKind::kInvalidArgument);
  ExpectShown({{0, 0}, {320, 0}}, {left, right});
}

}  // namespace
}  // namespace tilora
