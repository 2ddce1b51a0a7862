// The pages in headless chromium, served from the built folder: every golden
// and cross-check data file saves pairstat's report bytes (or shows its
// message and detail), a spreadsheet is taken in, the plot and the print hold
// what they must, the keyboard alone runs the page, and nothing is asked of
// any server but the local one.
"use strict";
const { test, before, after } = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const support = require("./support.js");

const cases = support.loadCases();
const kWait = 120000;  // generous: two loaded cores may run this
let server, browser;
const outside = [];  // requests of any page to anywhere but the local server

before(async () => {
  server = await support.serve();
  browser = await support.launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

async function openPage(program) {
  const context = await browser.newContext({ acceptDownloads: true, locale: "ja-JP", viewport: { width: 1000, height: 900 } });
  const page = await context.newPage();
  await page.bringToFront();  // the keys go to the page in front
  page.setDefaultTimeout(kWait);
  page.on("request", (request) => {
    const url = request.url();
    if (!url.startsWith(server.url) && !url.startsWith("data:") && !url.startsWith("blob:")) outside.push(url);
  });
  await page.goto(server.url + program + ".html");
  if (program !== "index") await page.waitForSelector("body[data-ready=true]");
  return page;
}

const runsEnded = (page) => page.evaluate(() => Number(document.body.dataset.runs || 0));

// Chooses `name` with `bytes` and presses OK; waits until the run has ended.
async function runOn(page, name, bytes, press = () => page.click("#OKButton")) {
  const before_ = await runsEnded(page);
  await page.setInputFiles("#InFileNmEdit", { name, mimeType: "text/plain", buffer: Buffer.from(bytes) });
  await press();
  await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, before_);
}

// What the page shows after a run, as the engine's answer would hold it, with
// the report saved through its button (null when the run failed).
async function outcomeOf(page) {
  const status = await page.textContent("#MsgLabel");
  const box = await page.evaluate(() => {
    const dialog = document.getElementById("MessageBox");
    return dialog.open ? { kind: dialog.className, text: document.getElementById("MessageText").textContent,
      detail: document.getElementById("MessageDetail").textContent } : null;
  });
  if (box) await page.click("#MessageOKButton");
  if (box && box.kind === "failure") {
    return { outcome: { ok: false, status, message: box.text, detail: box.detail || null }, report: null };
  }
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#SaveReportButton")]);
  const report = fs.readFileSync(await download.path());
  const warnings = box ? box.text.split("\n") : [];
  return { outcome: { ok: true, status, warnings }, report, reportName: download.suggestedFilename() };
}

// Every run of `program`'s cases through its page: the differences found.
async function differencesOf(program) {
  const page = await openPage(program);
  const differences = [];
  const runs = cases.runs.filter((c) => c.program === program);
  for (const expected of runs) {
    await runOn(page, expected.file, support.caseBytes(expected.file));
    const { outcome, report, reportName } = await outcomeOf(page);
    let difference = support.differenceOf(expected, outcome, report);
    const status = expected.status === 0 ? "計算を終了しました" : "計算中です";
    if (!difference && outcome.status !== status) difference = `status ${outcome.status}`;
    const name = expected.file.replace(/\.[^.]*$/, "") + "-report.txt";
    if (!difference && report && reportName !== name) difference = `saved as ${reportName}`;
    if (difference) differences.push(`${program} ${expected.file}: ${difference}`);
  }
  await page.context().close();
  return { differences, count: runs.length };
}

test("every golden and cross-check data file as pairstat runs it, on both pages at once", async () => {
  const done = await Promise.all(["rankpair", "momentpair"].map(differencesOf));
  const differences = done.flatMap((d) => d.differences);
  const count = done.reduce((sum, d) => sum + d.count, 0);
  assert.ok(count > 700, `${count} runs`);
  assert.deepStrictEqual(differences.slice(0, 10), [], `${differences.length} of ${count} runs differ`);
});

test("a spreadsheet is taken in with its columns, as pairstat import does", async () => {
  const page = await openPage("rankpair");
  for (const expected of cases.imports) {
    await page.setInputFiles("#InFileNmEdit", { name: expected.file, mimeType: "text/csv",
      buffer: support.caseBytes(expected.file) });
    const columns = expected.columns ? expected.columns.split(",") : [];
    if (columns.length > 0) {
      await page.waitForSelector("#CsvColumns:not([hidden])");
      for (const [field, column] of [["#CsvColumnX", columns[0]], ["#CsvColumnY", columns[1]]]) {
        // A column given by name is chosen by its label ("2: 身長"), one by number as itself.
        const value = /^\d+$/.test(column) ? column : await page.$eval(field, (select, name) =>
          [...select.options].find((o) => o.textContent.endsWith(": " + name)).value, column);
        await page.selectOption(field, value);
      }
    }
    const ended = await runsEnded(page);
    await page.click("#OKButton");
    // The import's box (a failure, or the rows it skipped), or the run's end.
    await page.waitForFunction((n) => document.getElementById("MessageBox").open ||
      Number(document.body.dataset.runs || 0) > n, ended);
    const box = await page.evaluate(() => (document.getElementById("MessageBox").open ? {
      kind: document.getElementById("MessageBox").className, text: document.getElementById("MessageText").textContent,
      detail: document.getElementById("MessageDetail").textContent } : null));
    if (expected.status !== 0) {
      assert.ok(box && box.kind === "failure", expected.file);
      assert.strictEqual(`pairstat: ${box.text}\npairstat: ${box.detail}\n`, expected.stderr, expected.file);
      await page.click("#MessageOKButton");
      continue;
    }
    if (box) {
      assert.match(expected.stdout, new RegExp(`空のセルか NA の ${box.text.match(/NA の (\d+) 行/)[1]} 行`));
      await page.click("#MessageOKButton");
    }
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, ended);
    const { outcome, report } = await outcomeOf(page);
    const rank = expected.runs.find((r) => r.program === "rankpair");
    assert.strictEqual(support.differenceOf(rank, outcome, report), null, expected.file);
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#SaveDataButton")]);
    assert.strictEqual(download.suggestedFilename(), rank.file);
    assert.deepStrictEqual(fs.readFileSync(await download.path()), support.expectedBytes(expected.data), expected.file);
  }
  await page.context().close();
});

