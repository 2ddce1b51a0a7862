#include <QApplication>

#include "moment/moment_stage.h"
#include "window/form1.h"
#include "window/program.h"

// momentpair: the means and spreads of X and of Y and their linear
// correlation, from the window's two file names.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  pairstat::IdentifyProgram(pairstat::WindowProgram::kMomentpair);
  pairstat::LoadToolkitTranslation();  // Japanese whatever the locale, like the rest of the window
  TForm1 form(kMomentpairLayout, pairstat::RunMomentpair);
  form.setWindowIconText(QApplication::applicationName());  // the task bar's text; the caption stays "Form1"
  form.show();  // in the platform's start state, maximised where it asks for that
  return QApplication::exec();
}
