/*
 * Saves a chart as PNG, SVG or PDF at a chosen paper width, and paints it for any other painter.
 * SavePlotPicture sets up the device for the format and hands its painter to PaintPlot, which puts
 * the chart into its paper look, renders it through a scene and lets PaperLook put the screen look
 * back. The layout in pixels decides how the chart is arranged and its proportions, while the
 * width in centimetres and the dpi decide how large it comes out. SVG output takes one more step
 * in memory, where the font of its Japanese text is rewritten.
 */
#include "window/plot_export.h"

#include <QBuffer>
#include <QChart>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGraphicsScene>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSvgGenerator>

#include <cmath>

#include "window/program.h"

namespace pairstat {
namespace {

constexpr double kCmPerInch = 2.54;

QString EndingOf(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng: return "png";
    case PictureFormat::kSvg: return "svg";
    case PictureFormat::kPdf: return "pdf";
  }
  return "png";
}

// The chart's look on paper while it is drawn: laid out at the given size,
// on a plain white ground without the rounded, shadowed card it has on the
// screen.
class PaperLook {
 public:
  // The initialisers record the chart's present state before the body changes it, so the
  // destructor can restore it on any way out of the scope. The chart is borrowed and must outlive
  // this object.
  PaperLook(QChart& chart, QSizeF layout)
      : chart_(chart),
        size_(chart.size()),
        brush_(chart.backgroundBrush()),
        pen_(chart.backgroundPen()),
        roundness_(chart.backgroundRoundness()),
        shadow_(chart.isDropShadowEnabled()) {
    chart.setBackgroundBrush(Qt::white);
    chart.setBackgroundPen(Qt::NoPen);
    chart.setBackgroundRoundness(0);
    chart.setDropShadowEnabled(false);
    if (layout != size_) chart.resize(layout);
  }
  ~PaperLook() {
    if (chart_.size() != size_) chart_.resize(size_);
    chart_.setBackgroundBrush(brush_);
    chart_.setBackgroundPen(pen_);
    chart_.setBackgroundRoundness(roundness_);
    chart_.setDropShadowEnabled(shadow_);
  }
  PaperLook(const PaperLook&) = delete;
  PaperLook& operator=(const PaperLook&) = delete;

 private:
  QChart& chart_;
  QSizeF size_;
  QBrush brush_;
  QPen pen_;
  qreal roundness_;
  bool shadow_;
};

// QSize::isEmpty is true when either side is zero or less, so the result is fit to divide by, as
// PixelSize does with the width.
QSize Usable(QSize layout) { return layout.isEmpty() ? QSize(716, 444) : layout; }

}  // namespace

std::optional<PictureFormat> PictureFormatOf(const QString& path) {
  // suffix() is the part after the last dot, so "run.v2.PNG" is a PNG, and a name without a dot
  // gives no format.
  const QString ending = QFileInfo(path).suffix().toLower();
  if (ending == "png") return PictureFormat::kPng;
  if (ending == "svg") return PictureFormat::kSvg;
  if (ending == "pdf") return PictureFormat::kPdf;
  return std::nullopt;
}

QString PictureNameFor(const QString& report_path, PictureFormat format) {
  const QFileInfo report(report_path);
  // Only the last ending is replaced: "run.1.txt" becomes "run.1.png" in the same directory. A
  // name such as ".txt" has nothing before its dot and becomes "plot.png".
  const QString base = report.completeBaseName().isEmpty() ? QString("plot") : report.completeBaseName();
  return report.dir().filePath(base + "." + EndingOf(format));
}

QSize PixelSize(const PictureSize& size, QSize layout) {
  // For 16 cm at 300 dpi and a 716 × 444 layout, the width is 16 / 2.54 × 300 = 1889.8, so 1890,
  // and the height 1890 × 444 / 716 = 1172. The layout's width must not be zero.
  const int width = static_cast<int>(std::lround(size.width_cm / kCmPerInch * size.dpi));
  const int height = static_cast<int>(std::lround(static_cast<double>(width) * layout.height() / layout.width()));
  return {width, height};
}

