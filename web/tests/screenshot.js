// Takes docs/web-rankpair.png: rankpair's page after a run on
// examples/sample.txt, in Debian's chromium.
//   node web/tests/screenshot.js   (after ./dev package web)
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const support = require("./support.js");

(async () => {
  const server = await support.serve();
  const browser = await support.launchChromium(["--lang=ja"]);
  try {
    const page = await browser.newPage({ viewport: { width: 1400, height: 1000 }, locale: "ja-JP" });
    await page.goto(server.url + "rankpair.html");
    await page.waitForSelector("body[data-ready=true]");
    const sample = path.join(__dirname, "../../examples/sample.txt");
    await page.setInputFiles("#InFileNmEdit", { name: "sample.txt", mimeType: "text/plain", buffer: fs.readFileSync(sample) });
    await page.click("#OKButton");
    await page.waitForFunction(() => Number(document.body.dataset.runs || 0) > 0);
    await page.evaluate(() => document.activeElement.blur());
    await page.screenshot({ path: path.join(__dirname, "../../docs/web-rankpair.png") });
  } finally {
    await browser.close();
    await server.close();
  }
})();
