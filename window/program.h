#pragma once

#include <memory>

#include <QFont>
#include <QIcon>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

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

// The windows' font: a Japanese gothic face at 13 pixels. Every window of
// the program (menus, the completion list and the dialogs included) uses it.
QFont WindowFont();

// The same face for text whose columns must line up, such as a report, at 16
// pixels and drawn from its outlines, where its "." and "," plainly differ
// (at the window's 13 pixels "155.90" reads as "155,90").
QFont FixedWidthFont();

// The plot's face: digits and Latin letters from a sans-serif face whose "."
// and "," differ plainly at small sizes, Japanese from the window's face.
QFont PlotFont(int pixel_size);

// Keeps what the toolkit would remember between starts (the file dialogs'
// last folder, history and column widths) in a new folder that lives as
// long as the returned object, so that nothing is kept from one start to
// the next. Call before anything reads or writes settings.
std::unique_ptr<QTemporaryDir> KeepNoSettings();

// The short list of the programs' keys that F1 shows (rich text).
QString KeyListText();

// Loads the toolkit's own Japanese texts (context menus, file dialogs, the
// buttons of message boxes) into the application; the program speaks
// Japanese whatever the user's locale. Returns whether they were found.
bool LoadToolkitTranslation();

// Where a window whose frame would stand at `frame` goes so that it lies on
// `available`: moved left and up just as far as needed, its size kept; one
// larger than the area starts at the area's left or top edge.
// Example: (200, 106) 435 × 300 on 0, 0 640 × 400 → (200, 100).
QPoint FittedPlace(const QRect& frame, const QRect& available);

}  // namespace pairstat
