/*
 * Prints a run's report and plot on a paged device. PaginateResults splits the content into pages
 * without drawing anything; PrintResults measures the fonts on the device to learn how many lines
 * fit, asks for the pages and draws each under a heading with a rule. The plot comes last, drawn
 * through PaintPlot with its figures below it.
 */
#include "window/report_print.h"

#include <QChart>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

#include "window/plot_export.h"
#include "window/program.h"

namespace pairstat {
namespace {

// The report's face at a size in points, measured on `device`.
QFont PrintFont(const QFont& font, double points, QPaintDevice& device) {
  QFont sized(font, &device);
  // Replaces the pixel size the window fonts carry: 16 pixels at 600 dots per inch would be only
  // 0.7 mm high.
  sized.setPointSizeF(points);
  return sized;
}

}  // namespace

std::vector<PrintPage> PaginateResults(const PrintedResults& results, int lines_per_page) {
  // A step of zero would keep the loop below from ever advancing.
  lines_per_page = std::max(lines_per_page, 1);
  QStringList lines;
  if (!results.report_text.isEmpty()) {
    lines = results.report_text.split(u'\n');
    // "a\nb\n" splits into "a", "b" and an empty piece. Just that one piece is dropped, so blank
    // lines ending the report still print.
    if (lines.last().isEmpty()) lines.removeLast();  // the report's last line end
  }
  std::vector<PrintPage> pages;
  for (qsizetype first = 0; first < lines.size(); first += lines_per_page) {
    PrintPage page;
    page.lines = lines.mid(first, lines_per_page);
    pages.push_back(page);
  }
  if (results.plot != nullptr) {
    PrintPage page;
    page.plot = true;
    page.figures = results.figures;
    pages.push_back(page);
  }
  // Counted once the plot's page is in, since each number shows the total: 100 lines at 60 a page
  // plus a plot give "1 / 3" to "3 / 3".
  const int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    pages[static_cast<std::size_t>(i)].name = results.report_name;
    pages[static_cast<std::size_t>(i)].number = QString("%1 / %2").arg(i + 1).arg(count);
  }
  return pages;
}

int PrintResults(QPagedPaintDevice& device, const PrintedResults& results) {
  QPainter painter;
  // A result of 0 means that the device could not be started or that there was neither text nor
  // plot.
  if (!painter.begin(&device)) return 0;
  const QFont body = PrintFont(FixedWidthFont(), 9.5, device);
  QFont heading_font = PrintFont(WindowFont(), 9, device);
  const QFontMetricsF body_metrics(body, &device);
  const QFontMetricsF heading_metrics(heading_font, &device);
  const QRectF page(0, 0, device.width(), device.height());
  // With a line spacing of 20 the heading fills 0 to 20, its rule lies at 30 and the content
  // starts at 40.
  const double heading_height = heading_metrics.lineSpacing() * 2;
  const QRectF area = page.adjusted(0, heading_height, 0, 0);
  // Rounded down, so that the last line is not cut by the page's end.
  const int lines_per_page = static_cast<int>(area.height() / body_metrics.lineSpacing());
  const std::vector<PrintPage> pages = PaginateResults(results, lines_per_page);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PrintPage& sheet = pages[i];
    // Beginning the painter already opened the first page.
    if (i > 0) device.newPage();
    // Set anew for each page, because the body font replaces it further down.
    painter.setFont(heading_font);
    painter.setPen(Qt::black);
    const QRectF heading(page.left(), page.top(), page.width(), heading_metrics.lineSpacing());
    painter.drawText(heading, Qt::AlignLeft | Qt::AlignVCenter, sheet.name);
    painter.drawText(heading, Qt::AlignRight | Qt::AlignVCenter, sheet.number);
    const double rule = heading.bottom() + heading_metrics.lineSpacing() / 2;
    painter.drawLine(QPointF(page.left(), rule), QPointF(page.right(), rule));
    if (!sheet.plot) {
      painter.setFont(body);
      // drawText at a point places the baseline there, so the first line starts one ascent below
      // the area's top.
      double y = area.top() + body_metrics.ascent();
      for (const QString& line : sheet.lines) {
        painter.drawText(QPointF(area.left(), y), line);
        y += body_metrics.lineSpacing();
      }
      continue;
    }
    // The plot across the page's width, in its shape on the screen.
    const QSizeF shape = results.plot_layout.isEmpty() ? QSizeF(716, 444) : QSizeF(results.plot_layout);
    const double height = area.width() * shape.height() / shape.width();
    // An area 1000 wide gives a plot about 620 high. Where the page is too low for that, the plot
    // is flattened to fit rather than narrowed.
    const QRectF plot(area.left(), area.top(), area.width(), std::min(height, area.height()));
    // The pointer is set here: PaginateResults marks a page as a plot only when there is one.
    PaintPlot(*results.plot, shape.toSize(), painter, plot);
    if (!sheet.figures.isEmpty()) {
      painter.setFont(body);
      const QRectF below(area.left(), plot.bottom() + body_metrics.lineSpacing(), area.width(),
                         area.bottom() - plot.bottom() - body_metrics.lineSpacing());
      painter.drawText(below, Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, sheet.figures);
    }
  }
  painter.end();
  return static_cast<int>(pages.size());
}

}  // namespace pairstat
