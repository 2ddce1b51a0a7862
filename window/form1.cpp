#include "window/form1.h"

#include <cstdint>
#include <new>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "core/csv_import.h"
#include "core/file_access.h"
#include "window/message_boxes.h"
#include "window/program.h"
#include "window/result_window.h"

namespace {

using pairstat::WindowFont;

// Completes absolute paths and paths relative to the working folder (as it
// is when the text is typed); a relative text is completed as relative.
class FileNameCompleter : public QCompleter {
 public:
  FileNameCompleter(QFileSystemModel* model, QObject* parent) : QCompleter(model, parent), names_(model) {
    // A folder is listed in the background; the toolkit completes again once
    // it is there only for an absolute text, so a relative one is seen to here.
    connect(model, &QFileSystemModel::directoryLoaded, this, [this](const QString& folder) {
      const QString prefix = completionPrefix();
      if (prefix.isEmpty() || !QDir::isRelativePath(prefix) || widget() == nullptr || !widget()->hasFocus()) return;
      if (!popup()->isVisible() && Absolute(prefix).startsWith(folder)) complete();
    });
  }

  QStringList splitPath(const QString& path) const override {
    if (path.isEmpty() || !QDir::isRelativePath(path)) return QCompleter::splitPath(path);
    // As typed from the root, the folders on the way are listed one by one;
    // here they are made known at once, up to the folder being completed.
    const QString absolute = Absolute(path);
    (void)names_->index(absolute.left(absolute.lastIndexOf(u'/') + 1));
    return QCompleter::splitPath(absolute);
  }

  QString pathFromIndex(const QModelIndex& index) const override {
    QString path = QCompleter::pathFromIndex(index);
    if (!QDir::isRelativePath(completionPrefix()) || completionPrefix().isEmpty()) return path;
    const QString folder = WorkingFolder();
    return path.startsWith(folder) ? path.mid(folder.size()) : path;
  }

 private:
  // The working folder as it is now, ending in "/".
  static QString WorkingFolder() {
    const QString base = QDir::currentPath();
    return base.endsWith(u'/') ? base : base + u'/';
  }
  static QString Absolute(const QString& path) {
    if (path.isEmpty() || !QDir::isRelativePath(path)) return path;
    return WorkingFolder() + path;
  }

  QFileSystemModel* names_;
};

template <class Control>
Control* Place(Control* control, const char* name, const QRect& place) {
  control->setObjectName(name);
  control->setGeometry(place);
  return control;
}

// An action of `field` with its own key there; the field's menu offers it.
QAction* FieldAction(QLineEdit* field, const QString& text, const char* name, const QKeySequence& key) {
  auto* action = new QAction(text, field);
  action->setObjectName(name);
  action->setShortcut(key);
  action->setShortcutContext(Qt::WidgetShortcut);
  field->addAction(action);
  return action;
}

// The local path of the first file in a drop, or an empty text.
QString DroppedPath(const QMimeData* mime) {
  if (!mime->hasUrls() || mime->urls().isEmpty()) return {};
  return mime->urls().first().toLocalFile();
}

// Runs `step`, and returns the failure that ended it, or nothing.
template <class Step>
std::optional<pairstat::RunFailure> FailureOf(Step&& step) {
  try {
    step();
  } catch (const pairstat::RunFailure& failure) {
    return failure;
  } catch (const std::bad_alloc&) {
    return pairstat::RunFailure(pairstat::FailureKind::kOutOfMemory);
  }
  return std::nullopt;
}

}  // namespace

TForm1::TForm1(const TForm1Layout& layout, pairstat::RunFunction run) : run_(run), plot_kind_(layout.plot) {
  SetUpFrame();
  QWidget* canvas = BuildCanvas();
  BuildControls(layout, canvas);
  DescribeControls();
  WireFields();
  WireButtons();
  WireShortcuts();
  ShowCanvas(layout, canvas);
  InFileNmEdit->setFocus();
}

void TForm1::SetUpFrame() {
  setObjectName("Form1");
  setWindowTitle("Form1");
  setFont(WindowFont());
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  // Before the window exists, a move places its frame; on a screen too small
  // for the place (a large scale factor) it goes just far enough to fit.
  move(pairstat::FittedPlace(QRect(kOuterPlace, kOuterSize), screen()->availableGeometry()));
  resize(kOuterSize);
}

// The controls sit at fixed places on a canvas that scrolls when the window
// is smaller than they need.
QWidget* TForm1::BuildCanvas() {
  scroll_area_ = new QScrollArea(this);
  scroll_area_->setFrameShape(QFrame::NoFrame);
  scroll_area_->setFocusPolicy(Qt::NoFocus);
  scroll_area_->installEventFilter(this);
  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  frame->setSizeConstraint(QLayout::SetNoConstraint);  // the window may be made as small as wished
  frame->addWidget(scroll_area_);
  return new QWidget;
}

