#pragma once

#include <vector>

#include <QSize>
#include <QString>
#include <QStringList>

class QChart;
class QFontMetricsF;
class QPagedPaintDevice;

namespace pairstat {

// What a printout of a run holds: the report's text (empty when it could
// not be read) under its file's name, the plot laid out at `plot_layout`
// (its size on the screen), and figures printed under the plot (empty for
// none).
struct PrintedResults {
  QString report_name;
  QString report_text;
  QChart* plot = nullptr;
  QSize plot_layout;
  QString figures;
};

// One printed page: its heading, the report's file name on the left and
// "page / pages" on the right, then either lines (the report's, or the
// figures that did not fit under the plot) or the plot with the figures
// under it.
struct PrintPage {
  QString name;
  QString number;
  QStringList lines;
  bool plot = false;
  QString figures;
};

// The pages of `results` with `lines_per_page` lines to a page: the
// report's lines in order over as many pages as they need, then the plot on
// a page of its own with the first `lines_under_plot` lines of the figures
// under it (all of them by default), the rest of the figures on the pages
// after it.
// Example: 45 lines at 40 a page → lines 1–40 "1 / 3", 41–45 "2 / 3", the plot "3 / 3".
std::vector<PrintPage> PaginateResults(const PrintedResults& results, int lines_per_page, int lines_under_plot = -1);

// `line` as lines no wider than `width` in `metrics`: broken at a space
// where one is (a no-break space holds a figure together), else between two
// characters; each line after the first indented by two spaces. A line that
// fits is left as it is.
// Example: "検定の方法  ピアソンの積率相関" in a narrow column → "検定の方法",
// "  ピアソンの積率相関".
QStringList WrapLine(const QString& line, const QFontMetricsF& metrics, double width);

// Prints `results` on `device` (a printer or a PDF writer): the report in
// the fixed-width face at 9.5 points, each page under its heading, the plot
// scaled to the page's width on its last page with the figures under it
// and, where they do not all fit, on the pages after it. Every line wraps
// at the page's width. Returns the number of pages.
int PrintResults(QPagedPaintDevice& device, const PrintedResults& results);

}  // namespace pairstat
