#include <QApplication>
#include <QChartView>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <optional>
#include <string>

#include "apps/deliverables.h"
#include "core/memory_files.h"
#include "tests/support/run_callbacks.h"
#include "tests/support/window_support.h"
#include "window/plot_export.h"
#include "window/result_window.h"

using pairstat::PictureFormat;
using pairstat::testing_support::Find;
using pairstat::testing_support::ReadAll;

Q_DECLARE_METATYPE(std::optional<PictureFormat>)

namespace {

pairstat::RunResult SampleRun() {
  pairstat::MemoryFileSystem files;
  files.Put("data.txt", "Heights\r\nh\r\n-99\r\n162.5 55.2\r\n170.1 63.8\r\n158.3 50.1\r\n175.6 70.4\r\n-99\r\n");
  pairstat::testing_support::QuietCallbacks quiet;
  return pairstat::Run(pairstat::kMomentpairDeliverable, files, "data.txt", "r.txt", quiet);
}

// Answers the save dialog with `name`, under `filter` where one is given,
// and the message box that may follow with OK, noting what each showed;
// each as soon as it is up (EachModal). A dialog that refused the name is
// then cancelled.
class SaveDriver : public QObject {
 public:
  SaveDriver(QString path, QString filter) : path_(std::move(path)), filter_(std::move(filter)) {}
  QString offered_name;
  QString offered_folder;
  QStringList filters;
  QString box_text;

 private:
  void Answer(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      box_text = box->text();
      box->done(QMessageBox::Ok);
      // Refused: the dialog stays for another name, and gets none.
      if (dialog_ != nullptr) QMetaObject::invokeMethod(dialog_, "reject", Qt::QueuedConnection);
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) {
      modal->close();
      return;
    }
    dialog_ = dialog;
    offered_folder = dialog->directory().absolutePath();
    offered_name = Find<QLineEdit>(*dialog, "fileNameEdit")->text();
    filters = dialog->nameFilters();
    if (!filter_.isEmpty()) {
      dialog->selectNameFilter(filter_);
      emit dialog->filterSelected(filter_);
    }
    dialog->selectFile(path_);
    // selectFile leaves the name field alone once it has the focus: the
    // name goes into the field itself.
    Find<QLineEdit>(*dialog, "fileNameEdit")->setText(QFileInfo(path_).fileName());
    // Queued: a refusal's message box comes up in the dialog's own loop.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
  }
  QString path_;
  QString filter_;
  QPointer<QFileDialog> dialog_;
  pairstat::testing_support::EachModal watch_{[this](QWidget* modal) { Answer(modal); }};
};

}  // namespace

