#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "apps/deliverables.h"
#include "core/memory_files.h"
#include "tests/support/run_callbacks.h"
#include "tests/support/window_support.h"
#include "window/pair_plot.h"
#include "window/result_window.h"

using pairstat::RunResult;
using pairstat::testing_support::Find;

namespace {

// A whole run of a deliverable on a data file held in memory.
RunResult RunOn(const QString& program, const std::string& data) {
  pairstat::MemoryFileSystem files;
  files.Put("data.txt", data);
  pairstat::testing_support::QuietCallbacks quiet;
  if (program == "rankpair") return pairstat::Run(pairstat::kRankpairDeliverable, files, "data.txt", "r.txt", quiet);
  return pairstat::Run(pairstat::kMomentpairDeliverable, files, "data.txt", "r.txt", quiet);
}

// A data file of `pairs` "x y" lines under the end value -1e30.
std::string DataFile(const QList<QPointF>& pairs, const std::string& heading = "h", const std::string& second = "h2") {
  std::string text = heading + "\r\n" + second + "\r\n-1e30\r\n";
  for (const QPointF& p : pairs) {
    text += QString("%1 %2\r\n").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17).toStdString();
  }
  return text + "-1e30\r\n";
}

// `colour` at `alpha` (of 255) laid over white.
QColor OverWhite(const QColor& colour, int alpha) {
  const auto mix = [&](int c) { return (c * alpha + 255 * (255 - alpha)) / 255; };
  return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

// How many pixels of `image` lie within a few levels of `colour`.
int CountNear(const QImage& image, const QColor& colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
              std::abs(p.blue() - colour.blue()) <=
          24)
        ++count;
    }
  }
  return count;
}

template <class Series = QAbstractSeries>
Series* FindSeries(QChart& chart, const QString& name) {
  for (QAbstractSeries* series : chart.series()) {
    if (series->objectName() == name) return qobject_cast<Series*>(series);
  }
  return nullptr;
}

QValueAxis* AxisOf(QChart& chart, const QString& name) {
  for (QAbstractAxis* axis : chart.axes()) {
    if (axis->objectName() == name) return qobject_cast<QValueAxis*>(axis);
  }
  return nullptr;
}

struct Extent {
  double low, high;
};
Extent ExtentOf(const QList<QPointF>& points, bool x) {
  Extent e{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  for (const QPointF& p : points) {
    e.low = std::min(e.low, x ? p.x() : p.y());
    e.high = std::max(e.high, x ? p.x() : p.y());
  }
  return e;
}

}  // namespace

class TestPairPlot : public QObject {
  Q_OBJECT

 private slots:
  // The axes reach the points' spread with the margin and no further, and
  // the box plots lie inside that margin, below and left of the points: an
  // all-positive column keeps an axis above zero where its margin does.
  void axesNotWidenedByBoxes_data() {
    QTest::addColumn<QList<QPointF>>("pairs");
    QTest::newRow("small positive values") << QList<QPointF>{{0.01, 2}, {0.02, 3}, {0.05, 9}, {0.03, 4}};
    QTest::newRow("heights") << QList<QPointF>{{155.9, 48.9}, {162.5, 55.2}, {181.2, 77.5}, {170.1, 63.8}};
    QTest::newRow("negative") << QList<QPointF>{{-5, -40}, {-3, -10}, {-4, -20}};
    QTest::newRow("ties") << QList<QPointF>{{1, 7}, {2, 7}, {2, 8}, {3, 7}};
  }
  void axesNotWidenedByBoxes() {
    QFETCH(QList<QPointF>, pairs);
    const RunResult result = RunOn("rankpair", DataFile(pairs));
    std::unique_ptr<QChart> chart(pairstat::BuildPairPlot(pairstat::PlotKind::kFiveNumberSummary, result));
    for (const bool x : {true, false}) {
      QValueAxis* axis = AxisOf(*chart, x ? "AxisX" : "AxisY");
      QVERIFY(axis != nullptr);
      Extent data = ExtentOf(pairs, x);
      const double margin = pairstat::kPlotMargin * (data.high - data.low);
      QCOMPARE(axis->min(), data.low - margin);
      QCOMPARE(axis->max(), data.high + margin);
      if (data.low > margin) QVERIFY2(axis->min() > 0, qPrintable(QString::number(axis->min())));
    }
    auto* box_x = FindSeries<QLineSeries>(*chart, "BoxX");
    auto* box_y = FindSeries<QLineSeries>(*chart, "BoxY");
    QVERIFY(box_x != nullptr && box_y != nullptr);
    const Extent across_x = ExtentOf(box_x->points(), false), along_x = ExtentOf(box_x->points(), true);
    const Extent across_y = ExtentOf(box_y->points(), true), along_y = ExtentOf(box_y->points(), false);
    QValueAxis* x_axis = AxisOf(*chart, "AxisX");
    QValueAxis* y_axis = AxisOf(*chart, "AxisY");
    // Inside the plot, clear of the points.
    QVERIFY(across_x.low > y_axis->min() && across_x.high < ExtentOf(pairs, false).low);
    QVERIFY(across_y.low > x_axis->min() && across_y.high < ExtentOf(pairs, true).low);
    QVERIFY(along_x.low >= x_axis->min() && along_x.high <= x_axis->max());
    QVERIFY(along_y.low >= y_axis->min() && along_y.high <= y_axis->max());
  }

