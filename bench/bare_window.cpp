// The yardstick for the window programs' start-up: a bare Qt 6 window with a
// Japanese label, an edit field and a button, and nothing else.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("bare_window");
  auto* layout = new QHBoxLayout(&window);
  layout->addWidget(new QLabel("入力ファイル"));
  layout->addWidget(new QLineEdit);
  layout->addWidget(new QPushButton("OK"));
  window.show();
  return QApplication::exec();
}