test("the plot: its title and axis titles, saved as SVG and PNG", async () => {
  const page = await openPage("momentpair");
  await runOn(page, "身長と体重.txt", support.caseBytes("身長と体重.txt"));
  const [svgDownload] = await Promise.all([page.waitForEvent("download"), page.click("#SaveSvgButton")]);
  assert.strictEqual(svgDownload.suggestedFilename(), "身長と体重-plot.svg");
  const svg = fs.readFileSync(await svgDownload.path(), "utf8");
  assert.match(svg, /<text id="PlotTitle"[^>]*>身長と体重の測定 \(12 名\)<\/text>/);
  assert.match(svg, /<text id="AxisXTitle"[^>]*>身長 cm<\/text>/);
  assert.match(svg, /<text id="AxisYTitle"[^>]*>体重 kg<\/text>/);
  assert.strictEqual((svg.match(/<circle cx=/g) || []).length, 12 + 1);  // the pairs, and the legend's point
  assert.match(svg, /最小二乗直線, r = 0\.99/);
  const [pngDownload] = await Promise.all([page.waitForEvent("download"), page.click("#SavePngButton")]);
  const png = fs.readFileSync(await pngDownload.path());
  assert.deepStrictEqual([...png.subarray(1, 4)], [0x50, 0x4e, 0x47]);  // "PNG"
  assert.deepStrictEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1760, 1080]);
  await page.context().close();
});

