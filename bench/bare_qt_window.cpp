// The peer of the start-up bench: a Qt 6 program that shows one window and
// does nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Bare Qt window");
  window.resize(400, 300);
  window.show();
  return QApplication::exec();
}
