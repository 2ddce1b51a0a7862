#pragma once

#include <QIcon>
#include <QString>

namespace pairstat {

// The program's title, formed from the path of its executable: the folder
// part and everything from the first "." on are removed, and every character
// after the first is lower-cased (the first keeps its case). It names the
// task-bar entry and captions the error box; the window's caption stays
// "Form1".
// Examples: "/usr/bin/rankpair" → "rankpair"; "/opt/v1.2/MOMENTPAIR.EXE" → "Momentpair".
QString ProgramTitle(const QString& executable_path);

// The two window programs.
enum class WindowProgram { kRankpair, kMomentpair };

// The program's icon, 32 × 32 in 16 colours, the same picture as the
// one installed for the desktop's menu: rankpair's two box plots,
// momentpair's points around their straight line.
QIcon ProgramIcon(WindowProgram program);

// Makes the running program known to the desktop, once the application
// exists: the application name is the program's title (on X11 it is also
// the class of every window, which the desktop entry's StartupWMClass
// names), the desktop entry is the program's own ("rankpair" for
// rankpair.desktop) and every window shows the program's icon.
void IdentifyProgram(WindowProgram program);

}  // namespace pairstat
