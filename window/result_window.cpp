#include "window/result_window.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "core/cp932.h"
#include "core/run_failure.h"
#include "window/inference_page.h"
#include "window/program.h"

namespace {

// The report's text, or nothing when the file cannot be read.
std::optional<QString> ReadReport(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  try {
    const std::string utf8 = pairstat::FromCp932(std::string_view(bytes.constData(), bytes.size()));
    QString text = QString::fromStdString(utf8);
    text.replace("\r\n", "\n");
    return text;
  } catch (const pairstat::RunFailure&) {
    return std::nullopt;  // no converter: nothing to show
  }
}

}  // namespace

TResultWindow::TResultWindow(QWidget* owner, const QString& report_path, pairstat::PlotKind kind,
                             const pairstat::RunResult& result)
    : QWidget(owner, Qt::Window), owner_(owner) {
  setObjectName("ResultWindow");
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
  if (const std::optional<QString> text = ReadReport(report_path)) {
    report_text_->setPlainText(*text);
    report_read_ = true;
  }

  auto* plot_page = new QWidget;
  plot_view_ = new QChartView(pairstat::BuildPairPlot(kind, result));
  plot_view_->setObjectName("PlotView");
  plot_view_->setRenderHint(QPainter::Antialiasing);
  plot_view_->setAccessibleName("散布図");
  plot_view_->setFocusPolicy(Qt::StrongFocus);
  save_button_ = new QPushButton("画像を保存...");
  save_button_->setObjectName("SavePlotButton");
  save_button_->setAutoDefault(false);
  connect(save_button_, &QPushButton::clicked, this, &TResultWindow::SavePlotClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(save_button_);
  auto* plot_layout = new QVBoxLayout(plot_page);
  plot_layout->addWidget(plot_view_, 1);
  plot_layout->addLayout(buttons);

  pages_->addTab(report_text_, "レポート");
  pages_->addTab(plot_page, "散布図");
  test_page_ = new TInferencePage(kind, result, pairstat::FiguresFor(kind, result));
  pages_->addTab(test_page_, "検定");
  pages_->setTabEnabled(kReportPage, report_read_);
  auto* frame = new QVBoxLayout(this);
  frame->addWidget(pages_);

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

  // Beside Form1, and on the screen with its frame (allowed for roughly).
  const QMargins frame_allowance(0, 0, 8, 40);
  const QRect available = screen()->availableGeometry();
  const QSize fitted = QSize(760, 540).boundedTo(available.size().shrunkBy(frame_allowance));
  resize(fitted);
  const QPoint near_owner = owner != nullptr ? owner->frameGeometry().topLeft() + QPoint(40, 40) : QPoint(0, 0);
  move(pairstat::FittedPlace(QRect(near_owner, fitted.grownBy(frame_allowance)), available));
}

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

void TResultWindow::SavePlotClick() {
  ShowPage(kPlotPage);
  QFileDialog dialog(this, "散布図を保存");
  dialog.setObjectName("SavePlotDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFont(pairstat::WindowFont());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  const QString png = "PNG 画像 (*.png)", svg = "SVG 画像 (*.svg)";
  dialog.setNameFilters({png, svg});
  dialog.setDefaultSuffix("png");
  connect(&dialog, &QFileDialog::filterSelected, &dialog,
          [&](const QString& filter) { dialog.setDefaultSuffix(filter == svg ? "svg" : "png"); });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  if (!SavePlot(path)) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), "散布図を保存できません: " + path,
                    QMessageBox::Ok, this);
    box.exec();
  }
}

bool TResultWindow::SavePlot(const QString& path) { return pairstat::SavePicture(*plot_view_, path); }

void TResultWindow::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Not every platform hands activation back to the window behind (X without
  // a window manager does not).
  if (owner_ != nullptr && event->isAccepted()) owner_->activateWindow();
}
