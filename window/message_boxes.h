#pragma once

#include <memory>
#include <vector>

#include <QMessageBox>
#include <QString>

#include "core/run_failure.h"

namespace pairstat {

// What a box's frame takes beside its caption: the window manager's icon and
// buttons.
inline constexpr int kCaptionAllowance = 160;

// A message box of the program, over `parent`: captioned with the
// application name (the program's title), modal to the whole program, and
// wide enough for its caption with the frame's icon and buttons beside it.
// `informative`, where given, stands below the text.
std::unique_ptr<QMessageBox> ProgramBox(QMessageBox::Icon icon, const QString& text,
                                        QMessageBox::StandardButtons buttons, QWidget* parent,
                                        const QString& informative = {});

// The error box of `failure`: stop icon, one OK button, its text the
// DisplayedMessage of the failure's message, its informative text the
// detail's NoteLine (none without a detail).
std::unique_ptr<QMessageBox> FailureBox(const RunFailure& failure, QWidget* parent);

// The warning box of a run that succeeded but left something out: one
// WarningLine a warning, one OK button.
std::unique_ptr<QMessageBox> WarningBox(const std::vector<FileNote>& warnings, QWidget* parent);

}  // namespace pairstat
