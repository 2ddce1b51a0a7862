/*
 * Lays out a run's result and its inference figures as a read-only two-column table, filled once
 * by the constructor. Each value cell carries two texts, the one shown and, under Qt::UserRole,
 * the one to copy, so a p shown only as a bound still reaches the clipboard in full. AddRow stores
 * both, CopiedText reads them back row by row, and CopyAll hands that text to the clipboard.
 */
#include "window/inference_page.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLocale>
#include <QShortcut>

#include <array>
#include <cmath>

namespace pairstat {

InferenceFigures FiguresFor(PlotKind kind, const RunResult& result) {
  return kind == PlotKind::kFiveNumberSummary ? RankInference(result) : MomentInference(result);
}

QString EquationText(const RegressionFigures& line) {
  // The sign is written between the terms, so only the magnitude is formatted here: intercept 2
  // and slope -0.5 give "y = 2 − 0.5 x".
  const QString slope = QString::number(std::fabs(line.slope), 'g', 5);
  return QString("y = %1 %2 %3 x").arg(QString::number(line.intercept, 'g', 5), line.slope < 0 ? "−" : "+", slope);
}

}  // namespace pairstat

namespace {

// The shortest decimal that reads back to the same double; "—" where a figure
// is not defined.
QString Full(double value) {
  if (std::isnan(value)) return "—";
  if (std::isinf(value)) return value > 0 ? "∞" : "−∞";
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// An undefined p goes on to Full and becomes its dash. The bound is strict: 0.0004 reads "p <
// 0.001", 0.001 itself is shown in full.
QString Shown(double p) { return !std::isnan(p) && p < 0.001 ? "p < 0.001" : Full(p); }

// Entry i names element i of values.x and values.y, so the order here must follow the order in
// which the run stores its figures.
constexpr std::array<const char*, 5> kRankLabels = {"最小値", "第１四分位数", "中央値", "第３四分位数", "最大値"};
constexpr std::array<const char*, 5> kMomentLabels = {"平均値", "標準偏差(不偏)", "分散(不偏)", "標準偏差", "分散"};

}  // namespace

TInferencePage::TInferencePage(pairstat::PlotKind kind, const pairstat::RunResult& result,
                               const pairstat::InferenceFigures& figures)
    : QTableWidget(0, 2) {
  setObjectName("TestTable");
  setAccessibleName("検定");
  setHorizontalHeaderLabels({"項目", "値"});
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setWordWrap(false);

  const bool rank = kind == pairstat::PlotKind::kFiveNumberSummary;
  const pairstat::TestFigures& test = figures.test;
  AddRow("n", QString::number(figures.n));
  const std::array<const char*, 5>& labels = rank ? kRankLabels : kMomentLabels;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    AddRow(QString(labels[i]) + "(X)", Full(result.values.x[i].value()));
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    AddRow(QString(labels[i]) + "(Y)", Full(result.values.y[i].value()));
  }
  AddRow(rank ? "順位相関係数 ρ" : "相関係数 r", Full(figures.coefficient));
  AddRow("検定の方法", QString::fromStdString(test.method));
  if (rank) {
    AddRow("統計量 S", Full(test.statistic));
    if (test.t_statistic) AddRow("統計量 t", Full(*test.t_statistic));
  } else {
    AddRow("統計量 t", Full(test.statistic));
  }
  AddRow("自由度", test.df ? QString::number(*test.df) : "—");
  AddRow("p 値 (両側)", Shown(test.p_value), Full(test.p_value));
  AddRow("p 値の求め方", test.exact ? "正確" : "近似");
  if (rank) {
    // Ties that were not determined read the same as no ties.
    AddRow("同順位", test.ties.value_or(false) ? "あり" : "なし");
    AddRow("正確な並べ替え p 値", figures.exact_p_value ? Shown(*figures.exact_p_value) : "—",
           figures.exact_p_value ? Full(*figures.exact_p_value) : "—");
  }
  if (figures.interval) {
    // A level of 0.95 gives "95"; three significant digits also keep 0.999 as "99.9".
    const QString level = QString::number(figures.interval->level * 100, 'g', 3);
    AddRow(level + "% 信頼区間 下限", Full(figures.interval->lower));
    AddRow(level + "% 信頼区間 上限", Full(figures.interval->upper));
    AddRow("信頼区間の方法", QString::fromStdString(figures.interval->method));
  } else {
    // Without an interval there is no level to read, so the label is fixed.
    AddRow("95% 信頼区間", "—");
  }
  if (figures.regression) {
    AddRow("回帰直線", pairstat::EquationText(*figures.regression));
    AddRow("切片", Full(figures.regression->intercept));
    AddRow("傾き", Full(figures.regression->slope));
    AddRow("決定係数 r²", Full(figures.regression->r_squared));
  }
  if (rank) {
    AddRow("四分位数の求め方", "R の quantile type 5 と同じ (順序統計量の間を線形に補間)");
    AddRow("同順位の規則", "相対差 1e-6 以内の値を同順位とし、平均順位を与える");
  }
  for (const std::string& note : figures.notes) AddRow("注記", QString::fromStdString(note));
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  // The shortcut acts only while the table or a child of it has the focus, leaving the copy key to
  // other widgets of the window. It also takes precedence over the item view's own copying of the
  // current cell.
  auto* copy_key = new QShortcut(QKeySequence::Copy, this);
  copy_key->setContext(Qt::WidgetWithChildrenShortcut);
  connect(copy_key, &QShortcut::activated, this, &TInferencePage::CopyAll);
}

void TInferencePage::AddRow(const QString& label, const QString& shown, const QString& copied) {
  const int row = rowCount();
  insertRow(row);
  setItem(row, 0, new QTableWidgetItem(label));
  auto* value = new QTableWidgetItem(shown);
  // An empty `copied` means that the shown text is complete, so CopiedText can read this role in
  // every row without a fallback.
  value->setData(Qt::UserRole, copied.isEmpty() ? shown : copied);
  value->setToolTip(shown);  // a long note is cut at the column's edge
  setItem(row, 1, value);
}

QString TInferencePage::CopiedText() const {
  QString text;
  for (int row = 0; row < rowCount(); ++row) {
    // Both items are used without a null check, which holds because AddRow fills both cells of
    // each row it inserts.
    text += item(row, 0)->text() + '\t' + item(row, 1)->data(Qt::UserRole).toString() + '\n';
  }
  return text;
}

void TInferencePage::CopyAll() const { QApplication::clipboard()->setText(CopiedText()); }
