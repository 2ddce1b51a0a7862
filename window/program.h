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

// The program's icon, 32 × 32 in 16 colours: red points scattered over a
// plot's axes.
QIcon ProgramIcon();

}  // namespace pairstat
