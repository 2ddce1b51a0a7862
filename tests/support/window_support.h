#pragma once

// What the window tests share: a Form1 of a program's layout, shown and
// active; its controls found by object name; the focus; a file's bytes; the
// dialogs answered as they come up.

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QFile>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

#include "apps/window_programs.h"
#include "window/form1.h"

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
          this, [this, up = QPointer<QWidget>(modal)] { if (up != nullptr) answer_(up); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void(QWidget*)> answer_;
  QPointer<QWidget> last_;
};

}  // namespace pairstat::testing_support
