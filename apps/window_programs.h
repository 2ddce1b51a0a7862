#pragma once

#include <QApplication>
#include <QRect>
#include <QTimer>

#include <cstdio>

#include "apps/deliverables.h"
#include "window/form1.h"
#include "window/program.h"
#include "window/program_arguments.h"

// Each window program in one record: who it is to the desktop, where the
// controls of its Form1 sit and what its plot shows, and the run its OK
// button starts.
struct WindowWiring {
  pairstat::WindowProgram identity;
  TForm1Layout window;
  pairstat::RunFunction run;
};

inline const WindowWiring kRankpairProgram{
    .identity = pairstat::WindowProgram::kRankpair,
    .window =
        {
            .InFileName = QRect(24, 56, 96, 18),
            .OutFileName = QRect(32, 128, 96, 18),
            .MsgLabel = QRect(112, 24, 208, 18),
            .InFileNmEdit = QRect(32, 88, 369, 26),
            .OutFileNmEdit = QRect(32, 160, 377, 26),
            .OKButton = QRect(72, 208, 89, 33),
            .ExitButton = QRect(248, 208, 89, 33),
            .plot = pairstat::PlotKind::kFiveNumberSummary,
        },
    .run = pairstat::RunRankpair,
};

inline const WindowWiring kMomentpairProgram{
    .identity = pairstat::WindowProgram::kMomentpair,
    .window =
        {
            .InFileName = QRect(24, 56, 96, 18),
            .OutFileName = QRect(24, 152, 96, 18),
            .MsgLabel = QRect(112, 24, 208, 18),
            .InFileNmEdit = QRect(24, 88, 385, 26),
            .OutFileNmEdit = QRect(24, 184, 385, 26),
            .OKButton = QRect(88, 224, 89, 33),
            .ExitButton = QRect(248, 224, 89, 33),
            .plot = pairstat::PlotKind::kMoments,
        },
    .run = pairstat::RunMomentpair,
};

// A window program from start to end: who it is to the desktop, the
// toolkit's own texts in Japanese whatever the locale, its Form1 shown (in the
// platform's start state, maximised where it asks for that) with the files it
// was started with in its fields (a spreadsheet export taken in through the
// import), then the event loop until the window is
// closed. The icon text is the program's title, the task bar's text, while
// the caption stays "Form1". The program keeps nothing between starts, not
// even what the toolkit's dialogs would remember. Wrong arguments end it at once with its usage
// on standard error and exit status 2.
inline int RunWindowProgram(int argc, char* argv[], const WindowWiring& program) {
  QApplication app(argc, argv);
  const auto no_settings = pairstat::KeepNoSettings();
  pairstat::IdentifyProgram(program.identity);
  const std::optional<pairstat::FileArguments> files = pairstat::ParseFileArguments(QApplication::arguments());
  if (!files) {
    std::fprintf(stderr, "usage: %s %s\n", qPrintable(QApplication::applicationName()), pairstat::kFileArgumentsUsage);
    return 2;
  }
  pairstat::LoadToolkitTranslation();
  TForm1 form(program.window, program.run);
  pairstat::FillFileFields(form, *files);
  form.setWindowIconText(QApplication::applicationName());
  form.show();
  // A spreadsheet export handed in is taken in over the shown window.
  if (files->spreadsheet) {
    QTimer::singleShot(0, &form, [&form, taken = *files] { pairstat::TakeInSpreadsheet(form, taken); });
  }
  return QApplication::exec();
}