  // Lines are lines in the legend, the points a point; the mean lines and
  // the coefficient keep what they had.
  void legendEntries_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("rankpair") << "rankpair" << QStringList{"BoxX", "BoxY", "Coefficient"};
    QTest::newRow("momentpair") << "momentpair" << QStringList{"Fit"};
  }
  void legendEntries() {
    QFETCH(QString, program);
    QFETCH(QStringList, lines);
    const RunResult result = RunOn(program, DataFile({{1, 2}, {2, 4.5}, {3, 6}, {4, 7}}));
    QChartView view(pairstat::BuildPairPlot(
        program == "rankpair" ? pairstat::PlotKind::kFiveNumberSummary : pairstat::PlotKind::kMoments, result));
    view.resize(800, 560);  // room for the legend, as in the window
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, pairstat::testing_support::kStateWaitMs));
    QChart* chart = view.chart();
    for (const QString& name : lines + QStringList{"Pairs"}) {
      QAbstractSeries* series = FindSeries(*chart, name);
      QVERIFY2(series != nullptr, qPrintable(name));
      const QList<QLegendMarker*> markers = chart->legend()->markers(series);
      QCOMPARE(markers.size(), 1);
      QVERIFY(markers[0]->isVisible());
      QCOMPARE(markers[0]->shape(), QLegend::MarkerShapeFromSeries);
      QCOMPARE(series->type(), name == "Pairs" ? QAbstractSeries::SeriesTypeScatter : QAbstractSeries::SeriesTypeLine);
    }
    if (program == "momentpair") {
      for (const char* mean : {"MeanX", "MeanY"})
        QVERIFY(!chart->legend()->markers(FindSeries(*chart, mean))[0]->isVisible());
      // A band's square shows which band it is: its colour, strong enough
      // to tell from the white around it, is drawn in the legend.
      const QImage drawn = view.grab().toImage();
      for (const char* name : {"BandX", "BandY"}) {
        QAreaSeries* band = FindSeries<QAreaSeries>(*chart, name);
        QVERIFY2(band != nullptr, name);
        QVERIFY2(chart->legend()->markers(band)[0]->isVisible(), name);
        const QColor colour = band->brush().color();
        QVERIFY2(CountNear(drawn, OverWhite(colour, 100)) + CountNear(drawn, OverWhite(colour, 160)) >= 16, name);
      }
    }
  }

  // The markers shrink and thin out as n grows, and the plot uses them.
  void markersThinOut() {
    double size = INFINITY, opacity = INFINITY;
    for (const std::size_t n : {1u, 5u, 10u, 30u, 100u, 300u, 999u}) {
      const pairstat::MarkerLook look = pairstat::MarkerLookFor(n);
      QVERIFY2(look.size <= size && look.opacity <= opacity, qPrintable(QString::number(n)));
      QVERIFY(look.size >= 4 && look.opacity > 0.2 && look.opacity <= 1);
      size = look.size;
      opacity = look.opacity;
    }
    QVERIFY(pairstat::MarkerLookFor(999).size < pairstat::MarkerLookFor(10).size * 0.6);
    QVERIFY(pairstat::MarkerLookFor(999).opacity < 0.5);
    QList<QPointF> many;
    for (int i = 0; i < 999; ++i) many.append({double(i % 37), double(i % 11)});
    const RunResult result = RunOn("momentpair", DataFile(many));
    std::unique_ptr<QChart> chart(pairstat::BuildPairPlot(pairstat::PlotKind::kMoments, result));
    auto* pairs = FindSeries<QScatterSeries>(*chart, "Pairs");
    QCOMPARE(pairs->count(), 999);
    QCOMPARE(pairs->markerSize(), pairstat::MarkerLookFor(999).size);
    QVERIFY(pairs->color().alphaF() < 0.5);
  }

  // Ticks at 1, 2 or 5 times a power of ten, from a tick on that step, five
  // to ten of them over the range, with minor ticks between.
  void niceTicks_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("interval");
    QTest::newRow("heights") << 154.0 << 183.0 << 5.0;
    QTest::newRow("0 to 1") << -0.06 << 1.06 << 0.2;
    QTest::newRow("small") << 0.0076 << 0.0524 << 0.01;
    QTest::newRow("negative") << -5.12 << -2.88 << 0.5;
    QTest::newRow("large") << 1.2e6 << 9.8e6 << 1e6;
  }
  void niceTicks() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, interval);
    const pairstat::AxisTicks ticks = pairstat::NiceTicks(low, high);
    QVERIFY2(std::abs(ticks.interval - interval) < interval * 1e-9, qPrintable(QString::number(ticks.interval)));
    QVERIFY(ticks.anchor >= low && ticks.anchor < low + ticks.interval);
    const double steps = ticks.anchor / ticks.interval;
    QVERIFY(std::abs(steps - std::round(steps)) < 1e-6);  // on the step's own grid
    const int majors = static_cast<int>(std::floor((high - ticks.anchor) / ticks.interval)) + 1;
    QVERIFY2(majors >= 4 && majors <= 10, qPrintable(QString::number(majors)));
    QVERIFY(ticks.minor_count >= 1);
    // A label shows the step's last decimal, and no more.
    const QString label = QString::number(ticks.anchor + ticks.interval, 'f', ticks.decimals);
    QCOMPARE(label.toDouble(), std::round((ticks.anchor + ticks.interval) / ticks.interval) * ticks.interval);
  }

  void axesUseTheTicks() {
    const RunResult result = RunOn("momentpair", DataFile({{155.9, 48.9}, {162.5, 55.2}, {181.2, 77.5}}));
    std::unique_ptr<QChart> chart(pairstat::BuildPairPlot(pairstat::PlotKind::kMoments, result));
    for (const char* name : {"AxisX", "AxisY"}) {
      QValueAxis* axis = AxisOf(*chart, name);
      QCOMPARE(axis->tickType(), QValueAxis::TicksDynamic);
      const pairstat::AxisTicks ticks = pairstat::NiceTicks(axis->min(), axis->max());
      QCOMPARE(axis->tickInterval(), ticks.interval);
      QCOMPARE(axis->tickAnchor(), ticks.anchor);
      QVERIFY(axis->minorTickCount() > 0);
    }
  }

  // The title is the data file's first heading, in whichever of its two
  // encodings it is written.
  void headingTitle_data() {
    QTest::addColumn<QByteArray>("heading");
    QTest::addColumn<QString>("title");
    QTest::newRow("ASCII") << QByteArray("Heights 2024") << "Heights 2024";
    QTest::newRow("code page 932") << QByteArray("\x90\x67\x92\xB7\x82\xC6\x91\xCC\x8F\x64") << "身長と体重";
    QTest::newRow("UTF-8") << QByteArray("身長と体重 (12 名)") << "身長と体重 (12 名)";
    QTest::newRow("blanks and a tab") << QByteArray("  a\tb  ") << "a b";
    QTest::newRow("empty") << QByteArray() << "";
    // Cut at the reader's limit inside a character: the whole ones stay.
    const QByteArray full = QString(100, QChar(0x6E2C)).toUtf8();  // 測, three bytes each
    QTest::newRow("UTF-8 cut short") << full.left(pairstat::DataReader::kHeadingLimit)
                                     << QString(pairstat::DataReader::kHeadingLimit / 3, QChar(0x6E2C));
    QByteArray sjis;
    for (int i = 0; i < 200; ++i) sjis += "\x91\xAA";  // 測 in code page 932
    // clang-format off
    QTest::newRow("code page 932 cut short") << QByteArray("x") + sjis.left(pairstat::DataReader::kHeadingLimit - 1)
                                             << "x" + QString((pairstat::DataReader::kHeadingLimit - 1) / 2, QChar(0x6E2C));
    // clang-format on
  }
  void headingTitle() {
    QFETCH(QByteArray, heading);
    QFETCH(QString, title);
    QCOMPARE(pairstat::HeadingTitle(heading.toStdString()), title);
  }

  void chartTitledWithTheHeading() {
    const RunResult result = RunOn("rankpair", DataFile({{1, 2}, {2, 3}}, "\x90\x67\x92\xB7 2024"));
    std::unique_ptr<QChart> chart(pairstat::BuildPairPlot(pairstat::PlotKind::kFiveNumberSummary, result));
    QCOMPARE(chart->title(), "身長 2024");
  }

  // The axis titles are the second heading's two names where it holds two
  // (an import writes the columns' names there), else X and Y.
  void axisNames_data() {
    QTest::addColumn<QByteArray>("heading");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::newRow("an import's names") << QByteArray("mpg  wt") << "mpg"
                                       << "wt";
    QTest::newRow("one space") << QByteArray("height weight") << "height"
                               << "weight";
    QTest::newRow("names with a space") << QByteArray("Sepal Length\tPetal Width") << "Sepal Length"
                                        << "Petal Width";
    QTest::newRow("two spaces apart") << QByteArray("Sepal Length  Petal Width") << "Sepal Length"
                                      << "Petal Width";
    QTest::newRow("code page 932") << QByteArray("\x90\x67\x92\xB7  \x91\xCC\x8F\x64") << "身長"
                                   << "体重";
    QTest::newRow("one name") << QByteArray("h2") << "X"
                              << "Y";
    QTest::newRow("three names") << QByteArray("x y z") << "X"
                                 << "Y";
    QTest::newRow("empty") << QByteArray() << "X"
                           << "Y";
  }
  void axisNames() {
    QFETCH(QByteArray, heading);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QCOMPARE(pairstat::AxisNames(heading.toStdString()), std::make_pair(x, y));
  }

  void axesTitledWithTheSecondHeading() {
    for (const pairstat::PlotKind kind : {pairstat::PlotKind::kFiveNumberSummary, pairstat::PlotKind::kMoments}) {
      const RunResult result = RunOn(kind == pairstat::PlotKind::kMoments ? "momentpair" : "rankpair",
                                     DataFile({{21, 2.62}, {22.8, 2.32}, {18.7, 3.44}}, "mtcars", "mpg  wt"));
      TResultWindow window(nullptr, "r.txt", kind, result);
      QChart* chart = Find<QChartView>(window, "PlotView")->chart();
      QCOMPARE(chart->title(), "mtcars");
      QCOMPARE(AxisOf(*chart, "AxisX")->titleText(), "mpg");
      QCOMPARE(AxisOf(*chart, "AxisY")->titleText(), "wt");
      QCOMPARE(Find<QLineEdit>(window, "AxisXTitleEdit")->text(), "mpg");
      QCOMPARE(Find<QLineEdit>(window, "AxisYTitleEdit")->text(), "wt");
    }
  }

  // The pair under the pointer by its number in the file and its values; a
  // point where several pairs lie names them all.
  void pointText_data() {
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<QString>("text");
    QTest::newRow("one pair") << QPointF(162.5, 55.2) << "2 番目のペア: (162.5, 55.2)";
    QTest::newRow("two pairs") << QPointF(1, 2) << "1, 3 番目のペア: (1, 2)";
  }
  void pointText() {
    QFETCH(QPointF, point);
    QFETCH(QString, text);
    const RunResult result = RunOn("momentpair", DataFile({{1, 2}, {162.5, 55.2}, {1, 2}, {170.1, 63.8}}));
    TResultWindow window(nullptr, "r.txt", pairstat::PlotKind::kMoments, result);
    window.show();
    window.ShowPage(TResultWindow::kPlotPage);
    auto* view = Find<QChartView>(window, "PlotView");
    auto* pairs = FindSeries<QScatterSeries>(*view->chart(), "Pairs");
    auto* shown = Find<QLabel>(window, "PointText");
    // The series reports the stored values it holds.
    QPointF stored;
    for (const QPointF& p : pairs->points()) {
      if (std::abs(p.x() - point.x()) < 1e-9 && std::abs(p.y() - point.y()) < 1e-9) stored = p;
    }
    emit pairs->hovered(stored, true);
    QCOMPARE(shown->text(), text);
    emit pairs->hovered(stored, false);
    QCOMPARE(shown->text(), "");
  }

  // The titles are edited above the plot; the chart follows as typed.
  void titlesEditable() {
    const RunResult result = RunOn("rankpair", DataFile({{1, 2}, {2, 3}, {3, 1}}, "Study"));
    TResultWindow window(nullptr, "r.txt", pairstat::PlotKind::kFiveNumberSummary, result);
    QChart* chart = Find<QChartView>(window, "PlotView")->chart();
    auto* title = Find<QLineEdit>(window, "PlotTitleEdit");
    auto* x = Find<QLineEdit>(window, "AxisXTitleEdit");
    auto* y = Find<QLineEdit>(window, "AxisYTitleEdit");
    QCOMPARE(title->text(), "Study");
    QCOMPARE(x->text(), "X");
    QCOMPARE(y->text(), "Y");
    QTest::keyClicks(title, " A");
    x->setText("身長 (cm)");
    y->setText("体重 (kg)");
    QCOMPARE(chart->title(), "Study A");
    QCOMPARE(AxisOf(*chart, "AxisX")->titleText(), "身長 (cm)");
    QCOMPARE(AxisOf(*chart, "AxisY")->titleText(), "体重 (kg)");
  }
};

QTEST_MAIN(TestPairPlot)
#include "tst_pair_plot.moc"
