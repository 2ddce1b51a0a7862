#pragma once

#include <optional>

#include <QString>
#include <QStringList>

class QWidget;
class TForm1;

namespace pairstat {

// The files a window program is started with: `rankpair [DATA [REPORT]]`
// (the same for momentpair), as a file manager or a shell hands them in.
struct FileArguments {
  QString data;
  QString report;
  // The data path names a spreadsheet export (".csv" or ".tsv", any case),
  // which is taken in through the import rather than read as a data file.
  bool spreadsheet = false;
};

// The program's arguments after the toolkit took its own (the program's name
// first, as QCoreApplication::arguments() gives them). A leading "--" ends
// the options, so that a file whose name begins with "-" can be handed in; a
// "file:" URL stands for its local path. Nothing for more than two files or
// an option, which the caller answers with kFileArgumentsUsage.
// Examples: {"rankpair", "a.txt"} → data "a.txt"; {"rankpair", "--", "-a"} →
// data "-a"; {"rankpair", "-x"} → nothing.
std::optional<FileArguments> ParseFileArguments(const QStringList& arguments);

inline constexpr const char* kFileArgumentsUsage = "[DATA [REPORT]]";

// Puts the files into the two fields of `form` (InFileNmEdit and
// OutFileNmEdit); a field without a file is left as it is, and so is
// InFileNmEdit for a spreadsheet export, which TakeInSpreadsheet takes in.
void FillFileFields(QWidget& form, const FileArguments& files);

// Takes a spreadsheet export handed in through the form's import
// (TForm1::TakeInCsv: its columns asked for where it has more than two, the
// data file written beside it, asking before it replaces one, and its path
// put into InFileNmEdit, a failure in the error box); nothing for any other
// file. For a shown form.
void TakeInSpreadsheet(TForm1& form, const FileArguments& files);

}  // namespace pairstat
