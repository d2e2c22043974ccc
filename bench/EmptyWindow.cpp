// The floor of start-up: a Qt program that shows one empty window of the main window's size and
// ends once it has been painted (timed from outside by scripts/startup-bench.sh).
#include <QApplication>
#include <QWidget>

#include "app/MainWindow.h"
#include "platform/StartupProbe.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  platform::armStartupProbe();
  QWidget window;
  window.setWindowTitle(QString::fromUtf8(app::kCaption));
  window.setFixedSize(app::kClientWidth, app::kClientHeight);
  window.show();
  return QApplication::exec();
}
