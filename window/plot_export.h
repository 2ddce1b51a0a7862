#pragma once

#include <optional>

#include <QByteArray>
#include <QSize>
#include <QString>

class QChart;
class QPainter;
class QRectF;

namespace pairstat {

// The picture formats a plot is saved in.
enum class PictureFormat { kPng, kSvg, kPdf };

// The format that a file name's ending names (".png", ".svg", ".pdf", any
// case); nothing for any other ending or none.
// Examples: "plot.PDF" → kPdf; "plot.jpg" → nothing; "plot" → nothing.
std::optional<PictureFormat> PictureFormatOf(const QString& path);

// The name a picture of `report_path` is offered under: the report's name
// with the format's ending in place of its own.
// Example: "/home/a/report.txt", kPng → "/home/a/report.png".
QString PictureNameFor(const QString& report_path, PictureFormat format);

// How large a saved picture is on paper. A PNG has width_cm / 2.54 × dpi
// pixels across and records its resolution; an SVG and a PDF are that wide
// as drawings. The height follows the plot's shape on the screen.
struct PictureSize {
  double width_cm = 16;
  int dpi = 300;
};
// The PNG's pixels for a plot laid out at `layout`.
// Example: {16 cm, 300 dpi}, 716 × 444 → 1890 × 1172.
QSize PixelSize(const PictureSize& size, QSize layout);

// The face the plot's Japanese text is drawn with: the first installed of
// PlotFont's faces after its Latin one (IPAGothic where it is installed).
QString JapaneseFace();

// `svg` (as QSvgGenerator writes it, one font-family to a <text>) with the
// font-family of each text that holds Japanese (kana, kanji, full-width
// forms) made `face` first, its own face after it, then sans-serif.
// Example: <text font-family="DejaVu Sans" >ペア</text>, "IPAGothic" →
// <text font-family="IPAGothic, 'DejaVu Sans', sans-serif" >ペア</text>;
// a text of Latin letters only is left as it is.
QByteArray JapaneseFaceFirst(const QByteArray& svg, const QString& face);

// Draws `chart` laid out at `layout` (pixels, as on the screen) into
// `target` of `painter`, on white, without the screen's rounded frame and
// shadow. The chart is changed only while it is drawn, so a chart on a page
// not shown yet (never laid out) is drawn as it will show.
void PaintPlot(QChart& chart, QSize layout, QPainter& painter, const QRectF& target);

// Saves `chart`, laid out at `layout`, in `format` to `path`, replacing a
// file of that name only once the picture is complete (QSaveFile). Returns
// whether it was written. An SVG's Japanese texts name the Japanese face
// first (JapaneseFaceFirst), so that a renderer that honours the name draws
// them as the program does.
bool SavePlotPicture(QChart& chart, QSize layout, const QString& path, PictureFormat format, const PictureSize& size);

}  // namespace pairstat
