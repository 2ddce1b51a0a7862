#pragma once

#include <QString>
#include <QWidget>

#include "core/run_driver.h"
#include "window/pair_plot.h"
#include "window/report_print.h"

class QChartView;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TInferencePage;

// What a successful run left, in a window of its own beside Form1: the
// report as text ("ReportText", read-only, decoded from code page 932, in a
// fixed-width font; Ctrl+Home and Ctrl+End go to its ends) and the scatter
// plot of the pairs ("PlotView"). Above the plot its title and axis titles
// can be edited ("PlotTitleEdit", "AxisXTitleEdit", "AxisYTitleEdit"); below
// it the pair under the pointer is read out ("PointText"), and the saved
// picture's width and resolution are chosen ("PictureWidthEdit" in cm,
// "PictureDpiEdit") beside "SavePlotButton" and "PrintButton". The caption
// is the report's full path. Esc closes it and hands activation back to
// `owner`; Ctrl+R, Ctrl+G and Ctrl+T show the report, the plot and the test
// page 検定 (TInferencePage); Ctrl+S saves the plot; Ctrl+P prints the
// report, the plot and the test page's figures under it, after a preview. A
// report that cannot be read leaves its page disabled with the plot still
// shown.
class TResultWindow : public QWidget {
  Q_OBJECT

 public:
  enum Page { kReportPage = 0, kPlotPage = 1, kTestPage = 2 };

  TResultWindow(QWidget* owner, const QString& report_path, pairstat::PlotKind kind, const pairstat::RunResult& result);

  // Brings `page` to the front (the plot when the report cannot be read).
  void ShowPage(Page page);
  bool ReportShown() const { return report_read_; }

  // Asks for a file name in the toolkit's save dialog ("SavePlotDialog",
  // PNG, SVG or PDF, the report's name offered with the format's ending) and
  // saves the plot there; a name that ends in none of them is refused with
  // a message, and so is a file that cannot be written.
  void SavePlotClick();
  // Saves the plot to `path` in the format its ending names (.png at the
  // chosen width and resolution, .svg, .pdf); any other name is refused and
  // nothing is written. Returns whether the file was written.
  bool SavePlot(const QString& path);
  // Shows the print preview ("PrintPreview") of the report and the plot,
  // from which they are printed.
  void PrintClick();
  // The printout as it stands: the report, the plot, and the figures under it.
  pairstat::PrintedResults Printed() const;
  // Sets up `printer` for the printout: the report's name, 15 mm margins and,
  // where it prints to a PDF (no printer is installed), the file beside the
  // report with its name, so that the dialog that asks for it starts there.
  void PreparePrinter(QPrinter& printer) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* BuildPlotPage(pairstat::PlotKind kind);
  void ShowPointText(const QPointF& point, bool hovered);

  QWidget* owner_;
  QString report_path_;
  pairstat::RunResult result_;
  bool report_read_ = false;
  QTabWidget* pages_;
  QPlainTextEdit* report_text_;
  QChartView* plot_view_;
  QLineEdit* title_edit_;
  QLineEdit* x_title_edit_;
  QLineEdit* y_title_edit_;
  QLabel* point_text_;
  QDoubleSpinBox* width_edit_;
  QSpinBox* dpi_edit_;
  QPushButton* save_button_;
  QPushButton* print_button_;
  TInferencePage* test_page_;
};