test("a print holds the whole report, the plot's texts and every figure", async () => {
  const page = await openPage("rankpair");
  await runOn(page, "身長と体重.txt", support.caseBytes("身長と体重.txt"));
  const figures = await page.$$eval("#TestTable tbody tr", (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  const report = await page.textContent("#ReportText");
  await page.emulateMedia({ media: "print" });
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "pairstat-print-"));
  try {
    const pdf = path.join(folder, "print.pdf");
    await page.pdf({ path: pdf, format: "A4" });
    const text = execFileSync("pdftotext", ["-layout", "-enc", "UTF-8", pdf, "-"], { encoding: "utf8" });
    const squeezed = text.replace(/\s+/g, "");
    const missing = [];
    for (const line of report.split("\n").filter((l) => l.trim() !== "")) {
      if (!squeezed.includes(line.replace(/\s+/g, ""))) missing.push(line);
    }
    for (const [label, value] of figures) {
      if (!squeezed.includes(label.replace(/\s+/g, "")) || !squeezed.includes(value.replace(/\s+/g, ""))) {
        missing.push(`${label}: ${value}`);
      }
    }
    for (const plotText of ["身長と体重の測定(12名)", "身長cm", "体重kg", "順位相関係数=0.99825"]) {
      if (!squeezed.includes(plotText)) missing.push(plotText);
    }
    assert.deepStrictEqual(missing, []);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
  await page.context().close();
});

// A page's file choosers, opened by keys: `choose(key, file)` presses `key`
// and chooses `file` in the chooser it opens. One listener for the page's
// whole life keeps Playwright's interception of choosers on; one added and
// dropped per chooser would turn it off and on again in between, and a key
// pressed then opens the browser's own dialog, which nothing closes.
function keyChooser(page) {
  let pending = null;
  page.on("filechooser", (chooser) => {
    const waiting = pending;
    pending = null;
    if (waiting) chooser.setFiles(waiting.file).then(waiting.resolve, waiting.reject);
  });
  return (key, file) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no file chooser after ${key}`)), kWait);
    pending = { file, resolve: () => resolve(clearTimeout(timer)), reject };
    page.keyboard.press(key).catch(reject);
  });
}

test("the test page: the figures as the desktop's, an exact line's t as −∞", async () => {
  const page = await openPage("momentpair");
  await runOn(page, "falling.moment.dat", support.caseBytes("falling.moment.dat"));
  const rows = Object.fromEntries(await page.$$eval("#TestTable tbody tr", (all) =>
    all.map((r) => [r.cells[0].textContent, r.cells[1].textContent])));
  assert.strictEqual(rows["統計量 t"], "−∞");
  assert.strictEqual(rows["相関係数 r"], "-1");
  assert.strictEqual(rows["検定の方法"], "ピアソンの積率相関、自由度 n − 2 の t 分布");
  assert.strictEqual(rows["回帰直線"], "y = 4 − 1 x");
  await page.context().close();
});

// The accessible name of the focused control, as far as this page gives one.
const focusedName = (page) => page.evaluate(() => {
  const e = document.activeElement;
  const byLabel = e.labels && e.labels.length > 0 ? e.labels[0].textContent : "";
  return { id: e.id, name: (e.getAttribute("aria-label") || byLabel || e.textContent || "").trim() };
});

test("the keyboard alone: Tab reaches every control by its name, Enter runs and saves", async () => {
  const page = await openPage("rankpair");
  const chooseByKey = keyChooser(page);
  assert.deepStrictEqual(await focusedName(page), { id: "InFileNmEdit", name: "入力ファイル" });
  // A failure first: its box takes the focus, Enter closes it, the focus is back on OK.
  await chooseByKey("Space", { name: "bad-token.moment.dat", mimeType: "text/plain",
    buffer: support.caseBytes("bad-token.moment.dat") });
  await page.keyboard.press("Tab");
  assert.deepStrictEqual(await focusedName(page), { id: "OKButton", name: "OK" });
  await page.keyboard.press("Enter");
  await page.waitForSelector("#MessageBox[open]");
  assert.strictEqual((await focusedName(page)).id, "MessageOKButton");
  assert.strictEqual(await page.textContent("#MessageText"), "入力値が数値ではありません.");
  assert.match(await page.textContent("#MessageDetail"), /^bad-token\.moment\.dat:4: "1,5": /);
  await page.keyboard.press("Enter");
  await page.waitForSelector("#MessageBox[data-state=closed]", { state: "attached" });
  assert.strictEqual((await focusedName(page)).id, "OKButton");
  assert.strictEqual(await page.textContent("#MsgLabel"), "計算中です");

  // Then a report: Shift+Tab back to the field, a file, OK by Enter, the report saved by Enter.
  await page.keyboard.press("Shift+Tab");
  assert.strictEqual((await focusedName(page)).id, "InFileNmEdit");
  await chooseByKey("Enter", { name: "data.txt", mimeType: "text/plain", buffer: support.caseBytes("身長と体重.txt") });
  await page.keyboard.press("Tab");
  const ended = await runsEnded(page);
  await page.keyboard.press("Enter");
  await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) > n, ended);
  assert.strictEqual(await page.textContent("#MsgLabel"), "計算を終了しました");
  assert.deepStrictEqual(await focusedName(page), { id: "SaveReportButton", name: "レポートを保存" });
  const [download] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Enter")]);
  assert.strictEqual(download.suggestedFilename(), "data-report.txt");
  const [byKey] = await Promise.all([page.waitForEvent("download"), page.keyboard.press("Control+s")]);
  assert.strictEqual(byKey.suggestedFilename(), "data-report.txt");

  // Ctrl+G goes to the plot, F1 lists the keys, Ctrl+O opens the file field.
  await page.keyboard.press("Control+g");
  assert.strictEqual((await focusedName(page)).id, "PlotView");
  await page.keyboard.press("F1");
  await page.waitForSelector("#MessageBox[open]");
  assert.match(await page.textContent("#MessageText"), /Ctrl\+G\t計算の後、散布図へ/);
  await page.keyboard.press("Escape");
  await page.waitForSelector("#MessageBox[data-state=closed]", { state: "attached" });
  assert.strictEqual((await focusedName(page)).id, "PlotView");
  await chooseByKey("Control+o", { name: "data.txt", mimeType: "text/plain", buffer: support.caseBytes("身長と体重.txt") });
  await page.focus("#SaveReportButton");

  // The arrow keys move between the buttons, as on the desktop.
  await page.keyboard.press("ArrowRight");
  assert.strictEqual((await focusedName(page)).id, "PrintButton");
  await page.keyboard.press("ArrowLeft");
  assert.strictEqual((await focusedName(page)).id, "SaveReportButton");

  // Tab from the start reaches every control, each with a name.
  await page.focus("#InFileNmEdit");
  const seen = [];
  for (let i = 0; i < 30; ++i) {
    const focused = await focusedName(page);
    if (seen.some((s) => s.id === focused.id)) break;
    seen.push(focused);
    await page.keyboard.press("Tab");
  }
  const unnamed = seen.filter((s) => s.name === "");
  assert.deepStrictEqual(unnamed, []);
  const ids = seen.map((s) => s.id);
  for (const id of ["InFileNmEdit", "OKButton", "ReportText", "SaveReportButton", "PrintButton", "PlotView",
    "SaveSvgButton", "SavePngButton"]) {
    assert.ok(ids.includes(id), `${id} not reached by Tab: ${ids.join(" ")}`);
  }
  await page.context().close();
});

test("the pages ask nothing of any server but the local one", async () => {
  const page = await openPage("index");
  await page.click("text=momentpair");
  await page.waitForSelector("body[data-ready=true]");
  await page.context().close();
  assert.deepStrictEqual(outside, []);
  assert.ok(server.requests.includes("/pairstat_web.wasm"));
});
