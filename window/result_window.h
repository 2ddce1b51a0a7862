#pragma once

#include <QString>
#include <QWidget>

#include "core/run_driver.h"
#include "window/pair_plot.h"

class QChartView;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TInferencePage;

// What a successful run left, in a window of its own beside Form1: the
// report as text ("ReportText", read-only, decoded from code page 932, in a
// fixed-width font) and the scatter plot of the pairs ("PlotView", with
// "SavePlotButton"). The caption is the report's full path. Esc closes it
// and hands activation back to `owner`; Ctrl+R, Ctrl+G and Ctrl+T show the
// report, the plot and the test page 検定 (TInferencePage); Ctrl+S saves the
// plot. A report that cannot be read leaves
// its page disabled with the plot still shown.
class TResultWindow : public QWidget {
  Q_OBJECT

 public:
  enum Page { kReportPage = 0, kPlotPage = 1, kTestPage = 2 };

  TResultWindow(QWidget* owner, const QString& report_path, pairstat::PlotKind kind,
                const pairstat::RunResult& result);

  // Brings `page` to the front (the plot when the report cannot be read).
  void ShowPage(Page page);
  bool ReportShown() const { return report_read_; }

  // Asks for a file name in the toolkit's save dialog ("SavePlotDialog",
  // PNG or SVG) and saves the plot there.
  void SavePlotClick();
  // Saves the plot to `path`: SVG when it ends in ".svg", otherwise PNG.
  bool SavePlot(const QString& path);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* owner_;
  bool report_read_ = false;
  QTabWidget* pages_;
  QPlainTextEdit* report_text_;
  QChartView* plot_view_;
  QPushButton* save_button_;
  TInferencePage* test_page_;
};
