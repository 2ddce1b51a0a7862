/*
 * Shows a finished run in a window with three tabs: the report's text, the plot and the test's
 * figures. The constructor reads the report once and builds the pages; from then on the widgets
 * hold the state. The title fields write straight into the chart, and saving and printing take the
 * chart and the view's size as they stand at that moment. Keys and buttons lead to the same
 * methods, so that both ways act alike. A report that cannot be read closes its own tab only; plot
 * and test stay usable.
 */
#include "window/result_window.h"

#include <QAbstractAxis>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "core/cp932.h"
#include "window/inference_page.h"
#include "window/plot_export.h"
#include "window/program.h"

namespace {

// The report's text, or nothing when the file cannot be read.
std::optional<QString> ReadReport(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  // readAll() returns what it got even when reading broke off, so only the file's error state
  // tells a cut-off report from a whole one.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  // The report's bytes are CP932; they pass through UTF-8 on their way to a QString.
  const std::string utf8 = pairstat::FromCp932(std::string_view(bytes.constData(), bytes.size()));
  QString text = QString::fromStdString(utf8);
  text.replace("\r\n", "\n");
  return text;
}

// The axis of `chart` whose object name is `name`, or null. BuildPlotPage reads the titles of
// "AxisX" and "AxisY" at once, so the chart from BuildPairPlot has to carry both names.
QAbstractAxis* AxisNamed(QChart& chart, const QString& name) {
  for (QAbstractAxis* axis : chart.axes()) {
    if (axis->objectName() == name) return axis;
  }
  return nullptr;
}

// Blocks until the box is closed, so that a caller can go on, or return to its open dialog, right
// after the user has read the message.
void ShowProblem(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
  box.exec();
}

QString RefusedName(const QString& path) {
  return "この名前では保存できません (名前の末尾は .png、.svg、.pdf のどれかです): " + path;
}

// The save dialog of a picture: a name whose ending names no format is
// refused with a message before anything else is asked, and the dialog
// stays open for another name.
class PictureDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  // Returning without the base class's accept() is what keeps the dialog open. A folder passes, so
  // that it can still be entered. A name typed without an ending already has the default suffix in
  // selectedFiles(): "plot" arrives as "plot.png" and passes, while "plot.jpg" is refused before
  // the base class asks about replacing a file.
  void accept() override {
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty() && !QFileInfo(chosen.first()).isDir() && !pairstat::PictureFormatOf(chosen.first())) {
      ShowProblem(this, RefusedName(chosen.first()));
      return;
    }
    QFileDialog::accept();
  }
};

}  // namespace

TResultWindow::TResultWindow(QWidget* owner, const QString& report_path, pairstat::PlotKind kind,
                             const pairstat::RunResult& result)
    : QWidget(owner, Qt::Window), owner_(owner), report_path_(report_path), result_(result) {
  setObjectName("ResultWindow");
  // close() also deletes the window, so it must be created with new, and a pointer to it is no
  // longer valid after closing.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QFileInfo(report_path).absoluteFilePath());
  setFont(pairstat::WindowFont());

  pages_ = new QTabWidget(this);
  pages_->setObjectName("Pages");
  report_text_ = new QPlainTextEdit;
  report_text_->setObjectName("ReportText");
  report_text_->setReadOnly(true);
  report_text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  report_text_->setFont(pairstat::FixedWidthFont());
  report_text_->setAccessibleName("レポート");
  // On failure the text stays empty and report_read_ is not set; the tab below, ShowPage and
  // Printed all go by that flag.
  if (const std::optional<QString> text = ReadReport(report_path)) {
    report_text_->setPlainText(*text);
    report_read_ = true;
  }

  // A cursor of its own, so that Ctrl+Home and Ctrl+End and the selection
  // keys work in the read-only text.
  report_text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QWidget* plot_page = BuildPlotPage(kind);

  // The tabs are added in the order of the Page values, because ShowPage and setTabEnabled use a
  // Page directly as the tab's index. A new tab needs its value at the same position.
  pages_->addTab(report_text_, "レポート");
  pages_->addTab(plot_page, "散布図");
  test_page_ = new TInferencePage(kind, result, pairstat::FiguresFor(kind, result));
  // Figures in the plot's face, where "." and "," plainly differ.
  test_page_->setFont(pairstat::PlotFont(13));
  pages_->addTab(test_page_, "検定");
  pages_->setTabEnabled(kReportPage, report_read_);
  auto* frame = new QVBoxLayout(this);
  frame->addWidget(pages_);

  // These shortcuts belong to the window, so they work whichever tab or field in it has the focus.
  auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(close_key, &QShortcut::activated, this, &QWidget::close);
  auto* report_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  connect(report_key, &QShortcut::activated, this, [this] { ShowPage(kReportPage); });
  auto* plot_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);
  connect(plot_key, &QShortcut::activated, this, [this] { ShowPage(kPlotPage); });
  auto* test_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
  connect(test_key, &QShortcut::activated, this, [this] { ShowPage(kTestPage); });
  auto* save_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
  connect(save_key, &QShortcut::activated, this, &TResultWindow::SavePlotClick);
  auto* print_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
  connect(print_key, &QShortcut::activated, this, &TResultWindow::PrintClick);
  auto* help_key = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help_key, &QShortcut::activated, this, [this] {
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), pairstat::KeyListText(),
                    QMessageBox::Ok, this);
    box.setObjectName("KeyList");
    box.setTextFormat(Qt::RichText);
    box.exec();
  });

  // Beside Form1, and on the screen with its frame (allowed for roughly).
  const QMargins frame_allowance(0, 0, 8, 40);
  const QRect available = screen()->availableGeometry();
  // 800 × 600 where there is room for it and the frame; on a 640 × 400 screen 632 × 360, the area
  // less 8 across and 40 down.
  const QSize fitted = QSize(800, 600).boundedTo(available.size().shrunkBy(frame_allowance));
  resize(fitted);
  const QPoint near_owner = owner != nullptr ? owner->frameGeometry().topLeft() + QPoint(40, 40) : QPoint(0, 0);
  // The frame is placed, not the bare window, so the allowance is added back: 632 × 360 counts as
  // 640 × 400 and on a screen of that size lands at its top left corner.
  move(pairstat::FittedPlace(QRect(near_owner, fitted.grownBy(frame_allowance)), available));
}

