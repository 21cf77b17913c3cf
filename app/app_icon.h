// The program's icon: a small stack of framed pictures, drawn at start-up.
#pragma once

#include <QIcon>

namespace tilora {

// Draws the program's icon at the usual sizes (16 to 128 pixels). Needs a QGuiApplication.
QIcon MakeAppIcon();

}  // namespace tilora
