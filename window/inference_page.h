#pragma once

#include <QString>
#include <QTableWidget>

#include "core/run_driver.h"
#include "stats/inference.h"
#include "window/pair_plot.h"

namespace pairstat {

// The figures beside a run's report for the program whose plot is `kind`.
// A caller may append notes of its own before showing them.
InferenceFigures FiguresFor(PlotKind kind, const RunResult& result);

// The fitted line as the plot's legend and the test page show it:
// "y = 1.2345 + 0.5678 x", coefficients with 5 significant digits.
QString EquationText(const RegressionFigures& line);

}  // namespace pairstat

// The results window's test page ("TestTable"): two columns, 項目 and 値, a
// row for n, every report value at the 12 significant digits a stored value
// holds, the coefficient and its test, p, the exact permutation p, the
// interval, momentpair's line and r² at 6 (a power of ten as
// "1.29 × 10⁻¹³", a p below 0.001 with "(p < 0.001)" beside it), how each
// was computed, in Japanese, and the notes. A value's tooltip shows it in
// full. Ctrl+C copies every row as tab-separated UTF-8 text, label and the
// full value, one row a line, which a spreadsheet pastes into two columns.
class TInferencePage : public QTableWidget {
  Q_OBJECT

 public:
  TInferencePage(pairstat::PlotKind kind, const pairstat::RunResult& result, const pairstat::InferenceFigures& figures);

  // What Ctrl+C puts on the clipboard.
  QString CopiedText() const;
  void CopyAll() const;
  // The rows as the page shows them, label and value a line, for a printout.
  QString PrintedText() const;

 private:
  // The rows of n, the report values and the coefficient; of the test; of
  // the interval and the line.
  void AddValueRows(bool rank, const pairstat::RunResult& result, const pairstat::InferenceFigures& figures);
  void AddTestRows(bool rank, const pairstat::InferenceFigures& figures);
  void AddIntervalAndLineRows(const pairstat::InferenceFigures& figures);
  void AddRow(const QString& label, const QString& shown, const QString& copied = {});
  // Every row, its label, `apart` and its value as `value_role` holds it
  // (the text shown, or the full value), one row a line.
  QString RowsText(const QString& apart, int value_role) const;
};