class TestPlotExport : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;

  std::unique_ptr<TResultWindow> ShownPlot() {
    auto window = std::make_unique<TResultWindow>(nullptr, folder_.filePath("report.txt"), pairstat::PlotKind::kMoments,
                                                  SampleRun());
    window->show();
    window->ShowPage(TResultWindow::kPlotPage);
    if (!QTest::qWaitForWindowExposed(window.get(), pairstat::testing_support::kStateWaitMs))
      qWarning("the window was not shown");
    return window;
  }

 private slots:
  void initTestCase() { QVERIFY(folder_.isValid()); }

  void formatOf_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<PictureFormat>>("format");
    QTest::newRow("png") << "a/plot.png" << std::optional(PictureFormat::kPng);
    QTest::newRow("upper case") << "plot.PDF" << std::optional(PictureFormat::kPdf);
    QTest::newRow("svg") << "plot.v2.svg" << std::optional(PictureFormat::kSvg);
    QTest::newRow("jpeg") << "plot.jpg" << std::optional<PictureFormat>();
    QTest::newRow("no ending") << "plot" << std::optional<PictureFormat>();
    QTest::newRow("a folder's dot") << "a.png/plot" << std::optional<PictureFormat>();
  }
  void formatOf() {
    QFETCH(QString, path);
    QFETCH(std::optional<PictureFormat>, format);
    QCOMPARE(pairstat::PictureFormatOf(path), format);
  }

  void nameFor_data() {
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("report.txt") << "/home/a/report.txt" << int(PictureFormat::kPng) << "/home/a/report.png";
    QTest::newRow("two dots") << "/home/a/r.2024.txt" << int(PictureFormat::kPdf) << "/home/a/r.2024.pdf";
    QTest::newRow("no ending") << "/home/a/out" << int(PictureFormat::kSvg) << "/home/a/out.svg";
  }
  void nameFor() {
    QFETCH(QString, report);
    QFETCH(int, format);
    QFETCH(QString, name);
    QCOMPARE(pairstat::PictureNameFor(report, PictureFormat(format)), name);
  }

  // A PNG has the pixels of its width at its resolution, records that
  // resolution, and lies on white without the screen's frame.
  void png_data() {
    QTest::addColumn<double>("width_cm");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("pixels");
    QTest::newRow("16 cm at 300 dpi") << 16.0 << 300 << 1890;
    QTest::newRow("8.5 cm at 600 dpi") << 8.5 << 600 << 2008;
    QTest::newRow("10 cm at 96 dpi") << 10.0 << 96 << 378;
  }
  void png() {
    QFETCH(double, width_cm);
    QFETCH(int, dpi);
    QFETCH(int, pixels);
    auto window = ShownPlot();
    Find<QDoubleSpinBox>(*window, "PictureWidthEdit")->setValue(width_cm);
    Find<QSpinBox>(*window, "PictureDpiEdit")->setValue(dpi);
    const QString path = folder_.filePath("plot.png");
    QVERIFY(window->SavePlot(path));
    QImageReader reader(path);
    QCOMPARE(reader.format(), "png");
    const QImage image = reader.read();
    const QSize view = Find(*window, "PlotView")->size();
    QCOMPARE(image.width(), pixels);
    QCOMPARE(image.height(), qRound(double(pixels) * view.height() / view.width()));
    QCOMPARE(image.dotsPerMeterX(), qRound(dpi / 0.0254));
    // White to its corners: no grey frame, no rounded card.
    for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                QPoint(image.width() - 1, image.height() - 1)}) {
      QCOMPARE(QColor(image.pixel(corner)), QColor(Qt::white));
    }
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
      for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
    }
    QVERIFY(colours.size() > 10);
  }

  // An SVG is drawn at the view's size and is as wide as asked on paper; a
  // PDF is one page of that size. Both carry the title as edited.
  void vector_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("SVG") << "plot.svg";
    QTest::newRow("PDF") << "plot.pdf";
  }
  void vector() {
    QFETCH(QString, name);
    auto window = ShownPlot();
    Find<QLineEdit>(*window, "PlotTitleEdit")->setText("Heights of 4");
    Find<QDoubleSpinBox>(*window, "PictureWidthEdit")->setValue(12);
    const QString path = folder_.filePath(name);
    QVERIFY(window->SavePlot(path));
    const QByteArray bytes = ReadAll(path);
    const QSize view = Find(*window, "PlotView")->size();
    if (name.endsWith(".svg")) {
      QSvgRenderer renderer(bytes);
      QVERIFY(renderer.isValid());
      QCOMPARE(renderer.viewBox().size(), view);
      const QRegularExpressionMatch width = QRegularExpression(R"(width="([0-9.]+)mm")").match(QString(bytes));
      QVERIFY(width.hasMatch());
      QVERIFY2(std::abs(width.captured(1).toDouble() - 120) < 1.5, qPrintable(width.captured(1)));
      QVERIFY(bytes.contains("<title>Heights of 4</title>"));
      // Japanese text names the face the program draws it with first; Latin
      // text keeps its own face.
      if (QFontDatabase::hasFamily("IPAGothic")) QCOMPARE(pairstat::JapaneseFace(), "IPAGothic");
      const QString svg = QString::fromUtf8(bytes);
      const QString japanese = "font-family=\"" + pairstat::JapaneseFace() + ", 'DejaVu Sans', sans-serif\"";
      const QRegularExpression pairs_text("<text [^>]*font-family=\"([^\"]*)\"[^>]*>ペア</text>");
      const QRegularExpressionMatch pairs = pairs_text.match(svg);
      QVERIFY2(pairs.hasMatch(), "no legend text ペア");
      QCOMPARE("font-family=\"" + pairs.captured(1) + "\"", japanese);
      QVERIFY(
          QRegularExpression("<text [^>]*font-family=\"DejaVu Sans\"[^>]*>Heights of 4</text>").match(svg).hasMatch() ||
          !svg.contains(">Heights of 4</text>"));
    } else {
      QVERIFY(bytes.startsWith("%PDF-"));
      QVERIFY(bytes.trimmed().endsWith("%%EOF"));
      QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);
      // 12 cm is 340.2 points across.
      const QRegularExpressionMatch box =
          QRegularExpression(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])").match(QString::fromLatin1(bytes));
      QVERIFY(box.hasMatch());
      QVERIFY2(std::abs(box.captured(1).toDouble() - 340.2) < 1, qPrintable(box.captured(0)));
      QVERIFY(std::abs(box.captured(2).toDouble() / box.captured(1).toDouble() - double(view.height()) / view.width()) <
              0.01);
      QByteArray utf16;
      for (const QChar c : QString("Heights of 4"))
        utf16 += QByteArray(1, char(c.unicode() >> 8)) + char(c.unicode() & 0xFF);
      QVERIFY(bytes.contains("Heights of 4") || bytes.contains(utf16) || bytes.contains(utf16.toHex().toUpper()) ||
              bytes.contains(utf16.toHex()));
    }
  }

  // A name whose ending names no format is refused, directly and through
  // the dialog (with a message), and nothing is written under it, not even
  // over an earlier file.
  void unknownEndingRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    QTest::newRow("jpg") << "refused.jpg" << false;
    QTest::newRow("bmp over a file") << "old.bmp" << true;
  }
  void unknownEndingRefused() {
    QFETCH(QString, name);
    QFETCH(bool, existing);
    auto window = ShownPlot();
    const QString path = folder_.filePath(name);
    QFile::remove(path);
    if (existing) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("earlier");
    }
    QVERIFY(!window->SavePlot(path));
    SaveDriver driver(path, {});
    window->SavePlotClick();
    QVERIFY2(driver.box_text.contains(path), qPrintable(driver.box_text));
    QVERIFY(driver.box_text.contains(".png") && driver.box_text.contains(".pdf"));
    QCOMPARE(QFile::exists(path), existing);
    if (existing) QCOMPARE(ReadAll(path), "earlier");
    QCOMPARE(QDir(folder_.path())
                 .entryList({"*.png", "*.svg", "*.pdf"}, QDir::Files)
                 .filter(QFileInfo(name).completeBaseName()),
             QStringList());
  }

  // The dialog offers the report's name with the format's ending, in the
  // report's folder; a name without an ending takes the chosen filter's.
  void dialogNamesAndFilters_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("opening");
    // clang-format off
    QTest::newRow("PDF filter") << "figure" << "PDF (*.pdf)" << "figure.pdf" << QByteArray("%PDF-");
    QTest::newRow("SVG filter") << "figure2" << "SVG 画像 (*.svg)" << "figure2.svg" << QByteArray("<?xml");
    QTest::newRow("ending over filter") << "figure3.png" << "PDF (*.pdf)" << "figure3.png" << QByteArray("\x89PNG");
    // clang-format on
  }
  void dialogNamesAndFilters() {
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, opening);
    auto window = ShownPlot();
    SaveDriver driver(folder_.filePath(typed), filter);
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(driver.offered_name, "report.png");
    QCOMPARE(driver.offered_folder, QDir(folder_.path()).absolutePath());
    QCOMPARE(driver.filters, (QStringList{"PNG 画像 (*.png)", "SVG 画像 (*.svg)", "PDF (*.pdf)"}));
    QCOMPARE(driver.box_text, "");
    QVERIFY(ReadAll(folder_.filePath(written)).startsWith(opening));
  }

  // Saved before the plot has been on the screen (the window not shown
  // yet, then with the report page in front), the picture is the one saved
  // once it has been.
  void unshownPlotSavedAsShown() {
    auto window = std::make_unique<TResultWindow>(nullptr, folder_.filePath("report.txt"), pairstat::PlotKind::kMoments,
                                                  SampleRun());
    window->ShowPage(TResultWindow::kReportPage);
    Find<QDoubleSpinBox>(*window, "PictureWidthEdit")->setValue(8);
    const QString unshown = folder_.filePath("unshown.png"), behind = folder_.filePath("behind.png"),
                  shown = folder_.filePath("shown.png");
    QVERIFY(window->SavePlot(unshown));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), pairstat::testing_support::kStateWaitMs));
    QVERIFY(window->SavePlot(behind));
    window->ShowPage(TResultWindow::kPlotPage);
    QVERIFY(window->SavePlot(shown));
    const QImage seen(shown);
    QCOMPARE(QImage(behind), seen);
    // Before the window is first shown its views have no size of their own
    // yet: the picture has the plot's shape on the screen then, laid out alike.
    QCOMPARE(QImage(unshown).width(), seen.width());
    QVERIFY(!QImage(unshown).isNull());
  }

  // A chart that no view shows is drawn all the same.
  void chartWithoutView() {
    std::unique_ptr<QChart> chart(pairstat::BuildPairPlot(pairstat::PlotKind::kMoments, SampleRun()));
    const QString path = folder_.filePath("alone.png");
    QVERIFY(pairstat::SavePlotPicture(*chart, {600, 400}, path, PictureFormat::kPng, {.width_cm = 5, .dpi = 100}));
    QCOMPARE(QImageReader(path).size(), QSize(197, 131));
  }
};

QTEST_MAIN(TestPlotExport)
#include "tst_plot_export.moc"
