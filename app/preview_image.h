// The preview pane: the wallpaper shown (the last one made, a preview composed in memory, or the
// canvas of the one being made), scaled to fit, with its caption.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "app/run_bridge.h"

namespace tilora {

// A wallpaper the pane shows: its picture scaled down, its size, the seed of its run and its
// number in the run (from 0), its file (absolute; empty for a preview not saved yet) and, for a
// preview, its whole pixels until they are saved.
struct ShownWallpaper {
  QImage image;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t seed = 0;
  std::uint32_t serial = 0;
  std::string path;
  SharedPixels pixels;
};

// Paints its image scaled to fit above its caption lines (each elided to the width), keeping
// the image's shape; an empty image leaves the area blank. Its accessible description is the
// caption. It can shrink to a thumbnail so the window keeps its small minimum size. It keeps the
// wallpaper it shows (ShowWallpaper) while a run's canvas passes over it (SetImage).
class PreviewImage : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewImage(QWidget* parent = nullptr);

  // Shows |wallpaper|: its picture, and a caption of its file name (or that it is a preview not
  // saved yet), size, seed and number.
  void ShowWallpaper(const ShownWallpaper& wallpaper);
  // Shows the wallpaper of the last ShowWallpaper again, in place of a canvas set since.
  void ShowWallpaperAgain() { ShowWallpaper(shown_); }
  // Notes that the preview shown has been written at |path| (absolute): its pixels are let go
  // and the caption names the file.
  void MarkSaved(const std::string& path);
  // The wallpaper of the last ShowWallpaper.
  const ShownWallpaper& shownWallpaper() const { return shown_; }

  // Replaces the image shown (and repaints), as a run's canvas does; the caption and the
  // wallpaper kept stay.
  void SetImage(const QImage& image);
  // Replaces the caption: lines separated by '\n'.
  void SetCaption(const QString& caption);

  const QImage& image() const { return image_; }
  const QString& caption() const { return caption_; }

  QSize sizeHint() const override;

 signals:
  // The image shown was replaced (SetImage).
  void imageChanged();

 public:
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  QString caption_;
  ShownWallpaper shown_;
};

}  // namespace tilora