void TForm1::BuildControls(const TForm1Layout& layout, QWidget* canvas) {
  InFileName = Place(new QLabel("入力ファイル", canvas), "InFileName", layout.InFileName);
  OutFileName = Place(new QLabel("出力ファイル", canvas), "OutFileName", layout.OutFileName);
  MsgLabel = Place(new QLabel("ファイル名を設定して下さい", canvas), "MsgLabel", layout.MsgLabel);
  InFileNmEdit = Place(new QLineEdit(canvas), "InFileNmEdit", layout.InFileNmEdit);
  OutFileNmEdit = Place(new QLineEdit(canvas), "OutFileNmEdit", layout.OutFileNmEdit);
  OKButton = Place(new QPushButton("OK", canvas), "OKButton", layout.OKButton);
  ExitButton = Place(new QPushButton("Exit", canvas), "ExitButton", layout.ExitButton);
  for (QLabel* label : {InFileName, OutFileName, MsgLabel}) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette black = palette();
  black.setColor(QPalette::WindowText, Qt::black);
  black.setColor(QPalette::ButtonText, Qt::black);
  for (QWidget* control : std::initializer_list<QWidget*>{InFileName, OutFileName, OKButton, ExitButton}) {
    control->setPalette(black);
  }
}

void TForm1::DescribeControls() {
  // Each field is named by its label, for assistive technology too.
  InFileName->setBuddy(InFileNmEdit);
  OutFileName->setBuddy(OutFileNmEdit);
  InFileNmEdit->setAccessibleName(InFileName->text());
  OutFileNmEdit->setAccessibleName(OutFileName->text());
  OKButton->setAccessibleName(OKButton->text());
  ExitButton->setAccessibleName(ExitButton->text());
  MsgLabel->setAccessibleDescription("状態");
  // What each control does and its keys, without the README.
  InFileNmEdit->setToolTip("データファイルのパス (Ctrl+O: 参照...)");
  OutFileNmEdit->setToolTip(
      "レポートを書くファイルのパス (Ctrl+O: 参照...、計算の後 Ctrl+R: 結果を表示、"
      "Ctrl+G: 散布図を表示、Ctrl+T: 検定を表示)");
  OKButton->setToolTip("計算してレポートを書きます (Enter または Space)");
  ExitButton->setToolTip("終了します (Enter または Space)");
}

// Completion, drops and the context menu; Ctrl+O (参照...) in either field,
// Ctrl+I (CSV を取り込む...) in the data field.
void TForm1::WireFields() {
  auto* names = new QFileSystemModel(this);
  names->setRootPath(QString());
  for (QLineEdit* edit : {InFileNmEdit, OutFileNmEdit}) {
    auto* completer = new FileNameCompleter(names, edit);
    completer->popup()->setFont(WindowFont());
    edit->setCompleter(completer);
    edit->installEventFilter(this);
    completer->popup()->installEventFilter(this);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QLineEdit::customContextMenuRequested, this,
            [this, edit](const QPoint& at) { ShowFieldMenu(edit, at); });
  }
  browse_in_ = FieldAction(InFileNmEdit, "参照...", "InFileNmEditBrowse", Qt::CTRL | Qt::Key_O);
  browse_out_ = FieldAction(OutFileNmEdit, "参照...", "OutFileNmEditBrowse", Qt::CTRL | Qt::Key_O);
  for (QAction* browse : {browse_in_, browse_out_}) {
    auto* field = static_cast<QLineEdit*>(browse->parent());
    connect(browse, &QAction::triggered, this, [this, field] { BrowseClick(field); });
  }
  import_csv_ = FieldAction(InFileNmEdit, "CSV を取り込む...", "ImportCsvAction", Qt::CTRL | Qt::Key_I);
  connect(import_csv_, &QAction::triggered, this, &TForm1::ImportCsvClick);
}

// Neither button is the default; on either, Enter clicks it and the arrow
// keys move the focus (eventFilter).
void TForm1::WireButtons() {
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
}

void TForm1::WireShortcuts() {
  const struct {
    QKeySequence key;
    void (TForm1::*click)();
  } keys[] = {
      {QKeySequence(Qt::Key_F1), &TForm1::ShowKeysClick},
      {QKeySequence(Qt::CTRL | Qt::Key_R), &TForm1::ShowReportClick},
      {QKeySequence(Qt::CTRL | Qt::Key_G), &TForm1::ShowPlotClick},
      {QKeySequence(Qt::CTRL | Qt::Key_T), &TForm1::ShowTestClick},
  };
  for (const auto& [key, click] : keys) connect(new QShortcut(key, this), &QShortcut::activated, this, click);
}

