#pragma once

// What the window tests share: a Form1 of a program's layout, shown and
// active; its controls found by object name; the focus; a file's bytes.

#include <QApplication>
#include <QFile>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <memory>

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

}  // namespace pairstat::testing_support
