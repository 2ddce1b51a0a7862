#include <QApplication>
#include <QChart>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <string>

#include "apps/deliverables.h"
#include "core/memory_files.h"
#include "tests/support/run_callbacks.h"
#include "tests/support/window_support.h"
#include "window/inference_page.h"
#include "window/pair_plot.h"
#include "window/report_print.h"
#include "window/result_window.h"

using pairstat::PrintedResults;
using pairstat::testing_support::ReadAll;

namespace {

// The report lines "line 1" … "line n", each ended.
QString Lines(int n) {
  QString text;
  for (int i = 1; i <= n; ++i) text += QString("line %1\n").arg(i);
  return text;
}

// The pages of a PDF, counted by their page objects.
qsizetype PdfPages(const QByteArray& pdf) {
  static const QRegularExpression page(R"(/Type\s*/Page(?!s))");
  qsizetype count = 0;
  for (QRegularExpressionMatchIterator it = page.globalMatch(QString::fromLatin1(pdf)); it.hasNext(); it.next())
    ++count;
  return count;
}

}  // namespace

class TestReportPrint : public QObject {
  Q_OBJECT

 private slots:
  // The report's lines in order, a page at a time, every page headed by the
  // file's name and its number of all; the plot on the last page alone.
  void pages_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("per_page");
    QTest::addColumn<bool>("plot");
    QTest::addColumn<QList<int>>("page_lines");
    // clang-format off
    QTest::newRow("one page and the plot") << 35 << 60 << true << QList<int>{35, 0};
    QTest::newRow("exactly full") << 120 << 60 << true << QList<int>{60, 60, 0};
    QTest::newRow("999 pairs") << 1031 << 70 << true << QList<int>{70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 51, 0};
    QTest::newRow("no plot") << 45 << 40 << false << QList<int>{40, 5};
    QTest::newRow("unreadable report") << 0 << 40 << true << QList<int>{0};
    // clang-format on
  }
  void pages() {
    QFETCH(int, lines);
    QFETCH(int, per_page);
    QFETCH(bool, plot);
    QFETCH(QList<int>, page_lines);
    std::unique_ptr<QChart> chart(plot ? new QChart : nullptr);
    const PrintedResults results{.report_name = "report.txt",
                                 .report_text = Lines(lines),
                                 .plot = chart.get(),
                                 .plot_layout = {716, 444},
                                 .figures = "p = 0.004"};
    const std::vector<pairstat::PrintPage> pages = pairstat::PaginateResults(results, per_page);
    QCOMPARE(qsizetype(pages.size()), page_lines.size());
    int next = 1;
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const pairstat::PrintPage& page = pages[i];
      QCOMPARE(page.name, "report.txt");
      QCOMPARE(page.number, QString("%1 / %2").arg(i + 1).arg(pages.size()));
      QCOMPARE(page.lines.size(), page_lines[qsizetype(i)]);
      for (const QString& line : page.lines) QCOMPARE(line, QString("line %1").arg(next++));
      const bool last = i + 1 == pages.size();
      QCOMPARE(page.plot, plot && last);
      QCOMPARE(page.figures, page.plot ? "p = 0.004" : "");
    }
    QCOMPARE(next, lines + 1);
  }

  // Printed on A4 through a PDF writer: as many pages as the layout says,
  // a 999-pair report on more than one page and under its 9.5 points.
  void printsEveryPage_data() {
    QTest::addColumn<int>("lines");
    QTest::newRow("small report") << 40;
    QTest::newRow("999 pairs") << 1031;
  }
  void printsEveryPage() {
    QFETCH(int, lines);
    QTemporaryDir folder;
    const QString path = folder.filePath("print.pdf");
    QChart chart;
    int printed = 0;
    {
      QPdfWriter pdf(path);
      pdf.setPageSize(QPageSize(QPageSize::A4));
      pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
      pdf.setResolution(600);
      printed = pairstat::PrintResults(pdf, {.report_name = "report.txt",
                                             .report_text = Lines(lines),
                                             .plot = &chart,
                                             .plot_layout = {716, 444},
                                             .figures = {}});
    }
    const QByteArray bytes = ReadAll(path);
    QVERIFY(bytes.startsWith("%PDF-"));
    QCOMPARE(PdfPages(bytes), qsizetype(printed));
    // 9.5 points with its line spacing in 267 mm: some 70 lines a page.
    if (lines <= 55) {
      QCOMPARE(printed, 2);  // the report on one page, the plot on the next
    } else {
      const int per_page = (lines + printed - 3) / (printed - 2);  // all report pages but the last are full
      QVERIFY2(per_page >= 55 && per_page <= 90, qPrintable(QString::number(printed)));
    }
  }

  // A line wider than the page breaks at a space, else between characters,
  // and the lines after the first are indented; one that fits stays whole.
  void wrapsLines() {
    const QFont font("DejaVu Sans Mono", 10);
    const QFontMetricsF metrics(font);
    const double ten = metrics.horizontalAdvance("0123456789");
    QCOMPARE(pairstat::WrapLine("p 値  0.5", metrics, ten * 5), QStringList{"p 値  0.5"});
    QCOMPARE(pairstat::WrapLine("aaaa bbbb cccc", metrics, ten), (QStringList{"aaaa bbbb", "  cccc"}));
    QCOMPARE(pairstat::WrapLine("abcdefghijklmn", metrics, ten), (QStringList{"abcdefghij", "  klmn"}));
    const QString figure = QString::fromUtf8("t  1.21584\u00a0×\u00a010⁻⁷");
    const QStringList kept = pairstat::WrapLine(figure, metrics, metrics.horizontalAdvance(figure) - 1);
    QCOMPARE(kept, (QStringList{"t", QString::fromUtf8("  1.21584\u00a0×\u00a010⁻⁷")}));
    // Narrower than a character: a character a line.
    QCOMPARE(pairstat::WrapLine("abc", metrics, 0.5), (QStringList{"a", "  b", "  c"}));
  }

  // Printed to PDF at page sizes and margins from wide to narrow, every
  // figure of the test page and every word of the report is in the PDF's
  // text whole, on one line: nothing is cut at the right margin.
  void printsEveryFigureWhole_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<double>("margin");
    QTest::addColumn<QString>("program");
    QTest::newRow("A4, 15 mm") << int(QPageSize::A4) << false << 15.0 << "momentpair";
    QTest::newRow("A4, 15 mm, rank") << int(QPageSize::A4) << false << 15.0 << "rankpair";
    QTest::newRow("A5 landscape, 30 mm") << int(QPageSize::A5) << true << 30.0 << "momentpair";
    QTest::newRow("A6, 30 mm") << int(QPageSize::A6) << false << 30.0 << "momentpair";
    QTest::newRow("A6, 30 mm, rank") << int(QPageSize::A6) << false << 30.0 << "rankpair";
    QTest::newRow("Letter, 5 mm") << int(QPageSize::Letter) << false << 5.0 << "rankpair";
  }
  void printsEveryFigureWhole() {
    QFETCH(int, page);
    QFETCH(bool, landscape);
    QFETCH(double, margin);
    QFETCH(QString, program);
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir folder;
    const std::string data = folder.filePath("data.txt").toStdString(), report = folder.filePath("r.txt").toStdString();
    {
      QFile file(QString::fromStdString(data));
      QVERIFY(file.open(QIODevice::WriteOnly));
      // 4348 8697 / 5853 11708 / 4347 8695 give t = 5236067.53, p = 1.2158e-7.
      file.write("heights\r\nx y\r\n-99\r\n4348 8697\r\n5853 11708\r\n4347 8695\r\n-99\r\n");
    }
    pairstat::testing_support::QuietCallbacks quiet;
    const bool rank = program == "rankpair";
    const pairstat::RunResult result =
        rank ? pairstat::RunRankpair(data, report, quiet) : pairstat::RunMomentpair(data, report, quiet);
    const pairstat::PlotKind kind = rank ? pairstat::PlotKind::kFiveNumberSummary : pairstat::PlotKind::kMoments;
    TResultWindow window(nullptr, QString::fromStdString(report), kind, result);
    const QString path = folder.filePath("print.pdf");
    {
      QPrinter printer(QPrinter::HighResolution);
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(path);
      printer.setPageLayout(QPageLayout(QPageSize(QPageSize::PageSizeId(page)),
                                        landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                        QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter));
      QVERIFY(pairstat::PrintResults(printer, window.Printed()) >= 2);
    }
    QProcess text;
    text.start(pdftotext, {"-layout", "-enc", "UTF-8", path, "-"});
    QVERIFY(text.waitForFinished(60000));
    QCOMPARE(text.exitCode(), 0);
    // A no-break space may come out as a space; a figure is whole on its
    // line, a sentence may wrap between its characters.
    const auto plain = [](QString s) { return s.replace(QChar(0xA0), u' ').simplified(); };
    const QString output = QString::fromUtf8(text.readAllStandardOutput());
    QStringList lines;
    for (const QString& line : output.split(u'\n')) lines += plain(line);
    // A sentence may go on over a page's heading ("r.txt 6 / 6").
    static const QRegularExpression heading(R"(^r\.txt \d+ / \d+$)");
    QString joined;
    for (const QString& line : lines) {
      if (!heading.match(line).hasMatch()) joined += QString(line).remove(u' ');
    }
    const auto on_a_line = [&](const QString& wanted) {
      if (!wanted.contains(QRegularExpression("[0-9]"))) return joined.contains(QString(wanted).remove(u' '));
      return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(plain(wanted)); });
    };
    const auto* table = window.findChild<QTableWidget*>("TestTable");
    QVERIFY(table != nullptr);
    int figures = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
      const QString shown = table->item(row, 1)->text();
      // Each figure, and each word of a sentence.
      for (const QString& word : shown.split(u' ', Qt::SkipEmptyParts)) {
        QVERIFY2(on_a_line(word), qPrintable(table->item(row, 0)->text() + ": " + word));
        ++figures;
      }
    }
    QVERIFY(figures > 20);
    for (const QString& word : window.Printed().report_text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
      QVERIFY2(on_a_line(word), qPrintable(word));
    }
    if (!rank) QVERIFY(on_a_line(QString::fromUtf8("1.21584\u00a0×\u00a010⁻⁷")));
  }

  // Without a printer the printout goes to a PDF, which the preview's print
  // button asks for starting beside the report, under its name.
  void printerStartsBesideTheReport() {
    QTemporaryDir folder;
    pairstat::MemoryFileSystem files;
    files.Put("data.txt", "h\r\nh\r\n-99\r\n1 2\r\n2 3\r\n3 1\r\n-99\r\n");
    pairstat::testing_support::QuietCallbacks quiet;
    const pairstat::RunResult result = pairstat::Run(pairstat::kRankpairDeliverable, files, "data.txt", "r.txt", quiet);
    const TResultWindow window(nullptr, folder.filePath("report.txt"), pairstat::PlotKind::kFiveNumberSummary, result);
    QPrinter printer(QPrinter::HighResolution);
    if (printer.outputFormat() != QPrinter::PdfFormat) QSKIP("a printer is installed: the system's dialog chooses");
    window.PreparePrinter(printer);
    QCOMPARE(printer.outputFileName(), folder.filePath("report.pdf"));
    QCOMPARE(printer.docName(), "report.txt");
  }

  // Ctrl+P in the results window opens the print preview.
  void previewOnCtrlP() {
    pairstat::MemoryFileSystem files;
    files.Put("data.txt", "h\r\nh\r\n-99\r\n1 2\r\n2 3\r\n3 1\r\n-99\r\n");
    pairstat::testing_support::QuietCallbacks quiet;
    const pairstat::RunResult result = pairstat::Run(pairstat::kRankpairDeliverable, files, "data.txt", "r.txt", quiet);
    TResultWindow window(nullptr, "r.txt", pairstat::PlotKind::kFiveNumberSummary, result);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, pairstat::testing_support::kStateWaitMs));
    QString seen;
    const pairstat::testing_support::EachModal answer([&](QWidget* modal) {
      auto* preview = qobject_cast<QPrintPreviewDialog*>(modal);
      if (preview == nullptr) {
        modal->close();
        return;
      }
      seen = preview->objectName();
      preview->reject();
    });
    QTest::keyClick(window.windowHandle(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(seen, "PrintPreview");
  }
};

QTEST_MAIN(TestReportPrint)
#include "tst_report_print.moc"
