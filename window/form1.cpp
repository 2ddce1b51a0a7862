#include "window/form1.h"

#include <new>

#include <QApplication>
#include <QCompleter>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "window/program.h"

namespace {

// The window's font: a Japanese gothic face at 13 pixels.
QFont WindowFont() {
  QFont font;
  font.setFamilies({"IPAGothic", "IPAexGothic", "Noto Sans CJK JP", "VL Gothic"});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  return font;
}

template <class Control>
Control* Place(Control* control, const char* name, const QRect& place) {
  control->setObjectName(name);
  control->setGeometry(place);
  return control;
}

// The local path of the first file in a drop, or an empty text.
QString DroppedPath(const QMimeData* mime) {
  if (!mime->hasUrls() || mime->urls().isEmpty()) return {};
  return mime->urls().first().toLocalFile();
}

}  // namespace

TForm1::TForm1(const TForm1Layout& layout, pairstat::RunFunction run) : run_(run) {
  setObjectName("Form1");
  setWindowTitle("Form1");
  setFont(WindowFont());
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  move(kOuterPlace);  // before the window exists, a move places its frame
  resize(kOuterSize);

  // The controls sit at fixed places on a canvas that scrolls when the
  // window is smaller than they need.
  scroll_area_ = new QScrollArea(this);
  scroll_area_->setFrameShape(QFrame::NoFrame);
  scroll_area_->setFocusPolicy(Qt::NoFocus);
  scroll_area_->installEventFilter(this);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->setSizeConstraint(QLayout::SetNoConstraint);  // the window may be made as small as wished
  frame->addWidget(scroll_area_);
  auto* canvas = new QWidget;

  QPalette black = face;
  black.setColor(QPalette::WindowText, Qt::black);
  black.setColor(QPalette::ButtonText, Qt::black);
  InFileName = Place(new QLabel("入力ファイル", canvas), "InFileName", layout.InFileName);
  OutFileName = Place(new QLabel("出力ファイル", canvas), "OutFileName", layout.OutFileName);
  MsgLabel = Place(new QLabel("ファイル名を設定して下さい", canvas), "MsgLabel", layout.MsgLabel);
  InFileNmEdit = Place(new QLineEdit(canvas), "InFileNmEdit", layout.InFileNmEdit);
  OutFileNmEdit = Place(new QLineEdit(canvas), "OutFileNmEdit", layout.OutFileNmEdit);
  OKButton = Place(new QPushButton("OK", canvas), "OKButton", layout.OKButton);
  ExitButton = Place(new QPushButton("Exit", canvas), "ExitButton", layout.ExitButton);
  for (QLabel* label : {InFileName, OutFileName, MsgLabel}) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  for (QWidget* control : std::initializer_list<QWidget*>{InFileName, OutFileName, OKButton, ExitButton}) {
    control->setPalette(black);
  }

  auto* names = new QFileSystemModel(this);
  names->setRootPath(QString());
  for (QLineEdit* edit : {InFileNmEdit, OutFileNmEdit}) {
    edit->setCompleter(new QCompleter(names, edit));
    edit->installEventFilter(this);
  }
  for (QPushButton* button : {OKButton, ExitButton}) {
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(this);
  }
  connect(OKButton, &QPushButton::clicked, this, &TForm1::OKButtonClick);
  connect(ExitButton, &QPushButton::clicked, this, &TForm1::ExitButtonClick);
  setTabOrder(InFileNmEdit, OutFileNmEdit);
  setTabOrder(OutFileNmEdit, OKButton);
  setTabOrder(OKButton, ExitButton);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && scroll_area_->widget()->isAncestorOf(now)) scroll_area_->ensureWidgetVisible(now, 0, 0);
  });

  QRect extent;
  for (const QRect& place : {layout.InFileName, layout.OutFileName, layout.MsgLabel, layout.InFileNmEdit,
                             layout.OutFileNmEdit, layout.OKButton, layout.ExitButton}) {
    extent |= place;
  }
  canvas->setFixedSize(extent.right() + 1, extent.bottom() + 1);
  scroll_area_->setWidget(canvas);
  InFileNmEdit->setFocus();
}

void TForm1::OKButtonClick() {
  try {
    run_(InFileNmEdit->text().toStdString(), OutFileNmEdit->text().toStdString(), *this);
  } catch (const pairstat::RunFailure& failure) {
    ShowFailure(failure);
  } catch (const std::bad_alloc&) {
    ShowFailure(pairstat::RunFailure(pairstat::FailureKind::kOutOfMemory));
  }
}

void TForm1::ExitButtonClick() { close(); }

void TForm1::ShowStatus(std::string_view text, bool at_once) {
  MsgLabel->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  if (at_once) repaint();
}

void TForm1::FocusExit() { ExitButton->setFocus(); }

void TForm1::ShowFailure(const pairstat::RunFailure& failure) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                  QString::fromStdString(pairstat::DisplayedMessage(failure.message())), QMessageBox::Ok, this);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
  // Not every platform hands activation back to the window the box covered
  // (X without a window manager does not); its focus widget is kept anyway.
  activateWindow();
}

bool TForm1::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (!frame_fitted_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) FitFrame();
  return handled;
}

void TForm1::FitFrame() {
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  if (frame.isNull()) return;  // no frame yet, or no window manager to add one
  frame_fitted_ = true;
  // A size asked for at start (such as by -geometry) or a maximised start is left alone.
  if (windowState() == Qt::WindowNoState && size() == kOuterSize) resize(kOuterSize.shrunkBy(frame));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == OKButton || watched == ExitButton) && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        static_cast<QPushButton*>(watched)->click();
        return true;
      case Qt::Key_Right:
      case Qt::Key_Down:
        focusNextPrevChild(true);
        return true;
      case Qt::Key_Left:
      case Qt::Key_Up:
        focusNextPrevChild(false);
        return true;
      default:
        return false;
    }
  }
  if ((watched == InFileNmEdit || watched == OutFileNmEdit) &&
      (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)) {
    auto* drop = static_cast<QDropEvent*>(event);
    const QString path = DroppedPath(drop->mimeData());
    if (path.isEmpty()) return false;  // a text drop stays the field's own business
    if (event->type() == QEvent::Drop) static_cast<QLineEdit*>(watched)->setText(path);
    drop->acceptProposedAction();
    return true;
  }
  // Keys that the controls leave unused must not scroll the canvas.
  if (watched == scroll_area_ && event->type() == QEvent::KeyPress) return true;
  return QWidget::eventFilter(watched, event);
}