// Brings `page` to the front and gives its main widget the focus, so that the keyboard acts there
// at once. An unread report gives way to the plot, as its tab is disabled; the switch comes first,
// so that the focus follows the page really shown.
void TResultWindow::ShowPage(Page page) {
  if (page == kReportPage && !report_read_) page = kPlotPage;
  pages_->setCurrentIndex(page);
  if (page == kReportPage) {
    report_text_->setFocus();
  } else if (page == kTestPage) {
    test_page_->setFocus();
  } else {
    plot_view_->setFocus();
  }
}

// Builds the plot's tab: title fields on top, the chart in the middle, the hovered point's text,
// size fields and buttons below. It works from result_, which the constructor's initializer list
// has set by then. The chart is kept by its view, and the other methods reach it through
// plot_view_->chart().
QWidget* TResultWindow::BuildPlotPage(pairstat::PlotKind kind) {
  auto* page = new QWidget;
  QChart* chart = pairstat::BuildPairPlot(kind, result_);
  plot_view_ = new QChartView(chart);
  plot_view_->setObjectName("PlotView");
  plot_view_->setFrameShape(QFrame::NoFrame);  // the chart fills the view, as it is saved
  plot_view_->setRenderHint(QPainter::Antialiasing);
  plot_view_->setAccessibleName("散布図");
  plot_view_->setFocusPolicy(Qt::StrongFocus);

  // The titles, editable before the plot is saved or printed.
  const auto title_field = [&](const char* name, const QString& text, const QString& label, QLabel** caption) {
    // Made without a parent; the page takes the field and its caption over when the layouts are
    // installed. The caption goes back through `caption` so that the caller can place it beside
    // the field.
    auto* edit = new QLineEdit(text);
    edit->setObjectName(name);
    edit->setAccessibleName(label);
    *caption = new QLabel(label);
    (*caption)->setBuddy(edit);
    return edit;
  };
  QLabel *title_label, *x_label, *y_label;
  QAbstractAxis* x_axis = AxisNamed(*chart, "AxisX");
  QAbstractAxis* y_axis = AxisNamed(*chart, "AxisY");
  title_edit_ = title_field("PlotTitleEdit", chart->title(), "タイトル", &title_label);
  x_title_edit_ = title_field("AxisXTitleEdit", x_axis->titleText(), "X 軸", &x_label);
  y_title_edit_ = title_field("AxisYTitleEdit", y_axis->titleText(), "Y 軸", &y_label);
  // Connected after the fields have their first texts, so only later edits reach the chart. No
  // separate apply step exists: what is typed is what is saved and printed.
  connect(title_edit_, &QLineEdit::textChanged, chart, &QChart::setTitle);
  connect(x_title_edit_, &QLineEdit::textChanged, x_axis, &QAbstractAxis::setTitleText);
  connect(y_title_edit_, &QLineEdit::textChanged, y_axis, &QAbstractAxis::setTitleText);
  auto* titles = new QHBoxLayout;
  titles->addWidget(title_label);
  titles->addWidget(title_edit_, 3);
  titles->addWidget(x_label);
  titles->addWidget(x_title_edit_, 1);
  titles->addWidget(y_label);
  titles->addWidget(y_title_edit_, 1);

  // The pair under the pointer, by its number in the file.
  point_text_ = new QLabel;
  point_text_->setObjectName("PointText");
  point_text_->setFont(pairstat::PlotFont(13));
  point_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Only the series named "Pairs" reports the pointer; any other series in the chart stands for no
  // pair of the file.
  for (QAbstractSeries* series : chart->series()) {
    if (auto* pairs = qobject_cast<QScatterSeries*>(series); pairs != nullptr && pairs->objectName() == "Pairs") {
      connect(pairs, &QScatterSeries::hovered, this, &TResultWindow::ShowPointText);
    }
  }

  // The defaults of PictureSize fill the fields, so the window starts at 16.0 cm and 300 dpi
  // without numbers of its own.
  const pairstat::PictureSize size;
  width_edit_ = new QDoubleSpinBox;
  width_edit_->setObjectName("PictureWidthEdit");
  width_edit_->setRange(2, 100);
  width_edit_->setDecimals(1);
  width_edit_->setSingleStep(0.5);
  width_edit_->setSuffix(" cm");
  width_edit_->setValue(size.width_cm);
  width_edit_->setAccessibleName("画像の幅");
  width_edit_->setToolTip("PNG、SVG、PDF の紙の上の幅");
  dpi_edit_ = new QSpinBox;
  dpi_edit_->setObjectName("PictureDpiEdit");
  // Together with the width's range this bounds a PNG: at 100 cm and 1200 dpi it is 100 / 2.54 ×
  // 1200, about 47244 pixels across.
  dpi_edit_->setRange(72, 1200);
  dpi_edit_->setSingleStep(50);
  dpi_edit_->setSuffix(" dpi");
  dpi_edit_->setValue(size.dpi);
  dpi_edit_->setAccessibleName("PNG の解像度");
  dpi_edit_->setToolTip("PNG の解像度");
  // Their digits in the plot's face, where "16.0" cannot read as "16,0".
  width_edit_->setFont(pairstat::PlotFont(13));
  dpi_edit_->setFont(pairstat::PlotFont(13));
  auto* width_label = new QLabel("幅");
  width_label->setBuddy(width_edit_);
  auto* dpi_label = new QLabel("解像度");
  dpi_label->setBuddy(dpi_edit_);

  save_button_ = new QPushButton("画像を保存...");
  save_button_->setObjectName("SavePlotButton");
  save_button_->setAutoDefault(false);
  save_button_->setToolTip("PNG、SVG または PDF に保存します (Ctrl+S)");
  connect(save_button_, &QPushButton::clicked, this, &TResultWindow::SavePlotClick);
  print_button_ = new QPushButton("印刷...");
  print_button_->setObjectName("PrintButton");
  print_button_->setAutoDefault(false);
  print_button_->setToolTip("レポートと散布図を印刷します (Ctrl+P)");
  connect(print_button_, &QPushButton::clicked, this, &TResultWindow::PrintClick);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(point_text_, 1);
  buttons->addWidget(width_label);
  buttons->addWidget(width_edit_);
  buttons->addWidget(dpi_label);
  buttons->addWidget(dpi_edit_);
  buttons->addWidget(save_button_);
  buttons->addWidget(print_button_);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(titles);
  layout->addWidget(plot_view_, 1);
  layout->addLayout(buttons);
  return page;
}

