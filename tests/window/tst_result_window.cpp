/*
 * Drives the results window through the keyboard and checks what it shows, copies, saves and
 * prints. Most tests follow one path: show the form, make a real run in the shared temporary
 * folder, open the window by a shortcut, then look its widgets up by object name. pageDigits
 * instead runs the core on an in-memory file and builds the figures page directly from the result.
 * A slot ending in _data supplies the rows for the slot of the same name, and its column names
 * must match the QFETCH names there.
 */
#include <iconv.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QImageReader>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QScrollBar>
#include <QShortcut>
#include <QSvgRenderer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "apps/deliverables.h"
#include "apps/window_programs.h"
#include "core/memory_files.h"
#include "core/run_driver.h"
#include "tests/support/run_callbacks.h"
#include "tests/support/window_support.h"
#include "window/form1.h"
#include "window/inference_page.h"
#include "window/message_boxes.h"
#include "window/program.h"
#include "window/result_window.h"

using pairstat::RunCallbacks;
using pairstat::RunFunction;
using pairstat::RunResult;
using pairstat::testing_support::ContextMenu;
using pairstat::testing_support::DialogDriver;
using pairstat::testing_support::Entry;
using pairstat::testing_support::Find;
using pairstat::testing_support::FocusName;
using pairstat::testing_support::kStateWaitMs;
using pairstat::testing_support::ReadAll;
using pairstat::testing_support::RealRun;
using pairstat::testing_support::Results;
using pairstat::testing_support::ShowForm;

namespace {

// The report as text, decoded here by iconv on its own.
QString DecodedByIconv(const QByteArray& cp932) {
  // Failures come back as plain words instead of text, so that the caller's comparison fails and
  // shows the reason in its message.
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "no converter";
  // One byte of code page 932 becomes at most three bytes of UTF-8: a half-width katakana goes
  // from 1 to 3, a kanji from 2 to 3. Three times the input is therefore enough room, and the 4
  // extra bytes keep the buffer from being empty for an empty report.
  std::string out(static_cast<std::size_t>(cp932.size()) * 3 + 4, '\0');
  // iconv's interface takes a non-const pointer to its input, although it moves the pointer and
  // leaves the bytes alone.
  char* in = const_cast<char*>(cp932.constData());
  std::size_t in_left = static_cast<std::size_t>(cp932.size());
  char* put = out.data();
  std::size_t put_left = out.size();
  const std::size_t r = iconv(cd, &in, &in_left, &put, &put_left);
  // Closed before the result is looked at, so the converter is released on the failing path too.
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1)) return "not code page 932";
  // iconv has counted put_left down by what it wrote, so this cuts the unused tail. Ten ASCII
  // bytes get a buffer of 34, leave 24 unused and end as 10.
  out.resize(out.size() - put_left);
  return QString::fromStdString(out);
}

// Returns null both when no series has the name and when the one that has it is of another type,
// so a caller's null check covers the two cases. Without a template argument the type is left
// open.
template <class Series = QAbstractSeries>
Series* FindSeries(QChart* chart, const QString& name) {
  for (QAbstractSeries* series : chart->series()) {
    if (series->objectName() == name) return qobject_cast<Series*>(series);
  }
  return nullptr;
}

// The distinct x or y values of the points, in ascending order. An outline that passes the same
// value several times gives it once, so a test can list the expected positions without knowing how
// the shape is drawn. The last element is the largest.
std::set<double> Coordinates(const QList<QPointF>& points, bool x) {
  std::set<double> values;
  for (const QPointF& p : points) values.insert(x ? p.x() : p.y());
  return values;
}

}  // namespace

// QtTest finds the private slots by introspection and runs them in the order they are declared.
// initTestCase and cleanup are called by their names, and a _data slot runs ahead of its test.
class TestResultWindow : public QObject {
  Q_OBJECT

 private:
  // One folder serves the whole test object and is deleted with it, so files of an earlier test or
  // row are still there when a later one runs.
  QTemporaryDir folder_;

