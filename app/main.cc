#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog window;
  window.setWindowTitle(QStringLiteral("ティローラ"));
  window.show();
  return application.exec();
}