// Called when the pointer enters a point and again, with `hovered` false, when it leaves, which
// clears both the label and the tip.
void TResultWindow::ShowPointText(const QPointF& point, bool hovered) {
  if (!hovered) {
    point_text_->clear();
    QToolTip::hideText();
    return;
  }
  const QString text = pairstat::PointText(pairstat::PairNumbersAt(result_, point), point);
  point_text_->setText(text);
  // The label is set in any case; the tip needs a visible view, since it appears at the pointer's
  // place on the screen.
  if (plot_view_->isVisible()) QToolTip::showText(QCursor::pos(), text, plot_view_);
}

void TResultWindow::SavePlotClick() {
  // The plot comes to the front first: the user sees what is being saved, and the view has the
  // size that SavePlot takes as the layout.
  ShowPage(kPlotPage);
  PictureDialog dialog(this, "散布図を保存");
  dialog.setObjectName("SavePlotDialog");
  // Qt's own dialog, whose save button runs PictureDialog::accept while the dialog is still open;
  // a refused name can then be corrected in place.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFont(pairstat::WindowFont());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QStringList filters = {"PNG 画像 (*.png)", "SVG 画像 (*.svg)", "PDF (*.pdf)"};
  // Runs parallel to `filters`: the same index gives a filter and its ending, so the two lists
  // must be changed together.
  const QStringList endings = {"png", "svg", "pdf"};
  dialog.setNameFilters(filters);
  dialog.setDefaultSuffix(endings[0]);
  // The ending follows the chosen filter: "SVG 画像 (*.svg)" is at index 1, so a typed "plot"
  // becomes "plot.svg". An unknown filter falls back to "png". The captured locals outlive the
  // connection, as exec() runs within this method.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    const qsizetype chosen = filters.indexOf(filter);
    dialog.setDefaultSuffix(endings[chosen < 0 ? 0 : chosen]);
  });
  const QString offered =
      pairstat::PictureNameFor(QFileInfo(report_path_).absoluteFilePath(), pairstat::PictureFormat::kPng);
  // Folder and name are set apart: for "/home/a/report.txt" the dialog opens in "/home/a" with
  // "report.png" filled in.
  dialog.setDirectory(QFileInfo(offered).absolutePath());
  dialog.selectFile(QFileInfo(offered).fileName());
  dialog.resize(dialog.sizeHint().expandedTo(QSize(760, 480)));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  // Tested here as well, because SavePlot answers a name without a format with a plain false,
  // which would bring up the general message instead of the one listing the endings.
  if (!pairstat::PictureFormatOf(path)) {
    ShowProblem(this, RefusedName(path));
    return;
  }
  if (!SavePlot(path)) ShowProblem(this, "散布図を保存できません: " + path);
}

