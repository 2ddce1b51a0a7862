#include "window/pair_plot.h"

#include <QAreaSeries>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QStringDecoder>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/cp932.h"
#include "core/data_reader.h"
#include "core/format_fixed.h"
#include "window/inference_page.h"
#include "window/program.h"

namespace pairstat {
namespace {

// The opacity, of 255, of a band's square in the legend, where the band's
// own faint fill would read as white.
constexpr int kLegendSwatchAlpha = 110;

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

QString CoefficientText(TStoredReal coefficient) { return QString::fromStdString(FormatFixed(coefficient, 0, 5)); }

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
  const double min = summary[0].value(), q1 = summary[1].value(), median = summary[2].value(), q3 = summary[3].value(),
               max = summary[4].value();
  return {along(min, -half / 2), along(min, half / 2), along(min, 0),         along(q1, 0),
          along(q1, -half),      along(q3, -half),     along(q3, half),       along(q1, half),
          along(q1, -half),      along(median, -half), along(median, half),   along(q3, half),
          along(q3, 0),          along(max, 0),        along(max, -half / 2), along(max, half / 2)};
}

QValueAxis* Axis(QChart& chart, const char* title, Span span, Qt::Alignment side) {
  auto* axis = new QValueAxis(&chart);
  axis->setObjectName(QString("Axis") + title);
  axis->setTitleText(title);
  axis->setTitleFont(PlotFont(13));
  axis->setRange(span.low, span.high);
  const AxisTicks ticks = NiceTicks(span.low, span.high);
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(ticks.anchor);
  axis->setTickInterval(ticks.interval);
  axis->setMinorTickCount(ticks.minor_count);
  const double largest = std::max(std::abs(span.low), std::abs(span.high));
  axis->setLabelFormat(largest >= 1e7 || ticks.decimals > 6 ? QString("%.4g") : QString("%.%1f").arg(ticks.decimals));
  axis->setLabelsFont(PlotFont(12));
  QPen minor = axis->minorGridLinePen();
  minor.setColor(QColor(0xe8, 0xe8, 0xe8));
  axis->setMinorGridLinePen(minor);
  chart.addAxis(axis, side);
  return axis;
}

// The points' spread with the margin either side.
Span WithMargin(Span span) { return {span.low - kPlotMargin * span.Width(), span.high + kPlotMargin * span.Width()}; }

using Axes = std::pair<QValueAxis*, QValueAxis*>;

Axes DrawSummaries(QChart& chart, const RunResult& result, Span xs, Span ys) {
  // Each box lies in the margin beside the points: X's below them, Y's left
  // of them, clear of the points' own row and column.
  const double below = ys.low - 0.55 * kPlotMargin * ys.Width();
  const double left = xs.low - 0.55 * kPlotMargin * xs.Width();
  Line(chart, "BoxX", "X の五数要約",
       BoxPath(result.values.x, 0.3 * kPlotMargin * ys.Width(),
               [&](double v, double d) { return QPointF(v, below + d); }),
       QColor(0x1f, 0x5f, 0xbf));
  Line(chart, "BoxY", "Y の五数要約",
       BoxPath(result.values.y, 0.3 * kPlotMargin * xs.Width(),
               [&](double v, double d) { return QPointF(left + d, v); }),
       QColor(0x2f, 0x8f, 0x2f));
  Line(chart, "Coefficient", "順位相関係数 = " + CoefficientText(result.values.coefficient), {}, Qt::transparent);
  return {Axis(chart, "X", WithMargin(xs), Qt::AlignBottom), Axis(chart, "Y", WithMargin(ys), Qt::AlignLeft)};
}

Axes DrawMoments(QChart& chart, const RunResult& result, Span xs, Span ys) {
  const double mean_x = result.values.x[0].value(), sd_x = result.values.x[1].value();
  const double mean_y = result.values.y[0].value(), sd_y = result.values.y[1].value();
  const Span x_range = WithMargin({std::min(xs.low, mean_x - sd_x), std::max(xs.high, mean_x + sd_x)});
  const Span y_range = WithMargin({std::min(ys.low, mean_y - sd_y), std::max(ys.high, mean_y + sd_y)});
  QValueAxis* x_axis = Axis(chart, "X", x_range, Qt::AlignBottom);
  QValueAxis* y_axis = Axis(chart, "Y", y_range, Qt::AlignLeft);
  // The lines and bands reach across the whole plot, as the axes now stand.
  const double x0 = x_axis->min(), x1 = x_axis->max(), y0 = y_axis->min(), y1 = y_axis->max();

  const auto band = [&](const char* name, const QString& legend, const QList<QPointF>& upper,
                        const QList<QPointF>& lower, const QColor& colour) {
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
    // The band's square in the legend shows its colour, edged in it. A
    // marker shaped from its series would draw the faint fill instead.
    QColor swatch = colour;
    swatch.setAlpha(kLegendSwatchAlpha);
    for (QLegendMarker* marker : chart.legend()->markers(area)) {
      marker->setShape(QLegend::MarkerShapeRectangle);
      marker->setBrush(swatch);
      marker->setPen(QPen(colour));
    }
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
  // The least-squares line of the pairs; a column of one value has none.
  if (const std::optional<RegressionFigures> fit = MomentInference(result).regression) {
    Line(chart, "Fit", "最小二乗直線, r = " + CoefficientText(result.values.coefficient),
         {{x0, fit->intercept + fit->slope * x0}, {x1, fit->intercept + fit->slope * x1}}, QColor(0xc0, 0x30, 0x30));
    // The line's equation on a legend line of its own, as rankpair's coefficient.
    Line(chart, "Equation", EquationText(*fit), {}, Qt::transparent);
  }
  return {x_axis, y_axis};
}

}  // namespace

QChart* BuildPairPlot(PlotKind kind, const RunResult& result) {
  auto* chart = new QChart;
  chart->setFont(PlotFont(12));
  chart->setTitle(HeadingTitle(result.heading));
  chart->setTitleFont(PlotFont(15));
  chart->legend()->setFont(PlotFont(12));
  chart->legend()->setAlignment(Qt::AlignRight);
  // Lines show as lines, the points as a point.
  chart->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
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
  const auto [x_name, y_name] = AxisNames(result.second_heading);
  axes.first->setTitleText(x_name);
  axes.second->setTitleText(y_name);
  // The points go last, so that they are drawn over the bands and lines.
  auto* scatter = new QScatterSeries(chart);
  scatter->setObjectName("Pairs");
  scatter->setName(QString("ペア (n = %1)").arg(result.pairs.size()));
  const MarkerLook look = MarkerLookFor(result.pairs.size());
  QColor fill(0xd0, 0x20, 0x20), border(0x80, 0x10, 0x10);
  fill.setAlphaF(static_cast<float>(look.opacity));
  border.setAlphaF(static_cast<float>(look.opacity));
  scatter->setMarkerSize(look.size);
  scatter->setColor(fill);
  scatter->setBorderColor(border);
  scatter->append(points);
  chart->addSeries(scatter);
  for (QAbstractSeries* series : chart->series()) {
    series->attachAxis(axes.first);
    series->attachAxis(axes.second);
    if (series->type() == QAbstractSeries::SeriesTypeArea) continue;  // a band keeps its square
    for (QLegendMarker* marker : chart->legend()->markers(series)) marker->setShape(QLegend::MarkerShapeFromSeries);
  }
  return chart;
}

QString HeadingTitle(const std::string& heading) {
  const QByteArray bytes(heading.data(), static_cast<qsizetype>(heading.size()));
  const auto utf8 = [](const QByteArray& part) -> std::optional<QString> {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(part);
    if (decoder.hasError()) return std::nullopt;
    return text;
  };
  std::optional<QString> title = utf8(bytes);
  // A heading cut at the reader's limit may end inside a character.
  for (qsizetype cut = 1; !title && heading.size() >= DataReader::kHeadingLimit && cut <= 3; ++cut) {
    title = utf8(bytes.chopped(cut));
  }
  if (!title) {
    QString text = QString::fromStdString(FromCp932(heading));
    if (heading.size() >= DataReader::kHeadingLimit && text.endsWith(QChar(0xFFFD))) text.chop(1);
    title = text;
  }
  for (QChar& c : *title) {
    if (c.category() == QChar::Other_Control) c = u' ';
  }
  return title->trimmed();
}

std::pair<QString, QString> AxisNames(const std::string& second_heading) {
  // A tab parts two names as two spaces do (HeadingTitle makes it one space).
  std::string spaced = second_heading;
  for (std::size_t at = spaced.find('\t'); at != std::string::npos; at = spaced.find('\t', at + 2)) {
    spaced.replace(at, 1, "  ");
  }
  const QString heading = HeadingTitle(spaced);
  for (const char* apart : {"\\s{2,}", "\\s+"}) {
    const QStringList names = heading.split(QRegularExpression(apart), Qt::SkipEmptyParts);
    if (names.size() == 2) return {names[0].trimmed(), names[1].trimmed()};
  }
  return {"X", "Y"};
}

MarkerLook MarkerLookFor(std::size_t n) {
  // Full size and nearly opaque up to 10 pairs; at 999 pairs 4.5 pixels at
  // 35 % opacity, so that where points crowd the colour deepens.
  const double decades = std::max(0.0, std::log10(static_cast<double>(std::max<std::size_t>(n, 1)) / 10));
  return {std::max(4.5, 9 - 2.25 * decades), std::max(0.35, 0.9 - 0.275 * decades)};
}

AxisTicks NiceTicks(double low, double high) {
  const double raw = (high - low) / 6;
  const double power = std::pow(10, std::floor(std::log10(raw)));
  const double f = raw / power;
  const double step = (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * power;
  // 1 and 5 in fifths (…, 0.2 and 1), 2 in quarters (0.5).
  const int minor = std::lround(step / power) == 2 ? 3 : 4;
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  return {std::ceil(low / step) * step, step, minor, decimals};
}

std::vector<int> PairNumbersAt(const RunResult& result, QPointF point) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < result.pairs.size(); ++i) {
    if (result.pairs[i].x.value() == point.x() && result.pairs[i].y.value() == point.y()) {
      numbers.push_back(static_cast<int>(i + 1));
    }
  }
  return numbers;
}

QString PointText(const std::vector<int>& numbers, QPointF point) {
  constexpr std::size_t kShown = 5;
  QStringList listed;
  for (std::size_t i = 0; i < numbers.size() && i < kShown; ++i) listed << QString::number(numbers[i]);
  QString text = listed.join(", ") + " 番目のペア";
  if (numbers.size() > kShown) text += QString(" ほか %1 組").arg(numbers.size() - kShown);
  return text + QString(": (%1, %2)").arg(QString::number(point.x(), 'g', 11), QString::number(point.y(), 'g', 11));
}

}  // namespace pairstat