 private slots:
  void initTestCase() {
    // A failure in this slot keeps QtTest from running the tests at all, which suits conditions
    // that the rest depend on.
    QVERIFY(folder_.isValid());
    QCoreApplication::setApplicationName("Rankpair");
    QVERIFY(pairstat::LoadToolkitTranslation());
  }
  // Runs after each test and each data row, also after a failed one. An open popup grabs keyboard
  // and mouse, so one left behind would take the next test's keys. The loop handles nested popups,
  // since closing one can make another active.
  void cleanup() {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  // After a real run, Ctrl+R shows the report as iconv decodes it, in a
  // fixed-width font, captioned with its path; Esc closes it and Form1 is
  // active again with the focus on Exit.
  void reportView_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("line");
    // clang-format off
    QTest::newRow("rankpair") << "rankpair" << "rank_small" << "順位相関係数    =            0.30000";
    QTest::newRow("momentpair") << "momentpair" << "moment_small" << "相関係数           =         1.00000";
    // clang-format on
  }
  void reportView() {
    QFETCH(QString, program);
    QFETCH(QString, data);
    QFETCH(QString, line);
    auto form = ShowForm(program, program == "rankpair" ? pairstat::RunRankpair : pairstat::RunMomentpair);
    const QString report = RealRun(*form, folder_.path(), data);
    QCOMPARE(FocusName(), "ExitButton");
    // No results window exists before the shortcut is pressed, so the one found below was made by
    // it.
    QVERIFY(Results(*form) == nullptr);

    // The key goes to the window and not to a chosen widget, so Qt finds the receiver by shortcut
    // and focus, as it does for a user's key.
    QTest::keyClick(form->windowHandle(), Qt::Key_R, Qt::ControlModifier);
    // A guarded pointer, because Esc below leads to the window's deletion. It then turns null by
    // itself, which is what the wait after Esc looks for; a plain pointer would dangle.
    QPointer<TResultWindow> results = Results(*form);
    QVERIFY(results != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(results, kStateWaitMs));
    QCOMPARE(results->windowTitle(), report);
    auto* text = Find<QPlainTextEdit>(*results, "ReportText");
    QVERIFY(text->isVisible() && text->isReadOnly());
    QString decoded = DecodedByIconv(ReadAll(report));
    // The text widget gives its lines back separated by a single newline, while the file's lines
    // may end in CR LF, so the two are brought to one form first.
    decoded.replace("\r\n", "\n");
    QCOMPARE(text->toPlainText(), decoded);
    QVERIFY(text->toPlainText().contains(line));
    // QFontInfo tells which font is really in use, not which was asked for. A substitute for a
    // font that isn't installed would show up here.
    const QFontInfo font(text->font());
    QCOMPARE(font.family(), "IPAGothic");
    // Half-width characters take one cell, full-width ones two.
    const QFontMetrics metrics(text->font());
    QCOMPARE(metrics.horizontalAdvance("i"), metrics.horizontalAdvance("W"));
    // Two full-width characters take four cells and "ab" takes two, hence the factor of 2.
    QCOMPARE(metrics.horizontalAdvance("第１"), 2 * metrics.horizontalAdvance("ab"));

    QTest::keyClick(results->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(results.isNull(), kStateWaitMs);
    // Activation reaches the form through window events after the deletion, so it is waited for.
    // The focus is compared after that, when the form is active again.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), form.get(), kStateWaitMs);
    QCOMPARE(FocusName(), "ExitButton");
    QCOMPARE(Find<QLabel>(*form, "MsgLabel")->text(), "計算を終了しました");
    QCOMPARE(DecodedByIconv(ReadAll(report)).replace("\r\n", "\n"), decoded);  // the view changed nothing
  }

  // The plot holds the pairs as stored, in file order, and draws the run's
  // report values.
  // Ctrl+T shows the test page; Ctrl+C there copies every row as two
  // tab-separated columns with the full figures (the p below 0.001 that the
  // page shows as "p < 0.001" included), and in the report it copies the
  // selection. Figures as R gives them for nine_ties.dat:
  //   cor.test(x, y)$p.value; cor.test(x, y, method = "spearman")$p.value; coef(lm(y ~ x))
  void test_page_data() {
    QTest::addColumn<QString>("program");
    // r_p is the reference figure in full, compared within a tolerance; p_shown is the cell's
    // exact text. For rankpair 0.00044366889… is shown as 0.000443669, six significant digits.
    QTest::addColumn<double>("r_p");
    QTest::addColumn<QString>("p_shown");
    QTest::newRow("rankpair") << "rankpair" << 0.00044366889174923861 << "0.000443669  (p < 0.001)";
    QTest::newRow("momentpair") << "momentpair" << 0.00042358792442113562 << "0.000423588  (p < 0.001)";
  }
  void test_page() {
    QFETCH(QString, program);
    QFETCH(double, r_p);
    QFETCH(QString, p_shown);
    auto form = ShowForm(program, program == "rankpair" ? pairstat::RunRankpair : pairstat::RunMomentpair);
    RealRun(*form, folder_.path(), "nine_ties");
    QTest::keyClick(form->windowHandle(), Qt::Key_R, Qt::ControlModifier);
    TResultWindow* results = Results(*form);
    QVERIFY(results != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(results));
    QTest::keyClick(results->windowHandle(), Qt::Key_T, Qt::ControlModifier);
    auto* pages = Find<QTabWidget>(*results, "Pages");
    QCOMPARE(pages->currentIndex(), int(TResultWindow::kTestPage));
    QCOMPARE(pages->tabText(TResultWindow::kTestPage), "検定");
    auto* table = Find<QTableWidget>(*results, "TestTable");
    QCOMPARE(FocusName(), "TestTable");

    // Emptied first, so that text left by an earlier copy can't pass for this one.
    QApplication::clipboard()->clear();
    QTest::keyClick(results->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    // Each row ends in a newline, which leaves an empty piece after the last. Skipping it makes
    // the number of lines comparable with the number of rows.
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), table->rowCount());
    QMap<QString, QString> copied;
    for (const QString& line : lines) {
      const QStringList cells = line.split('\t');
      QCOMPARE(cells.size(), 2);
      // Should a label occur twice, the value of its first row stands.
      if (!copied.contains(cells[0])) copied[cells[0]] = cells[1];
    }
    QCOMPARE(copied.value("n"), "9");
    bool number = false;
    const double p = copied.value("p 値 (両側)").toDouble(&number);
    // The conversion fails for a missing row, which gives an empty text, and for a cell that still
    // carries the "(p < 0.001)" remark. Either way the clipboard didn't hold the bare number.
    QVERIFY(number);
    // The tolerance is relative because p is small: for 0.00044 it allows about 4.4e-13. A fixed
    // 1e-9 would let through an error in the sixth digit.
    QVERIFY(std::fabs(p - r_p) <= 1e-9 * r_p);
    for (int row = 0; row < table->rowCount(); ++row) {
      if (table->item(row, 0)->text() != "p 値 (両側)") continue;
      QCOMPARE(table->item(row, 1)->text(), p_shown);
      QCOMPARE(table->item(row, 1)->toolTip(), copied.value("p 値 (両側)"));
    }
    // With ties neither program's p is counted.
    QCOMPARE(copied.value("p 値の求め方"), "近似");
    if (program == "rankpair") {
      QCOMPARE(copied.value("同順位"), "あり");
      QVERIFY(copied.contains("正確な並べ替え p 値"));
    } else {
      QCOMPARE(copied.value("回帰直線"), "y = 1.4947 + 0.85336 x");
      QChart* chart = Find<QChartView>(*results, "PlotView")->chart();
      auto* equation = FindSeries<QLineSeries>(chart, "Equation");
      QVERIFY(equation != nullptr);
      QCOMPARE(equation->name(), "y = 1.4947 + 0.85336 x");
      // The series has no points and so draws nothing. It is there for its name, which puts the
      // equation into the legend; that is why its marker must be visible.
      QCOMPARE(equation->count(), 0);
      QVERIFY(chart->legend()->markers(equation).value(0)->isVisible());
    }

    QTest::keyClick(results->windowHandle(), Qt::Key_R, Qt::ControlModifier);
    auto* report = Find<QPlainTextEdit>(*results, "ReportText");
    QCOMPARE(pages->currentIndex(), int(TResultWindow::kReportPage));
    // textCursor() hands out a copy. Moving it changes nothing on the page until setTextCursor
    // puts it back, and KeepAnchor is what turns the second move into a selection.
    QTextCursor first_line = report->textCursor();
    first_line.movePosition(QTextCursor::Start);
    first_line.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    report->setTextCursor(first_line);
    QTest::keyClick(results->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), first_line.selectedText());
    QVERIFY(QApplication::clipboard()->text().startsWith("データファイル = "));
    results->close();
  }

  // The page shows each figure at the digits it holds: a stored value at 12
  // significant digits, a computed one at 6 with a power of ten written out,
  // the full value in the tooltip; the methods in Japanese, 正確 only for the
  // counted p. Figures as in tests/apps/inference_json_test.cpp.
  void pageDigits_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("pairs");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("full");
    // Three sets of pairs: heights have decimals that storing alters slightly; line lies exactly
    // on y = 2 − x; off_line follows y = 2x + 1 except that 5853 has 11708 in place of 11707,
    // which makes t huge but finite.
    const QByteArray heights = "155.9 48.9\r\n162.5 55.2\r\n181.2 77.5\r\n170.1 63.8\r\n";
    const QByteArray line = "2 0\r\n4 -2\r\n5 -3\r\n6 -4\r\n7 -5\r\n";
    const QByteArray off_line = "4348 8697\r\n5853 11708\r\n4347 8695\r\n";
    // clang-format off
    QTest::newRow("stored minimum") << "rankpair" << heights << "最小値(X)" << "155.9" << "155.89999999990687";
    QTest::newRow("stored r off -1") << "momentpair" << line << "相関係数 r" << "-1" << "-1.000000000001819";
    QTest::newRow("t of a line") << "momentpair" << line << "統計量 t" << "−∞" << "−∞";
    QTest::newRow("p of a line") << "momentpair" << line << "p 値 (両側)" << "0  (p < 0.001)" << "0";
    QTest::newRow("interval of a line") << "momentpair" << line << "95% 信頼区間 下限" << "-1" << "-1";
    // Three pairs leave one degree of freedom, where the two-sided p for a large t is about 2 / (π
    // t): 0.63662 / 5236067.5 = 1.21584e-07. The t itself is the next row's.
    QTest::newRow("tiny p") << "momentpair" << off_line << "p 値 (両側)"
                            << QString::fromUtf8("1.21584\u00a0×\u00a010⁻⁷  (p < 0.001)") << "1.2158356787538952e-07";
    QTest::newRow("large t") << "momentpair" << off_line << "統計量 t"
                             << QString::fromUtf8("5.23607\u00a0×\u00a010⁶") << "5236067.533567057";
    // y falls as x rises, so the ranks run in opposite directions and differ by 4, 2, 0, 2 and 4:
    // S = 16 + 4 + 0 + 4 + 16 = 40.
    QTest::newRow("S counted") << "rankpair" << line << "統計量 S" << "40" << "40";
    QTest::newRow("counted p") << "rankpair" << line << "p 値の求め方" << "正確" << "正確";
    QTest::newRow("t test p") << "momentpair" << line << "p 値の求め方" << "近似" << "近似";
    QTest::newRow("rank method") << "rankpair" << line << "検定の方法"
                                 << "スピアマンの順位相関 ρ、n! 通りの並べ替えをすべて数えた S の分布"
                                 << "スピアマンの順位相関 ρ、n! 通りの並べ替えをすべて数えた S の分布";
    QTest::newRow("moment method") << "momentpair" << line << "検定の方法"
                                   << "ピアソンの積率相関、自由度 n − 2 の t 分布"
                                   << "ピアソンの積率相関、自由度 n − 2 の t 分布";
    QTest::newRow("interval method") << "momentpair" << line << "信頼区間の方法" << "フィッシャーの z 変換"
                                     << "フィッシャーの z 変換";
    // clang-format on
  }
  void pageDigits() {
    QFETCH(QString, program);
    QFETCH(QByteArray, pairs);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    QFETCH(QString, full);
    pairstat::MemoryFileSystem files;
    // The rows of the table give the pairs alone; the two heading lines and the -99 line before
    // and after the pairs are the same for all of them.
    files.Put("data.txt", "h\r\nh\r\n-99\r\n" + pairs.toStdString() + "-99\r\n");
    pairstat::testing_support::QuietCallbacks quiet;
    const bool rank = program == "rankpair";
    const RunResult result = rank ? pairstat::Run(pairstat::kRankpairDeliverable, files, "data.txt", "r.txt", quiet)
                                  : pairstat::Run(pairstat::kMomentpairDeliverable, files, "data.txt", "r.txt", quiet);
    const pairstat::PlotKind kind = rank ? pairstat::PlotKind::kFiveNumberSummary : pairstat::PlotKind::kMoments;
    // Built from the result alone, without form or window, so each row costs one small run in
    // memory.
    const TInferencePage page(kind, result, pairstat::FiguresFor(kind, result));
    int found = 0;
    for (int row = 0; row < page.rowCount(); ++row) {
      if (page.item(row, 0)->text() != label) continue;
      ++found;
      QCOMPARE(page.item(row, 1)->text(), shown);
      QCOMPARE(page.item(row, 1)->toolTip(), full);
    }
    // Without this count a label that isn't on the page would pass, as the loop would compare
    // nothing. It also catches a label that appears twice.
    QCOMPARE(found, 1);
    // The copy carries the full value after a tab, the printout the shown one after two spaces:
    // for the stored minimum 155.89999999990687 against 155.9.
    QVERIFY(page.CopiedText().contains(label + '\t' + full + '\n'));
    QVERIFY(page.PrintedText().contains(label + "  " + shown + '\n'));
  }

  // F1 lists every key the form and the results window bind, the test
  // page's Ctrl+C among them.
  void keyListNamesEveryKey() {
    auto form = ShowForm("momentpair", pairstat::RunMomentpair);
    RealRun(*form, folder_.path(), "nine_ties");
    QTest::keyClick(form->windowHandle(), Qt::Key_T, Qt::ControlModifier);
    TResultWindow* results = Results(*form);
    QVERIFY(results != nullptr);
    const QString list = pairstat::KeyListText();
    QStringList keys;
    // The casts give both pointers one type, which the braced list needs.
    for (QObject* window : {static_cast<QObject*>(form.get()), static_cast<QObject*>(results)}) {
      // A key can be bound by a QShortcut or by an action's shortcut, so both kinds are gathered.
      // Actions without a key are left out, since an empty text would be found in any list.
      for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) keys << shortcut->key().toString();
      for (const QAction* action : window->findChildren<QAction*>()) {
        if (!action->shortcut().isEmpty()) keys << action->shortcut().toString();
      }
    }
    // Shows that the search did gather keys; with an empty list the loop below would pass without
    // checking anything.
    QVERIFY(keys.contains("Ctrl+C"));
    // A key counts as listed where it directly follows an opening bold tag, or where it stands
    // between a space and the next tag. The failure message names the missing key.
    for (const QString& key : keys)
      QVERIFY2(list.contains("<b>" + key) || list.contains(" " + key + "<"), qPrintable(key));
    results->close();
  }

  void plot_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("data");
    // Given in the file's order, not sorted, because the series is compared point by point and
    // must keep that order.
    QTest::addColumn<QList<QPointF>>("pairs");
    // clang-format off
    QTest::newRow("rankpair") << "rankpair" << "rank_small"
                              << QList<QPointF>{{3, 30}, {1, 10}, {4, 20}, {2, 50}, {5, 40}};
    QTest::newRow("momentpair") << "momentpair" << "moment_small" << QList<QPointF>{{1, 2}, {2, 4}, {3, 6}};
    // clang-format on
  }
  void plot() {
    QFETCH(QString, program);
    QFETCH(QString, data);
    QFETCH(QList<QPointF>, pairs);
    auto form = ShowForm(program, program == "rankpair" ? pairstat::RunRankpair : pairstat::RunMomentpair);
    RealRun(*form, folder_.path(), data);
    QTest::keyClick(form->windowHandle(), Qt::Key_G, Qt::ControlModifier);
    TResultWindow* results = Results(*form);
    QVERIFY(results != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(results, kStateWaitMs));
    auto* view = Find<QChartView>(*results, "PlotView");
    QVERIFY(view->isVisible());
    QChart* chart = view->chart();
    auto* points = FindSeries<QScatterSeries>(chart, "Pairs");
    QVERIFY(points != nullptr);
    QCOMPARE(points->points(), pairs);
    QStringList axes;
    for (QAbstractAxis* axis : chart->axes()) axes << axis->titleText();
    // Sorted so that the comparison doesn't depend on the order in which the chart returns its
    // axes. It also proves that there are exactly two.
    axes.sort();
    QCOMPARE(axes, QStringList({"x", "y"}));  // the data file's second heading, "x y"

    if (program == "rankpair") {
      // X = 3, 1, 4, 2, 5 and Y = 30, 10, 20, 50, 40: quartiles interpolated,
      // rs = 3 / 10.
      auto* box_x = FindSeries<QLineSeries>(chart, "BoxX");
      auto* box_y = FindSeries<QLineSeries>(chart, "BoxY");
      QVERIFY(box_x != nullptr && box_y != nullptr);
      // The lower quartile lies three quarters of the way from the first to the second sorted
      // value: 1 + 0.75 = 1.75 for X and 10 + 7.5 = 17.5 for Y. The upper lies a quarter of the
      // way from the fourth to the fifth: 4.25 and 42.5. The extra parentheses keep the macro from
      // splitting its arguments at the commas in the braces.
      QCOMPARE(Coordinates(box_x->points(), true), (std::set<double>{1, 1.75, 3, 4.25, 5}));
      QCOMPARE(Coordinates(box_y->points(), false), (std::set<double>{10, 17.5, 30, 42.5, 50}));
      // Along the axes, clear of the points: X's box below them, Y's left.
      QVERIFY(*Coordinates(box_x->points(), false).rbegin() < 10);
      QVERIFY(*Coordinates(box_y->points(), true).rbegin() < 1);
      auto* coefficient = FindSeries(chart, "Coefficient");
      QVERIFY(coefficient != nullptr);
      // The ranks differ by 0, 0, 2, −3 and 1, squares summing to 14, so rs = 1 − 6 × 14 / (5 ×
      // 24) = 0.3.
      QCOMPARE(coefficient->name(), "順位相関係数 = 0.30000");
      QVERIFY(chart->legend()->markers(coefficient).value(0)->isVisible());
    } else {
      // Y = 2X for X = 1, 2, 3: means 2 and 4, deviations 1 and 2, r = 1.
      auto* mean_x = FindSeries<QLineSeries>(chart, "MeanX");
      auto* mean_y = FindSeries<QLineSeries>(chart, "MeanY");
      QVERIFY(mean_x != nullptr && mean_y != nullptr);
      QCOMPARE(Coordinates(mean_x->points(), true), std::set<double>{2});
      QCOMPARE(Coordinates(mean_y->points(), false), std::set<double>{4});
      auto* band_x = FindSeries<QAreaSeries>(chart, "BandX");
      auto* band_y = FindSeries<QAreaSeries>(chart, "BandY");
      QVERIFY(band_x != nullptr && band_y != nullptr);
      // The mean less and plus one deviation, 2 ∓ 1. The deviation divides by n − 1: for X it is
      // the root of 2 / 2, for Y the root of 8 / 2. X's band spans sideways, so both its edges run
      // from 1 to 3, while Y's has its upper edge at 4 + 2 and its lower at 4 − 2.
      QCOMPARE(Coordinates(band_x->upperSeries()->points(), true), (std::set<double>{1, 3}));
      QCOMPARE(Coordinates(band_x->lowerSeries()->points(), true), (std::set<double>{1, 3}));
      QCOMPARE(Coordinates(band_y->upperSeries()->points(), false), std::set<double>{6});
      QCOMPARE(Coordinates(band_y->lowerSeries()->points(), false), std::set<double>{2});
      auto* fit = FindSeries<QLineSeries>(chart, "Fit");
      QVERIFY(fit != nullptr);
      QCOMPARE(fit->count(), 2);
      const QPointF a = fit->at(0), b = fit->at(1);
      const double slope = (b.y() - a.y()) / (b.x() - a.x());
      QCOMPARE(slope, 2.0);
      // Follows the line from its first end to x = 2, so the check holds wherever the ends are
      // drawn. From an end at (1, 2) it gives 2 + 2 × 1 = 4.
      QCOMPARE(a.y() + slope * (2 - a.x()), 4.0);  // through the means
      QVERIFY(fit->name().endsWith("r = 1.00000"));
    }
    results->close();
  }

  // From the plot's window, through its save dialog or directly.
  void savePlot_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("PNG") << "plot.png" << false;
    QTest::newRow("SVG") << "plot.svg" << false;
    QTest::newRow("PNG by Ctrl+S") << "dialog.png" << true;
    QTest::newRow("SVG by Ctrl+S") << "dialog.svg" << true;
  }
  void savePlot() {
    QFETCH(QString, name);
    QFETCH(bool, dialog);
    auto form = ShowForm("momentpair", pairstat::RunMomentpair);
    RealRun(*form, folder_.path(), "moment_small");
    QTest::keyClick(form->windowHandle(), Qt::Key_G, Qt::ControlModifier);
    TResultWindow* results = Results(*form);
    QVERIFY(results != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(results, kStateWaitMs));
    const QString path = folder_.filePath(name);
    // Removes a file of that name if there is one, so that a save which writes nothing can't pass
    // on old contents.
    QFile::remove(path);
    if (dialog) {
      // Must be in place before the key press, because the dialog is answered while keyClick is
      // still running: its count is compared directly afterwards.
      DialogDriver driver(path);
      QTest::keyClick(results->windowHandle(), Qt::Key_S, Qt::ControlModifier);
      QCOMPARE(driver.dialogs, 1);
      QCOMPARE(driver.name, "SavePlotDialog");
      QCOMPARE(int(driver.mode), int(QFileDialog::AcceptSave));
    } else {
      QVERIFY(results->SavePlot(path));
    }
    // The view's size on screen sets the expected shape for both formats: the PNG scales it to a
    // fixed width, the SVG keeps it as it is. A view of 600 by 400 gives a PNG 1260 high.
    const QSize size = Find(*results, "PlotView")->size();
    if (name.endsWith(".png")) {
      QImageReader reader(path);
      QCOMPARE(reader.format(), "png");
      const QImage image = reader.read();
      // 16 cm at 300 dpi across, in the view's shape, with its resolution kept.
      QCOMPARE(image.size(), QSize(1890, qRound(1890.0 * size.height() / size.width())));
      // 300 dots per inch are 300 / 0.0254 = 11811 per metre, the unit in which PNG stores its
      // resolution.
      QCOMPARE(image.dotsPerMeterX(), 11811);
      // Not one blank colour: the plot is in it.
      QSet<QRgb> colours;
      // Every fourth pixel of every fourth row, one in sixteen, is enough to tell a drawn plot
      // from an empty area.
      for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
      }
      QVERIFY(colours.size() > 10);
    } else {
      const QByteArray svg = ReadAll(path);
      QVERIFY(svg.contains("<svg"));
      // Finding the tag above doesn't prove that the file is whole; the renderer has to parse it
      // as well.
      QSvgRenderer renderer(svg);
      QVERIFY(renderer.isValid());
      QCOMPARE(renderer.viewBox().size(), size);
    }
    results->close();
  }

  // The printout carries the test page's figures under the plot.
  void printsTheTestFigures() {
    auto form = ShowForm("momentpair", pairstat::RunMomentpair);
    RealRun(*form, folder_.path(), "moment_small");
    QTest::keyClick(form->windowHandle(), Qt::Key_G, Qt::ControlModifier);
    TResultWindow* results = Results(*form);
    QVERIFY(results != nullptr);
    const pairstat::PrintedResults printed = results->Printed();
    // Checked first, since two empty texts would also be equal below. The plot page was opened
    // here, so the figures must be ready without a visit to the test page.
    QVERIFY(!printed.figures.isEmpty());
    QCOMPARE(printed.figures, Find<TInferencePage>(*results, "TestTable")->PrintedText());
    QVERIFY(printed.report_text.contains("相関係数"));
    results->close();
  }

  // Ctrl+End and Ctrl+Home go to the report's last and first line.
  void reportEnds() {
    auto form = ShowForm("rankpair", pairstat::RunRankpair);
    RealRun(*form, folder_.path(), "rank_small");
    QTest::keyClick(form->windowHandle(), Qt::Key_R, Qt::ControlModifier);
    TResultWindow* results = Results(*form);
    QVERIFY(results != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(results, kStateWaitMs));
    // Gives the scroll bar somewhere to go. With the whole report in view its value would stay 0
    // and the check after Ctrl+End would fail.
    results->resize(500, 200);  // shorter than the report
    auto* text = Find<QPlainTextEdit>(*results, "ReportText");
    QTRY_COMPARE_WITH_TIMEOUT(FocusName(), "ReportText", kStateWaitMs);
    QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier);
    // Blocks are the report's lines, numbered from 0, so the last is the count less one.
    QCOMPARE(text->textCursor().blockNumber(), text->blockCount() - 1);
    QTRY_VERIFY_WITH_TIMEOUT(text->verticalScrollBar()->value() > 0, kStateWaitMs);
    QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(text->textCursor().position(), 0);
    QCOMPARE(text->verticalScrollBar()->value(), 0);
    results->close();
  }
};

// Supplies main with a QApplication, which widgets need. The generated file is included after it
// because the Q_OBJECT class is defined in this source, and moc's code must see that definition.
QTEST_MAIN(TestResultWindow)
#include "tst_result_window.moc"
