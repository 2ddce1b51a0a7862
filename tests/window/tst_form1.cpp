#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/window_programs.h"
#include "core/run_driver.h"
#include "core/run_failure.h"
#include "tests/support/window_support.h"
#include "window/form1.h"
#include "window/message_boxes.h"
#include "window/program.h"
#include "window/result_window.h"

using pairstat::FailureKind;
using pairstat::RunCallbacks;
using pairstat::RunFailure;
using pairstat::RunFunction;
using pairstat::testing_support::ContextMenu;
using pairstat::testing_support::DialogDriver;
using pairstat::testing_support::EachModal;
using pairstat::testing_support::Entry;
using pairstat::testing_support::Find;
using pairstat::testing_support::FocusName;
using pairstat::testing_support::kStateWaitMs;
using pairstat::testing_support::LayoutOf;
using pairstat::testing_support::QuietRun;
using pairstat::testing_support::ReadAll;
using pairstat::testing_support::RealRun;
using pairstat::testing_support::Results;

namespace {

// The length is passed explicitly because a string_view need not end in a zero byte; the cast is
// there because qsizetype is signed and size() is not.
QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Records MsgLabel's text each time the label is painted.
class PaintLog : public QObject {
 public:
  // The label is not owned and has to outlive its use here. Declaring the log after the form, as
  // successfulRun does, destroys it first, and Qt then drops the filter by itself.
  explicit PaintLog(QLabel* label) : label_(label) { label->installEventFilter(this); }
  // One entry per paint, in order. FakeRun clears the list before it sets a status, so what is in
  // it afterwards was painted during that one call.
  QStringList texts;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // A filter sees the event before the label does, so this is the text about to be drawn.
    if (event->type() == QEvent::Paint) texts << label_->text();
    // False passes the event on; returning true would keep the label from being painted at all.
    return false;
  }

 private:
  QLabel* label_;
};

// A run that touches no file: it records what it was given and what MsgLabel
// painted while each status was being set, then throws `failure` after the
// first status, or finishes as a successful run does.
struct FakeRun {
  // Run is a static function with no object behind it, so its record lives in static members that
  // the tests read and set directly.
  static inline int calls = 0;
  static inline std::string input;
  static inline std::string output;
  // When set, it is thrown by the next run and stays set until a test resets it, so two runs in a
  // row would both fail.
  static inline std::optional<RunFailure> failure;
  // Not owned; null means that painting is not recorded. It points at a PaintLog local to a test,
  // so it must be dropped when that test ends.
  static inline PaintLog* paints = nullptr;
  static inline QStringList painted_with_running;
  static inline QStringList painted_with_finished;
  // Handed back in the result of a successful run; a failing run throws before it gets that far.
  static inline std::vector<pairstat::FileNote> warnings;

  // Called from init(). Without it a failure or warnings set by one row would leak into the next,
  // the call count would run on, and `paints` would keep pointing at a log that is gone.
  static void Reset() {
    warnings.clear();
    calls = 0;
    input.clear();
    output.clear();
    failure.reset();
    paints = nullptr;
    painted_with_running.clear();
    painted_with_finished.clear();
  }

  // Follows the order of a real run as the form sees it: first status, then either the exception
  // or the last status and the move of the focus. The paint lists are copied between the steps, so
  // each status can be judged on its own.
  static pairstat::RunResult Run(const std::string& input_path, const std::string& output_path,
                                 RunCallbacks& callbacks) {
    ++calls;
    input = input_path;
    output = output_path;
    // Paints from showing the form or typing into it are thrown away here; otherwise they would be
    // counted as caused by the status below.
    if (paints != nullptr) paints->texts.clear();
    // The flag is true here and false for the last status. successfulRun expects a paint inside
    // this call and none inside the other.
    callbacks.ShowStatus(pairstat::kStatusRunning, true);
    if (paints != nullptr) painted_with_running = paints->texts;
    // Thrown before the last status and before FocusExit, which is why the failure tests expect
    // the running text to stay and the focus not to move.
    if (failure) throw *failure;
    if (paints != nullptr) paints->texts.clear();
    callbacks.ShowStatus(pairstat::kStatusFinished, false);
    if (paints != nullptr) painted_with_finished = paints->texts;
    callbacks.FocusExit();
    // Pairs and values stay empty, since the tests that use this run look at the status, the focus
    // and the warnings but not at the numbers.
    return {.pairs = {}, .values = {}, .warnings = warnings};
  }
};

// Answers the modal widgets that come up, one answer each, in order, and
// notes each one's object name and a message box's looks; a widget beyond the
// answers is closed, a message box with OK; each as soon as it is up
// (EachModal). With `behind`, a click on its Exit button is tried while a box
// is open.
class ModalAnswers : public QObject {
 public:
  // In force from construction to destruction. With no answers it closes whatever comes up, and
  // with a null `behind` no click is tried. A window given as `behind` has to be shown and to have
  // a button named ExitButton.
  explicit ModalAnswers(std::vector<std::function<void(QWidget*)>> answers = {}, QWidget* behind = nullptr)
      : answers_(std::move(answers)), behind_(behind) {}

  // Object names in the order the widgets appeared. An entry has the same index as its partner in
  // `texts`, so seen[1] and texts[1] belong to one widget.
  QStringList seen;
  QStringList texts;  // a message box's text and informative text, "" for other widgets
  // The last message box: its caption, text, informative text, icon, buttons
  // and modality, and whether the window behind took a click while it was open.
  bool shown = false;
  // This and the fields below are copies, because the box is usually gone by the time a test looks
  // at them. A later message box overwrites them; `seen` and `texts` keep the whole sequence.
  QString caption;
  QString text;
  QString informative;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  Qt::WindowModality modality = Qt::NonModal;
  // Worked out from the window's visibility: it is true when the window was no longer visible
  // after the click on Exit.
  bool behind_took_click = false;

 private:
  // Records first and answers last, since the answer closes the widget.
  void Answer(QWidget* modal) {
    seen << modal->objectName();
    auto* box = qobject_cast<QMessageBox*>(modal);
    // The separator is added even when the informative text is empty, so expected strings for such
    // a box end in " | ".
    texts << (box != nullptr ? box->text() + " | " + box->informativeText() : QString());
    // Has to come before the answer: the click on the window behind proves something about
    // modality only while the box is still open.
    if (box != nullptr) Note(*box);
    if (next_ < answers_.size()) {
      // The index moves on before the answer runs, so a further modal widget raised from inside an
      // answer would get the next one and not the same again.
      answers_[next_++](modal);
    } else if (box != nullptr) {
      // done() sets the result to OK explicitly, where closing the box would leave it to the box
      // which button counts as pressed.
      box->done(QMessageBox::Ok);
    } else {
      modal->close();
    }
  }

  // Copies the box's properties, then, if a window was given, tries to reach it with the mouse.
  void Note(QMessageBox& box) {
    shown = true;
    caption = box.windowTitle();
    text = box.text();
    informative = box.informativeText();
    icon = box.icon();
    buttons = box.standardButtons();
    modality = box.windowModality();
    if (behind_ == nullptr) return;
    // A click on Exit would close the window if the box let it through.
    auto* exit = behind_->findChild<QPushButton*>("ExitButton");
    // The click goes to the native window and not straight to the button widget, so it takes the
    // path of a real click, on which Qt holds back input to a window blocked by a modal one. That
    // is why the button's centre is first mapped to window coordinates.
    QTest::mouseClick(behind_->windowHandle(), Qt::LeftButton, {}, exit->mapTo(behind_, exit->rect().center()));
    behind_took_click = !behind_->isVisible();
  }

  // Used up from the front; next_ is the index of the first one not yet given.
  std::vector<std::function<void(QWidget*)>> answers_;
  QWidget* behind_;
  std::size_t next_ = 0;
  // Declared last on purpose: members are built in order and destroyed in reverse, so the watcher
  // starts when the answers and the records exist and stops before they go. Its function captures
  // `this`, which holds because a QObject cannot be copied or moved.
  EachModal watch_{[this](QWidget* modal) { Answer(modal); }};
};

// Accessibility events as they are sent: the object and the kind.
QList<QPair<QObject*, QAccessible::Event>> accessibility_events;
// installUpdateHandler takes a plain function pointer, so the list has to be global. The object
// and type are taken out of the event because the event itself need not outlast this call.
void RecordAccessibility(QAccessibleEvent* event) { accessibility_events.append({event->object(), event->type()}); }

// Ends a message box with `button` as its result. The widget has to be a QMessageBox, so use it
// for an answer whose turn falls on a box and not on a dialog.
void Answer(QWidget* box, QMessageBox::StandardButton button) { qobject_cast<QMessageBox*>(box)->done(button); }

// Writes the bytes as they are: without QIODevice::Text, "\r\n" and a byte order mark reach the
// file unchanged. The file is closed on return. A failure ends the whole program, because QVERIFY
// in a helper would return from the helper alone and let the test go on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

