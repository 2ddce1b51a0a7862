#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "core/csv_import.h"
#include "core/run_driver.h"
#include "core/run_failure.h"
#include "window/pair_plot.h"

class QAction;
class QFileDialog;
class QLabel;
class QMessageBox;
class QProgressDialog;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TResultWindow;

// Where each control of the window sits: left, top, width × height in pixels
// at 96 dpi, relative to the window's client area. The toolkit's
// device-independent pixels carry these unchanged to other scale factors.
struct TForm1Layout {
  QRect InFileName;
  QRect OutFileName;
  QRect MsgLabel;
  QRect InFileNmEdit;
  QRect OutFileNmEdit;
  QRect OKButton;
  QRect ExitButton;
  // What the plot of a run's pairs shows besides the points.
  pairstat::PlotKind plot;
};

// The main window of both programs, "Form1": two file-name fields, a status
// line and the OK and Exit buttons at the places of a TForm1Layout. OK runs
// `run` on the two fields' texts, on this thread (Run), and shows a failed
// run in the error box. Outside the namespace so that the toolkit reports its class
// name as TForm1.
//
// Keys: Tab and Shift+Tab cycle InFileNmEdit → OutFileNmEdit → OKButton →
// ExitButton; on a button, Enter and Space click it and the arrow keys move
// the focus (right and down forwards, left and up backwards); Enter in a field
// and Esc do nothing. While a field's completion list is open, Tab and
// Shift+Tab take its highlighted entry, if any, and move on, Enter takes the
// entry and Esc closes the list, both staying in the field; keys typed ahead
// while the list closes go to the control that has the focus by then. A
// file dropped on a field puts its local path there, and the fields complete
// file and folder names as they are typed, absolute ones and ones relative to
// the working folder.
//
// Around these: Ctrl+O in a field, or 参照... in its context menu, opens the
// toolkit's file dialog ("FileDialog": open for the data file, save without
// an overwrite question for the report) and puts the chosen path into the
// field, the focus staying there. After a successful run, Ctrl+R (or
// 結果を表示 in the report field's context menu) shows the report and
// Ctrl+G the plot of the pairs, in one TResultWindow; the report only while
// OutFileNmEdit still names the report that run wrote and the file can be
// read; 散布図を表示 in the same menu shows the plot and 検定を表示 (Ctrl+T)
// the test page. A failed run offers
// neither; a new run closes what an earlier one left open. A failure's detail
// (where in which file, what to change) is the error box's informative text;
// a run that succeeded but left pairs of its data file out shows a warning
// box once it has finished, after which the status and the focus are as the
// run left them. Each field and button names its keys in its tooltip, and F1
// lists them all. The file dialogs filter data files, spreadsheet exports and
// all files, start in the folder of the field's path (of the other field's,
// for an empty one) and offer an empty report field a name after the data
// file.
//
// CSV を取り込む... in InFileNmEdit's context menu, or Ctrl+I there, takes in
// a spreadsheet file (TakeInCsv): the data file is written beside it and its
// path goes into the field. The window is moved just enough to lie on the screen's
// available area, when its place would reach past it.
class TForm1 : public QWidget, private pairstat::RunCallbacks {
  Q_OBJECT

 public:
  // Outer place and size of the window (its frame included, as far as the
  // window manager lets the frame be placed).
  static constexpr QPoint kOuterPlace{200, 106};
  static constexpr QSize kOuterSize{435, 300};

  // How taking in a spreadsheet file ended: its data file written, or not,
  // because the user declined (a dialog cancelled, a file not to be
  // replaced) or because of `failure`.
  struct ImportOutcome {
    bool written = false;
    std::optional<pairstat::RunFailure> failure;
  };

  TForm1(const TForm1Layout& layout, pairstat::RunFunction run);

  // Runs with the two fields' texts as they stand (UTF-8), after closing
  // what an earlier run left on show. Returns the RunFailure that ended the
  // run, the status left as the run left it ("計算中です"), or nothing when
  // the report was written. Shows no box.
  std::optional<pairstat::RunFailure> Run();
  // Run, then its failure in the error box (FailureBox: stop icon, one OK
  // button, modal to the whole program, captioned with the program's title)
  // or, after a success, its warnings in a warning box. Returns once the box
  // is closed.
  void OKButtonClick();
  // Closes the window; closing the only window ends the program.
  void ExitButtonClick();

