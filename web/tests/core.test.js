// The WebAssembly core under node: every golden and cross-check data file
// gives pairstat's report bytes, or its message and detail; every spreadsheet
// gives its data file.
"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const support = require("./support.js");

const factory = require(path.join(support.webDir, "pairstat_web.js"));
const { Engine, reportNameFor, dataNameFor } = require(path.join(support.webDir, "engine.js"));
const cases = support.loadCases();
// The module's bytes handed over: its loader would fetch them, and node's
// fetch takes no file name.
const loadEngine = () => Engine.load(factory, { wasmBinary: fs.readFileSync(path.join(support.webDir, "pairstat_web.wasm")) });

test("the report's and the data file's names", () => {
  const names = [
    ["data.txt", "data-report.txt"],
    ["data", "data-report.txt"],
    ["a.b.dat", "a.b-report.txt"],
    [".txt", ".txt-report.txt"],
  ];
  for (const [data, report] of names) assert.strictEqual(reportNameFor(data), report, data);
  assert.strictEqual(dataNameFor("a.csv"), "a.txt");
  assert.strictEqual(dataNameFor("a.txt"), "a.txt.txt");
});

test("every data file as pairstat runs it", async () => {
  const engine = await loadEngine();
  const differences = [];
  for (const expected of cases.runs) {
    const outcome = engine.run(expected.program, expected.file, support.caseBytes(expected.file));
    const difference = support.differenceOf(expected, outcome, outcome.report);
    if (difference) differences.push(`${expected.program} ${expected.file}: ${difference}`);
  }
  assert.deepStrictEqual(differences.slice(0, 10), [], `${differences.length} of ${cases.runs.length} runs differ`);
});

// The figures' differences between two --json objects: texts, counts and
// nulls exactly, numbers to 10 significant digits (the portable path's libm
// and pairstat's x87 functions may part in a double's last bits; the page
// shows 6 digits).
function figureDifferences(want, got, at = "") {
  if (typeof want === "number" && typeof got === "number") {
    return Number(want.toPrecision(10)) === Number(got.toPrecision(10)) ? [] : [`${at}: ${got}, pairstat ${want}`];
  }
  if (want !== null && got !== null && typeof want === "object" && typeof got === "object") {
    const keys = [...new Set([...Object.keys(want), ...Object.keys(got)])].filter((k) => k !== "report");
    return keys.flatMap((k) => figureDifferences(want[k], got[k], `${at}.${k}`));
  }
  return JSON.stringify(want) === JSON.stringify(got) ? [] : [`${at}: ${JSON.stringify(got)}, pairstat ${JSON.stringify(want)}`];
}

test("every run's figures as pairstat --json gives them", async () => {
  const engine = await loadEngine();
  const differences = [];
  for (const expected of cases.runs.filter((c) => c.figures)) {
    const outcome = engine.run(expected.program, expected.file, support.caseBytes(expected.file));
    for (const d of figureDifferences(expected.figures, outcome.figures)) differences.push(`${expected.program} ${expected.file}${d}`);
  }
  assert.deepStrictEqual(differences.slice(0, 10), [], `${differences.length} figures differ`);
});

test("every spreadsheet as pairstat import takes it in", async () => {
  const engine = await loadEngine();
  for (const expected of cases.imports) {
    const [x, y] = expected.columns ? expected.columns.split(",") : ["", ""];
    const outcome = engine.importCsv(expected.file, x, y, support.caseBytes(expected.file));
    assert.strictEqual(outcome.ok, expected.status === 0, expected.file);
    if (outcome.ok) {
      assert.deepStrictEqual(Buffer.from(outcome.data), support.expectedBytes(expected.data), expected.file);
    } else {
      assert.strictEqual(support.stderrOf(outcome), expected.stderr, expected.file);
    }
  }
});
