#include <QApplication>
#include <QChart>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>

#include "apps/deliverables.h"
#include "core/memory_files.h"
#include "tests/support/run_callbacks.h"
#include "tests/support/window_support.h"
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
