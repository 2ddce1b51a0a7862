#include <QApplication>

#include "apps/window_programs.h"

// rankpair: the five-number summaries of X and of Y and their rank
// correlation, from the window's two file names.
int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  pairstat::IdentifyProgram(kRankpairProgram.identity);
  pairstat::LoadToolkitTranslation();  // Japanese whatever the locale, like the rest of the window
  TForm1 form(kRankpairProgram.window, kRankpairProgram.run);
  form.setWindowIconText(QApplication::applicationName());  // the task bar's text; the caption stays "Form1"
  form.show();  // in the platform's start state, maximised where it asks for that
  return QApplication::exec();
}