// Types `text` into `widget` one character at a time, as a keyboard with an
// input method would deliver it.
void Type(QWidget* widget, const QString& text) {
  // The character travels as the event's text with an unknown key, so letters without a key code,
  // such as the Japanese ones, arrive too. A QChar is one UTF-16 unit, enough for the characters
  // typed here.
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Whether `completer`'s list is shown with `name` among its entries. Typing
// opens the list only once the folder has been listed, so soon or late, and
// a list not shown yet is asked for here.
bool ListOffers(QCompleter* completer, const QString& name) {
  if (!completer->popup()->isVisible()) completer->complete();
  if (!completer->popup()->isVisible()) return false;
  const QAbstractItemModel* entries = completer->completionModel();
  for (int row = 0; row < entries->rowCount(); ++row) {
    if (entries->index(row, 0).data().toString() == name) return true;
  }
  return false;
}

// Whether the entry `name` of `completer`'s list is highlighted; Down in
// `window` highlights it when it is not, as after the list was filled anew
// because more of the folder was listed.
bool Highlights(QWindow* window, QCompleter* completer, const QString& name) {
  if (completer->popup()->currentIndex().data().toString() == name) return true;
  QTest::keyClick(window, Qt::Key_Down);
  return completer->popup()->currentIndex().data().toString() == name;
}

// The working folder set to `folder` while this lives.
class WorkingFolder {
 public:
  explicit WorkingFolder(const QString& folder) : before_(QDir::currentPath()) {
    if (!QDir::setCurrent(folder)) qFatal("cannot enter %s", qPrintable(folder));
  }
  ~WorkingFolder() { QDir::setCurrent(before_); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  QString before_;
};

// A rankpair window in a working folder of its own that holds alpha.dat and
// beta.dat, so that "al" completes only to alpha.dat; Path() puts the
// folder's path for each "%1" of a text.
struct CompletionFolder {
  QTemporaryDir folder;
  WorkingFolder inside{folder.path()};
  std::unique_ptr<TForm1> form;

  QString Path(QString text) const { return text.replace("%1", folder.path()); }
};

}  // namespace

class TestForm1 : public QObject {
  Q_OBJECT

 private:
  // Where the real runs of the results' tests write.
  QTemporaryDir folder_;

  // A window of `program`'s layout, shown and active.
  static std::unique_ptr<TForm1> ShowForm(const QString& program, RunFunction run = FakeRun::Run) {
    // The caller owns the form. Tests keep it in a local variable, so it is destroyed even when a
    // failing check returns early.
    return pairstat::testing_support::ShowForm(program, run);
  }

 private slots:
  // Runs once before the tests; if a check in it fails, Qt Test runs none of them.
  void initTestCase() {
    QVERIFY(folder_.isValid());
    // Several tests compare a box's caption with this name, also on forms with momentpair's
    // layout.
    QCoreApplication::setApplicationName("Rankpair");
    // A desktop whose colours tell the roles apart: window text not black,
    // button face not the window colour.
    QPalette desktop = QApplication::palette();
    // White here against the grey of the Button role below: startState looks for the grey in the
    // picture, so a window painted with the ordinary window colour would be noticed.
    desktop.setColor(QPalette::Window, QColor(0xff, 0xff, 0xff));
    desktop.setColor(QPalette::Base, QColor(0xff, 0xff, 0xf0));
    desktop.setColor(QPalette::Button, QColor(0xd4, 0xd0, 0xc8));
    // Labels, buttons and fields read their text colour from different roles. All three get the
    // same navy, so controls() needs one expected colour for whatever follows the desktop, and
    // black stands out as set by the form.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
      desktop.setColor(role, QColor(0x00, 0x00, 0x80));
    }
    QApplication::setPalette(desktop);
    // contextMenu depends on this: without the translation the toolkit's own entries would not
    // read in Japanese.
    QVERIFY(pairstat::LoadToolkitTranslation());
  }
  void init() { FakeRun::Reset(); }
  // A failing check returns from a test at once and can leave a context menu open. A popup takes
  // the keyboard and mouse, so it would swallow the input of the next test. The loop handles
  // popups opened from popups.
  void cleanup() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  void startState_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("rankpair") << "rankpair";
    QTest::newRow("momentpair") << "momentpair";
  }
  // Both layouts share the start state; where their controls differ is left to controls().
  void startState() {
    QFETCH(QString, program);
    auto form = ShowForm(program);
    QCOMPARE(form->objectName(), "Form1");
    // The name comes from the meta-object, so this also fails if TForm1 loses its Q_OBJECT macro,
    // in which case the base class would answer.
    QCOMPARE(form->metaObject()->className(), "TForm1");
    QCOMPARE(form->windowTitle(), "Form1");
    // frameGeometry includes the window manager's frame where there is one, so 435 by 300 is the
    // outer size.
    QCOMPARE(form->frameGeometry(), QRect(200, 106, 435, 300));
    QCOMPARE(FocusName(), "InFileNmEdit");
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "ファイル名を設定して下さい");

    // value(0) gives an empty string for an empty list, so a missing family fails the comparison
    // and does not stop the program.
    QCOMPARE(form->font().families().value(0), "IPAGothic");
    QCOMPARE(form->font().pixelSize(), 13);
    // The lines above read the font that was asked for; QFontInfo tells which one was really
    // found. This is the check that fails when the font is not available to the program.
    QCOMPARE(QFontInfo(form->font()).family(), "IPAGothic");

    // Empty spots of the window, on the canvas and beside it, show the button face.
    const QImage picture = form->grab().toImage();
    // The colour initTestCase gave to QPalette::Button.
    const QColor face(0xd4, 0xd0, 0xc8);
    QCOMPARE(picture.pixelColor(picture.width() - 2, picture.height() - 2), face);
    QCOMPARE(picture.pixelColor(4, 4), face);
  }

  // `place` is in the form's coordinates. `black` tells whether the text is black whatever the
  // desktop says; false means that it follows the palette, navy here.
  void controls_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("black");
    // clang-format off
    QTest::newRow("rankpair InFileName") << "rankpair" << "InFileName" << QRect(24, 56, 96, 18) << "入力ファイル" << true;
    QTest::newRow("rankpair OutFileName") << "rankpair" << "OutFileName" << QRect(32, 128, 96, 18) << "出力ファイル" << true;
    QTest::newRow("rankpair MsgLabel") << "rankpair" << "MsgLabel" << QRect(112, 24, 208, 18)
                                       << "ファイル名を設定して下さい" << false;
    // Fields start empty and follow the desktop's text colour, while the captions and buttons are
    // fixed to black.
    QTest::newRow("rankpair InFileNmEdit") << "rankpair" << "InFileNmEdit" << QRect(32, 88, 369, 26) << "" << false;
    QTest::newRow("rankpair OutFileNmEdit") << "rankpair" << "OutFileNmEdit" << QRect(32, 160, 377, 26) << "" << false;
    QTest::newRow("rankpair OKButton") << "rankpair" << "OKButton" << QRect(72, 208, 89, 33) << "OK" << true;
    QTest::newRow("rankpair ExitButton") << "rankpair" << "ExitButton" << QRect(248, 208, 89, 33) << "Exit" << true;
    QTest::newRow("momentpair InFileName") << "momentpair" << "InFileName" << QRect(24, 56, 96, 18) << "入力ファイル"
                                           << true;
    QTest::newRow("momentpair OutFileName") << "momentpair" << "OutFileName" << QRect(24, 152, 96, 18)
                                            << "出力ファイル" << true;
    QTest::newRow("momentpair MsgLabel") << "momentpair" << "MsgLabel" << QRect(112, 24, 208, 18)
                                         << "ファイル名を設定して下さい" << false;
    QTest::newRow("momentpair InFileNmEdit") << "momentpair" << "InFileNmEdit" << QRect(24, 88, 385, 26) << ""
                                             << false;
    QTest::newRow("momentpair OutFileNmEdit") << "momentpair" << "OutFileNmEdit" << QRect(24, 184, 385, 26) << ""
                                              << false;
    // The buttons sit 16 pixels lower than in rankpair (224 against 208), and OK also starts
    // further right, at 88 and not 72.
    QTest::newRow("momentpair OKButton") << "momentpair" << "OKButton" << QRect(88, 224, 89, 33) << "OK" << true;
    QTest::newRow("momentpair ExitButton") << "momentpair" << "ExitButton" << QRect(248, 224, 89, 33) << "Exit"
                                           << true;
    // clang-format on
  }
  void controls() {
    QFETCH(QString, program);
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(bool, black);
    auto form = ShowForm(program);
    QWidget* control = Find(*form, name);
    // The control lies on a canvas inside a scroll area, so its own geometry() is relative to that
    // parent. Mapping to the form gives the place on the window, which matches as long as nothing
    // is scrolled.
    QCOMPARE(QRect(control->mapTo(form.get(), QPoint(0, 0)), control->size()), place);
    QCOMPARE(control->font().pixelSize(), 13);
    // The role for labels; the branches below change it for a field or a button, whose text is
    // drawn with another one.
    QPalette::ColorRole role = QPalette::WindowText;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      QCOMPARE(label->text(), text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      QCOMPARE(edit->text(), text);
      role = QPalette::Text;
    } else {
      auto* button = qobject_cast<QPushButton*>(control);
      // Whatever is neither label nor field has to be a button, so a control of a new kind fails
      // here and does not go unchecked.
      QVERIFY(button != nullptr);
      QCOMPARE(button->text(), text);
      // In a dialog, a default or auto-default button is pressed by Return while the focus is
      // elsewhere. inertKeys tests the behaviour this rules out.
      QVERIFY(!button->isDefault() && !button->autoDefault());
      role = QPalette::ButtonText;
    }
    const QColor expected = black ? QColor(Qt::black) : QColor(0x00, 0x00, 0x80);
    QCOMPARE(control->palette().color(role), expected);
  }

  // `chain` is the tab order, closed to a ring. Rows for Tab and Shift+Tab are computed from it;
  // the arrow keys are listed by hand because they act differently on buttons and in fields.
  void focusKeys_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");
    // Kept in a named variable because begin() and end() below must come from the same list.
    const std::initializer_list<const char*> order = {"InFileNmEdit", "OutFileNmEdit", "OKButton", "ExitButton"};
    const QList<QString> chain(order.begin(), order.end());
    for (int i = 0; i < 4; ++i) {
      // The remainder wraps round the ring: from ExitButton (i = 3) the next index is 4 % 4 = 0,
      // InFileNmEdit.
      const QString& next = chain[(i + 1) % 4];
      // Adding 3 is one step back without a negative index: from InFileNmEdit (i = 0) it gives 3,
      // ExitButton, and from OKButton (i = 2) it gives 5 % 4 = 1, OutFileNmEdit.
      const QString& previous = chain[(i + 3) % 4];
      QTest::addRow("Tab from %s", qPrintable(chain[i])) << chain[i] << int(Qt::Key_Tab) << next;
      QTest::addRow("Shift+Tab from %s", qPrintable(chain[i])) << chain[i] << int(Qt::Key_Backtab) << previous;
    }
    // On a button Right and Down move as Tab does and Left and Up as Shift+Tab does, beyond the
    // pair of buttons too: Left on OK goes back to OutFileNmEdit.
    QTest::newRow("Right on OK") << "OKButton" << int(Qt::Key_Right) << "ExitButton";
    QTest::newRow("Down on OK") << "OKButton" << int(Qt::Key_Down) << "ExitButton";
    QTest::newRow("Left on OK") << "OKButton" << int(Qt::Key_Left) << "OutFileNmEdit";
    QTest::newRow("Up on OK") << "OKButton" << int(Qt::Key_Up) << "OutFileNmEdit";
    QTest::newRow("Right on Exit") << "ExitButton" << int(Qt::Key_Right) << "InFileNmEdit";
    QTest::newRow("Down on Exit") << "ExitButton" << int(Qt::Key_Down) << "InFileNmEdit";
    QTest::newRow("Left on Exit") << "ExitButton" << int(Qt::Key_Left) << "OKButton";
    QTest::newRow("Up on Exit") << "ExitButton" << int(Qt::Key_Up) << "OKButton";
    // In a field the vertical arrows must leave the focus alone.
    QTest::newRow("Down in a field") << "InFileNmEdit" << int(Qt::Key_Down) << "InFileNmEdit";
    QTest::newRow("Up in a field") << "OutFileNmEdit" << int(Qt::Key_Up) << "OutFileNmEdit";
  }
  void focusKeys() {
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);
    auto form = ShowForm("rankpair");
    Find(*form, from)->setFocus();
    QCOMPARE(FocusName(), from);
    // A keyboard produces Backtab with Shift held down, so the event carries that modifier as
    // well.
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    // Sent to the window and not to the control, so that the key is routed by the focus, as a real
    // one is.
    QTest::keyClick(form->windowHandle(), Qt::Key(key), modifiers);
    QCOMPARE(FocusName(), to);
    QCOMPARE(FakeRun::calls, 0);
  }

  // `runs` is the number of runs the key should start and `closed` whether the window should be
  // gone afterwards. OK does the first and leaves the window open; Exit does the second without a
  // run.
  void buttonKeys_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("closed");
    QTest::newRow("Return on OK") << "OKButton" << int(Qt::Key_Return) << 1 << false;
    QTest::newRow("keypad Enter on OK") << "OKButton" << int(Qt::Key_Enter) << 1 << false;
    QTest::newRow("Space on OK") << "OKButton" << int(Qt::Key_Space) << 1 << false;
    QTest::newRow("Return on Exit") << "ExitButton" << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("Space on Exit") << "ExitButton" << int(Qt::Key_Space) << 0 << true;
  }
  void buttonKeys() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, runs);
    QFETCH(bool, closed);
    auto form = ShowForm("rankpair");
    Find(*form, button)->setFocus();
    // FakeRun returns here without failure or warning, so no box comes up and the call returns
    // with the run already done.
    QTest::keyClick(form->windowHandle(), Qt::Key(key));
    QCOMPARE(FakeRun::calls, runs);
    QCOMPARE(!form->isVisible(), closed);
  }

  // Keys that must start nothing and close nothing, the file-name completion
  // being at hand but not shown.
  void inertKeys_data() {
    // Return must not act as OK while a field has the focus, and Esc must not close the window
    // from any of the four controls.
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::newRow("Return in InFileNmEdit") << "InFileNmEdit" << int(Qt::Key_Return);
    QTest::newRow("keypad Enter in InFileNmEdit") << "InFileNmEdit" << int(Qt::Key_Enter);
    QTest::newRow("Return in OutFileNmEdit") << "OutFileNmEdit" << int(Qt::Key_Return);
    QTest::newRow("Esc in InFileNmEdit") << "InFileNmEdit" << int(Qt::Key_Escape);
    QTest::newRow("Esc in OutFileNmEdit") << "OutFileNmEdit" << int(Qt::Key_Escape);
    QTest::newRow("Esc on OK") << "OKButton" << int(Qt::Key_Escape);
    QTest::newRow("Esc on Exit") << "ExitButton" << int(Qt::Key_Escape);
  }
  void inertKeys() {
    QFETCH(QString, control);
    QFETCH(int, key);
    auto form = ShowForm("rankpair");
    // setText, unlike typing, does not bring up the completer's list, so the key meets the control
    // itself. The known texts also show whether a key changed a field.
    Find<QLineEdit>(*form, "InFileNmEdit")->setText("in.dat");
    Find<QLineEdit>(*form, "OutFileNmEdit")->setText("out.txt");
    Find(*form, control)->setFocus();
    QTest::keyClick(form->windowHandle(), Qt::Key(key));
    QCOMPARE(FakeRun::calls, 0);
    QVERIFY(form->isVisible());
    QCOMPARE(FocusName(), control);
    QCOMPARE(Find<QLineEdit>(*form, "InFileNmEdit")->text(), "in.dat");
    QCOMPARE(Find<QLineEdit>(*form, "OutFileNmEdit")->text(), "out.txt");
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "ファイル名を設定して下さい");
  }

  void successfulRun_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    // clang-format off
    QTest::newRow("paths kept as typed") << "データ/入力 1.dat" << " out.txt ";
    // Empty names are not stopped by the form; they are passed to the run, which has to deal with
    // them.
    QTest::newRow("both fields empty") << "" << "";
    // clang-format on
  }
  // Types both names, clicks OK and compares what the run received with what was typed, then
  // checks the status painting and the focus.
  void successfulRun() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    auto form = ShowForm("rankpair");
    auto* status = Find<QLabel>(*form, "MsgLabel");
    // Declared after the form so that it is destroyed before the label it watches.
    PaintLog paints(status);
    FakeRun::paints = &paints;
    Type(Find(*form, "InFileNmEdit"), input);
    Type(Find(*form, "OutFileNmEdit"), output);
    QTest::mouseClick(Find(*form, "OKButton"), Qt::LeftButton);

    QCOMPARE(FakeRun::calls, 1);
    // toStdString() encodes as UTF-8, so this also fixes the encoding in which the form hands
    // paths to the run.
    QCOMPARE(FakeRun::input, input.toStdString());
    QCOMPARE(FakeRun::output, output.toStdString());
    // The first status is on the screen before the run goes on; the last one
    // waits for the next ordinary repaint.
    QCOMPARE(FakeRun::painted_with_running, QStringList{FromUtf8(pairstat::kStatusRunning)});
    // No paint took place inside the last ShowStatus call, although the label already holds the
    // new text, as the next check shows.
    QCOMPARE(FakeRun::painted_with_finished, QStringList{});
    QCOMPARE(status->text(), "計算を終了しました");
    // Lets the event loop run until the pending repaint has happened; a plain comparison here
    // would come too early.
    QTRY_VERIFY_WITH_TIMEOUT(paints.texts.contains("計算を終了しました"), kStateWaitMs);
    QCOMPARE(FocusName(), "ExitButton");
    QCOMPARE(Find<QLineEdit>(*form, "InFileNmEdit")->text(), input);
  }

  // `kind` is carried as an int and cast back when the failure is built. `code` matters for kFile:
  // 2 and 5 have messages of their own, while 32 gets the general one with the number in brackets.
  void failedRun_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("shown");
    QTest::newRow("file not found") << int(FailureKind::kFile) << 2 << "ﾌｧｲﾙが見つかりません.";
    QTest::newRow("access denied") << int(FailureKind::kFile) << 5 << "ﾌｧｲﾙへのｱｸｾｽが拒否されました.";
    QTest::newRow("I/O error ends in a bracket") << int(FailureKind::kFile) << 32 << "I/O ｴﾗｰ (32)";
    QTest::newRow("not a number") << int(FailureKind::kNotANumber) << 0 << "入力値が数値ではありません.";
    QTest::newRow("range") << int(FailureKind::kRange) << 0 << "範囲ﾁｪｯｸｴﾗｰ.";
    QTest::newRow("division by zero") << int(FailureKind::kDivisionByZero) << 0 << "0 による浮動小数点数除算.";
  }
  // Calls Run() directly, which returns the failure and shows nothing. FailureBox then builds the
  // box, which is inspected without being opened, so nobody has to answer it.
  void failedRun() {
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, shown);
    auto form = ShowForm("momentpair");
    FakeRun::failure = RunFailure(FailureKind(kind), code);
    Find(*form, "OKButton")->setFocus();
    const std::optional<RunFailure> failure = form->Run();
    QVERIFY(failure);
    const auto box = pairstat::FailureBox(*failure, form.get());
    // The caption is the name set in initTestCase, although the form has momentpair's layout.
    QCOMPARE(box->windowTitle(), "Rankpair");
    QCOMPARE(box->text(), shown);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    QCOMPARE(FakeRun::calls, 1);
    // The text of the first status: the run broke off before it could set another, and the focus
    // stayed on OK for the same reason.
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "計算中です");
    QCOMPARE(FocusName(), "OKButton");

    // The window stays usable: the next run goes through.
    FakeRun::failure.reset();
    // No setFocus is needed, since the focus was just shown to be on OK. This second run has no
    // failure set and goes to the end.
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);
    QCOMPARE(FakeRun::calls, 2);
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "計算を終了しました");
    QCOMPARE(FocusName(), "ExitButton");
  }

  // OK shows a failure in its box, modal to the whole program; once it is
  // closed the window is active again with the focus where it was.
  void failureBoxOverTheWindow() {
    auto form = ShowForm("momentpair");
    FakeRun::failure = RunFailure(FailureKind::kRange);
    Find(*form, "OKButton")->setFocus();
    {
      // Having no answers, it closes the box with OK, and it tries a click on the form meanwhile.
      // The block ends its watch before the checks on the form.
      ModalAnswers closer({}, form.get());
      // Comes back once the box is closed, so the checks below read the values that `closer`
      // copied while it was open.
      QTest::keyClick(form->windowHandle(), Qt::Key_Space);
      QVERIFY(closer.shown);
      QCOMPARE(closer.caption, "Rankpair");
      QCOMPARE(closer.text, "範囲ﾁｪｯｸｴﾗｰ.");
      QCOMPARE(closer.icon, QMessageBox::Critical);
      QCOMPARE(closer.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
      QCOMPARE(closer.modality, Qt::ApplicationModal);
      QVERIFY2(!closer.behind_took_click, "the window took a click while the box was open");
    }
    QCOMPARE(FakeRun::calls, 1);
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "計算中です");
    // The window system hands the activation back in its own time, hence the wait. The focus is
    // compared afterwards because a focus widget exists for the active window.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), form.get(), kStateWaitMs);
    QCOMPARE(FocusName(), "OKButton");
  }

  void smallWindowScrolls() {
    auto form = ShowForm("momentpair");
    auto* scroll = form->findChild<QScrollArea*>();
    QVERIFY(scroll != nullptr);
    auto* exit = Find(*form, "ExitButton");
    // Exit ends at 248 + 89 = 337 across and 224 + 33 = 257 down, so at 200 by 150 it lies wholly
    // outside the view and both scroll bars are needed.
    form->resize(200, 150);
    QTRY_VERIFY_WITH_TIMEOUT(scroll->horizontalScrollBar()->isVisible() && scroll->verticalScrollBar()->isVisible(),
                             kStateWaitMs);
    // Places on the canvas do not change; the focus brings a control into view.
    QCOMPARE(exit->geometry(), QRect(248, 224, 89, 33));
    Find(*form, "OKButton")->setFocus();
    // Right on OK moves the focus to Exit, and the scroll area has to follow it.
    QTest::keyClick(form->windowHandle(), Qt::Key_Right);
    QCOMPARE(FocusName(), "ExitButton");
    // In viewport coordinates, where scrolling does show. The whole button has to be inside, not
    // just a corner of it.
    const QRect seen(exit->mapTo(scroll->viewport(), QPoint(0, 0)), exit->size());
    QVERIFY2(scroll->viewport()->rect().contains(seen),
             qPrintable(QString("Exit at %1, %2 in the view").arg(seen.x()).arg(seen.y())));

    // Keys that the controls leave unused do not scroll the view.
    Find(*form, "InFileNmEdit")->setFocus();
    // Read after setFocus, because moving the focus may itself scroll; from here on the position
    // must not change.
    const QPoint view(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value());
    // A scroll area acts on these keys if they reach it unhandled, so the form has to stop them.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Up}) QTest::keyClick(form->windowHandle(), key);
    QCOMPARE(QPoint(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value()), view);

    // Larger than the starting size of 435 by 300, so the bars disappear again.
    form->resize(600, 500);
    QTRY_VERIFY_WITH_TIMEOUT(!scroll->horizontalScrollBar()->isVisible() && !scroll->verticalScrollBar()->isVisible(),
                             kStateWaitMs);
    // Measured on the form this time: equal to the starting place only if the view has also gone
    // back to its origin.
    QCOMPARE(QRect(exit->mapTo(form.get(), QPoint(0, 0)), exit->size()), QRect(248, 224, 89, 33));
  }

  // `text` is what the field holds at the end: the path of a local file, or the earlier "old" when
  // the drop is turned down.
  void drop_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("file on InFileNmEdit") << "InFileNmEdit" << QUrl::fromLocalFile("/home/u/データ 1.dat") << true
                                          << "/home/u/データ 1.dat";
    QTest::newRow("file on OutFileNmEdit") << "OutFileNmEdit" << QUrl::fromLocalFile("/tmp/out.txt") << true
                                           << "/tmp/out.txt";
    // An address that is not a local file must be refused at the moment it is dragged in.
    QTest::newRow("web address") << "InFileNmEdit" << QUrl("https://example.org/a.dat") << false << "old";
    // clang-format on
  }
  // Sends the drag events straight to the field, so no real drag takes place. The MIME data is a
  // local variable that outlives both events pointing to it.
  void drop() {
    QFETCH(QString, field);
    QFETCH(QUrl, url);
    QFETCH(bool, accepted);
    QFETCH(QString, text);
    auto form = ShowForm("rankpair");
    auto* edit = Find<QLineEdit>(*form, field);
    edit->setText("old");
    QMimeData mime;
    mime.setUrls({url});
    const QPoint at = edit->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // A target that refused the enter event gets no drop in a real drag, so none is sent in that
    // case.
    if (accepted) {
      QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(edit, &drop);
      QVERIFY(drop.isAccepted());
    }
    // The path replaces the old text; inserting it beside "old" would fail here.
    QCOMPARE(edit->text(), text);
    QCOMPARE(FakeRun::calls, 0);
  }

  // Three entries start with "al", one of them a folder, and "beta.dat" must stay out of the list.
  void completion() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const char* name : {"alpha.dat", "alpine.txt", "beta.dat"}) {
      QFile file(folder.filePath(name));
      // Opening for writing is enough to create the empty file.
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(folder.path()).mkdir("albums"));
    auto form = ShowForm("rankpair");
    auto* edit = Find<QLineEdit>(*form, "InFileNmEdit");
    QCompleter* completer = edit->completer();
    QVERIFY(completer != nullptr);
    // Folders are listed in the background as the path is typed, so it is
    // typed at a person's pace.
    QTest::keyClicks(edit, folder.path() + "/al", Qt::NoModifier, 10);
    QTRY_VERIFY_WITH_TIMEOUT(completer->popup()->isVisible(), kStateWaitMs);
    QStringList offered;
    // Reads the completer's filtered model, which holds the offers, and not what the popup happens
    // to draw.
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row) {
      offered << completer->completionModel()->index(row, 0).data().toString();
    }
    // The order in which the model lists folders and files is not what is tested.
    offered.sort();
    QCOMPARE(offered, QStringList({"albums", "alpha.dat", "alpine.txt"}));

    // Esc closes the list only; then Tab and Enter behave as without it.
    QTest::keyClick(completer->popup(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!completer->popup()->isVisible(), kStateWaitMs);
    QVERIFY(form->isVisible());
    // The typed text stays as it was: showing the list and closing it must not fill in an offer.
    QCOMPARE(edit->text(), folder.path() + "/al");
    QTest::keyClick(form->windowHandle(), Qt::Key_Return);
    QCOMPARE(FakeRun::calls, 0);
    QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
    QCOMPARE(FocusName(), "OutFileNmEdit");
  }

  // Fills `place` (a rankpair window) and types `typed` into `field`, then
  // waits until the field's completion list is shown offering alpha.dat;
  // with `highlight`, until Down has highlighted that entry. Returns the
  // completer; the test has failed when the list never came.
  static QCompleter* OpenList(CompletionFolder& place, const QString& field, const QString& typed, bool highlight) {
    WriteFile(place.folder.filePath("alpha.dat"), "1 2\n");
    WriteFile(place.folder.filePath("beta.dat"), "1 2\n");
    place.form = ShowForm("rankpair");
    auto* edit = Find<QLineEdit>(*place.form, field);
    edit->setFocus();
    QCompleter* completer = edit->completer();
    QTest::keyClicks(edit, place.Path(typed), Qt::NoModifier, 10);
    [&] {
      QTRY_VERIFY_WITH_TIMEOUT(ListOffers(completer, "alpha.dat"), kStateWaitMs);
      if (!highlight) return;
      QTRY_VERIFY_WITH_TIMEOUT(Highlights(place.form->windowHandle(), completer, "alpha.dat"), kStateWaitMs);
    }();
    return completer;
  }

  // Keys in a field's completion list, shown however soon the folder was
  // listed: Tab and Shift+Tab take the highlighted entry, if any, and move
  // on as without the list; Enter takes it and Esc leaves the text, both
  // staying in the field. A key typed ahead, which the display still sends
  // to the list's window once the list has closed, goes to the control with
  // the focus. In the folder, "al" completes only to alpha.dat; "%1" stands
  // for the folder's path, and "z" is the key typed ahead.
  void keysInCompletionList_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("highlight");  // Down in the list first, highlighting its entry
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    const QString in = "InFileNmEdit";
    const QString out = "OutFileNmEdit";
    const int tab = Qt::Key_Tab;
    const int back = Qt::Key_Backtab;
    // clang-format off
    QTest::newRow("Tab after a whole name") << in << "alpha.dat" << false << tab << out << "alpha.dat" << "z";
    QTest::newRow("Shift+Tab after a whole name") << in << "alpha.dat" << false << back << "ExitButton" << "alpha.dat" << "";
    QTest::newRow("Tab in OutFileNmEdit") << out << "alpha.dat" << false << tab << "OKButton" << "" << "alpha.dat";
    QTest::newRow("Shift+Tab in OutFileNmEdit") << out << "alpha.dat" << false << back << in << "z" << "alpha.dat";
    QTest::newRow("Tab after an absolute name") << in << "%1/alpha.dat" << false << tab << out << "%1/alpha.dat" << "z";
    QTest::newRow("Tab with nothing highlighted") << in << "al" << false << tab << out << "al" << "z";
    QTest::newRow("Tab takes the highlighted entry") << in << "al" << true << tab << out << "alpha.dat" << "z";
    QTest::newRow("Shift+Tab takes the highlighted entry") << out << "al" << true << back << in << "z" << "alpha.dat";
    QTest::newRow("Tab takes an absolute entry") << out << "%1/al" << true << tab << "OKButton" << "" << "%1/alpha.dat";
    QTest::newRow("Enter takes the highlighted entry") << in << "al" << true << int(Qt::Key_Return) << in << "alpha.datz" << "";
    QTest::newRow("keypad Enter takes it") << out << "al" << true << int(Qt::Key_Enter) << out << "" << "alpha.datz";
    QTest::newRow("Enter with nothing highlighted") << in << "al" << false << int(Qt::Key_Return) << in << "alz" << "";
    QTest::newRow("Esc closes the list") << out << "al" << false << int(Qt::Key_Escape) << out << "" << "alz";
    // clang-format on
  }
  void keysInCompletionList() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, highlight);
    QFETCH(int, key);
    QFETCH(QString, focus);
    QFETCH(QString, in);
    QFETCH(QString, out);
    CompletionFolder place;
    QCompleter* completer = OpenList(place, field, typed, highlight);
    if (QTest::currentTestFailed()) return;
    TForm1& form = *place.form;
    const Qt::KeyboardModifiers modifiers = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
    QTest::keyClick(form.windowHandle(), Qt::Key(key), modifiers);
    QTRY_VERIFY_WITH_TIMEOUT(!completer->popup()->isVisible(), kStateWaitMs);
    QCOMPARE(FocusName(), focus);
    QTest::sendKeyEvent(QTest::Click, completer->popup()->windowHandle(), Qt::Key_Z, "z", Qt::NoModifier);
    QCOMPARE(FocusName(), focus);
    QCOMPARE(Find<QLineEdit>(form, "InFileNmEdit")->text(), place.Path(in));
    QCOMPARE(Find<QLineEdit>(form, "OutFileNmEdit")->text(), place.Path(out));
    QVERIFY(form.isVisible());
    QCOMPARE(FakeRun::calls, 0);
    QCOMPARE(Find<QLabel>(form, "MsgLabel")->text(), "ファイル名を設定して下さい");
  }

  // The same through a real X server, which sends the keys typed while the
  // list has the keyboard to the list's window, as many as were typed before
  // the program took the Tab: here all of them, as xdotool types while the
  // program waits for it. Only on an X display (tst_form1_typed_ahead).
  void typedAheadOnX_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<QString>("key");  // as xdotool names it
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // clang-format off
    QTest::newRow("Tab after a whole name") << "InFileNmEdit" << "alpha.dat" << false << "Tab" << "OutFileNmEdit" << "alpha.dat" << "zz";
    QTest::newRow("Shift+Tab after a whole name") << "OutFileNmEdit" << "alpha.dat" << false << "shift+Tab" << "InFileNmEdit" << "zz" << "alpha.dat";
    QTest::newRow("Tab takes the highlighted entry") << "InFileNmEdit" << "al" << true << "Tab" << "OutFileNmEdit" << "alpha.dat" << "zz";
    // clang-format on
  }
  void typedAheadOnX() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(bool, highlight);
    QFETCH(QString, key);
    QFETCH(QString, focus);
    QFETCH(QString, in);
    QFETCH(QString, out);
    if (QGuiApplication::platformName() != "xcb") QSKIP("needs an X display");
    CompletionFolder place;
    QCompleter* completer = OpenList(place, field, typed, highlight);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(QProcess::execute("xdotool", {"key", key, "type", "zz"}), 0);
    auto* typed_into = Find<QLineEdit>(*place.form, focus);
    QTRY_COMPARE_WITH_TIMEOUT(typed_into->text(), focus == "InFileNmEdit" ? in : out, kStateWaitMs);
    QVERIFY(!completer->popup()->isVisible());
    QCOMPARE(FocusName(), focus);
    QCOMPARE(Find<QLineEdit>(*place.form, "InFileNmEdit")->text(), in);
    QCOMPARE(Find<QLineEdit>(*place.form, "OutFileNmEdit")->text(), out);
  }

  // Whole runs through the real driver, from the fields to the report. The
  // golden reports were worked out by hand from the report format:
  // rank_small holds X = 3, 1, 4, 2, 5 with Y = 30, 10, 20, 50, 40, so the
  // quartiles interpolate (1.75, 4.25; 17.5, 42.5) and the ranks (3, 3),
  // (1, 1), (4, 2), (2, 5), (5, 4) give rs = 3 / 10; moment_small holds
  // Y = 2X for X = 1, 2, 3: means 2 and 4, unbiased variances 1 and 4,
  // population variances 2/3 and 8/3, r = 1.
  void fullRun_data() {
    // `data` is the common name of three files: the .dat that is run, the .out it writes and the
    // .golden it is compared with.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("data");
    // clang-format off
    QTest::newRow("rankpair") << "rankpair" << "rank_small";
    QTest::newRow("momentpair") << "momentpair" << "moment_small";
    // clang-format on
  }
  void fullRun() {
    QFETCH(QString, program);
    QFETCH(QString, data);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString source = QString(PAIRSTAT_SOURCE_DIR) + "/tests/window/data/" + data;
    // The run works on a copy in a temporary folder, so the report is not written into the source
    // tree.
    QVERIFY(QFile::copy(source + ".dat", folder.filePath(data + ".dat")));
    const QString before = QDir::currentPath();
    // The fields get bare file names, so the working folder decides where they point. The old one
    // is put back right after the run, before a failing check can leave the function.
    QVERIFY(QDir::setCurrent(folder.path()));
    // The layout and the run function are separate arguments, so they have to be matched here.
    auto form = ShowForm(program, program == "rankpair" ? pairstat::RunRankpair : pairstat::RunMomentpair);
    Find<QLineEdit>(*form, "InFileNmEdit")->setText(data + ".dat");
    Find<QLineEdit>(*form, "OutFileNmEdit")->setText(data + ".out");
    const std::optional<RunFailure> failure = form->Run();
    QDir::setCurrent(before);
    // The message is guarded because `failure` is empty on success, and reading what() through it
    // would then be undefined.
    QVERIFY2(!failure, failure ? failure->what() : "");

    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "計算を終了しました");
    QCOMPARE(FocusName(), "ExitButton");
    const QByteArray report = ReadAll(folder.filePath(data + ".out"));
    const QByteArray golden = ReadAll(source + ".golden");
    // Without this, a golden file that could not be read and an empty report might pass as equal.
    QVERIFY(!golden.isEmpty());
    const QList<QByteArray> got = report.split('\n');
    const QList<QByteArray> want = golden.split('\n');
    // Comparing line by line first makes a failure show the line that differs. The loop ends with
    // the shorter text, so the comparison of the whole below catches missing or extra lines.
    for (qsizetype line = 0; line < qMin(got.size(), want.size()); ++line) QCOMPARE(got[line], want[line]);
    QCOMPARE(report, golden);
  }

  // The input does not exist, so the real driver fails with the file-not-found message. The report
  // must not be created, and the focus stays in the field where it was put.
  void realRunFailure() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto form = ShowForm("rankpair", pairstat::RunRankpair);
    Find<QLineEdit>(*form, "InFileNmEdit")->setText(folder.filePath("missing.dat"));
    Find<QLineEdit>(*form, "OutFileNmEdit")->setText(folder.filePath("report.txt"));
    Find(*form, "OutFileNmEdit")->setFocus();
    const std::optional<RunFailure> failure = form->Run();
    QVERIFY(failure);
    const auto box = pairstat::FailureBox(*failure, form.get());
    QCOMPARE(box->text(), "ﾌｧｲﾙが見つかりません.");
    // This failure has no line number, so the detail is the path, a colon and the advice.
    // failureDetail has the form with a line and importFailure the one with line and column.
    QCOMPARE(box->informativeText(),
             folder.filePath("missing.dat") + ": このファイルはありません。名前を確かめてください");
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "計算中です");
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), form.get(), kStateWaitMs);
    QCOMPARE(FocusName(), "OutFileNmEdit");
    QVERIFY(!QFile::exists(folder.filePath("report.txt")));
  }

  // The message stays the box's text; where and what to change is its
  // informative text, and a failure without a detail has none.
  void failureDetail_data() {
    QTest::addColumn<bool>("detailed");
    QTest::newRow("with a detail") << true;
    QTest::newRow("without") << false;
  }
  void failureDetail() {
    QFETCH(bool, detailed);
    auto form = ShowForm("rankpair");
    // File, line and text are joined with colons: "data.txt", 4 and the text become "data.txt:4: "
    // followed by the text.
    FakeRun::failure = detailed
                           ? RunFailure(FailureKind::kNotANumber,
                                        pairstat::FileNote{.file = "data.txt", .line = 4, .text = "\"1,5\": 小数点"})
                           : RunFailure(FailureKind::kNotANumber);
    const std::optional<RunFailure> failure = form->Run();
    QVERIFY(failure);
    const auto box = pairstat::FailureBox(*failure, form.get());
    QCOMPARE(box->text(), "入力値が数値ではありません.");
    QCOMPARE(box->informativeText(), detailed ? "data.txt:4: \"1,5\": 小数点" : "");
  }

  // Data its end value cut short: the run's status and focus, then a warning
  // box; once it closes, the status and the focus are as the run left them.
  void warningAfterRun() {
    auto form = ShowForm("momentpair");
    // One note without a column. The box is expected to put the word for warning between the place
    // and the text: "cut.txt:5: 警告: ".
    FakeRun::warnings = {{.file = "cut.txt", .line = 5, .text = "後の 2 組は使われていません"}};
    Find(*form, "OKButton")->setFocus();
    {
      ModalAnswers closer({}, form.get());
      // The run succeeds first; the call then stays in the warning box until `closer` has pressed
      // OK.
      QTest::keyClick(form->windowHandle(), Qt::Key_Space);
      QVERIFY(closer.shown);
      QCOMPARE(closer.icon, QMessageBox::Warning);
      QCOMPARE(closer.caption, "Rankpair");
      QCOMPARE(closer.text, "cut.txt:5: 警告: 後の 2 組は使われていません");
      QCOMPARE(closer.modality, Qt::ApplicationModal);
      QVERIFY2(!closer.behind_took_click, "the window took a click while the box was open");
    }
    QCOMPARE(FakeRun::calls, 1);
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "計算を終了しました");
    QTRY_COMPARE(QApplication::activeWindow(), form.get());
    QCOMPARE(FocusName(), "ExitButton");

    // A run without warnings shows no box.
    FakeRun::warnings.clear();
    // Still needed although no box is expected: an unexpected one would be closed and noted, where
    // without it the test would hang.
    ModalAnswers none;
    form->OKButtonClick();
    QVERIFY(!none.shown);
  }

  // The real run of a data file whose end value cuts it short.
  void realRunWarning() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile data(folder.filePath("cut.dat"));
    QVERIFY(data.open(QIODevice::WriteOnly));
    data.write("h\r\nh\r\n-99\r\n1 2\r\n3 1\r\n-100.2 5\r\n6 7\r\n-99\r\n");
    // Brings the buffered bytes to disk before the run opens the file.
    data.close();
    auto form = ShowForm("rankpair", pairstat::RunRankpair);
    Find<QLineEdit>(*form, "InFileNmEdit")->setText(data.fileName());
    Find<QLineEdit>(*form, "OutFileNmEdit")->setText(folder.filePath("report.txt"));
    ModalAnswers closer;
    form->OKButtonClick();
    QVERIFY(closer.shown);
    QCOMPARE(closer.icon, QMessageBox::Warning);
    QVERIFY2(closer.text.startsWith(data.fileName() + ":6: 警告: x = -100.2 が終わりの値 -99 以下"),
             qPrintable(closer.text));
    // A warning does not stop the run, so the report is there all the same.
    QVERIFY(QFile::exists(folder.filePath("report.txt")));
    QTRY_COMPARE(QApplication::activeWindow(), form.get());
    QCOMPARE(FocusName(), "ExitButton");
  }

  // A spreadsheet file of two columns is taken in without a question: the
  // data file beside it, its path in the field, and a run of it succeeds.
  void importTwoColumns() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString csv = folder.filePath("book.csv");
    WriteFile(csv, "\xEF\xBB\xBF\"a\",\"b\"\r\n1,2\r\n3,1\r\n2,3\r\n");
    auto form = ShowForm("rankpair", pairstat::RunRankpair);
    auto* status = Find<QLabel>(*form, "MsgLabel");
    status->setText("計算を終了しました");  // as an earlier run left it
    {
      ModalAnswers answers;
      QVERIFY(form->ImportCsv(csv).written);
      QCOMPARE(answers.seen, QStringList());
    }
    QCOMPARE(status->text(), "3 組を取り込みました");
    const QString data = folder.filePath("book.txt");
    QCOMPARE(Find<QLineEdit>(*form, "InFileNmEdit")->text(), data);
    QCOMPARE(ReadAll(data), QByteArray("book.csv\r\na  b\r\n-99\r\n1 2\r\n3 1\r\n2 3\r\n-99\r\n"));
    Find<QLineEdit>(*form, "OutFileNmEdit")->setText(folder.filePath("report.txt"));
    const std::optional<RunFailure> failure = form->Run();
    QVERIFY2(!failure, failure ? failure->what() : "");
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "計算を終了しました");
  }

  // More than two columns: the two are chosen in a dialog.
  void importChoosesColumns() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString csv = folder.filePath("book.csv");
    // Semicolons separate the columns and commas are decimal signs. The second data row has
    // nothing in column y, so it is the one to be skipped.
    WriteFile(csv, "id;x;y\n1;0,5;7\n2;1,5;;\n3;2,5;9\n");
    auto form = ShowForm("rankpair");
    QStringList offered;
    // The first answer fills in the column dialog, the second closes the box about skipped rows.
    // `offered` is captured by reference and therefore declared before the answers.
    ModalAnswers answers({[&](QWidget* dialog) {
                            auto* x = dialog->findChild<QComboBox*>("CsvColumnX");
                            auto* y = dialog->findChild<QComboBox*>("CsvColumnY");
                            for (int i = 0; i < x->count(); ++i) offered << x->itemText(i);
                            // Indexes count from 0 and the entries from 1, so index 2 is "3: y".
                            // Choosing the columns the wrong way round shows that the choice is
                            // obeyed and the file's order is not just kept.
                            x->setCurrentIndex(2);
                            y->setCurrentIndex(1);
                            qobject_cast<QDialog*>(dialog)->accept();
                          },
                          [](QWidget* box) { Answer(box, QMessageBox::Ok); }});
    QVERIFY(form->ImportCsv(csv).written);
    QCOMPARE(answers.seen, QStringList({"CsvColumnsDialog", "SkippedBox"}));
    QCOMPARE(offered, QStringList({"1: id", "2: x", "3: y"}));
    // Three rows less the one with an empty cell gives two pairs and one row skipped.
    QCOMPARE(answers.texts[1], "2 組を取り込みました。空のセルか NA の 1 行は飛ばしました | ");
    // Row 1 becomes "7 0.5": y first, as chosen, and 0,5 written with a point. The headings change
    // places as well.
    QCOMPARE(ReadAll(folder.filePath("book.txt")), QByteArray("book.csv\r\ny  x\r\n-99\r\n7 0.5\r\n9 2.5\r\n-99\r\n"));

    // Cancelled: nothing is written.
    QVERIFY(QFile::remove(folder.filePath("book.txt")));
    // The earlier output was removed just before, so its absence afterwards shows that cancelling
    // wrote nothing.
    ModalAnswers cancel({[](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); }});
    QVERIFY(!form->ImportCsv(csv).written);
    QVERIFY(!QFile::exists(folder.filePath("book.txt")));
  }

  // An existing data file is replaced only when the user says so.
  void importAsksBeforeReplacing() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString csv = folder.filePath("book.csv");
    WriteFile(csv, "1,2\n3,4\n");
    // Content that no import would produce, so it is easy to tell whether the file was touched.
    WriteFile(folder.filePath("book.txt"), "earlier");
    auto form = ShowForm("momentpair");
    {
      // The block limits this answer to the first import; the second one is to meet the Yes below.
      ModalAnswers answers({[](QWidget* box) { Answer(box, QMessageBox::No); }});
      QVERIFY(!form->ImportCsv(csv).written);
      QCOMPARE(answers.seen, QStringList({"ReplaceBox"}));
      QCOMPARE(answers.texts[0], "book.txt は既にあります。置き換えますか? | ");
    }
    QCOMPARE(ReadAll(folder.filePath("book.txt")), QByteArray("earlier"));
    // After a No the field must not point at the old file either.
    QCOMPARE(Find<QLineEdit>(*form, "InFileNmEdit")->text(), "");
    ModalAnswers answers({[](QWidget* box) { Answer(box, QMessageBox::Yes); }});
    QVERIFY(form->ImportCsv(csv).written);
    // The CSV has no heading line, so its first line counts as data and the headings become "x"
    // and "y".
    QCOMPARE(ReadAll(folder.filePath("book.txt")), QByteArray("book.csv\r\nx  y\r\n-99\r\n1 2\r\n3 4\r\n-99\r\n"));
  }

  // R's write.csv: its row names are not offered, and the first two numeric
  // columns are the ones chosen to begin with; with two beside the row
  // names there is nothing to ask.
  void importRowNames() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString csv = folder.filePath("cars.csv");
    WriteFile(csv, "\"\",\"name\",\"speed\",\"dist\"\n\"1\",\"a\",4,2\n\"2\",\"b\",7,4\n\"3\",\"c\",8,16\n");
    auto form = ShowForm("momentpair");
    QStringList offered;
    QStringList chosen;
    {
      ModalAnswers answers({[&](QWidget* dialog) {
        auto* x = dialog->findChild<QComboBox*>("CsvColumnX");
        auto* y = dialog->findChild<QComboBox*>("CsvColumnY");
        for (int i = 0; i < x->count(); ++i) offered << x->itemText(i);
        chosen << x->currentText() << y->currentText();
        qobject_cast<QDialog*>(dialog)->accept();
      }});
      QVERIFY(form->ImportCsv(csv).written);
      QCOMPARE(answers.seen, QStringList({"CsvColumnsDialog"}));
    }
    QCOMPARE(offered, QStringList({"2: name", "3: speed", "4: dist"}));
    QCOMPARE(chosen, QStringList({"3: speed", "4: dist"}));
    QCOMPARE(ReadAll(folder.filePath("cars.txt")),
             QByteArray("cars.csv\r\nspeed  dist\r\n-99\r\n4 2\r\n7 4\r\n8 16\r\n-99\r\n"));

    const QString women = folder.filePath("women.csv");
    WriteFile(women, "\"\",\"height\",\"weight\"\n\"1\",58,115\n\"2\",59,117\n");
    ModalAnswers none;
    QVERIFY(form->ImportCsv(women).written);
    QCOMPARE(none.seen, QStringList());
    QCOMPARE(ReadAll(folder.filePath("women.txt")),
             QByteArray("women.csv\r\nheight  weight\r\n-99\r\n58 115\r\n59 117\r\n-99\r\n"));
  }

  // A spreadsheet without end (/dev/zero behind a .csv name) is read no
  // further than the 64 MB limit, and a larger file is refused by its size:
  // the same failure as pairstat's, and the program stays below 400 MB.
  void importWithoutEnd() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString zero = folder.filePath("zero.csv");
    QVERIFY(QFile::link("/dev/zero", zero));
    const QString large = folder.filePath("large.csv");
    {
      QFile file(large);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QVERIFY(file.resize(qint64{65} * 1024 * 1024));  // sparse: no disk is used
    }
    auto form = ShowForm("rankpair");
    for (const QString& csv : {zero, large}) {
      ModalAnswers none;
      const TForm1::ImportOutcome outcome = form->ImportCsv(csv);
      QVERIFY(!outcome.written);
      QVERIFY(outcome.failure && outcome.failure->detail());
      QCOMPARE(outcome.failure->kind(), FailureKind::kRange);
      QCOMPARE(QString::fromStdString(pairstat::NoteLine(*outcome.failure->detail())),
               csv + ": ファイルが大きすぎます (64 MB まで)。必要な行と列だけにしてください");
      QCOMPARE(none.seen, QStringList());
    }
