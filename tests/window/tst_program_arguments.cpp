/*
 * Follows command-line arguments into the form's file fields. ParseFileArguments turns the
 * argument list, program name first, into an optional set of file names; FillFileFields puts those
 * names into the form's line edits; TakeInSpreadsheet converts a spreadsheet and enters the data
 * file made from it. Tables of rows drive the tests of the first two steps, and the last test runs
 * all three on a real file in a temporary folder. Forms are built anew inside the tests, so no
 * field text carries over.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include "tests/support/window_support.h"
#include "window/program.h"
#include "window/program_arguments.h"

using pairstat::testing_support::Find;
using pairstat::testing_support::ShowForm;

namespace {

// ShowForm wants a run function; no test here starts a run, so an empty result is enough.
pairstat::RunResult NoRun(const std::string&, const std::string&, pairstat::RunCallbacks&) { return {}; }

}  // namespace

class TestProgramArguments : public QObject {
  Q_OBJECT

 private:
  // A member, so that the folder lasts until the test object goes: QTemporaryDir deletes it on
  // destruction.
  QTemporaryDir config_;

 private slots:
  // Before any settings are read: the user's configuration folder is one
  // of the test's own.
  void initTestCase() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
  }

  // What is handed in lands in the fields; more than two files or an
  // option is refused.
  void parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("report");
    QTest::addColumn<bool>("spreadsheet");
    // clang-format off
    QTest::newRow("none") << QStringList{"rankpair"} << true << "" << "" << false;
    QTest::newRow("data") << QStringList{"rankpair", "sample.txt"} << true << "sample.txt" << "" << false;
    QTest::newRow("data and report") << QStringList{"rankpair", "/d/身長.dat", "r.txt"} << true << "/d/身長.dat"
                                     << "r.txt" << false;
    // The URL is turned into a local path and its escapes are decoded: %20 becomes a space.
    QTest::newRow("file URL") << QStringList{"rankpair", "file:///d/a%20b.txt"} << true << "/d/a b.txt" << "" << false;
    // After the bare -- a leading dash no longer marks an option, so both names count as files.
    QTest::newRow("after --") << QStringList{"rankpair", "--", "-a.txt", "-r"} << true << "-a.txt" << "-r" << false;
    QTest::newRow("CSV") << QStringList{"rankpair", "/d/sheet.CSV"} << true << "/d/sheet.CSV" << "" << true;
    QTest::newRow("TSV") << QStringList{"rankpair", "sheet.tsv", "r.txt"} << true << "sheet.tsv" << "r.txt" << true;
    // In refused rows the last three columns are fillers: parse() returns before comparing them.
    QTest::newRow("three files") << QStringList{"rankpair", "a", "b", "c"} << false << "" << "" << false;
    QTest::newRow("an option") << QStringList{"rankpair", "--help"} << false << "" << "" << false;
    QTest::newRow("an option after a file") << QStringList{"rankpair", "a.txt", "-x"} << false << "" << "" << false;
    // clang-format on
  }
  void parse() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, accepted);
    QFETCH(QString, data);
    QFETCH(QString, report);
    QFETCH(bool, spreadsheet);
    const std::optional<pairstat::FileArguments> files = pairstat::ParseFileArguments(arguments);
    QCOMPARE(files.has_value(), accepted);
    if (!files) return;
    QCOMPARE(files->data, data);
    QCOMPARE(files->report, report);
    QCOMPARE(files->spreadsheet, spreadsheet);
  }

  // The fields take the files; one not handed in keeps its text, and the
  // focus stays in the first field.
  void fillsTheFields_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("report");
    // clang-format off
    QTest::newRow("both") << QStringList{"momentpair", "in.dat", "out.txt"} << "in.dat" << "out.txt";
    QTest::newRow("data only") << QStringList{"momentpair", "in.dat"} << "in.dat" << "";
    QTest::newRow("none") << QStringList{"momentpair"} << "" << "";
    // The spreadsheet's own name stays out of the data field, which waits for the converted file;
    // the report name goes in as usual.
    QTest::newRow("spreadsheet, for the import") << QStringList{"momentpair", "book.csv", "out.txt"} << ""
                                                 << "out.txt";
    // clang-format on
  }
  void fillsTheFields() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, data);
    QFETCH(QString, report);
    auto form = ShowForm("momentpair", NoRun);
    // The optional is dereferenced unchecked, so rows of this table must hold arguments the parser
    // accepts.
    pairstat::FillFileFields(*form, *pairstat::ParseFileArguments(arguments));
    QCOMPARE(Find<QLineEdit>(*form, "InFileNmEdit")->text(), data);
    QCOMPARE(Find<QLineEdit>(*form, "OutFileNmEdit")->text(), report);
    QCOMPARE(pairstat::testing_support::FocusName(), "InFileNmEdit");
  }

  // A spreadsheet handed in is taken in: the data file beside it, its path
  // in the field; any other file is left to the fields.
  void takesInASpreadsheet() {
    QTemporaryDir folder;
    const QString csv = folder.filePath("book.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("height,weight\r\n162.5,55.2\r\n170.1,63.8\r\n");
    // Closing flushes the buffered text to disk, so that the import finds all the rows.
    file.close();
    auto form = ShowForm("rankpair", NoRun);
    const pairstat::FileArguments files = *pairstat::ParseFileArguments({"rankpair", csv});
    pairstat::FillFileFields(*form, files);
    pairstat::TakeInSpreadsheet(*form, files);
    const QString data = folder.filePath("book.txt");
    QCOMPARE(Find<QLineEdit>(*form, "InFileNmEdit")->text(), data);
    QFile written(data);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // One value from the first row's first column and one from the last row's second: together
    // they show that both rows and both columns came through.
    QVERIFY2(bytes.contains("162.5") && bytes.contains("63.8"), bytes.constData());

    // The .txt file just written is no spreadsheet. FillFileFields is left out here, so an empty
    // field shows that TakeInSpreadsheet itself entered nothing.
    auto other = ShowForm("rankpair", NoRun);
    pairstat::TakeInSpreadsheet(*other, *pairstat::ParseFileArguments({"rankpair", data}));
    QCOMPARE(Find<QLineEdit>(*other, "InFileNmEdit")->text(), "");
  }
};

QTEST_MAIN(TestProgramArguments)
#include "tst_program_arguments.moc"