void PaintPlot(QChart& chart, QSize layout, QPainter& painter, const QRectF& target) {
  const PaperLook paper(chart, Usable(layout));
  painter.fillRect(target, Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Read after PaperLook has resized the chart, so that the rectangle covers the new layout.
  const QRectF source = chart.sceneBoundingRect();
  if (QGraphicsScene* scene = chart.scene()) {
    scene->render(&painter, target, source, Qt::IgnoreAspectRatio);
  } else {
    QGraphicsScene own;  // a chart shown nowhere is drawn through a scene of its own
    own.addItem(&chart);
    own.render(&painter, target, source, Qt::IgnoreAspectRatio);
    // The scene owns what is added to it and would delete the chart on leaving this block;
    // removing it hands the chart back to the caller.
    own.removeItem(&chart);
  }
}

QString JapaneseFace() {
  // The plot's face for Latin text comes first in PlotFont's list; the
  // first of the others installed draws the Japanese.
  const QStringList families = PlotFont(12).families();
  for (qsizetype i = 1; i < families.size(); ++i) {
    if (QFontDatabase::hasFamily(families[i])) return families[i];
  }
  // With none of them installed, the second name in the list is still returned, or an empty string
  // if there is none.
  return families.value(1);
}

QByteArray JapaneseFaceFirst(const QByteArray& svg, const QString& face) {
  // Group 2 is the font-family value and group 4 the element's text, which may hold no nested tag.
  static const QRegularExpression text(R"((<text [^>]*font-family=")([^"]*)("[^>]*>)([^<]*)(</text>))");
  static const QRegularExpression japanese(R"([\x{3000}-\x{9FFF}\x{F900}-\x{FAFF}\x{FF00}-\x{FFEF}])");
  const QString in = QString::fromUtf8(svg);
  QString out;
  qsizetype done = 0;
  for (QRegularExpressionMatchIterator it = text.globalMatch(in); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    if (!match.captured(4).contains(japanese)) continue;
    // `done` marks how far the input has been copied. Elements passed over by the continue are
    // carried along unchanged with the next piece or with the tail after the loop. A family A with
    // face B becomes "B, 'A', sans-serif".
    out += in.mid(done, match.capturedStart(2) - done);
    out += face + ", '" + match.captured(2) + "', sans-serif";
    done = match.capturedEnd(2);
  }
  out += in.mid(done);
  return out.toUtf8();
}

// Every return before the commit at the end abandons the QSaveFile, whose destructor then discards
// what was written.
bool SavePlotPicture(QChart& chart, QSize requested, const QString& path, PictureFormat format,
                     const PictureSize& size) {
  if (size.width_cm <= 0 || size.dpi <= 0) return false;
  const QSize layout = Usable(requested);
  // Written beside the target and renamed over it only when complete, so a
  // failed save leaves an earlier picture of that name as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  // Used for the SVG resolution: 16 cm is 6.30 inches, so a 716-pixel layout gives 113.7, rounded
  // to 114 pixels an inch. The rounding makes the stated paper width approximate.
  const double width_inch = size.width_cm / kCmPerInch;
  switch (format) {
    case PictureFormat::kPng: {
      QImage image(PixelSize(size, layout), QImage::Format_ARGB32_Premultiplied);
      if (image.isNull()) return false;  // too large to hold
      const int dots_per_metre = static_cast<int>(std::lround(size.dpi / 0.0254));
      image.setDotsPerMeterX(dots_per_metre);
      image.setDotsPerMeterY(dots_per_metre);
      image.fill(Qt::white);
      QPainter painter(&image);
      PaintPlot(chart, layout, painter, QRectF(QPointF(0, 0), image.size()));
      painter.end();
      if (!image.save(&file, "PNG")) return false;
      break;
    }
    case PictureFormat::kSvg: {
      // Drawn into memory first, because the font names are changed in the finished text before it
      // goes to the file.
      QBuffer drawn;
      QSvgGenerator svg;
      svg.setOutputDevice(&drawn);
      svg.setSize(layout);
      svg.setViewBox(QRect(QPoint(0, 0), layout));
      // The drawing's width on paper: its layout pixels over this resolution.
      svg.setResolution(static_cast<int>(std::lround(layout.width() / width_inch)));
      svg.setTitle(chart.title());
      QPainter painter;
      if (!painter.begin(&svg)) return false;
      PaintPlot(chart, layout, painter, QRectF(QPointF(0, 0), layout));
      if (!painter.end()) return false;
      const QByteArray text = JapaneseFaceFirst(drawn.data(), JapaneseFace());
      if (file.write(text) != text.size()) return false;
      break;
    }
    case PictureFormat::kPdf: {
      QPdfWriter pdf(&file);
      // The page takes the layout's proportions: 16 cm wide with 716 × 444 gives a page of 160 ×
      // 99.2 mm.
      const double height_cm = size.width_cm * layout.height() / layout.width();
      pdf.setPageSize(QPageSize(QSizeF(size.width_cm * 10, height_cm * 10), QPageSize::Millimeter));
      pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
      pdf.setResolution(size.dpi);
      pdf.setTitle(chart.title());
      pdf.setCreator(QCoreApplication::applicationName());
      QPainter painter;
      if (!painter.begin(&pdf)) return false;
      // The writer's width and height are in dots and depend on the page size, margins and
      // resolution, so those are set first. With zero margins the plot fills the page.
      PaintPlot(chart, layout, painter, QRectF(0, 0, pdf.width(), pdf.height()));
      if (!painter.end()) return false;
      break;
    }
  }
  return file.commit();
}

}  // namespace pairstat
