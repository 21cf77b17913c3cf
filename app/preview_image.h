// The preview area: the last wallpaper made (or the canvas of the one being made), scaled to fit,
// with a caption.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace tilora {

// Paints its image scaled to fit above its caption lines (each elided to the width), keeping
// the image's shape; an empty image leaves the area blank. Its accessible description is the
// caption. It can shrink to a thumbnail so the window keeps its small minimum size.
class PreviewImage : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewImage(QWidget* parent = nullptr);

  // Replaces the image shown (and repaints); the caption stays.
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
};

}  // namespace tilora
