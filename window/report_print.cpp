/*
 * Prints a run's report, plot and figures in three steps: the texts are wrapped to the page's
 * width, the wrapped lines are dealt out to pages, and the pages are drawn one by one.
 * PrintResults measures the faces on the device itself and hands PaginateResults plain line
 * counts, so that paging needs neither painter nor font. The list of pages is complete before the
 * first is drawn, because each heading carries the total.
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
  // The point size replaces the pixel size the font came with, so that the print has the same size
  // on paper whatever the device's resolution.
  QFont sized(font, &device);
  sized.setPointSizeF(points);
  return sized;
}

}  // namespace

std::vector<PrintPage> PaginateResults(const PrintedResults& results, int lines_per_page, int lines_under_plot) {
  // A page shorter than one line gives 0, with which the loops below would never move on.
  lines_per_page = std::max(lines_per_page, 1);
  const auto lines_of = [](const QString& text) {
    QStringList lines;
    if (!text.isEmpty()) {
      lines = text.split(u'\n');
      if (lines.last().isEmpty()) lines.removeLast();  // the last line end
    }
    return lines;
  };
  const QStringList lines = lines_of(results.report_text);
  std::vector<PrintPage> pages;
  for (qsizetype first = 0; first < lines.size(); first += lines_per_page) {
    PrintPage page;
    page.lines = lines.mid(first, lines_per_page);
    pages.push_back(page);
  }
  if (results.plot != nullptr) {
    const QStringList figures = lines_of(results.figures);
    // A negative count stands for all the figures; one beyond their number is cut down to it, so
    // that the loop for the remaining pages finds nothing left.
    const qsizetype under =
        lines_under_plot < 0 ? figures.size() : std::min<qsizetype>(lines_under_plot, figures.size());
    PrintPage page;
    page.plot = true;
    page.figures = under == 0 ? QString() : figures.mid(0, under).join(u'\n');
    pages.push_back(page);
    for (qsizetype first = under; first < figures.size(); first += lines_per_page) {
      PrintPage rest;
      rest.lines = figures.mid(first, lines_per_page);
      pages.push_back(rest);
    }
  }
  const int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    pages[static_cast<std::size_t>(i)].name = results.report_name;
    pages[static_cast<std::size_t>(i)].number = QString("%1 / %2").arg(i + 1).arg(count);
  }
  return pages;
}

QStringList WrapLine(const QString& line, const QFontMetricsF& metrics, double width) {
  QStringList lines;
  QString rest = line;
  const QString indent = "  ";
  while (metrics.horizontalAdvance(rest) > width) {
    // A continuation line begins with the indent, which counts toward the width but is no place to
    // break. Each round takes at least one character beyond it, so the rest shrinks and the loop
    // ends.
    const qsizetype lead = lines.isEmpty() ? 0 : indent.size();
    // The longest head that fits, at least one character past the indent.
    qsizetype fits = lead + 1;
    while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= width) ++fits;
    // A space at index `fits` itself counts, as the head before it still fits. In "検定の方法
    // ピアソンの積率相関" with fits = 8 the last space is at 6; the trimming below moves the cut to 5, the
    // head is "検定の方法", and the rest starts again at 7 behind the indent.
    qsizetype cut = rest.lastIndexOf(u' ', fits);
    if (cut <= lead || cut > fits) cut = fits;  // no space to break at: between two characters
    const qsizetype spaces_from = cut;
    while (cut > lead + 1 && rest.at(cut - 1) == u' ') --cut;  // the head keeps no trailing space
    if (cut < spaces_from && rest.at(cut - 1) == u' ') cut = spaces_from;
    // A character outside the 16-bit range takes two QChars; the cut moves past the second rather
    // than between them.
    if (cut < rest.size() && rest.at(cut - 1).isHighSurrogate()) ++cut;
    if (cut >= rest.size()) break;  // narrower than one character: as it is
    lines.append(rest.left(cut));
    qsizetype next = cut;
    while (next < rest.size() && rest.at(next) == u' ') ++next;
    rest = indent + rest.mid(next);
  }
  lines.append(rest);
  return lines;
}

namespace {

// Each line of `text` wrapped as WrapLine does, one line a line.
QString Wrapped(const QString& text, const QFontMetricsF& metrics, double width) {
  QStringList lines;
  // Empty text stays empty and a final line end is kept, so that PaginateResults sees the same
  // ending as in the unwrapped text.
  for (const QString& line : text.split(u'\n')) lines += WrapLine(line, metrics, width);
  return lines.join(u'\n');
}

// Draws `lines` top down from `top` at the left of `area`.
void DrawLines(QPainter& painter, const QStringList& lines, const QRectF& area, double top,
               const QFontMetricsF& metrics) {
  // drawText takes the baseline at a point, not the top of the line.
  double y = top + metrics.ascent();
  for (const QString& line : lines) {
    painter.drawText(QPointF(area.left(), y), line);
    y += metrics.lineSpacing();
  }
}

}  // namespace

int PrintResults(QPagedPaintDevice& device, const PrintedResults& results) {
  QPainter painter;
  if (!painter.begin(&device)) return 0;
  const QFont body = PrintFont(FixedWidthFont(), 9.5, device);
  QFont heading_font = PrintFont(WindowFont(), 9, device);
  const QFontMetricsF body_metrics(body, &device);
  const QFontMetricsF heading_metrics(heading_font, &device);
  const QRectF page(0, 0, device.width(), device.height());
  const double heading_height = heading_metrics.lineSpacing() * 2;
  const QRectF area = page.adjusted(0, heading_height, 0, 0);
  const double spacing = body_metrics.lineSpacing();
  const int lines_per_page = static_cast<int>(area.height() / spacing);
  // The plot across the page's width, in its shape on the screen.
  const QSizeF shape = results.plot_layout.isEmpty() ? QSizeF(716, 444) : QSizeF(results.plot_layout);
  const QRectF plot(area.left(), area.top(), area.width(),
                    std::min(area.width() * shape.height() / shape.width(), area.height()));
  // One line is left blank between plot and figures. A plot as high as the area would give -1,
  // which PaginateResults reads as "all of them", so the count stops at 0 and the figures go to
  // the pages after.
  const int under_plot = std::max(0, static_cast<int>((area.bottom() - plot.bottom() - spacing) / spacing));
  // Wrapped before paging, so that a long line counts as the several lines it is printed as.
  PrintedResults wrapped = results;
  wrapped.report_text = Wrapped(results.report_text, body_metrics, area.width());
  wrapped.figures = Wrapped(results.figures, body_metrics, area.width());
  const std::vector<PrintPage> pages = PaginateResults(wrapped, lines_per_page, under_plot);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const PrintPage& sheet = pages[i];
    // begin() has already opened the first page.
    if (i > 0) device.newPage();
    painter.setFont(heading_font);
    painter.setPen(Qt::black);
    const QRectF heading(page.left(), page.top(), page.width(), heading_metrics.lineSpacing());
    painter.drawText(heading, Qt::AlignLeft | Qt::AlignVCenter, sheet.name);
    painter.drawText(heading, Qt::AlignRight | Qt::AlignVCenter, sheet.number);
    const double rule = heading.bottom() + heading_metrics.lineSpacing() / 2;
    painter.drawLine(QPointF(page.left(), rule), QPointF(page.right(), rule));
    painter.setFont(body);
    if (!sheet.plot) {
      DrawLines(painter, sheet.lines, area, area.top(), body_metrics);
      continue;
    }
    PaintPlot(*results.plot, shape.toSize(), painter, plot);
    // Set again, so that the figures do not depend on the font PaintPlot leaves in the painter.
    painter.setFont(body);
    if (!sheet.figures.isEmpty())
      DrawLines(painter, sheet.figures.split(u'\n'), area, plot.bottom() + spacing, body_metrics);
  }
  painter.end();
  return static_cast<int>(pages.size());
}

}  // namespace pairstat
