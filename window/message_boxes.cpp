/*
 * Builds the program's message boxes without showing them; the caller owns the returned box and
 * runs it. FailureBox and WarningBox only turn their data into text and leave caption, modality
 * and width to ProgramBox.
 */
#include "window/message_boxes.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStringList>

namespace pairstat {

std::unique_ptr<QMessageBox> ProgramBox(QMessageBox::Icon icon, const QString& text,
                                        QMessageBox::StandardButtons buttons, QWidget* parent,
                                        const QString& informative) {
  auto box = std::make_unique<QMessageBox>(icon, QCoreApplication::applicationName(), text, buttons, parent);
  // Set before the caption's room below: setting it lays the box out anew.
  if (!informative.isEmpty()) box->setInformativeText(informative);
  box->setWindowModality(Qt::ApplicationModal);
  // Wide enough for its caption, the window manager's buttons beside it.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    const int caption = box->fontMetrics().horizontalAdvance(box->windowTitle()) + kCaptionAllowance;
    // A message box takes its size from its layout, so the width is forced from inside: an empty
    // row of zero height spanning every column. A caption 120 pixels wide reserves 280.
    grid->addItem(new QSpacerItem(caption, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  return box;
}

std::unique_ptr<QMessageBox> FailureBox(const RunFailure& failure, QWidget* parent) {
  // Without a detail this stays empty, and ProgramBox then sets no informative text.
  const QString detail = failure.detail() ? QString::fromStdString(NoteLine(*failure.detail())) : QString();
  return ProgramBox(QMessageBox::Critical, QString::fromStdString(DisplayedMessage(failure.message())), QMessageBox::Ok,
                    parent, detail);
}

std::unique_ptr<QMessageBox> WarningBox(const std::vector<FileNote>& warnings, QWidget* parent) {
  QStringList lines;
  for (const FileNote& warning : warnings) lines << QString::fromStdString(WarningLine(warning));
  return ProgramBox(QMessageBox::Warning, lines.join(u'\n'), QMessageBox::Ok, parent);
}

}  // namespace pairstat
