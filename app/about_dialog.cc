#include "app/about_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "app/dialog_units.h"
#include "app/texts.h"

namespace tilora {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowTitle(texts::Tr(texts::kAboutTitle));
  QFont font(QStringLiteral("Noto Sans CJK JP"));
  font.setPointSize(9);
  setFont(font);
  const DialogUnits units(font);
  setFixedSize(units.X(235), units.Y(55));

  auto* icon = new QLabel(this);
  const QRect iconRect = units.Rect(11, 17, 20, 20);
  const int side = std::min(iconRect.width(), iconRect.height());
  icon->setGeometry(iconRect.x(), iconRect.y(), side, side);
  // Drawn at the screen's pixel ratio, so the icon stays sharp on a scaled screen.
  icon->setPixmap(QApplication::windowIcon().pixmap(QSize(side, side), devicePixelRatioF()));

  auto* version =
      new QLabel(texts::Tr(texts::kAboutVersion).arg(QStringLiteral(TILORA_VERSION)), this);
  version->setObjectName(QStringLiteral("versionText"));
  version->setGeometry(units.Rect(40, 10, 119, 8));

  auto* ok = new QPushButton(QString::fromUtf8(texts::kOkButton), this);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setGeometry(units.Rect(178, 7, 50, 16));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tilora
