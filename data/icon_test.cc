// The installed icon against the window's: the PNGs under icons/hicolor must show the picture that
// MakeAppIcon draws, and must be what icons/io.github.tilora.Tilora.svg renders to.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/app_icon.h"

namespace tilora {
namespace {

const QString kIconDir = QStringLiteral(TILORA_ICON_DIR);

QString InstalledPng(int size) {
  return kIconDir + QStringLiteral("/hicolor/%1x%1/apps/io.github.tilora.Tilora.png").arg(size);
}

// How far two pictures of the same size are apart: the mean, over the pixels, of the largest
// channel difference (alpha included), the share of pixels whose largest difference exceeds 48,
// and the first such pixel for the failure message. Edges drawn with different anti-aliasing
// differ a little; a moved photograph or a changed colour moves the mean or the share.
struct Difference {
  double mean = 0;
  double farShare = 0;
  std::string firstFar;
};

Difference Compare(const QImage& actualImage, const QImage& expectedImage) {
  const QImage actual = actualImage.convertToFormat(QImage::Format_RGBA8888);
  const QImage expected = expectedImage.convertToFormat(QImage::Format_RGBA8888);
  Difference result;
  long total = 0;
  int far = 0;
  for (int y = 0; y < actual.height(); ++y) {
    const uchar* a = actual.constScanLine(y);
    const uchar* e = expected.constScanLine(y);
    for (int x = 0; x < actual.width(); ++x) {
      int largest = 0;
      for (int channel = 0; channel < 4; ++channel) {
        largest = std::max(largest, std::abs(a[4 * x + channel] - e[4 * x + channel]));
      }
      total += largest;
      if (largest > 48) {
        if (far++ == 0) {
          result.firstFar = "x " + std::to_string(x) + ", y " + std::to_string(y) + ": RGBA " +
                            std::to_string(a[4 * x]) + "," + std::to_string(a[4 * x + 1]) + "," +
                            std::to_string(a[4 * x + 2]) + "," + std::to_string(a[4 * x + 3]) +
                            " against " + std::to_string(e[4 * x]) + "," +
                            std::to_string(e[4 * x + 1]) + "," + std::to_string(e[4 * x + 2]) +
                            "," + std::to_string(e[4 * x + 3]);
        }
      }
    }
  }
  const double pixels = double(actual.width()) * actual.height();
  result.mean = total / pixels;
  result.farShare = far / pixels;
  return result;
}

TEST(IconTest, InstalledPngsShowTheWindowsIcon) {
  const QIcon icon = MakeAppIcon();
  for (int size : {16, 24, 32, 48, 64, 128}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const QImage drawn = icon.pixmap(size, size).toImage();
    const QImage installed(InstalledPng(size));
    ASSERT_EQ(drawn.size(), QSize(size, size));
    ASSERT_EQ(installed.size(), QSize(size, size)) << InstalledPng(size).toStdString();
    const Difference difference = Compare(drawn, installed);
    // Measured: means of 0.6 (128) to 3.1 (16), at most 2% of the pixels far apart, all on edges.
    EXPECT_LE(difference.mean, 4.5);
    EXPECT_LE(difference.farShare, 0.03) << "first far pixel at " << difference.firstFar;
  }
}

TEST(IconTest, InstalledPngsAreRenderedFromTheSvg) {
  const QString renderer = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
  if (renderer.isEmpty()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const QString rendered = folder.filePath(QStringLiteral("%1.png").arg(size));
    const int exitCode = QProcess::execute(
        renderer, {QStringLiteral("--width"), QString::number(size), QStringLiteral("--height"),
                   QString::number(size), QStringLiteral("--output"), rendered,
                   kIconDir + QStringLiteral("/io.github.tilora.Tilora.svg")});
    ASSERT_EQ(exitCode, 0);
    const QImage expected(rendered);
    const QImage installed(InstalledPng(size));
    ASSERT_EQ(installed.size(), expected.size()) << InstalledPng(size).toStdString();
    // Another version of the renderer may round edges differently, never more than that.
    const Difference difference = Compare(installed, expected);
    EXPECT_LE(difference.mean, 1.0) << "run data/icons/render-pngs after changing the SVG";
    EXPECT_LE(difference.farShare, 0.01) << "first far pixel at " << difference.firstFar;
  }
}

}  // namespace
}  // namespace tilora

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
