#include "window/program.h"

#include <QPixmap>

#include "window/scatter_icon.xpm"

namespace pairstat {

QString ProgramTitle(const QString& executable_path) {
  const QString file_name = executable_path.mid(executable_path.lastIndexOf(u'/') + 1);
  const QString title = file_name.left(file_name.indexOf(u'.'));  // left(-1) keeps a name without "."
  return title.left(1) + title.mid(1).toLower();
}

QIcon ProgramIcon() { return QIcon(QPixmap(scatter_icon_xpm)); }

}  // namespace pairstat
