/*
 * Turns the command line into a data path and a report path and hands them to the form.
 * ParseFileArguments decides once whether the data is a spreadsheet export; by that flag
 * FillFileFields skips the data field and TakeInSpreadsheet runs the import instead.
 */
#include "window/program_arguments.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QUrl>
#include <QWidget>

#include "window/form1.h"

namespace pairstat {
namespace {

QString LocalPath(const QString& argument) {
  if (argument.startsWith("file:", Qt::CaseInsensitive)) {
    const QUrl url(argument);
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return argument;
}

}  // namespace

std::optional<FileArguments> ParseFileArguments(const QStringList& arguments) {
  QStringList files = arguments.mid(1);
  if (!files.isEmpty() && files.first() == "--") {
    files.removeFirst();
  } else {
    for (const QString& file : files) {
      // A lone "-" passes as a file name. A "--" after the first place is refused like any option.
      if (file.startsWith(u'-') && file != "-") return std::nullopt;  // no options
    }
  }
  if (files.size() > 2) return std::nullopt;
  FileArguments parsed;
  if (!files.isEmpty()) parsed.data = LocalPath(files[0]);
  if (files.size() > 1) parsed.report = LocalPath(files[1]);
  // Judged on the converted path, so a "file:" URL counts too; an empty path has no ending and
  // gives false.
  const QString ending = QFileInfo(parsed.data).suffix().toLower();
  parsed.spreadsheet = ending == "csv" || ending == "tsv";
  return parsed;
}

void FillFileFields(QWidget& form, const FileArguments& files) {
  if (auto* data = form.findChild<QLineEdit*>("InFileNmEdit");
      data != nullptr && !files.data.isEmpty() && !files.spreadsheet) {
    data->setText(files.data);
  }
  if (auto* report = form.findChild<QLineEdit*>("OutFileNmEdit"); report != nullptr && !files.report.isEmpty()) {
    report->setText(files.report);
  }
}

void TakeInSpreadsheet(TForm1& form, const FileArguments& files) {
  if (files.spreadsheet && !files.data.isEmpty()) form.TakeInCsv(files.data);
}

}  // namespace pairstat
