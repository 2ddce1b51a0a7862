// The page of one program (rankpair.html, momentpair.html): the desktop
// window's job in a browser. Choose a data file (or a CSV/TSV, taken in as
// `pairstat import` does), press OK; the run is the core's own (engine.js),
// then the report, the plot and the test figures are shown, and the report
// saves as its Shift_JIS bytes.
"use strict";

(function () {
  const program = document.body.dataset.program;
  const $ = (id) => document.getElementById(id);
  const kRankLabels = ["最小値", "第１四分位数", "中央値", "第３四分位数", "最大値"];
  const kMomentLabels = ["平均値", "標準偏差(不偏)", "分散(不偏)", "標準偏差", "分散"];
  const kRankNames = ["minimum", "first_quartile", "median", "third_quartile", "maximum"];
  const kMomentNames = ["mean", "unbiased_sd", "unbiased_variance", "sd", "variance"];

  let engine = null;
  let chosen = null;  // {name, bytes, csv}
  let shown = null;   // the last successful run: {run, dataName, data (bytes), imported}
  let choosing = Promise.resolve();  // the reading of the file chosen last
  let running = false;

  const isSpreadsheet = (name) => /\.(csv|tsv)$/i.test(name);

  function showStatus(text) {
    $("MsgLabel").textContent = text;
  }

  // Lets the browser paint the status before the run keeps it busy.
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  // The program's message box: a failure (message, then where and what to
  // change), a warning or a note; modal, and the focus goes back where it
  // was when it closes.
  function showBox(kind, text, detail) {
    const box = $("MessageBox");
    const before = document.activeElement;
    box.className = kind;
    $("MessageText").textContent = text;
    $("MessageDetail").textContent = detail || "";
    $("MessageDetail").hidden = !detail;
    box.setAttribute("role", kind === "failure" ? "alertdialog" : "dialog");
    return new Promise((resolve) => {
      box.addEventListener("close", function closed() {
        box.removeEventListener("close", closed);
        if (before && before.isConnected) before.focus();
        box.dataset.state = "closed";  // the focus is back: the box is done with
        resolve();
      });
      box.dataset.state = "open";
      box.showModal();
      $("MessageOKButton").focus();
    });
  }

  function download(name, blob) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function option(value, label) {
    const item = document.createElement("option");
    item.value = value;
    item.textContent = label;
    return item;
  }

  // The column choice of a spreadsheet with more than two columns.
  function offerColumns(shape) {
    const fieldset = $("CsvColumns");
    const x = $("CsvColumnX"), y = $("CsvColumnY");
    x.replaceChildren();
    y.replaceChildren();
    fieldset.hidden = !(shape.ok && shape.columns > 2);
    if (fieldset.hidden) return;
    for (let i = 0; i < shape.columns; ++i) {
      const name = shape.names[i] || "";
      const label = name ? `${i + 1}: ${name}` : `${i + 1} 列目`;
      x.append(option(String(i + 1), label));
      y.append(option(String(i + 1), label));
    }
    y.selectedIndex = 1;
  }

  async function choose() {
    const file = $("InFileNmEdit").files[0];
    chosen = null;
    $("CsvColumns").hidden = true;
    if (!file) {
      $("OutFileNmEdit").textContent = "";
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    chosen = { name: file.name, bytes, csv: isSpreadsheet(file.name) };
    const dataName = chosen.csv ? PairstatEngine.dataNameFor(file.name) : file.name;
    $("OutFileNmEdit").textContent = PairstatEngine.reportNameFor(dataName);
    if (chosen.csv && engine) offerColumns(engine.csvShape(bytes));
  }

  // The data file to run on: the chosen one, or the one its spreadsheet
  // makes; null when the import failed (its box has been shown).
  async function dataFile() {
    if (!chosen) return { name: "", bytes: new Uint8Array(0), imported: false };
    if (!chosen.csv) return { name: chosen.name, bytes: chosen.bytes, imported: false };
    const columns = $("CsvColumns").hidden ? ["", ""] : [$("CsvColumnX").value, $("CsvColumnY").value];
    const made = engine.importCsv(chosen.name, columns[0], columns[1], chosen.bytes);
    if (!made.ok) {
      await showBox("failure", made.message, made.detail);
      return null;
    }
    if (made.skipped > 0) {
      await showBox("note", `${made.pairs} 組を取り込みました。空のセルか NA の ${made.skipped} 行は飛ばしました`);
    }
    return { name: made.dataName, bytes: made.data, imported: true };
  }

  // Marks a run as ended, its box (if any) open: the count of ended runs.
  function ended() {
    document.body.dataset.runs = String(Number(document.body.dataset.runs || 0) + 1);
  }

  async function okClick(event) {
    event.preventDefault();
    // A press while a run or its import is under way is not another run (the
    // button keeps its focus: a disabled one would lose it).
    if (!engine || running) return;
    running = true;
    performance.mark("pairstat-ok");
    let box = null;
    try {
      await choosing;
      const data = await dataFile();
      if (!data) return;
      showStatus("計算中です");
      // What an earlier run showed goes: a failure leaves nothing of this
      // file's to show, and nothing of another's may look like it.
      $("Results").hidden = true;
      shown = null;
      document.body.classList.add("running");
      await painted();
      performance.mark("pairstat-run");
      const run = engine.run(program, data.name, data.bytes);
      performance.mark("pairstat-ran");
      document.body.classList.remove("running");
      showStatus(run.status);
      if (!run.ok) {
        box = showBox("failure", run.message, run.detail);
        return;
      }
      shown = { run, dataName: data.name, data: data.bytes, imported: data.imported };
      showResults();
      performance.mark("pairstat-shown");
      $("SaveReportButton").focus();
      if (run.warnings.length > 0) box = showBox("warning", run.warnings.join("\n"));
    } finally {
      running = false;
      document.body.classList.remove("running");
      ended();
    }
    await box;
  }

  function showResults() {
    const { run, dataName, imported } = shown;
    $("Results").hidden = false;
    $("ReportName").textContent = run.reportName;
    $("ReportText").textContent = new TextDecoder("shift_jis").decode(run.report).replace(/\r\n/g, "\n");
    $("SaveDataButton").hidden = !imported;
    $("SaveDataButton").textContent = `データファイルを保存 (${dataName})`;
    const svg = PairstatPlot.buildPlot(program, run, PairstatPlot.headingsOf(run));
    $("PlotView").replaceChildren(svg);
    $("PlotView").setAttribute("aria-label", "散布図: " + (svg.querySelector(".plot-title").textContent || dataName));
    showFigures(run.figures, run.infinite);
  }

  // The shortest decimal that reads back to the same double; "—" where a
  // figure is not defined (JSON's null: not finite, or none).
  const full = (v) => (v === null || v === undefined || Number.isNaN(v) ? "—" : String(v));

  // `value` at `digits` significant digits, a power of ten written as
  // "1.29 × 10⁻¹³", as the desktop's test page shows it.
  function digits(value, count) {
    if (value === null || value === undefined || !Number.isFinite(value)) return full(value);
    const text = String(Number(value.toPrecision(count)));
    const e = text.indexOf("e");
    if (e < 0) return text;
    const exponent = Number(text.slice(e + 1));
    const power = (exponent < 0 ? "⁻" : "") + [...String(Math.abs(exponent))].map((d) => "⁰¹²³⁴⁵⁶⁷⁸⁹"[d]).join("");
    return `${text.slice(0, e)}\u00a0×\u00a010${power}`;
  }
  // A stored value holds some 12 significant digits; a figure computed from
  // the stored values is shown at 6.
  const stored = (v) => digits(v, 12);
  const figure = (v) => digits(v, 6);
  const pShown = (p) => (p === null || p === undefined ? "—" : p < 0.001 ? `${figure(p)}  (p < 0.001)` : figure(p));

  const kMethods = {
    "Pearson's product-moment correlation, Student's t with n - 2 degrees of freedom":
      "ピアソンの積率相関、自由度 n − 2 の t 分布",
    "Spearman's rank correlation rho, exact count of all n! orders":
      "スピアマンの順位相関 ρ、n! 通りの並べ替えをすべて数えた S の分布",
    "Spearman's rank correlation rho, Edgeworth series for S (AS 89)": "スピアマンの順位相関 ρ、S のエッジワース展開 (AS 89)",
    "Spearman's rank correlation rho, Student's t with n - 2 degrees of freedom":
      "スピアマンの順位相関 ρ、自由度 n − 2 の t 分布による近似",
    "Fisher's z": "フィッシャーの z 変換",
    "Fisher's z with the Bonett-Wright standard error": "フィッシャーの z 変換 (Bonett–Wright の標準誤差)",
  };
  const japanese = (method) => kMethods[method] || method;

  // The test page's rows, as the desktop's: label, value.
  function figureRows(f, infinite) {
    const rank = program === "rankpair";
    const endless = (sign) => (sign > 0 ? "∞" : "−∞");
    const statistic = infinite.statistic ? endless(infinite.statistic) : figure(f.test.statistic);
    const t = infinite.t ? endless(infinite.t) : figure(f.test.t);
    const rows = [["n", String(f.n)]];
    const labels = rank ? kRankLabels : kMomentLabels, names = rank ? kRankNames : kMomentNames;
    for (const axis of ["x", "y"]) {
      labels.forEach((label, i) => rows.push([`${label}(${axis.toUpperCase()})`, stored(f[axis][names[i]])]));
    }
    rows.push([rank ? "順位相関係数 ρ" : "相関係数 r", stored(f.coefficient)], ["検定の方法", japanese(f.test.method)]);
    if (rank) {
      rows.push(["統計量 S", statistic]);
      if (f.test.t !== null || infinite.t) rows.push(["統計量 t", t]);
    } else {
      rows.push(["統計量 t", statistic]);
    }
    rows.push(["自由度", f.test.df === null ? "—" : String(f.test.df)], ["p 値 (両側)", pShown(f.test.p_value)]);
    rows.push(["p 値の求め方", f.test.p_value === null ? "—" : f.test.exact ? "正確" : "近似"]);
    if (rank) rows.push(["同順位", f.test.ties ? "あり" : "なし"], ["正確な並べ替え p 値", pShown(f.exact_p_value)]);
    if (f.interval) {
      const level = Number((f.interval.level * 100).toPrecision(3));
      rows.push([`${level}% 信頼区間 下限`, figure(f.interval.lower)], [`${level}% 信頼区間 上限`, figure(f.interval.upper)]);
      rows.push(["信頼区間の方法", japanese(f.interval.method)]);
    } else {
      rows.push(["95% 信頼区間", "—"]);
    }
    if (f.regression) {
      rows.push(["回帰直線", PairstatPlot.equationText(f.regression)], ["切片", figure(f.regression.intercept)]);
      rows.push(["傾き", figure(f.regression.slope)], ["決定係数 r²", figure(f.regression.r_squared)]);
    }
    if (rank) {
      rows.push(["四分位数の求め方", "R の quantile type 5 と同じ (順序統計量の間を線形に補間)"]);
      rows.push(["同順位の規則", "相対差 1e-6 以内の値を同順位とし、平均順位を与える"]);
      rows.push(["R との違い", "R は等しい値だけを同順位とするため、ρ、S、p が R と異なることがある"]);
    }
    for (const note of f.notes) rows.push(["注記", note]);
    return rows;
  }

  function showFigures(figures, infinite) {
    const body = $("TestTable").tBodies[0];
    body.replaceChildren();
    for (const [label, value] of figureRows(figures, infinite)) {
      const row = body.insertRow();
      const head = document.createElement("th");
      head.scope = "row";
      head.textContent = label;
      row.append(head);
      row.insertCell().textContent = value;
    }
  }

  function saveReport() {
    if (shown) download(shown.run.reportName, new Blob([shown.run.report], { type: "application/octet-stream" }));
  }

  function pictureName(ending) {
    return shown.run.reportName.replace(/-report\.txt$/, "") + "-plot." + ending;
  }

  // Arrow keys on a button move the focus as on the desktop: right and down
  // to the next control in tab order, left and up to the previous one.
  function arrowKeys(event) {
    const target = event.target;
    if (!(target instanceof HTMLButtonElement)) return;
    const step = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 }[event.key];
    if (!step || event.altKey || event.ctrlKey || event.metaKey) return;
    const controls = [...document.querySelectorAll("input, select, button, [tabindex='0'], a[href]")].filter(
      (c) => !c.disabled && c.offsetParent !== null && !c.closest("dialog:not([open])"));
    const at = controls.indexOf(target);
    const next = controls[(at + step + controls.length) % controls.length];
    if (next) {
      event.preventDefault();
      next.focus();
    }
  }

  // The desktop's keys, as far as a browser leaves them to a page (Ctrl+R
  // and Ctrl+T stay the browser's: reload, a new tab).
  const kKeyList = [
    ["Tab / Shift+Tab", "次の / 前の欄とボタンへ"],
    ["Enter / Space", "フォーカスのあるボタンを押す"],
    ["← → ↑ ↓", "ボタンの間を移る"],
    ["Ctrl+O / Ctrl+I", "入力ファイルを選ぶ (CSV も)"],
    ["Ctrl+G", "計算の後、散布図へ"],
    ["Ctrl+S", "計算の後、レポートを保存"],
    ["Ctrl+P", "レポートと散布図、検定を印刷"],
    ["Esc", "メッセージを閉じる"],
    ["F1", "このキー一覧"],
  ];

  function commandKey(event) {
    const control = (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
    const key = event.key.toLowerCase();
    if (control && (key === "o" || key === "i")) return () => $("InFileNmEdit").click();
    if (control && key === "s") return saveReport;
    if (control && key === "g" && shown) return () => $("PlotView").focus();
    if (event.key === "F1" && !$("MessageBox").open) {
      return () => showBox("note", kKeyList.map(([keys, what]) => `${keys}\t${what}`).join("\n"));
    }
    return null;
  }

  function keys(event) {
    const command = commandKey(event);
    if (command) {
      event.preventDefault();
      command();
      return;
    }
    arrowKeys(event);
  }

  async function start() {
    $("Form1").addEventListener("submit", okClick);
    $("InFileNmEdit").addEventListener("change", () => (choosing = choose()));
    $("MessageOKButton").addEventListener("click", () => $("MessageBox").close());
    $("SaveReportButton").addEventListener("click", saveReport);
    $("SaveDataButton").addEventListener("click", () =>
      download(shown.dataName, new Blob([shown.data], { type: "application/octet-stream" })));
    $("SaveSvgButton").addEventListener("click", () =>
      download(pictureName("svg"), new Blob([PairstatPlot.svgText($("PlotView").firstChild)], { type: "image/svg+xml" })));
    $("SavePngButton").addEventListener("click", async () =>
      download(pictureName("png"), await PairstatPlot.pngBlob($("PlotView").firstChild)));
    $("PrintButton").addEventListener("click", () => window.print());
    document.addEventListener("keydown", keys);
    $("InFileNmEdit").focus();
    engine = await PairstatEngine.Engine.load(PairstatCore);
    document.body.dataset.ready = "true";
    if ($("InFileNmEdit").files.length > 0) await (choosing = choose());
  }

  start();
})();
