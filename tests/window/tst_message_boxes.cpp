#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

#include "core/run_failure.h"
#include "tests/support/window_support.h"
#include "window/message_boxes.h"

using pairstat::FailureKind;
using pairstat::FileNote;
using pairstat::RunFailure;
using pairstat::testing_support::kStateWaitMs;

class TestMessageBoxes : public QObject {
  Q_OBJECT

 private slots:
  void init() { QCoreApplication::setApplicationName("Rankpair"); }

  // A short message under a long title: the box still shows its caption
  // whole, also where an informative text lays the box out anew.
  void errorBoxFitsCaption_data() {
    QTest::addColumn<bool>("detailed");
    QTest::newRow("without a detail") << false;
    QTest::newRow("with a short detail") << true;
  }
  void errorBoxFitsCaption() {
    QFETCH(bool, detailed);
    QCoreApplication::setApplicationName("Averyveryverylongprogramname");
    const RunFailure failure = detailed ? RunFailure(FailureKind::kRange, FileNote{.file = "d", .line = 1, .text = "x"})
                                        : RunFailure(FailureKind::kFile, pairstat::file_code::kNotFound);
    const auto box = pairstat::FailureBox(failure, nullptr);
    QCOMPARE(box->informativeText().isEmpty(), !detailed);
    box->show();  // lays the box out, as its exec does
    const int width = box->width();
    const int caption = box->fontMetrics().horizontalAdvance(box->windowTitle());
    box->close();
    QVERIFY2(width >= caption + 100, qPrintable(QString("box %1, caption %2").arg(width).arg(caption)));
  }

  // The warning box: one line a warning, in their order, captioned with
  // the program's title.
  void warningBoxListsEachWarning() {
    const std::vector<FileNote> warnings = {{.file = "a.txt", .line = 5, .text = "後の 2 組は使われていません"},
                                            {.file = "a.txt", .line = 9, .text = "次"}};
    const auto box = pairstat::WarningBox(warnings, nullptr);
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->windowTitle(), "Rankpair");
    QCOMPARE(box->text(), "a.txt:5: 警告: 後の 2 組は使われていません\na.txt:9: 警告: 次");
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(box->informativeText().isEmpty());
  }

  // While a box is up, the program's other windows take no click.
  void boxBlocksTheOtherWindows() {
    QPushButton behind("behind");
    behind.show();
    QVERIFY(QTest::qWaitForWindowExposed(&behind, kStateWaitMs));
    QSignalSpy clicks(&behind, &QPushButton::clicked);
    QTest::mouseClick(behind.windowHandle(), Qt::LeftButton, {}, behind.rect().center());
    QCOMPARE(clicks.count(), 1);  // the click reaches it without a box
    const auto box = pairstat::ProgramBox(QMessageBox::Question, "?", QMessageBox::Yes | QMessageBox::No, nullptr);
    QCOMPARE(box->windowModality(), Qt::ApplicationModal);
    box->show();
    QTest::mouseClick(behind.windowHandle(), Qt::LeftButton, {}, behind.rect().center());
    box->close();
    QCOMPARE(clicks.count(), 1);
  }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_message_boxes.moc"
