#pragma once

#include <vector>

#include <QSize>
#include <QString>
#include <QStringList>

class QChart;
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
// "page / pages" on the right, then either report lines or the plot with the
// figures under it.
struct PrintPage {
  QString name;
  QString number;
  QStringList lines;
  bool plot = false;
  QString figures;
};

// The pages of `results` with `lines_per_page` report lines to a page: the
// report's lines in order over as many pages as they need, then the plot on
// a page of its own.
// Example: 45 lines at 40 a page → lines 1–40 "1 / 3", 41–45 "2 / 3", the plot "3 / 3".
std::vector<PrintPage> PaginateResults(const PrintedResults& results, int lines_per_page);

// Prints `results` on `device` (a printer or a PDF writer): the report in
// the fixed-width face at 9.5 points, each page under its heading, the plot
// scaled to the page's width on its last page. Returns the number of pages.
int PrintResults(QPagedPaintDevice& device, const PrintedResults& results);

}  // namespace pairstat
