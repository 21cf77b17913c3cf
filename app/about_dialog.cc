/*
 * Builds the whole dialog in its constructor: the widgets come first, then nested layouts take
 * them in, with the texts looked up once at that moment. The icon, the gap beside it and the
 * heading are all sized from the font, so the box keeps its proportions when the font changes.
 */
#include "app/about_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/texts.h"

namespace tilora {

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("AboutDialog"));
  setWindowTitle(texts::Tr(texts::kAboutTitle));

  // The icon at the size of a message box's, drawn at the screen's pixel ratio so it stays
  // sharp on a scaled screen.
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("aboutIcon"));
  // With a font 16 pixels high the side is 64; at a pixel ratio of 2 the pixmap asked for is then
  // 128 device pixels across.
  const int side = fontMetrics().height() * 4;
  icon->setPixmap(QApplication::windowIcon().pixmap(QSize(side, side), devicePixelRatioF()));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* name = new QLabel(texts::Tr(texts::kProgramName), this);
  QFont nameFont = name->font();
  nameFont.setBold(true);
  nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
  name->setFont(nameFont);
  auto* version =
      new QLabel(texts::Tr(texts::kAboutVersion).arg(QStringLiteral(TILORA_VERSION)), this);
  version->setObjectName(QStringLiteral("versionText"));
  auto* description = new QLabel(texts::Tr(texts::kAboutDescription), this);
  description->setWordWrap(true);
  for (QLabel* label : {name, version, description}) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok =
      buttons->addButton(QString::fromUtf8(texts::kOkButton), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* words = new QVBoxLayout;
  words->addWidget(name);
  words->addWidget(version);
  words->addWidget(description);
  // Takes up the spare height below the texts, so they stay together at the top when the icon is
  // taller.
  words->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addSpacing(fontMetrics().averageCharWidth() * 2);
  row->addLayout(words, 1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(row);
  column->addWidget(buttons);
  // Holds the dialog at its layout's size hint, so it cannot be resized by hand.
  column->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace tilora
