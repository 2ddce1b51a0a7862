/*
 * Builds a two-column table of a run's statistics and gives it out again as text, for a printout
 * or the clipboard. The constructor fills the rows once, in reading order: values, test, interval
 * and line, remarks for the rank kind, then notes. Real numbers pass through the formatters in the
 * unnamed namespace, and AddRow keeps two forms of a value in one cell, the shortened one as
 * display text and the full one under Qt::UserRole. RowsText reads either form back by role, so
 * the table is the store and the figures passed in are not kept.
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
  // The sign is taken off the slope and written as the operator, so intercept 1.5 and slope -0.25
  // give "y = 1.5 − 0.25 x" rather than "+ -0.25 x". A slope of zero takes the plus.
  const QString slope = QString::number(std::fabs(line.slope), 'g', 5);
  return QString("y = %1 %2 %3 x").arg(QString::number(line.intercept, 'g', 5), line.slope < 0 ? "−" : "+", slope);
}

}  // namespace pairstat

namespace {

// The shortest decimal that reads back to the same double, for Ctrl+C and
// the tooltip; "—" where a figure is not defined.
QString Full(double value) {
  if (std::isnan(value)) return "—";
  if (std::isinf(value)) return value > 0 ? "∞" : "−∞";
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// `value` at `digits` significant digits, a power of ten written as
// "1.29 × 10⁻¹³" (the spaces around × do not break a line).
QString Digits(double value, int digits) {
  // NaN and the infinities leave here, so the search for an 'e' below sees the text of a finite
  // number.
  if (!std::isfinite(value)) return Full(value);
  QString text = QString::number(value, 'g', digits);
  const qsizetype e = text.indexOf('e');
  if (e < 0) return text;
  static constexpr std::array<const char*, 10> kSuperscripts = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  // For "1.29e-13" the 'e' is at index 4, "-13" reads as -13, and the parts join as 1.29, × 10 and
  // ⁻¹³. Going through an int also drops the padding zero of "1e-05", which ends in ⁻⁵.
  const int exponent = text.mid(e + 1).toInt();
  QString power = exponent < 0 ? "⁻" : "";
  for (const QChar digit : QString::number(std::abs(exponent))) power += kSuperscripts[digit.digitValue()];
  return text.left(e) + "\u00a0×\u00a010" + power;
}

// A stored value holds 40 bits, some 12 significant digits; a figure
// computed from the stored values is shown at 6.
constexpr int kStoredDigits = 12;
constexpr int kFigureDigits = 6;
QString Stored(double value) { return Digits(value, kStoredDigits); }
QString Figure(double value) { return Digits(value, kFigureDigits); }

// p as a number, with the convention "p < 0.001" beside it where it holds
// ("—" where p is not defined, as Figure gives it).
QString Shown(double p) { return p < 0.001 ? Figure(p) + "  (p < 0.001)" : Figure(p); }

// The names of the computations, in Japanese; a name not listed stays as it is.
QString Japanese(const std::string& method) {
  // The English keys are matched whole, character for character, against the method text in the
  // figures. If that wording changes, the lookup falls through and the page shows the English,
  // with no error.
  static const std::array<std::pair<const char*, const char*>, 6> kNames = {{
      {"Pearson's product-moment correlation, Student's t with n - 2 degrees of freedom",
       "ピアソンの積率相関、自由度 n − 2 の t 分布"},
      {"Spearman's rank correlation rho, exact count of all n! orders",
       "スピアマンの順位相関 ρ、n! 通りの並べ替えをすべて数えた S の分布"},
      {"Spearman's rank correlation rho, Edgeworth series for S (AS 89)",
       "スピアマンの順位相関 ρ、S のエッジワース展開 (AS 89)"},
      {"Spearman's rank correlation rho, Student's t with n - 2 degrees of freedom",
       "スピアマンの順位相関 ρ、自由度 n − 2 の t 分布による近似"},
      {"Fisher's z", "フィッシャーの z 変換"},
      {"Fisher's z with the Bonett-Wright standard error", "フィッシャーの z 変換 (Bonett–Wright の標準誤差)"},
  }};
  for (const auto& [english, japanese] : kNames) {
    if (method == english) return japanese;
  }
  return QString::fromStdString(method);
}

// Position is the link to the data: label i names values.x[i] and values.y[i], so both lists must
// keep the order in which the report values are stored. The plot reads the same order, with the
// minimum or the mean at 0 and the first quartile or the unbiased standard deviation at 1.
constexpr std::array<const char*, 5> kRankLabels = {"最小値", "第１四分位数", "中央値", "第３四分位数", "最大値"};
constexpr std::array<const char*, 5> kMomentLabels = {"平均値", "標準偏差(不偏)", "分散(不偏)", "標準偏差", "分散"};

}  // namespace

// The table starts with no rows and grows through AddRow, so the order of the calls here is the
// order on the page, in the printout and on the clipboard.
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
  AddValueRows(rank, result, figures);
  AddTestRows(rank, figures);
  AddIntervalAndLineRows(figures);
  if (rank) {
    AddRow("四分位数の求め方", "R の quantile type 5 と同じ (順序統計量の間を線形に補間)");
    AddRow("同順位の規則", "相対差 1e-6 以内の値を同順位とし、平均順位を与える");
    AddRow("R との違い", "R は等しい値だけを同順位とするため、ρ、S、p が R と異なることがある");
  }
  for (const std::string& note : figures.notes) AddRow("注記", QString::fromStdString(note));
  // Column 0 fits its labels and the stretched last column takes the remaining width. With word
  // wrap off, a long note is cut there instead of making its row taller.
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

  // The table owns the shortcut through its parent. The context limits it to when the table or a
  // child of it has the focus, so Ctrl+C elsewhere in the window is left alone.
  auto* copy_key = new QShortcut(QKeySequence::Copy, this);
  copy_key->setContext(Qt::WidgetWithChildrenShortcut);
  connect(copy_key, &QShortcut::activated, this, &TInferencePage::CopyAll);
}

void TInferencePage::AddValueRows(bool rank, const pairstat::RunResult& result,
                                  const pairstat::InferenceFigures& figures) {
  AddRow("n", QString::number(figures.n));
  const std::array<const char*, 5>& labels = rank ? kRankLabels : kMomentLabels;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // The loop runs over five labels, so both value lists must hold at least five entries for
    // either kind.
    const double value = result.values.x[i].value();
    AddRow(QString(labels[i]) + "(X)", Stored(value), Full(value));
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const double value = result.values.y[i].value();
    AddRow(QString(labels[i]) + "(Y)", Stored(value), Full(value));
  }
  AddRow(rank ? "順位相関係数 ρ" : "相関係数 r", Stored(figures.coefficient), Full(figures.coefficient));
}

void TInferencePage::AddIntervalAndLineRows(const pairstat::InferenceFigures& figures) {
  if (figures.interval) {
    // The level is a fraction, so 0.95 becomes "95" and 0.999 becomes "99.9"; three significant
    // digits hide any rounding noise from the multiplication.
    const QString level = QString::number(figures.interval->level * 100, 'g', 3);
    AddRow(level + "% 信頼区間 下限", Figure(figures.interval->lower), Full(figures.interval->lower));
    AddRow(level + "% 信頼区間 上限", Figure(figures.interval->upper), Full(figures.interval->upper));
    AddRow("信頼区間の方法", Japanese(figures.interval->method));
  } else {
    // Without an interval there is no level to read, so the label is fixed and the row for the
    // method is left out.
    AddRow("95% 信頼区間", "—");
  }
  // A missing line adds no rows at all, unlike a missing interval, which keeps a row with a dash.
  if (figures.regression) {
    const pairstat::RegressionFigures& line = *figures.regression;
    AddRow("回帰直線", pairstat::EquationText(line));
    AddRow("切片", Figure(line.intercept), Full(line.intercept));
    AddRow("傾き", Figure(line.slope), Full(line.slope));
    AddRow("決定係数 r²", Figure(line.r_squared), Full(line.r_squared));
  }
}

void TInferencePage::AddTestRows(bool rank, const pairstat::InferenceFigures& figures) {
  const pairstat::TestFigures& test = figures.test;
  AddRow("検定の方法", Japanese(test.method));
  // The rank test's main statistic is S, and a t row follows when the test also carries one. For
  // the moment kind the main statistic itself is t.
  if (rank) {
    AddRow("統計量 S", Figure(test.statistic), Full(test.statistic));
    if (test.t_statistic) AddRow("統計量 t", Figure(*test.t_statistic), Full(*test.t_statistic));
  } else {
    AddRow("統計量 t", Figure(test.statistic), Full(test.statistic));
  }
  AddRow("自由度", test.df ? QString::number(*test.df) : "—");
  AddRow("p 値 (両側)", Shown(test.p_value), Full(test.p_value));
  // Only the p counted over every order is exact; t and the Edgeworth
  // series are approximations (the t test's only under normality).
  AddRow("p 値の求め方", std::isnan(test.p_value) ? "—" : test.exact ? "正確" : "近似");
  if (rank) {
    AddRow("同順位", test.ties.value_or(false) ? "あり" : "なし");
    AddRow("正確な並べ替え p 値", figures.exact_p_value ? Shown(*figures.exact_p_value) : "—",
           figures.exact_p_value ? Full(*figures.exact_p_value) : "—");
  }
}

// Appends one row and fills both of its cells, which RowsText relies on. Without `copied`, as for
// notes and method names, the shown text also serves as the full value. The table takes ownership
// of the items.
void TInferencePage::AddRow(const QString& label, const QString& shown, const QString& copied) {
  const int row = rowCount();
  insertRow(row);
  setItem(row, 0, new QTableWidgetItem(label));
  auto* value = new QTableWidgetItem(shown);
  const QString full = copied.isEmpty() ? shown : copied;
  value->setData(Qt::UserRole, full);
  value->setToolTip(full);  // the full value, and a long note cut at the column's edge
  setItem(row, 1, value);
}

QString TInferencePage::RowsText(const QString& apart, int value_role) const {
  QString text;
  for (int row = 0; row < rowCount(); ++row) {
    // item() returns null for a cell never set, so a row added by any way other than AddRow would
    // break this line.
    text += item(row, 0)->text() + apart + item(row, 1)->data(value_role).toString() + '\n';
  }
  return text;
}

QString TInferencePage::PrintedText() const { return RowsText("  ", Qt::DisplayRole); }

QString TInferencePage::CopiedText() const { return RowsText("\t", Qt::UserRole); }

void TInferencePage::CopyAll() const { QApplication::clipboard()->setText(CopiedText()); }
