#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QPointF>
#include <QString>

#include "core/run_driver.h"

class QChart;
class QValueAxis;

namespace pairstat {

// What a program's plot draws over the pairs besides the points.
enum class PlotKind {
  // rankpair: the five-number summaries of X and of Y as box plots in bands
  // beside the points, the rank correlation in the legend.
  kFiveNumberSummary,
  // momentpair: the means as lines, one standard deviation (unbiased) either
  // side as a band, the least-squares line of the pairs (none for a column of
  // one value), r and the line's equation in the legend.
  kMoments,
};

// The scatter plot of a run's pairs as stored, titled with the data file's
// first heading, its axes titled with AxisNames of the second, with the
// run's statistics drawn from its report values. Series carry object names for tests and tools: "Pairs";
// for the summaries "BoxX", "BoxY" and "Coefficient" (no points, its name in
// the legend); for the moments "MeanX", "MeanY", "BandX", "BandY", "Fit" and
// "Equation" (no points, the fitted line's equation in the legend).
// The axes ("AxisX", "AxisY") reach over the points with a margin of
// kPlotMargin of their spread on either side and no further; the box plots
// lie in that margin, below and left of the points. Lines show as lines in
// the legend, and a band as a square of its colour. A run without pairs gives an empty plot with its axes.
QChart* BuildPairPlot(PlotKind kind, const RunResult& result);

// The share of the points' spread that an axis reaches past them each side.
inline constexpr double kPlotMargin = 0.06;

// A data file's heading as a title: UTF-8 where the bytes are that (cut
// short at the end only where the heading was), otherwise code page 932;
// control characters become spaces and the ends are trimmed.
// Examples: "Heights 2024" → "Heights 2024"; 90 67 92 B7 → "身長".
QString HeadingTitle(const std::string& heading);

// The axis titles a data file's second heading gives: its two names where it
// holds two (apart by two spaces or a tab, as an import writes them, or by
// single spaces), else "X" and "Y".
// Examples: "mpg  wt" → ("mpg", "wt"); "身長  体重" → ("身長", "体重");
// "Sepal Length\tPetal Width" → ("Sepal Length", "Petal Width"); "x y z" → ("X", "Y").
std::pair<QString, QString> AxisNames(const std::string& second_heading);

// How the points are drawn for n pairs: the marker's diameter in pixels and
// its opacity, both shrinking as n grows, so that density shows.
struct MarkerLook {
  double size;
  double opacity;
};
MarkerLook MarkerLookFor(std::size_t n);

// Major ticks at a round step (1, 2 or 5 times a power of ten) from a round
// anchor, minor ticks between them, and the decimals a label needs.
struct AxisTicks {
  double anchor;
  double interval;
  int minor_count;
  int decimals;
};
AxisTicks NiceTicks(double low, double high);

// The hover read-out for the pairs with `numbers` (from 1, in file order)
// at `point`. Example: {3}, (162.5, 55.2) → "3 番目のペア: (162.5, 55.2)".
QString PointText(const std::vector<int>& numbers, QPointF point);

// The numbers (from 1) of the pairs of `result` that lie at `point`.
std::vector<int> PairNumbersAt(const RunResult& result, QPointF point);

}  // namespace pairstat