  // Opens `field`'s file dialog; the chosen path replaces its text.
  void BrowseClick(QLineEdit* field);
  // Opens a file dialog for a spreadsheet file and takes it in (TakeInCsv).
  void ImportCsvClick();
  // Takes in the spreadsheet file at `csv`: a regular file larger than
  // kCsvSizeLimit is refused before it is read, any other read no further
  // than that; where it has more than two columns beside R's row names,
  // asks which two ("CsvColumnsDialog", its combo boxes CsvColumnX and
  // CsvColumnY, the row names not offered, the default columns chosen);
  // writes the data file beside it (the same name, ending
  // in .txt), asking before it replaces a file ("ReplaceBox"); then puts its
  // path into InFileNmEdit. Skipped rows are told in a box of their own
  // ("SkippedBox"); a failure is returned, not shown.
  ImportOutcome ImportCsv(const QString& csv);
  // ImportCsv, with its failure shown in the error box, as a run's is.
  // Returns whether the data file was written.
  bool TakeInCsv(const QString& csv);
  // Where ImportCsv writes the data file of `csv`: "a/book.csv" → "a/book.txt".
  static QString DataPathFor(const QString& csv);
  // Whether the last run succeeded and its report can be shown now.
  bool ReportAvailable() const;
  // Shows the short list of the program's keys (F1), in a message box
  // ("KeyList").
  void ShowKeysClick();
  // Shows the last successful run's report (Ctrl+R) or plot (Ctrl+G);
  // nothing after a failed run, and no report when ReportAvailable() is false.
  void ShowReportClick();
  void ShowPlotClick();
  // Shows the last successful run's test page 検定 (Ctrl+T); nothing after a
  // failed run.
  void ShowTestClick();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Sets MsgLabel's text; with `at_once`, repaints the window before returning.
  void ShowStatus(std::string_view text, bool at_once) override;
  void FocusExit() override;
  // Once a run has read its data file for kProgressAfter, shows the progress
  // box "ReadProgress" (modal to the whole program, so that nothing else of
  // the window runs meanwhile) and from then on lets it take its events:
  // its cancel button or Esc there leaves the run.
  bool GoOn(std::uint64_t bytes_read) override;
  static constexpr qint64 kProgressAfter = 500;  // milliseconds

  // The pieces of the constructor: the window itself, the scrolling canvas,
  // the controls on it and their names, the fields, the buttons, the keys.
  void SetUpFrame();
  QWidget* BuildCanvas();
  void BuildControls(const TForm1Layout& layout, QWidget* canvas);
  void DescribeControls();
  void WireFields();
  void WireButtons();
  void WireShortcuts();
  void ShowCanvas(const TForm1Layout& layout, QWidget* canvas);

  // Starts `dialog`, BrowseClick's for `field`, in the folder of the field's
  // path (of the other field's for an empty one), the file typed selected.
  void StartDialogAt(QFileDialog& dialog, const QLineEdit* field);
  // ImportCsv's questions: which two columns (the first two where the file
  // has no more; nothing when cancelled), and whether `data_path` may be
  // replaced.
  std::optional<pairstat::CsvColumns> AskColumns(const QString& csv);
  bool MayReplace(const QString& data_path);

  // The one place that shows a failure: in its FailureBox.
  void ShowFailure(const pairstat::RunFailure& failure);
  // Shows `box` (a ProgramBox) and returns its answer, the window active again.
  int ShowBox(QMessageBox& box);
  void ShowFieldMenu(QLineEdit* field, const QPoint& at);
  void ShowResults(int page);
  // Whether `event` is a key sent to the window of a field's completion list
  // after the list has closed. The display sends the keys typed while the
  // list had the keyboard to its window, and the toolkit hands those on to
  // the list's field, though Tab may have moved the focus on by then; such a
  // key belongs to this window's focus. Watches each list's window from its
  // first showing on.
  bool KeyForClosedList(QObject* watched, QEvent* event);
  // Once the window manager has put its frame around the window, shrinks the
  // client area so that the frame has kOuterSize.
  void FitFrame();

  pairstat::RunFunction run_;
  // While a run lasts: since when, and its progress box once it is shown.
  QElapsedTimer run_clock_;
  QPointer<QProgressDialog> progress_;
  pairstat::PlotKind plot_kind_;
  bool frame_fitted_ = false;
  // The last run's result and report path as typed, while it succeeded.
  std::optional<pairstat::RunResult> last_result_;
  QString last_report_;
  QPointer<TResultWindow> results_;
  QAction* browse_in_;
  QAction* browse_out_;
  QAction* import_csv_;
  QScrollArea* scroll_area_;
  QLabel* InFileName;
  QLabel* OutFileName;
  QLabel* MsgLabel;
  QLineEdit* InFileNmEdit;
  QLineEdit* OutFileNmEdit;
  QPushButton* OKButton;
  QPushButton* ExitButton;
};