// Saves without asking or reporting anything; false stands for an ending that names no format as
// well as for a failed write. Width and resolution are read from the fields at the moment of the
// call.
bool TResultWindow::SavePlot(const QString& path) {
  const std::optional<pairstat::PictureFormat> format = pairstat::PictureFormatOf(path);
  if (!format) return false;
  return pairstat::SavePlotPicture(*plot_view_->chart(), plot_view_->size(), path, *format,
                                   {.width_cm = width_edit_->value(), .dpi = dpi_edit_->value()});
}

// Gathers what is printed as it is now, edited titles included. An unread report gives empty text,
// for which PaginateResults makes no page, so the printout begins with the plot. The chart is only
// lent: the result must not outlive this window.
pairstat::PrintedResults TResultWindow::Printed() const {
  return {.report_name = QFileInfo(report_path_).fileName(),
          .report_text = report_read_ ? report_text_->toPlainText() : QString(),
          .plot = plot_view_->chart(),
          .plot_layout = plot_view_->size(),
          // The test page's figures as it shows them, label and value a row, under the plot.
          .figures = test_page_->PrintedText()};
}

void TResultWindow::PreparePrinter(QPrinter& printer) const {
  const QFileInfo report(report_path_);
  printer.setDocName(report.fileName());
  // PrintResults fills the area inside the margins; on A4 that is 180 × 267 mm.
  printer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  // Without a printer the preview's print button saves a PDF: its dialog
  // starts beside the report, under the report's name.
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    // completeBaseName() drops only the last ending: "run.v2.txt" is offered as "run.v2.pdf" in
    // the report's own folder.
    printer.setOutputFileName(report.absoluteDir().filePath(report.completeBaseName() + ".pdf"));
  }
}

void TResultWindow::PrintClick() {
  QPrinter printer(QPrinter::HighResolution);
  PreparePrinter(printer);
  // Declared after the printer it points to, so it is destroyed before it.
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName("PrintPreview");
  preview.setWindowTitle("印刷プレビュー - " + QFileInfo(report_path_).fileName());
  // The preview asks for the pages whenever it needs them anew, for instance after a change of
  // paper or orientation, and again for the actual print. Each time the results are gathered and
  // paged afresh for the printer as it is then set up.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* target) { pairstat::PrintResults(*target, Printed()); });
  preview.resize(preview.sizeHint().expandedTo(QSize(760, 600)));
  preview.exec();
}

void TResultWindow::closeEvent(QCloseEvent* event) {
  // The base class first, so that isAccepted() below holds the final answer. The deletion that
  // follows closing happens after this handler, so owner_ can still be read.
  QWidget::closeEvent(event);
  // Not every platform hands activation back to the window behind (X without
  // a window manager does not).
  if (owner_ != nullptr && event->isAccepted()) owner_->activateWindow();
}