// The canvas as large as the controls' places reach; the focus brings its
// control into view.
void TForm1::ShowCanvas(const TForm1Layout& layout, QWidget* canvas) {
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
}

std::optional<pairstat::RunFailure> TForm1::Run() {
  // What an earlier run left on show goes with the new run.
  if (results_ != nullptr) results_->close();
  last_result_.reset();
  const QString report = OutFileNmEdit->text();
  run_clock_.start();
  std::optional<pairstat::RunFailure> failure =
      FailureOf([&] { last_result_ = run_(InFileNmEdit->text().toStdString(), report.toStdString(), *this); });
  run_clock_.invalidate();
  if (progress_ != nullptr) {
    delete progress_;
    activateWindow();
  }
  if (!failure) last_report_ = report;
  return failure;
}

bool TForm1::GoOn(std::uint64_t bytes_read) {
  if (!run_clock_.isValid()) return true;
  if (progress_ == nullptr) {
    if (run_clock_.elapsed() < kProgressAfter) return true;
    progress_ = new QProgressDialog("データファイルを読んでいます", "取りやめる", 0, 0, this);
    progress_->setObjectName("ReadProgress");
    progress_->setWindowTitle(QCoreApplication::applicationName());
    progress_->setFont(WindowFont());
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->setMinimumDuration(0);
    progress_->show();
  }
  progress_->setLabelText(QString("データファイルを読んでいます (%1 バイト)").arg(bytes_read));
  QCoreApplication::processEvents();
  // Esc closes the box as a dialog's rejection, without the cancel button.
  return !progress_->wasCanceled() && progress_->isVisible();
}

void TForm1::OKButtonClick() {
  if (const std::optional<pairstat::RunFailure> failure = Run()) {
    // A run the user left needs no box to say so.
    if (failure->kind() == pairstat::FailureKind::kFile && failure->code() == pairstat::file_code::kCancelled) return;
    ShowFailure(*failure);
  } else if (!last_result_->warnings.empty()) {
    ShowBox(*pairstat::WarningBox(last_result_->warnings, this));
  }
}

void TForm1::BrowseClick(QLineEdit* field) {
  const bool for_data = field == InFileNmEdit;
  QFileDialog dialog(this, for_data ? InFileName->text() : OutFileName->text());
  dialog.setObjectName("FileDialog");
  // The toolkit's own dialog: Japanese through its translation, in the
  // window's font, the same on every desktop.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFont(WindowFont());
  if (for_data) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({"データファイル (*.txt *.dat)", "CSV (*.csv *.tsv)", "すべてのファイル (*)"});
  } else {
    // A run replaces its report; the dialog asks nothing about that.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({"レポート (*.txt)", "すべてのファイル (*)"});
  }
  StartDialogAt(dialog, field);
  // Wide enough for the names, sizes and dates of its list.
  dialog.resize(dialog.sizeHint().expandedTo(QSize(820, 480)));
  if (auto* list = dialog.findChild<QTreeView*>("treeView")) list->header()->resizeSection(0, 380);
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  if (chosen) field->setText(dialog.selectedFiles().first());
  activateWindow();
  field->setFocus();
}

void TForm1::StartDialogAt(QFileDialog& dialog, const QLineEdit* field) {
  // The folder of the field's path; for an empty field that of the other
  // field, where the report is offered a name after the data file.
  const bool for_data = field == InFileNmEdit;
  const QLineEdit* other = for_data ? OutFileNmEdit : InFileNmEdit;
  const QFileInfo typed(field->text());
  const QFileInfo beside(other->text());
  if (!field->text().isEmpty() && typed.absoluteDir().exists()) {
    dialog.setDirectory(typed.absolutePath());
    if (!typed.isDir()) {
      dialog.selectFile(typed.fileName());
      // The filter that shows the file typed, so that it is seen selected.
      const QString ending = typed.suffix().toLower();
      if (for_data && (ending == "csv" || ending == "tsv")) dialog.selectNameFilter("CSV (*.csv *.tsv)");
      if ((for_data && ending != "txt" && ending != "dat" && ending != "csv" && ending != "tsv") ||
          (!for_data && ending != "txt")) {
        dialog.selectNameFilter("すべてのファイル (*)");
      }
    }
  } else if (!other->text().isEmpty() && beside.absoluteDir().exists()) {
    dialog.setDirectory(beside.absolutePath());
    if (!for_data && !beside.isDir()) dialog.selectFile(beside.completeBaseName() + "-report.txt");
  } else {
    dialog.setDirectory(QDir::currentPath());
  }
}

