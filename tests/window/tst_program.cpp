#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "window/program.h"

// What makes a window program itself, apart from its window: its title and
// icon, where a window goes on a small screen, and the settings it keeps
// nowhere.
class TestProgram : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir config_;

 private slots:
  // Before any settings are read: the user's configuration folder is one
  // of the test's own.
  void initTestCase() {
    QVERIFY(config_.isValid());
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
  }

  void programTitle_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    // clang-format off
    QTest::newRow("plain name") << "/usr/bin/rankpair" << "rankpair";
    QTest::newRow("first keeps its case, the rest lower") << "/opt/MomentPair" << "Momentpair";
    QTest::newRow("from the first dot on") << "/opt/RANKPAIR.EXE.old" << "Rankpair";
    QTest::newRow("dots in the folder") << "/opt/v1.2/rankpair" << "rankpair";
    QTest::newRow("no folder") << "Rank.exe" << "Rank";
    QTest::newRow("non-ASCII") << "/x/ÄBC.bin" << "Äbc";
    QTest::newRow("name starting with a dot") << "/x/.hidden" << "";
    // clang-format on
  }
  void programTitle() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(pairstat::ProgramTitle(path), title);
  }

  // Each program carries its own 32 × 32 icon of at most 16 colours.
  void programIcons() {
    QList<QImage> icons;
    for (const auto program : {pairstat::WindowProgram::kRankpair, pairstat::WindowProgram::kMomentpair}) {
      const QIcon icon = pairstat::ProgramIcon(program);
      QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
      const QImage picture = icon.pixmap(32, 32).toImage();
      QSet<QRgb> colours;
      for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) colours.insert(picture.pixel(x, y));
      }
      QVERIFY2(colours.size() <= 16, qPrintable(QString("%1 colours").arg(colours.size())));
      icons.append(picture);
    }
    QVERIFY(icons[0] != icons[1]);
  }

  void fittedPlace_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");
    const QRect form(200, 106, 435, 300);
    // clang-format off
    QTest::newRow("fits") << form << QRect(0, 0, 1280, 800) << QPoint(200, 106);
    QTest::newRow("2x on 1280 x 800") << form << QRect(0, 0, 640, 400) << QPoint(200, 100);
    QTest::newRow("2x with a panel below") << form << QRect(0, 0, 640, 376) << QPoint(200, 76);
    QTest::newRow("narrow") << form << QRect(0, 0, 600, 800) << QPoint(165, 106);
    QTest::newRow("larger than the area") << form << QRect(0, 24, 400, 280) << QPoint(0, 24);
    QTest::newRow("second screen to the right") << QRect(1500, 106, 435, 300) << QRect(1280, 0, 1280, 1024)
                                                << QPoint(1500, 106);
    // clang-format on
  }
  void fittedPlace() {
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(pairstat::FittedPlace(frame, available), place);
  }

  // What a file dialog remembers goes into a folder of the run, removed at
  // its end, and nothing into the user's configuration.
  void keepsNoSettings() {
    std::unique_ptr<QTemporaryDir> kept = pairstat::KeepNoSettings();
    QVERIFY(kept->isValid());
    const QString kept_path = kept->path();
    {
      QFileDialog dialog(nullptr, "t");
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      dialog.setDirectory(QDir::tempPath());
      QTimer::singleShot(0, &dialog, &QDialog::reject);
      dialog.exec();
    }
    const auto files = [](const QString& folder) {
      QStringList found;
      QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) found << it.next();
      return found;
    };
    QVERIFY2(!files(kept_path).isEmpty(), "the dialog remembered nothing: the check would prove nothing");
    QCOMPARE(files(config_.path()), QStringList());
    kept.reset();
    QVERIFY(!QDir(kept_path).exists());
  }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
