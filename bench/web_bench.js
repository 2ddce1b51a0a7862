// The web pages' speed and size: the page's first load (from the address to
// the core ready, in a fresh browser context, nothing cached), and from
// choosing a 999-pair data file to its report on the screen, in Debian's
// chromium through Playwright; and the wasm's size, raw and gzipped (at most
// 1 MB gzipped, or the benchmark fails).
//   node bench/web_bench.js [RUNS]   (./dev bench web; build/web must exist)
"use strict";
const path = require("node:path");
const fs = require("node:fs");
const zlib = require("node:zlib");
module.paths.push(path.join(__dirname, "../web/tests/node_modules"));
const support = require("../web/tests/support.js");

const runs = Number(process.argv[2] || 20);
const kWasmLimit = 1024 * 1024;

function dataFile(pairs) {
  const lines = ["999 pairs", "x  y", "-99"];
  for (let i = 0; i < pairs; ++i) lines.push(`${(i * 7919) % 1000 + 0.25} ${(i * 104729) % 997 / 10}`);
  lines.push("-99", "");
  return Buffer.from(lines.join("\r\n"));
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (start) => Number(process.hrtime.bigint() - start) / 1e6;

async function main() {
  const wasm = fs.readFileSync(path.join(support.webDir, "pairstat_web.wasm"));
  const gzipped = zlib.gzipSync(wasm, { level: 9 }).length;
  const server = await support.serve();
  const browser = await support.launchChromium();
  const loads = [], reports = [], inPage = [];
  const data = dataFile(999);
  try {
    for (const program of ["rankpair", "momentpair"]) {
      for (let i = 0; i < runs; ++i) {
        const context = await browser.newContext();
        const page = await context.newPage();
        let start = process.hrtime.bigint();
        await page.goto(server.url + program + ".html");
        await page.waitForSelector("body[data-ready=true]");
        loads.push(ms(start));
        await page.evaluate(() => document.getElementById("InFileNmEdit").addEventListener("change", () => {
          window.chosenAt = performance.now();
        }, { once: true }));
        start = process.hrtime.bigint();
        await page.setInputFiles("#InFileNmEdit", { name: "data.txt", mimeType: "text/plain", buffer: data });
        await page.click("#OKButton");
        await page.waitForFunction(() => document.getElementById("ReportText").textContent.includes("999]"));
        reports.push(ms(start));
        inPage.push(await page.evaluate(() => {
          const at = (name) => performance.getEntriesByName(name)[0].startTime;
          return [at("pairstat-ok") - window.chosenAt, at("pairstat-run") - at("pairstat-ok"),
            at("pairstat-ran") - at("pairstat-run"), at("pairstat-shown") - at("pairstat-ran")];
        }));
        await context.close();
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`wasm: ${(wasm.length / 1024).toFixed(0)} KiB, ${(gzipped / 1024).toFixed(0)} KiB gzipped (limit 1024)`);
  console.log(`first load to core ready: median ${median(loads).toFixed(1)} ms, max ${Math.max(...loads).toFixed(1)} ms (${loads.length} loads)`);
  console.log(`999 pairs, choice to report on screen: median ${median(reports).toFixed(1)} ms, max ${Math.max(...reports).toFixed(1)} ms (${reports.length} runs)`);
  const part = (i) => median(inPage.map((p) => p[i])).toFixed(1);
  console.log(`  in the page (medians): the file's change to OK ${part(0)} ms, the status painted ${part(1)} ms, ` +
    `the run ${part(2)} ms, the report, plot and figures shown ${part(3)} ms`);
  if (gzipped > kWasmLimit) {
    console.error("the wasm is over 1 MB gzipped");
    process.exitCode = 1;
  }
}

main();