bool TForm1::ReportAvailable() const {
  if (!last_result_ || OutFileNmEdit->text() != last_report_) return false;
  const QFileInfo report(last_report_);
  return report.isFile() && report.isReadable();
}

void TForm1::ShowReportClick() {
  if (ReportAvailable()) ShowResults(TResultWindow::kReportPage);
}

void TForm1::ShowPlotClick() {
  if (last_result_) ShowResults(TResultWindow::kPlotPage);
}

void TForm1::ShowTestClick() {
  if (last_result_) ShowResults(TResultWindow::kTestPage);
}

void TForm1::ShowResults(int page) {
  if (results_ == nullptr) {
    results_ = new TResultWindow(this, last_report_, plot_kind_, *last_result_);
  }
  results_->ShowPage(static_cast<TResultWindow::Page>(page));
  results_->show();
  results_->raise();
  results_->activateWindow();
}

void TForm1::ShowFieldMenu(QLineEdit* field, const QPoint& at) {
  QMenu* menu = field->createStandardContextMenu();
  menu->setObjectName(field->objectName() + "Menu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setFont(WindowFont());
  menu->addSeparator();
  menu->addAction(field == InFileNmEdit ? browse_in_ : browse_out_);
  if (field == InFileNmEdit) menu->addAction(import_csv_);
  if (field == OutFileNmEdit) {
    QAction* show = menu->addAction("結果を表示", QKeySequence(Qt::CTRL | Qt::Key_R), this, &TForm1::ShowReportClick);
    show->setObjectName("ShowReportAction");
    show->setEnabled(ReportAvailable());
    QAction* plot = menu->addAction("散布図を表示", QKeySequence(Qt::CTRL | Qt::Key_G), this, &TForm1::ShowPlotClick);
    plot->setObjectName("ShowPlotAction");
    plot->setEnabled(last_result_.has_value());
    QAction* test = menu->addAction("検定を表示", QKeySequence(Qt::CTRL | Qt::Key_T), this, &TForm1::ShowTestClick);
    test->setObjectName("ShowTestAction");
    test->setEnabled(last_result_.has_value());
  }
  menu->popup(field->mapToGlobal(at));
}

void TForm1::ExitButtonClick() { close(); }

void TForm1::ShowKeysClick() {
  QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), pairstat::KeyListText(),
                  QMessageBox::Ok, this);
  box.setObjectName("KeyList");
  box.setTextFormat(Qt::RichText);
  box.exec();
  activateWindow();
}

void TForm1::ShowStatus(std::string_view text, bool at_once) {
  MsgLabel->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // The status line is named by its text, so the label announces a new one
  // to assistive technology itself (a name change).
  if (at_once) repaint();
}

void TForm1::FocusExit() { ExitButton->setFocus(); }

void TForm1::ShowFailure(const pairstat::RunFailure& failure) { ShowBox(*pairstat::FailureBox(failure, this)); }

int TForm1::ShowBox(QMessageBox& box) {
  const int answer = box.exec();
  // Not every platform hands activation back to the window the box covered
  // (X without a window manager does not); its focus widget is kept anyway.
  activateWindow();
  return answer;
}

