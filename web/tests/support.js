// What the web tests share: the cases make_cases.py wrote, and how a run's
// outcome is compared with the native pairstat's.
"use strict";
const fs = require("node:fs");
const path = require("node:path");

// The folder of the built pages and the folder of the cases, from the
// environment (./dev sets both).
const webDir = path.resolve(process.env.PAIRSTAT_WEB_DIR || path.join(__dirname, "../../build/web"));
const casesDir = path.resolve(process.env.PAIRSTAT_CASES_DIR || path.join(__dirname, "../../build/web-cases"));

function loadCases() {
  return JSON.parse(fs.readFileSync(path.join(casesDir, "cases.json"), "utf8"));
}

function caseBytes(name) {
  return fs.readFileSync(path.join(casesDir, name));
}

function expectedBytes(name) {
  return fs.readFileSync(path.join(casesDir, "expected", name));
}

// What pairstat printed on standard error for an outcome of the page: the
// failure's message and detail, or the warnings, each line after "pairstat: ".
function stderrOf(outcome) {
  const lines = outcome.ok ? outcome.warnings : [outcome.message, ...(outcome.detail ? [outcome.detail] : [])];
  return lines.map((line) => `pairstat: ${line}\n`).join("");
}

// A difference between a case's expectation and an outcome, or null.
// `report` is the saved report's bytes (null when none was saved).
function differenceOf(expected, outcome, report) {
  if ((expected.status === 0) !== outcome.ok) return `ok ${outcome.ok}, pairstat exit ${expected.status}`;
  const err = stderrOf(outcome);
  if (err !== expected.stderr) return `stderr ${JSON.stringify(err)}, pairstat ${JSON.stringify(expected.stderr)}`;
  if (expected.report === null) return report ? "a report where pairstat wrote none" : null;
  const want = expectedBytes(expected.report);
  if (!report || Buffer.compare(Buffer.from(report), want) !== 0) {
    const got = report ? Buffer.from(report).toString("latin1").split("\r\n") : [];
    const lines = want.toString("latin1").split("\r\n");
    const at = lines.findIndex((line, i) => line !== got[i]);
    return `report differs at line ${at + 1}: ${JSON.stringify(got[at])}, pairstat ${JSON.stringify(lines[at])}`;
  }
  return null;
}

module.exports = { webDir, casesDir, loadCases, caseBytes, expectedBytes, stderrOf, differenceOf };

// The built pages served on 127.0.0.1 by a server of the test's own, which
// keeps every path asked of it: {url, requests, close()}.
async function serve() {
  const http = require("node:http");
  const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
    ".wasm": "application/wasm", ".png": "image/png", ".svg": "image/svg+xml" };
  const requests = [];
  const server = http.createServer((request, response) => {
    requests.push(request.url);
    const name = decodeURIComponent(new URL(request.url, "http://127.0.0.1").pathname).replace(/^\/+/, "") || "index.html";
    const file = path.join(webDir, path.normalize(name));
    if (!file.startsWith(webDir + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": types[path.extname(file)] || "application/octet-stream" });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => new Promise((r) => server.close(r)) };
}

// The system's chromium (PAIRSTAT_CHROMIUM, else chromium on PATH), headless,
// through Playwright; nothing of it reaches outside this machine.
async function launchChromium(extraArgs = []) {
  const { chromium } = require("playwright-core");
  const executablePath = process.env.PAIRSTAT_CHROMIUM || findOnPath(["chromium", "chromium-browser"]);
  if (!executablePath) throw new Error("no chromium on PATH: install it, or name it in PAIRSTAT_CHROMIUM");
  return chromium.launch({
    executablePath,
    headless: true,
    timeout: 120000,
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", ...extraArgs],
  });
}

function findOnPath(names) {
  for (const folder of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

module.exports.serve = serve;
module.exports.launchChromium = launchChromium;
