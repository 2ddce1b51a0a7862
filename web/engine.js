// The WebAssembly core behind the pages, in JavaScript's terms: a run of
// rankpair or momentpair on a data file's bytes, and the spreadsheet import.
// The same file serves the pages (a classic script: PairstatEngine is a
// global) and node (require it); the module factory PairstatCore comes from
// pairstat_web.js.
"use strict";

(function (exports) {
  const kPrograms = { rankpair: 0, momentpair: 1 };

  // The report's name for a data file: its name without the last ending,
  // then "-report.txt". "data.txt" → "data-report.txt"; "data" →
  // "data-report.txt"; ".txt" → ".txt-report.txt".
  function reportNameFor(dataName) {
    const dot = dataName.lastIndexOf(".");
    return (dot > 0 ? dataName.slice(0, dot) : dataName) + "-report.txt";
  }

  // The data file's name for a spreadsheet, as the desktop names it: the
  // ending made ".txt", or ".txt" added to a name that already ends so.
  // "a.csv" → "a.txt"; "a.txt" → "a.txt.txt".
  function dataNameFor(csvName) {
    const dot = csvName.lastIndexOf(".");
    const data = (dot > 0 ? csvName.slice(0, dot) : csvName) + ".txt";
    return data === csvName ? csvName + ".txt" : data;
  }

  class Engine {
    constructor(core) {
      this.core = core;
    }

    // Loads the module; `options` go to the factory (locateFile, wasmBinary).
    static async load(factory, options = {}) {
      return new Engine(await factory(options));
    }

    // Calls `name` with the text arguments `texts`, then `bytes` (a
    // Uint8Array) as pointer and size; the answer's JSON parsed, and the
    // bytes of the file the call made, if any, as `made`.
    call(name, texts, bytes) {
      const core = this.core;
      const at = core._malloc(Math.max(bytes.length, 1));
      try {
        core.HEAPU8.set(bytes, at);
        const types = texts.map((t) => (typeof t === "number" ? "number" : "string"));
        const answer = JSON.parse(core.ccall(name, "string", [...types, "number", "number"], [...texts, at, bytes.length]));
        const size = core._pairstat_made_size();
        const data = core._pairstat_made_data();
        answer.made = size > 0 ? core.HEAPU8.slice(data, data + size) : null;
        return answer;
      } finally {
        core._free(at);
      }
    }

    // A run of `program` ("rankpair" or "momentpair") on the data file
    // `dataName` holding `bytes`, its report named after it. On success
    // {ok: true, status, warnings, pairs, figures, report (bytes), reportName};
    // on failure {ok: false, status, message, detail (a line or null)}.
    run(program, dataName, bytes) {
      const reportName = reportNameFor(dataName);
      const answer = this.call("pairstat_run", [kPrograms[program], dataName, reportName], bytes);
      answer.reportName = reportName;
      answer.report = answer.made;
      delete answer.made;
      return answer;
    }

    // The columns of a spreadsheet file: {ok, columns, names} or a failure.
    csvShape(bytes) {
      const answer = this.call("pairstat_csv_shape", [], bytes);
      delete answer.made;
      return answer;
    }

    // The data file made from the spreadsheet `csvName` with columns x and y
    // (numbers from 1 or names; "" for the first two), as `pairstat import`
    // makes it: {ok, pairs, skipped, end_value, data (bytes), dataName} or a
    // failure.
    importCsv(csvName, x, y, bytes) {
      const answer = this.call("pairstat_import", [csvName, x, y], bytes);
      answer.data = answer.made;
      answer.dataName = dataNameFor(csvName);
      delete answer.made;
      return answer;
    }
  }

  exports.Engine = Engine;
  exports.reportNameFor = reportNameFor;
  exports.dataNameFor = dataNameFor;
})(typeof module === "object" && module.exports ? module.exports : (globalThis.PairstatEngine = {}));