#if !defined(__SANITIZE_ADDRESS__)
    rusage usage{};
    QCOMPARE(getrusage(RUSAGE_SELF, &usage), 0);
    QVERIFY2(usage.ru_maxrss < 400 * 1024, qPrintable(QString("peak %1 KB").arg(usage.ru_maxrss)));
#endif
  }

  // A data file that comes slowly (a pipe fed a byte every 10 ms): once the
  // run has read for a while the progress box shows, and Esc there, or its
  // cancel button, leaves the run, with no box after it, no report and the
  // status as a failed run leaves it.
  void runLeft_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("cancel button") << false;
  }
  void runLeft() {
    QFETCH(bool, escape);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray fifo = QFile::encodeName(folder.filePath("slow.dat"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
      const int fd = open(fifo.constData(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      const std::string_view head = "h\r\nh\r\n0\r\n";
      bool written = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
      const std::string_view pair = "1 2\r\n";
      for (std::size_t i = 0; written && !stop && i < 60000; ++i) {
        written = write(fd, &pair[i % pair.size()], 1) == 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      close(fd);
    });
    auto form = ShowForm("rankpair", pairstat::RunRankpair);
    Find<QLineEdit>(*form, "InFileNmEdit")->setText(QFile::decodeName(fifo));
    Find<QLineEdit>(*form, "OutFileNmEdit")->setText(folder.filePath("report.txt"));
    {
      ModalAnswers answers({[escape](QWidget* progress) {
        if (escape) {
          QTest::keyClick(progress, Qt::Key_Escape);
        } else {
          progress->findChild<QPushButton*>()->click();
        }
      }});
      form->OKButtonClick();
      stop = true;
      writer.join();
      QCOMPARE(answers.seen.join(","), QString("ReadProgress"));
    }
    QVERIFY(!QFile::exists(folder.filePath("report.txt")));
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "計算中です");
    QVERIFY(form->findChild<QProgressDialog*>() == nullptr);
  }

  // A bad field: the error box with its line and column; nothing written.
  void importFailure() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString csv = folder.filePath("bad.csv");
    WriteFile(csv, "a,b\n1,2\n3,abc\n");
    auto form = ShowForm("rankpair");
    Find(*form, "InFileNmEdit")->setFocus();
    const TForm1::ImportOutcome outcome = form->ImportCsv(csv);
    QVERIFY(!outcome.written);
    QVERIFY(outcome.failure);
    const auto box = pairstat::FailureBox(*outcome.failure, form.get());
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->text(), "入力値が数値ではありません.");
    QCOMPARE(
        box->informativeText(),
        csv +
            ":3:2: \"abc\": 数値ではないので取り込みを止めました。数値にするか、その行を飛ばすなら空のセルか NA にしてください");
    QVERIFY(!QFile::exists(folder.filePath("bad.txt")));

    // Taken in as Ctrl+I and a file handed to the program do it, the failure
    // shows in that box over the window; once it is closed the window is
    // active again with the focus where it was.
    {
      ModalAnswers closer({}, form.get());
      QVERIFY(!form->TakeInCsv(csv));
      QCOMPARE(closer.seen, QStringList({box->objectName()}));
      QCOMPARE(closer.icon, QMessageBox::Critical);
      QCOMPARE(closer.text, box->text());
      QCOMPARE(closer.informative, box->informativeText());
      QCOMPARE(closer.modality, Qt::ApplicationModal);
      QVERIFY2(!closer.behind_took_click, "the window took a click while the box was open");
    }
    QVERIFY(!QFile::exists(folder.filePath("bad.txt")));
    QTRY_COMPARE(QApplication::activeWindow(), form.get());
    QCOMPARE(FocusName(), "InFileNmEdit");
  }

  // Ctrl+I in the data field opens the file dialog, then takes the file in.
  void importFromTheKeyboard() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString csv = folder.filePath("book.csv");
    WriteFile(csv, "1,2\n3,4\n");
    auto form = ShowForm("rankpair");
    auto* field = Find<QLineEdit>(*form, "InFileNmEdit");
    field->setFocus();
    ModalAnswers answers({[&](QWidget* dialog) {
      // The file dialog is Qt's own widget, so it can be filled in from here.
      auto* files = qobject_cast<QFileDialog*>(dialog);
      files->selectFile(csv);
      // QFileDialog's accept() is protected, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(files, "accept");
    }});
    // Returns after the dialog is closed and the file is taken in. The CSV has two columns and
    // book.txt does not exist yet, so no second widget is expected.
    QTest::keyClick(field, Qt::Key_I, Qt::ControlModifier);
    QCOMPARE(answers.seen, QStringList({"CsvDialog"}));
    QCOMPARE(field->text(), folder.filePath("book.txt"));
    QVERIFY(QFile::exists(folder.filePath("book.txt")));
  }

  // Ctrl+O or 参照... in the context menu opens the toolkit's dialog; the
  // chosen path lands in the field and the focus stays there.
  void browse_data() {
    // An empty `chosen` stands for cancelling. `exists` creates the file beforehand, and `mode` is
    // the dialog's accept mode carried as an int.
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("from_menu");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    const int open = QFileDialog::AcceptOpen, save = QFileDialog::AcceptSave;
    QTest::newRow("data file, Ctrl+O") << "InFileNmEdit" << false << "データ 1.dat" << true << open << "入力ファイル";
    QTest::newRow("data file, menu") << "InFileNmEdit" << true << "in.dat" << true << open << "入力ファイル";
    QTest::newRow("new report, Ctrl+O") << "OutFileNmEdit" << false << "new.txt" << false << save << "出力ファイル";
    QTest::newRow("existing report, menu") << "OutFileNmEdit" << true << "old.txt" << true << save << "出力ファイル";
    QTest::newRow("cancelled") << "InFileNmEdit" << false << "" << false << open << "入力ファイル";
  }
  // Opens the dialog by key or by menu entry and lets DialogDriver choose. The field starts with
  // "typed" so that a cancelled dialog can be seen to leave it alone.
  void browse() {
    QFETCH(QString, field);
    QFETCH(bool, from_menu);
    QFETCH(QString, chosen);
    QFETCH(bool, exists);
    QFETCH(int, mode);
    QFETCH(QString, caption);
    QTemporaryDir dir;
    const QString path = chosen.isEmpty() ? QString() : dir.filePath(chosen);
    if (exists) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto form = ShowForm("rankpair", QuietRun);
    auto* edit = Find<QLineEdit>(*form, field);
    edit->setText("typed");
    edit->setFocus();
    // Has to exist before the dialog opens, as the call that opens it does not return until the
    // dialog is closed.
    DialogDriver driver(path);
    if (from_menu) {
      QMenu* menu = ContextMenu(edit);
      QVERIFY(menu != nullptr);
      QAction* browse = Entry(menu, "参照...");
      QVERIFY(browse != nullptr);
      // The menu is closed before its entry is triggered, so that the dialog does not come up
      // while a popup holds the keyboard and mouse.
      menu->close();
      browse->trigger();
    } else {
      QTest::keyClick(form->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    }
    QCOMPARE(driver.dialogs, 1);  // no question about overwriting, nothing else
    QCOMPARE(driver.name, "FileDialog");
    QCOMPARE(driver.caption, caption);
    QCOMPARE(int(driver.mode), mode);
    QVERIFY(!driver.native);
    // Off for saving, so that choosing an existing report raises no second question; on for
    // opening, where nothing is overwritten.
    QCOMPARE(driver.asks_before_overwriting, mode == QFileDialog::AcceptOpen);
    QCOMPARE(driver.font_family, "IPAGothic");
    QCOMPARE(edit->text(), path.isEmpty() ? "typed" : path);
    QTRY_COMPARE_WITH_TIMEOUT(FocusName(), field, kStateWaitMs);
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "ファイル名を設定して下さい");
  }

  // A name relative to the working folder is completed as one.
  void relativeCompletion() {
    const QString before = QDir::currentPath();
    // "examples/sam" below is looked up from the working folder, so it has to be the source folder
    // for the time of the test.
    QVERIFY(QDir::setCurrent(PAIRSTAT_SOURCE_DIR));
    auto form = ShowForm("rankpair", QuietRun);
    auto* edit = Find<QLineEdit>(*form, "InFileNmEdit");
    QCompleter* completer = edit->completer();
    QTest::keyClicks(edit, "examples/sam", Qt::NoModifier, 10);
    QTRY_VERIFY_WITH_TIMEOUT(completer->popup()->isVisible(), kStateWaitMs);
    QStringList offered;
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row) {
      offered << completer->completionModel()->index(row, 0).data().toString();
    }
    // Asks for one name and not for the exact list, so further files starting with "sam" may be
    // added to the folder.
    QVERIFY2(offered.contains("sample.txt"), qPrintable(offered.join(", ")));
    QCOMPARE(QFontInfo(completer->popup()->font()).family(), "IPAGothic");
    // Taking the offer keeps the name relative.
    const int row = static_cast<int>(offered.indexOf("sample.txt"));
    // Selects the offer and takes it with Return, as a user would with the arrow keys.
    completer->popup()->setCurrentIndex(completer->completionModel()->index(row, 0));
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    // Put back before the last two comparisons, since a failing one returns at once.
    QDir::setCurrent(before);
    QCOMPARE(edit->text(), "examples/sample.txt");
    QCOMPARE(FocusName(), "InFileNmEdit");
  }

  // The fields' menus read in Japanese: the toolkit's own entries through
  // its translation, and the program's two.
  void contextMenu_data() {
    QTest::addColumn<QString>("field");
    QTest::newRow("InFileNmEdit") << "InFileNmEdit";
    QTest::newRow("OutFileNmEdit") << "OutFileNmEdit";
  }
  void contextMenu() {
    QFETCH(QString, field);
    auto form = ShowForm("momentpair", QuietRun);
    QMenu* menu = ContextMenu(Find<QLineEdit>(*form, field));
    QVERIFY(menu != nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) {
      // Qt puts an entry's shortcut after a tab in its text; cutting there leaves the words to
      // compare.
      if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0);  // without the shortcut
    }
    QVERIFY2(texts.contains("元に戻す(&U)"), qPrintable(texts.join(" | ")));
    QVERIFY2(texts.contains("すべてを選択"), qPrintable(texts.join(" | ")));
    QVERIFY(texts.contains("参照..."));
    // Comparing with the field's name checks both sides: the entry is there in the report field
    // and absent in the data field. The next line does the reverse for the import.
    QCOMPARE(texts.contains("結果を表示"), field == "OutFileNmEdit");
    QCOMPARE(texts.contains("CSV を取り込む..."), field == "InFileNmEdit");
    QCOMPARE(QFontInfo(menu->font()).family(), "IPAGothic");
    menu->close();
  }

  // Neither view after a failed run; the report only while the field still
  // names the report the run wrote and it can be read.
  void offeredViews_data() {
    // `after` is a list of steps, done from left to right. `report` and `plot` tell whether the
    // report and the plot should then be on offer.
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("plot");
    QTest::newRow("success") << "success" << true << true;
    QTest::newRow("failed run") << "failure" << false << false;
    QTest::newRow("failure after a success") << "success, failure" << false << false;
    // The plot comes from the values of the last run and needs no file, so it outlives a change to
    // the report's name or the loss of the report.
    QTest::newRow("report field changed") << "success, edit" << false << true;
    QTest::newRow("report removed") << "success, remove" << false << true;
  }
  void offeredViews() {
    QFETCH(QString, after);
    QFETCH(bool, report);
    QFETCH(bool, plot);
    auto form = ShowForm("rankpair", pairstat::RunRankpair);
    auto* out = Find<QLineEdit>(*form, "OutFileNmEdit");
    for (const QString& step : after.split(", ")) {
      // Writes into the folder shared by the test class, so this report may replace one from an
      // earlier row.
      if (step == "success") RealRun(*form, folder_.path(), "rank_small");
      if (step == "failure") {
        Find<QLineEdit>(*form, "InFileNmEdit")->setText(folder_.filePath("missing.dat"));
        const std::optional<pairstat::RunFailure> failure = form->Run();
        QVERIFY(failure);
        QCOMPARE(pairstat::FailureBox(*failure, form.get())->text(), "ﾌｧｲﾙが見つかりません.");
      }
      // The field now names another file than the one the run wrote, which is enough to withdraw
      // the report.
      if (step == "edit") out->setText(out->text() + "2");
      if (step == "remove") QVERIFY(QFile::remove(out->text()));
    }
    QMenu* menu = ContextMenu(out);
    QVERIFY(menu != nullptr);
    QAction* show = Entry(menu, "結果を表示");
    QVERIFY(show != nullptr);
    // The menu entry and Ctrl+R below must agree, so both are compared with the same column.
    QCOMPARE(show->isEnabled(), report);
    menu->close();

    form->activateWindow();
    // A window's shortcuts work while it is active, and after a menu or another window closes that
    // takes a moment.
    QVERIFY(QTest::qWaitForWindowActive(form.get(), kStateWaitMs));
    QTest::keyClick(form->windowHandle(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(Results(*form) != nullptr, report);
    if (report) Results(*form)->close();
    // The result window goes away after close() has returned. Waiting makes sure that the window
    // found after Ctrl+G is a new one.
    QTRY_VERIFY_WITH_TIMEOUT(Results(*form) == nullptr, kStateWaitMs);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get(), kStateWaitMs));
    QTest::keyClick(form->windowHandle(), Qt::Key_G, Qt::ControlModifier);
    TResultWindow* results = Results(*form);
    QCOMPARE(results != nullptr, plot);
    if (results != nullptr) {
      QCOMPARE(Find<QTabWidget>(*results, "Pages")->currentIndex(), int(TResultWindow::kPlotPage));
      // Where the report can no longer be shown, the window still opens for the plot, with the
      // report's page switched off.
      QCOMPARE(Find<QTabWidget>(*results, "Pages")->isTabEnabled(TResultWindow::kReportPage), results->ReportShown());
      // A new run takes what the last one left off the screen.
      QPointer<TResultWindow> left = results;
      // The QPointer turns null when its window is deleted, which a plain pointer could not tell.
      // This run writes the report again under the name now in the field.
      const std::optional<pairstat::RunFailure> failure = form->Run();
      QVERIFY2(!failure, failure ? failure->what() : "");
      QTRY_VERIFY_WITH_TIMEOUT(left.isNull(), kStateWaitMs);
    }
  }

  // The report field's menu offers the plot and the test page too, once a
  // run succeeded; each entry, and its key on Form1, opens its page.
  void menuOffersThePages_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("page");
    QTest::newRow("plot") << "散布図を表示" << int(Qt::Key_G) << int(TResultWindow::kPlotPage);
    QTest::newRow("test page") << "検定を表示" << int(Qt::Key_T) << int(TResultWindow::kTestPage);
  }
  // Looks at the entry before a run, when it must be there but disabled, and again after one, then
  // opens the page by menu and by key.
  void menuOffersThePages() {
    QFETCH(QString, entry);
    QFETCH(int, key);
    QFETCH(int, page);
    auto form = ShowForm("rankpair", pairstat::RunRankpair);
    auto* out = Find<QLineEdit>(*form, "OutFileNmEdit");
    QMenu* menu = ContextMenu(out);
    QAction* action = Entry(menu, entry);
    QVERIFY(action != nullptr);
    QVERIFY(!action->isEnabled());
    menu->close();
    RealRun(*form, folder_.path(), "rank_small");
    // Asked for again, because the first menu was fetched before the run.
    menu = ContextMenu(out);
    action = Entry(menu, entry);
    QVERIFY(action != nullptr && action->isEnabled());
    menu->close();
    action->trigger();
    QPointer<TResultWindow> results = Results(*form);
    QVERIFY(results != nullptr);
    QCOMPARE(Find<QTabWidget>(*results, "Pages")->currentIndex(), page);
    results->close();
    // Until the first window is gone, Results() could return it and hide a key that does nothing.
    QTRY_VERIFY_WITH_TIMEOUT(results.isNull(), kStateWaitMs);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get(), kStateWaitMs));
    QTest::keyClick(form->windowHandle(), Qt::Key(key), Qt::ControlModifier);
    QVERIFY(Results(*form) != nullptr);
    QCOMPARE(Find<QTabWidget>(*Results(*form), "Pages")->currentIndex(), page);
    Results(*form)->close();
  }

  // A field has no caption of its own, so its name has to come from the label beside it. For the
  // buttons and MsgLabel the name is the text they show.
  void accessibleNames_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    // clang-format off
    QTest::newRow("InFileNmEdit") << "InFileNmEdit" << "入力ファイル";
    QTest::newRow("OutFileNmEdit") << "OutFileNmEdit" << "出力ファイル";
    QTest::newRow("OKButton") << "OKButton" << "OK";
    QTest::newRow("ExitButton") << "ExitButton" << "Exit";
    QTest::newRow("MsgLabel") << "MsgLabel" << "ファイル名を設定して下さい";
    // clang-format on
  }
  void accessibleNames() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    auto form = ShowForm("momentpair", QuietRun);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Find(*form, control));
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    if (control.endsWith("Edit")) {
      auto* label = Find<QLabel>(*form, control == "InFileNmEdit" ? "InFileName" : "OutFileName");
      // The buddy is the link through which Qt names a field after its label.
      QCOMPARE(label->buddy(), Find(*form, control));
    }
  }

  // Each new status text reaches assistive technology. Only where a bridge
  // to it is running (tst_form1_accessibility starts one).
  void statusAnnounced() {
    auto form = ShowForm("rankpair", QuietRun);
    auto* status = Find<QLabel>(*form, "MsgLabel");
    // This is a request; without a bridge it can remain without effect, so the state is asked for
    // afterwards and the test is skipped if it is off.
    QAccessible::setActive(true);
    if (!QAccessible::isActive()) QSKIP("no assistive-technology bridge on this platform");
    // Done after the form is shown, so events from building and showing it are not counted.
    accessibility_events.clear();
    QAccessible::installUpdateHandler(RecordAccessibility);
    form->OKButtonClick();
    // Taken out before the comparisons, as a failing one would leave the handler installed for the
    // tests that follow.
    QAccessible::installUpdateHandler(nullptr);
    const QPair<QObject*, QAccessible::Event> changed{status, QAccessible::NameChanged};
    // An exact count: 1 would mean that a status went unannounced, and 3 that one was announced
    // twice.
    QCOMPARE(accessibility_events.count(changed), 2);  // 計算中です, then 計算を終了しました, once each
    QCOMPARE(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), "計算を終了しました");
  }

  // Each field and button names its keys; F1 lists them all.
  void keysFoundWithoutReadme_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("InFileNmEdit") << "InFileNmEdit" << QStringList{"Ctrl+O"};
    QTest::newRow("OutFileNmEdit") << "OutFileNmEdit" << QStringList{"Ctrl+O", "Ctrl+R", "Ctrl+G", "Ctrl+T"};
    QTest::newRow("OKButton") << "OKButton" << QStringList{"Enter", "Space"};
    QTest::newRow("ExitButton") << "ExitButton" << QStringList{"Enter", "Space"};
  }
  // Checks the control's tooltip for its own keys, then opens the list with F1 from that control.
  void keysFoundWithoutReadme() {
    QFETCH(QString, control);
    QFETCH(QStringList, keys);
    auto form = ShowForm("rankpair", QuietRun);
    const QString tip = Find(*form, control)->toolTip();
    for (const QString& key : keys) QVERIFY2(tip.contains(key), qPrintable(tip));
    Find(*form, control)->setFocus();
    // Given an empty path, because what F1 opens is a text box and there is no file to choose.
    DialogDriver driver({});
    QTest::keyClick(form->windowHandle(), Qt::Key_F1);
    QCOMPARE(driver.dialogs, 1);
    // The list goes beyond the tooltips checked above; Ctrl+I, Ctrl+S and Ctrl+P, for instance,
    // are in none of those rows.
    for (const char* key : {"Ctrl+O", "Ctrl+I", "Ctrl+R", "Ctrl+G", "Ctrl+T", "Ctrl+S", "Ctrl+P", "Esc", "Ctrl+Home"}) {
      QVERIFY2(driver.box_text.contains(key), qPrintable(driver.box_text));
    }
    QTRY_COMPARE_WITH_TIMEOUT(FocusName(), control, kStateWaitMs);
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "ファイル名を設定して下さい");
  }

  // The dialogs filter the files, start in the folder of the field's path
  // (of the other field's for an empty one), offer the report a name after
  // the data file, and are wide enough for their columns.
  void dialogFiltersAndPlaces_data() {
    // `data` and `report` are what the two fields hold, relative to the temporary folder. `folder`
    // and `offered` are the starting folder and the file name expected in the dialog.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QStringList>("filters");
    const QStringList data_filters{"データファイル (*.txt *.dat)", "CSV (*.csv *.tsv)", "すべてのファイル (*)"};
    const QStringList report_filters{"レポート (*.txt)", "すべてのファイル (*)"};
    // clang-format off
    QTest::newRow("data field") << "InFileNmEdit" << "sub/in.dat" << "" << "sub" << "in.dat" << data_filters;
    // The name offered is the data file's without its extension, plus "-report.txt": in.dat gives
    // in-report.txt.
    QTest::newRow("empty report beside the data") << "OutFileNmEdit" << "sub/in.dat" << "" << "sub"
                                                  << "in-report.txt" << report_filters;
    QTest::newRow("report's own folder") << "OutFileNmEdit" << "sub/in.dat" << "other/r.txt" << "other" << "r.txt"
                                         << report_filters;
    // The other way round no name is made up: the data dialog takes the report's folder and offers
    // an empty name.
    QTest::newRow("empty data beside the report") << "InFileNmEdit" << "" << "other/r.txt" << "other" << ""
                                                  << data_filters;
    // clang-format on
  }
  void dialogFiltersAndPlaces() {
    QFETCH(QString, field);
    QFETCH(QString, data);
    QFETCH(QString, report);
    QFETCH(QString, folder);
    QFETCH(QString, offered);
    QFETCH(QStringList, filters);
    QTemporaryDir dir;
    // The folders are created but not the files, so the names offered come from the fields and not
    // from what is on disk.
    QVERIFY(QDir(dir.path()).mkpath("sub") && QDir(dir.path()).mkpath("other"));
    auto form = ShowForm("rankpair", QuietRun);
    // An empty name has to stay empty: dir.filePath("") would put the folder's own path into the
    // field.
    Find<QLineEdit>(*form, "InFileNmEdit")->setText(data.isEmpty() ? "" : dir.filePath(data));
    Find<QLineEdit>(*form, "OutFileNmEdit")->setText(report.isEmpty() ? "" : dir.filePath(report));
    Find(*form, field)->setFocus();
    QString seen_folder, seen_name;
    QStringList seen_filters;
    QSize seen_size;
    // Reads the dialog while it is open and copies what is needed, because it is rejected at the
    // end and gone when the comparisons run.
    const EachModal answer([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      // Anything other than a file dialog is closed, so that it cannot hold up the test; the
      // values stay empty and the comparisons fail.
      if (dialog == nullptr) {
        modal->close();
        return;
      }
      seen_folder = dialog->directory().absolutePath();
      // "fileNameEdit" is the object name of the name field in Qt's own file dialog, so this needs
      // the non-native one.
      seen_name = Find<QLineEdit>(*dialog, "fileNameEdit")->text();
      seen_filters = dialog->nameFilters();
      seen_size = dialog->size();
      dialog->reject();
    });
    QTest::keyClick(form->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    // Both sides are made absolute so that the same folder is spelled the same way.
    QCOMPARE(seen_folder, QDir(dir.filePath(folder)).absolutePath());
    QCOMPARE(seen_name, offered);
    QCOMPARE(seen_filters, filters);
    QVERIFY2(seen_size.width() >= 800, qPrintable(QString::number(seen_size.width())));
  }
};

// Supplies main() with a QApplication. The .moc file included after it is needed because a class
// with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
