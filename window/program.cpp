#include "window/program.h"

#include <QApplication>
#include <QPixmap>

#include "share/icons/momentpair.xpm"
#include "share/icons/rankpair.xpm"

namespace pairstat {

QString ProgramTitle(const QString& executable_path) {
  const QString file_name = executable_path.mid(executable_path.lastIndexOf(u'/') + 1);
  const QString title = file_name.left(file_name.indexOf(u'.'));  // left(-1) keeps a name without "."
  return title.left(1) + title.mid(1).toLower();
}

QIcon ProgramIcon(WindowProgram program) {
  return QIcon(QPixmap(program == WindowProgram::kRankpair ? rankpair_xpm : momentpair_xpm));
}

void IdentifyProgram(WindowProgram program) {
  QApplication::setApplicationName(ProgramTitle(QApplication::applicationFilePath()));
  QApplication::setDesktopFileName(program == WindowProgram::kRankpair ? "rankpair" : "momentpair");
  QApplication::setWindowIcon(ProgramIcon(program));
}

}  // namespace pairstat