void TForm1::ImportCsvClick() {
  QFileDialog dialog(this, "CSV を取り込む");
  dialog.setObjectName("CsvDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFont(WindowFont());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({"CSV (*.csv *.tsv *.txt)", "すべてのファイル (*)"});
  dialog.setDirectory(QDir::currentPath());
  const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  activateWindow();
  if (chosen) TakeInCsv(dialog.selectedFiles().first());
  InFileNmEdit->setFocus();
}

QString TForm1::DataPathFor(const QString& csv) {
  const QFileInfo info(csv);
  const QString data = info.dir().filePath(info.completeBaseName() + ".txt");
  return data == info.filePath() ? csv + ".txt" : data;
}

bool TForm1::TakeInCsv(const QString& csv) {
  const ImportOutcome outcome = ImportCsv(csv);
  if (outcome.failure) ShowFailure(*outcome.failure);
  return outcome.written;
}

TForm1::ImportOutcome TForm1::ImportCsv(const QString& csv) {
  ImportOutcome outcome;
  outcome.failure = FailureOf([&] {
    // A file too large is refused before a byte of it is read; one whose
    // size is not known beforehand (a device, a pipe) is read up to the limit.
    const QFileInfo info(csv);
    if (info.isFile()) {
      try {
        pairstat::CheckCsvSize(static_cast<std::uint64_t>(info.size()));
      } catch (pairstat::RunFailure& failure) {
        pairstat::AddFile(failure, csv.toStdString(), pairstat::FileRole::kData);
        throw;
      }
    }
    const std::optional<pairstat::CsvColumns> columns = AskColumns(csv);
    const QString data_path = DataPathFor(csv);
    if (!columns || !MayReplace(data_path)) return;
    pairstat::DiskFileSystem disk;
    const pairstat::CsvImport done =
        pairstat::ImportCsvFile(disk, csv.toStdString(), data_path.toStdString(), *columns);
    InFileNmEdit->setText(data_path);
    // Not an earlier run's status: what the field now names.
    ShowStatus(QString("%1 組を取り込みました").arg(done.pairs).toStdString(), false);
    outcome.written = true;
    if (done.skipped > 0) {
      const auto skipped = pairstat::ProgramBox(
          QMessageBox::Information,
          QString("%1 組を取り込みました。空のセルか NA の %2 行は飛ばしました").arg(done.pairs).arg(done.skipped),
          QMessageBox::Ok, this);
      skipped->setObjectName("SkippedBox");
      ShowBox(*skipped);
    }
  });
  return outcome;
}

std::optional<pairstat::CsvColumns> TForm1::AskColumns(const QString& csv) {
  pairstat::DiskFileSystem disk;
  const pairstat::CsvShape shape = pairstat::CsvShapeOfFile(disk, csv.toStdString());
  // R's row names are never x or y, so they are not offered.
  const int first = shape.row_names ? 1 : 0;
  if (shape.columns - first <= 2) return pairstat::CsvColumns{};
  QDialog chooser(this);
  chooser.setObjectName("CsvColumnsDialog");
  chooser.setWindowTitle(QCoreApplication::applicationName());
  chooser.setFont(WindowFont());
  auto* form = new QFormLayout(&chooser);
  auto* x = new QComboBox(&chooser);
  auto* y = new QComboBox(&chooser);
  x->setObjectName("CsvColumnX");
  y->setObjectName("CsvColumnY");
  for (int i = first; i < shape.columns; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const QString number = QString::number(i + 1);
    const QString name = at < shape.names.size() ? QString::fromStdString(shape.names[at]) : QString();
    const QString label = name.isEmpty() ? number + " 列目" : number + ": " + name;
    x->addItem(label, number);
    y->addItem(label, number);
  }
  x->setCurrentIndex(shape.x - 1 - first);
  y->setCurrentIndex(shape.y - 1 - first);
  form->addRow("X の列", x);
  form->addRow("Y の列", y);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &chooser);
  connect(buttons, &QDialogButtonBox::accepted, &chooser, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &chooser, &QDialog::reject);
  form->addRow(buttons);
  const bool accepted = chooser.exec() == QDialog::Accepted;
  activateWindow();
  if (!accepted) return std::nullopt;
  return pairstat::CsvColumns{x->currentData().toString().toStdString(), y->currentData().toString().toStdString()};
}

bool TForm1::MayReplace(const QString& data_path) {
  if (!QFileInfo::exists(data_path)) return true;
  const auto replace =
      pairstat::ProgramBox(QMessageBox::Question, QFileInfo(data_path).fileName() + " は既にあります。置き換えますか?",
                           QMessageBox::Yes | QMessageBox::No, this);
  replace->setObjectName("ReplaceBox");
  replace->setDefaultButton(QMessageBox::No);
  return ShowBox(*replace) == QMessageBox::Yes;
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
      case Qt::Key_Enter: static_cast<QPushButton*>(watched)->click(); return true;
      case Qt::Key_Right:
      case Qt::Key_Down: focusNextPrevChild(true); return true;
      case Qt::Key_Left:
      case Qt::Key_Up: focusNextPrevChild(false); return true;
      default: return false;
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
  if (KeyForClosedList(watched, event)) {
    QCoreApplication::sendEvent(windowHandle(), event);
    return true;
  }
  // Keys that the controls leave unused must not scroll the canvas.
  if (watched == scroll_area_ && event->type() == QEvent::KeyPress) return true;
  return QWidget::eventFilter(watched, event);
}

bool TForm1::KeyForClosedList(QObject* watched, QEvent* event) {
  for (const QLineEdit* field : {InFileNmEdit, OutFileNmEdit}) {
    QWidget* list = field->completer()->popup();
    // The list's window exists from its first showing on.
    if (watched == list && event->type() == QEvent::Show) list->windowHandle()->installEventFilter(this);
    if (watched == list->windowHandle() && !list->isVisible() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
      return true;
    }
  }
  return false;
}
