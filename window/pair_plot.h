#pragma once

#include <QString>

#include "core/run_driver.h"

class QChart;
class QWidget;

namespace pairstat {

// What a program's plot draws over the pairs besides the points.
enum class PlotKind {
  // rankpair: the five-number summaries of X and of Y as box plots along the
  // axes, the rank correlation in the legend.
  kFiveNumberSummary,
  // momentpair: the means as lines, one standard deviation (unbiased) either
  // side as a band, the least-squares line through the means with slope
  // r × SdY / SdX, r and the line's equation in the legend.
  kMoments,
};

// The scatter plot of a run's pairs as stored, axes "X" and "Y", with the
// run's statistics drawn from its report values. Series carry object names
// for tests and tools: "Pairs"; for the summaries "BoxX", "BoxY" and
// "Coefficient" (no points, its name in the legend); for the moments
// "MeanX", "MeanY", "BandX", "BandY", "Fit" and "Equation" (no points, the
// fitted line's equation in the legend).
// A run without pairs gives an empty plot with its axes.
QChart* BuildPairPlot(PlotKind kind, const RunResult& result);

// Saves what `view` shows: an SVG picture when `path` ends in ".svg" (any
// case), otherwise a PNG image, replacing a file of that name only once it
// is complete. Returns whether the file was written.
bool SavePicture(QWidget& view, const QString& path);

}  // namespace pairstat
