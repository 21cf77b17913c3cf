// tilora: the window program that makes collage wallpapers from a folder of pictures.

#include <QApplication>

#include "app/tilora_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  tilora::CTiloraApp app;
  return app.InitInstance() ? application.exec() : 0;
}
