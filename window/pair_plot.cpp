#include "window/pair_plot.h"

#include <QAreaSeries>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "core/format_fixed.h"
#include "window/inference_page.h"
#include "window/program.h"

namespace pairstat {
namespace {

struct Span {
  double low;
  double high;
  double Width() const { return high - low; }
};

// The smallest and largest of `values`, widened to a width above zero.
template <class Values>
Span SpanOf(const Values& values) {
  if (values.empty()) return {0, 1};
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  Span span{*low, *high};
  if (span.Width() == 0) {
    const double half = std::max(std::abs(span.low) / 2, 0.5);
    span = {span.low - half, span.high + half};
  }
  return span;
}

QString CoefficientText(TStoredReal coefficient) {
  return QString::fromStdString(FormatFixed(coefficient, 0, 5));
}

QLineSeries* Line(QChart& chart, const char* name, const QString& legend, const QList<QPointF>& points,
                  const QColor& colour, Qt::PenStyle style = Qt::SolidLine) {
  auto* line = new QLineSeries(&chart);
  line->setObjectName(name);
  line->setName(legend);
  line->append(points);
  QPen pen(colour, 2, style);
  line->setPen(pen);
  chart.addSeries(line);
  return line;
}

// A box plot drawn as one line: whisker cap at the minimum, whisker to Q1,
// the box from Q1 to Q3 with the median across it, whisker to the maximum and
// its cap. `along` maps (value, offset across the box) to a point.
template <class Along>
QList<QPointF> BoxPath(const std::array<TStoredReal, 5>& summary, double half, Along along) {
  const double min = summary[0].value(), q1 = summary[1].value(), median = summary[2].value(),
               q3 = summary[3].value(), max = summary[4].value();
  return {along(min, -half / 2), along(min, half / 2), along(min, 0),       along(q1, 0),
          along(q1, -half),      along(q3, -half),     along(q3, half),     along(q1, half),
          along(q1, -half),      along(median, -half), along(median, half), along(q3, half),
          along(q3, 0),          along(max, 0),        along(max, -half / 2), along(max, half / 2)};
}

QValueAxis* Axis(QChart& chart, const char* title, Span span, Qt::Alignment side) {
  auto* axis = new QValueAxis(&chart);
  axis->setObjectName(QString("Axis") + title);
  axis->setTitleText(title);
  axis->setRange(span.low, span.high);
  axis->applyNiceNumbers();
  axis->setLabelsFont(WindowFont());
  chart.addAxis(axis, side);
  return axis;
}

using Axes = std::pair<QValueAxis*, QValueAxis*>;

Axes DrawSummaries(QChart& chart, const RunResult& result, Span xs, Span ys) {
  // The box of X lies below the points, the box of Y left of them.
  const double below = ys.low - 0.12 * ys.Width();
  const double left = xs.low - 0.12 * xs.Width();
  const Span x_range{xs.low - 0.2 * xs.Width(), xs.high + 0.05 * xs.Width()};
  const Span y_range{ys.low - 0.2 * ys.Width(), ys.high + 0.05 * ys.Width()};
  Line(chart, "BoxX", "X の五数要約", BoxPath(result.values.x, 0.04 * ys.Width(), [&](double v, double d) {
         return QPointF(v, below + d);
       }), QColor(0x1f, 0x5f, 0xbf));
  Line(chart, "BoxY", "Y の五数要約", BoxPath(result.values.y, 0.04 * xs.Width(), [&](double v, double d) {
         return QPointF(left + d, v);
       }), QColor(0x2f, 0x8f, 0x2f));
  Line(chart, "Coefficient", "順位相関係数 = " + CoefficientText(result.values.coefficient), {}, Qt::transparent);
  return {Axis(chart, "X", x_range, Qt::AlignBottom), Axis(chart, "Y", y_range, Qt::AlignLeft)};
}

Axes DrawMoments(QChart& chart, const RunResult& result, Span xs, Span ys) {
  const double mean_x = result.values.x[0].value(), sd_x = result.values.x[1].value();
  const double mean_y = result.values.y[0].value(), sd_y = result.values.y[1].value();
  const double r = result.values.coefficient.value();
  Span x_range{std::min(xs.low, mean_x - sd_x), std::max(xs.high, mean_x + sd_x)};
  Span y_range{std::min(ys.low, mean_y - sd_y), std::max(ys.high, mean_y + sd_y)};
  x_range = {x_range.low - 0.05 * x_range.Width(), x_range.high + 0.05 * x_range.Width()};
  y_range = {y_range.low - 0.05 * y_range.Width(), y_range.high + 0.05 * y_range.Width()};
  QValueAxis* x_axis = Axis(chart, "X", x_range, Qt::AlignBottom);
  QValueAxis* y_axis = Axis(chart, "Y", y_range, Qt::AlignLeft);
  // The lines and bands reach across the whole plot, as the axes now stand.
  const double x0 = x_axis->min(), x1 = x_axis->max(), y0 = y_axis->min(), y1 = y_axis->max();

  const auto band = [&](const char* name, const QString& legend, QList<QPointF> upper, QList<QPointF> lower,
                        const QColor& colour) {
    auto* top = new QLineSeries(&chart);
    auto* bottom = new QLineSeries(&chart);
    top->append(upper);
    bottom->append(lower);
    auto* area = new QAreaSeries(top, bottom);
    area->setParent(&chart);
    area->setObjectName(name);
    area->setName(legend);
    QColor fill = colour;
    fill.setAlpha(40);
    area->setBrush(fill);
    area->setPen(Qt::NoPen);
    chart.addSeries(area);
  };
  const QColor x_colour(0x1f, 0x5f, 0xbf), y_colour(0x2f, 0x8f, 0x2f);
  band("BandX", "X: 平均値 ± 標準偏差(不偏)", {{mean_x - sd_x, y1}, {mean_x + sd_x, y1}},
       {{mean_x - sd_x, y0}, {mean_x + sd_x, y0}}, x_colour);
  band("BandY", "Y: 平均値 ± 標準偏差(不偏)", {{x0, mean_y + sd_y}, {x1, mean_y + sd_y}},
       {{x0, mean_y - sd_y}, {x1, mean_y - sd_y}}, y_colour);
  // The mean lines share their band's entry in the legend.
  for (QLineSeries* mean : {Line(chart, "MeanX", "X の平均値", {{mean_x, y0}, {mean_x, y1}}, x_colour, Qt::DashLine),
                            Line(chart, "MeanY", "Y の平均値", {{x0, mean_y}, {x1, mean_y}}, y_colour, Qt::DashLine)}) {
    for (QLegendMarker* marker : chart.legend()->markers(mean)) marker->setVisible(false);
  }
  const double slope = r * sd_y / sd_x;
  Line(chart, "Fit", "最小二乗直線, r = " + CoefficientText(result.values.coefficient),
       {{x0, mean_y + slope * (x0 - mean_x)}, {x1, mean_y + slope * (x1 - mean_x)}}, QColor(0xc0, 0x30, 0x30));
  // The line's equation on a legend line of its own, as rankpair's coefficient.
  Line(chart, "Equation", EquationText(*MomentInference(result).regression), {}, Qt::transparent);
  return {x_axis, y_axis};
}

}  // namespace

QChart* BuildPairPlot(PlotKind kind, const RunResult& result) {
  auto* chart = new QChart;
  chart->setFont(WindowFont());
  chart->legend()->setFont(WindowFont());
  chart->legend()->setAlignment(Qt::AlignRight);
  std::vector<double> xs, ys;
  QList<QPointF> points;
  for (const StoredPair& pair : result.pairs) {
    xs.push_back(pair.x.value());
    ys.push_back(pair.y.value());
    points.append({pair.x.value(), pair.y.value()});
  }
  Axes axes;
  if (result.pairs.empty()) {
    axes = {Axis(*chart, "X", {0, 1}, Qt::AlignBottom), Axis(*chart, "Y", {0, 1}, Qt::AlignLeft)};
  } else if (kind == PlotKind::kFiveNumberSummary) {
    axes = DrawSummaries(*chart, result, SpanOf(xs), SpanOf(ys));
  } else {
    axes = DrawMoments(*chart, result, SpanOf(xs), SpanOf(ys));
  }
  // The points go last, so that they are drawn over the bands and lines.
  auto* scatter = new QScatterSeries(chart);
  scatter->setObjectName("Pairs");
  scatter->setName(QString("ペア (n = %1)").arg(result.pairs.size()));
  scatter->setMarkerSize(9);
  scatter->setColor(QColor(0xd0, 0x20, 0x20));
  scatter->setBorderColor(QColor(0x80, 0x10, 0x10));
  scatter->append(points);
  chart->addSeries(scatter);
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(axes.first);
    series->attachAxis(axes.second);
  }
  return chart;
}

bool SavePicture(QWidget& view, const QString& path) {
  // Written beside the target and renamed over it only when complete, so a
  // failed save leaves an earlier picture of that name as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (path.endsWith(".svg", Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(view.size());
    svg.setViewBox(QRect(QPoint(0, 0), view.size()));
    svg.setTitle(view.windowTitle());
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    view.render(&painter);
    if (!painter.end()) return false;
  } else if (!view.grab().save(&file, "PNG")) {
    return false;
  }
  return file.commit();
}

}  // namespace pairstat
