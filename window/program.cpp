/*
 * Sets what the window programs share in identity and look: title, icon, fonts, Japanese toolkit
 * texts, the key list and where a window is placed. The functions stand alone, except that
 * IdentifyProgram builds on ProgramTitle and ProgramIcon. Several of them change or read
 * application-wide state, so the application object has to exist before the fonts, the icon and
 * the translation are asked for.
 */
#include "window/program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include "share/icons/momentpair.xpm"
#include "share/icons/rankpair.xpm"

namespace pairstat {

QString ProgramTitle(const QString& executable_path) {
  // The folder goes first, since its name may hold a "." too: searched whole,
  // "/opt/v1.2/MOMENTPAIR.EXE" would end at "/opt/v1". Without a "/", lastIndexOf gives -1 and the
  // name starts at 0.
  const QString file_name = executable_path.mid(executable_path.lastIndexOf(u'/') + 1);
  const QString title = file_name.left(file_name.indexOf(u'.'));  // left(-1) keeps a name without "."
  return title.left(1) + title.mid(1).toLower();
}

QIcon ProgramIcon(WindowProgram program) {
  return QIcon(QPixmap(program == WindowProgram::kRankpair ? rankpair_xpm : momentpair_xpm));
}

void IdentifyProgram(WindowProgram program) {
  QApplication::setApplicationName(ProgramTitle(QApplication::applicationFilePath()));
  QApplication::setDesktopFileName(program == WindowProgram::kRankpair ? "rankpair" : "momentpair");
  QApplication::setWindowIcon(ProgramIcon(program));
}

QFont WindowFont() {
  QFont font;
  font.setFamilies({"IPAGothic", "IPAexGothic", "Noto Sans CJK JP", "VL Gothic"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  return font;
}

QFont FixedWidthFont() {
  // IPAGothic gives every half-width character one cell and every full-width
  // one two, as the report's columns assume.
  QFont font;
  font.setFamilies({"IPAGothic", "Noto Sans Mono CJK JP", "VL Gothic"});
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  // 16 pixels: at 13 and 14 the face's "." sits so close to its "," that
  // "155.90" reads as "155,90". Even, so that a full-width character is
  // exactly two cells.
  font.setPixelSize(16);
  font.setStyleStrategy(QFont::ForceOutline);
  return font;
}

QFont PlotFont(int pixel_size) {
  QFont font;
  // The order counts: characters the first face lacks come from the next ones, and JapaneseFace
  // goes by the faces after the Latin one.
  font.setFamilies({"DejaVu Sans", "IPAGothic", "IPAexGothic", "Noto Sans CJK JP", "VL Gothic"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixel_size);
  font.setStyleStrategy(QFont::ForceOutline);
  return font;
}

std::unique_ptr<QTemporaryDir> KeepNoSettings() {
  auto folder = std::make_unique<QTemporaryDir>();
  // Without a folder the settings paths stay as they were; the caller can tell by isValid() on the
  // returned object.
  if (folder->isValid()) {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, folder->path());
    }
  }
  return folder;
}

QString KeyListText() {
  struct Key {
    const char* keys;
    const char* what;
  };
  static constexpr Key kKeys[] = {
      {"Tab / Shift+Tab", "次の / 前の欄とボタンへ"},
      {"Enter / Space", "フォーカスのあるボタンを押す"},
      {"← → ↑ ↓", "ボタンの間を移る"},
      {"Ctrl+O", "欄のファイルを選ぶ (参照...)"},
      {"Ctrl+R", "計算の後、レポートを表示"},
      {"Ctrl+G", "計算の後、散布図を表示"},
      {"Ctrl+T", "計算の後、検定を表示"},
      {"Ctrl+I", "入力ファイルの欄で、CSV を取り込む"},
      {"Ctrl+C", "結果のウィンドウで、検定の全行 (項目と値) を、レポートでは選んだ部分をコピー"},
      {"Ctrl+A", "結果のウィンドウで、レポートをすべて選ぶ"},
      {"Ctrl+S", "結果のウィンドウで、散布図を画像に保存"},
      {"Ctrl+P", "結果のウィンドウで、レポートと散布図を印刷"},
      {"Ctrl+Home / Ctrl+End", "レポートの先頭 / 末尾へ"},
      {"Esc", "結果のウィンドウを閉じる"},
      {"F1", "このキー一覧"},
  };
  QString rows;
  for (const Key& key : kKeys) {
    // The two-argument arg() fills both places in one pass, so a "%2" inside a key's text would
    // not be filled in as well.
    rows += QString("<tr><td><b>%1</b></td><td>%2</td></tr>")
                .arg(QString::fromUtf8(key.keys).toHtmlEscaped(), QString::fromUtf8(key.what).toHtmlEscaped());
  }
  return "<p>キー操作</p><table cellspacing=\"4\">" + rows + "</table>";
}

bool LoadToolkitTranslation() {
  // Set only on success: a later call then returns at once instead of installing a second
  // translator, and after a failure it tries again.
  static QTranslator* translator = nullptr;
  if (translator != nullptr) return true;
  auto* loaded = new QTranslator(QCoreApplication::instance());
  if (!loaded->load("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete loaded;
    return false;
  }
  QCoreApplication::installTranslator(loaded);
  translator = loaded;
  return true;
}

QPoint FittedPlace(const QRect& frame, const QRect& available) {
  QPoint place = frame.topLeft();
  // right() is left + width - 1, hence the + 1. In y, 300 high at 106 has its bottom at 405, past
  // 399, and moves to 399 + 1 - 300 = 100.
  if (frame.right() > available.right()) place.setX(available.right() + 1 - frame.width());
  if (frame.bottom() > available.bottom()) place.setY(available.bottom() + 1 - frame.height());
  // Last, so that the left and top edges win: 700 wide on 640 comes out at x = -60 above and goes
  // back to 0.
  place.setX(qMax(place.x(), available.left()));
  place.setY(qMax(place.y(), available.top()));
  return place;
}

}  // namespace pairstat
