#pragma once

// What the window tests share: a Form1 of a program's layout, shown and
// active; its controls found by object name; the focus; a file's bytes; the
// dialogs answered as they come up; a run that touches no file and a real
// run of the test data, with the results window it opens; a field's
// context menu.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "apps/window_programs.h"
#include "core/run_driver.h"
#include "core/stored_real.h"
#include "window/form1.h"
#include "window/result_window.h"

namespace pairstat::testing_support {

// How long a window test waits for a state before it fails: long enough for
// two cores shared with other work, and spent only when the state never
// comes.
inline constexpr int kStateWaitMs = 60000;

// The window places of "rankpair" or "momentpair".
inline const TForm1Layout& LayoutOf(const QString& program) {
  return program == "rankpair" ? kRankpairProgram.window : kMomentpairProgram.window;
}

// A window of `program`'s layout running `run`, shown and active.
inline std::unique_ptr<TForm1> ShowForm(const QString& program, RunFunction run) {
  auto form = std::make_unique<TForm1>(LayoutOf(program), run);
  form->show();
  form->activateWindow();  // X without a window manager activates nothing by itself
  if (!QTest::qWaitForWindowActive(form.get(), kStateWaitMs)) qWarning("the window did not become active");
  return form;
}

// The child of `parent` named `name`; the test ends when there is none.
template <class Control = QWidget>
Control* Find(QWidget& parent, const QString& name) {
  auto* control = parent.findChild<Control*>(name);
  if (control == nullptr) qFatal("no control %s", qPrintable(name));
  return control;
}

// The object name of the widget with the focus, "" for none.
inline QString FocusName() {
  return QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName() : "";
}

// A file's bytes, none when it cannot be read.
inline QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands each modal window to `answer` as soon as it is up: the call is queued
// when the window is shown and runs in the window's own event loop, so a test
// answers a dialog or a box without polling for it or waiting on it.
class EachModal : public QObject {
 public:
  explicit EachModal(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
    qApp->installEventFilter(this);
  }
  ~EachModal() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* modal = event->type() == QEvent::Show ? qobject_cast<QWidget*>(watched) : nullptr;
    if (modal != nullptr && modal->isWindow() && modal->isModal() && modal != last_) {
      last_ = modal;
      QMetaObject::invokeMethod(
          this,
          [this, up = QPointer<QWidget>(modal)] {
            if (up != nullptr) answer_(up);
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void(QWidget*)> answer_;
  QPointer<QWidget> last_;
};

// Answers the modal dialogs as they come up (EachModal): a file dialog gets
// `path` chosen (or is cancelled when `path` is empty), a message box its OK;
// what each showed is noted.
class DialogDriver : public QObject {
 public:
  explicit DialogDriver(QString path, QString filter = {}) : path_(std::move(path)), filter_(std::move(filter)) {}

  int dialogs = 0;
  QString name;
  QString caption;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  bool native = true;
  bool asks_before_overwriting = true;
  QString font_family;
  QString box_text;

 private:
  void Answer(QWidget* modal) {
    ++dialogs;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      box_text = box->text();
      box->done(QMessageBox::Ok);
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) {
      modal->close();
      return;
    }
    name = dialog->objectName();
    caption = dialog->windowTitle();
    mode = dialog->acceptMode();
    native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
    asks_before_overwriting = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    font_family = QFontInfo(dialog->font()).family();
    if (path_.isEmpty()) {
      dialog->reject();
      return;
    }
    if (!filter_.isEmpty()) dialog->selectNameFilter(filter_);
    dialog->selectFile(path_);
    // selectFile leaves the name field as it is once that field has the
    // focus, which on a busy machine it may have by now: the name goes into
    // the field itself, beside the folder selectFile moved to.
    auto* name_field = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name_field == nullptr) qFatal("the file dialog has no name field");
    name_field->setText(QFileInfo(path_).fileName());
    QMetaObject::invokeMethod(dialog, "accept");
    // A dialog that refused the name stays open for good: the test fails on
    // what follows instead of waiting on it.
    if (dialog->isVisible()) dialog->reject();
  }

  QString path_;
  QString filter_;
  EachModal watch_{[this](QWidget* modal) { Answer(modal); }};
};

// A run that touches no file and succeeds, with three pairs.
inline RunResult QuietRun(const std::string&, const std::string&, RunCallbacks& callbacks) {
  callbacks.ShowStatus(kStatusRunning, true);
  callbacks.ShowStatus(kStatusFinished, false);
  callbacks.FocusExit();
  RunResult result;
  for (int i = 1; i <= 3; ++i) {
    result.pairs.push_back({TStoredReal::Round(i), TStoredReal::Round(2 * i)});
  }
  return result;
}

// A real run of `form`'s program on a copy of `data` (a data file of
// tests/window/data) in `folder`, typed as absolute paths into the fields;
// returns the report's path. A failed run is told as a warning, and the test
// fails on what follows.
inline QString RealRun(TForm1& form, const QString& folder, const QString& data) {
  const QString input = QDir(folder).filePath(data + ".dat");
  QFile::remove(input);
  QFile::copy(QString(PAIRSTAT_SOURCE_DIR) + "/tests/window/data/" + data + ".dat", input);
  QString report = QDir(folder).filePath(data + ".out");
  Find<QLineEdit>(form, "InFileNmEdit")->setText(input);
  Find<QLineEdit>(form, "OutFileNmEdit")->setText(report);
  if (const std::optional<RunFailure> failure = form.Run()) qWarning("the run failed: %s", failure->what());
  return report;
}

// The results window that `form` has open; none when it has none.
inline TResultWindow* Results(TForm1& form) { return form.findChild<TResultWindow*>("ResultWindow"); }

// The menu that a right click on `field` brings up, left open.
inline QMenu* ContextMenu(QLineEdit* field) {
  QContextMenuEvent click(QContextMenuEvent::Mouse, field->rect().center(), field->mapToGlobal(field->rect().center()));
  QCoreApplication::sendEvent(field, &click);
  return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// The entry of `menu` that reads `text`; none when there is none.
inline QAction* Entry(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

}  // namespace pairstat::testing_support
