// The scatter plot of a run's pairs as SVG, drawn as the desktop draws it:
// the points over rankpair's box plots (the five-number summaries, in the
// margins below and left of the points) or momentpair's mean ± SD bands, mean
// lines and least-squares line; the title from the data file's first heading,
// the axis titles from its second; the statistics in the legend.
"use strict";

(function (exports) {
  const kMargin = 0.06;  // the share of the points' spread an axis reaches past them each side
  const kWidth = 880, kHeight = 540;
  const kArea = { left: 78, top: 48, right: 600, bottom: 480 };  // the plot area inside the picture
  const kFont = "'DejaVu Sans', 'IPAGothic', 'IPAexGothic', 'Noto Sans CJK JP', 'Yu Gothic', 'Meiryo', sans-serif";
  const kColours = { x: "#1f5fbf", y: "#2f8f2f", fit: "#c03030", point: "#d02020", border: "#801010" };
  const NS = "http://www.w3.org/2000/svg";

  function spanOf(values) {
    if (values.length === 0) return { low: 0, high: 1 };
    let low = Math.min(...values), high = Math.max(...values);
    if (high === low) {
      const half = Math.max(Math.abs(low) / 2, 0.5);
      low -= half;
      high += half;
    }
    return { low, high };
  }

  const width = (span) => span.high - span.low;
  const withMargin = (span) => ({ low: span.low - kMargin * width(span), high: span.high + kMargin * width(span) });

  // Major ticks at a round step (1, 2 or 5 times a power of ten) and the
  // decimals a label needs.
  function niceTicks(low, high) {
    const raw = (high - low) / 6;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const f = raw / power;
    const step = (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * power;
    const decimals = Math.max(0, -Math.floor(Math.log10(step) + 1e-9));
    const ticks = [];
    for (let v = Math.ceil(low / step) * step; v <= high + step * 1e-9; v += step) ticks.push(v);
    return { ticks, decimals, large: Math.max(Math.abs(low), Math.abs(high)) >= 1e7 || decimals > 6 };
  }

  function tickLabel(value, ticks) {
    if (ticks.large) return Number(value.toPrecision(4)).toExponential().replace(/\.?0+e/, "e");
    return value.toFixed(ticks.decimals);
  }

  // The marker's diameter and opacity for n pairs, shrinking as n grows.
  function markerLook(n) {
    const decades = Math.max(0, Math.log10(Math.max(n, 1) / 10));
    return { size: Math.max(4.5, 9 - 2.25 * decades), opacity: Math.max(0.35, 0.9 - 0.275 * decades) };
  }

  function element(name, attributes, text) {
    const node = document.createElementNS(NS, name);
    for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // The heading as a title: UTF-8 where the bytes are that (a heading cut at
  // the reader's 256 bytes may end inside a character), otherwise code page
  // 932; control characters become spaces, the ends are trimmed.
  function headingText(bytes) {
    const utf8 = (part) => {
      try {
        return new TextDecoder("utf-8", { fatal: true }).decode(part);
      } catch {
        return null;
      }
    };
    let text = utf8(bytes);
    for (let cut = 1; text === null && bytes.length >= 256 && cut <= 3; ++cut) text = utf8(bytes.subarray(0, bytes.length - cut));
    if (text === null) {
      text = new TextDecoder("shift_jis").decode(bytes);
      if (bytes.length >= 256) text = text.replace(/\uFFFD$/, "");
    }
    return text.replace(/[\u0000-\u001f\u007f-\u009f]/g, " ").trim();
  }

  // The titles of a run: its two headings as the core read them.
  function headingsOf(run) {
    return [headingText(Uint8Array.from(run.heading)), headingText(Uint8Array.from(run.second_heading))];
  }

  // The axis titles from the second heading: its two names where it has two
  // (separated by a tab or by two spaces or more), else "X" and "Y".
  function axisTitles(second) {
    const parts = (second || "").split(/\t+| {2,}|\u3000+/).map((p) => p.trim()).filter((p) => p !== "");
    return parts.length === 2 ? parts : ["X", "Y"];
  }

  function coefficientText(value) {
    return value === null || value === undefined ? "—" : value.toFixed(5);
  }

  function equationText(line) {
    const g = (v) => Number(v.toPrecision(5)).toString();
    return `y = ${g(line.intercept)} ${line.slope < 0 ? "−" : "+"} ${g(Math.abs(line.slope))} x`;
  }

  // A box plot as one path: whisker cap at the minimum, whisker to Q1, the box
  // with the median across it, whisker to the maximum and its cap.
  function boxPath(s, half, along) {
    const [min, q1, median, q3, max] = s;
    return [along(min, -half / 2), along(min, half / 2), along(min, 0), along(q1, 0), along(q1, -half), along(q3, -half),
      along(q3, half), along(q1, half), along(q1, -half), along(median, -half), along(median, half), along(q3, half),
      along(q3, 0), along(max, 0), along(max, -half / 2), along(max, half / 2)];
  }

  const kRankKeys = ["minimum", "first_quartile", "median", "third_quartile", "maximum"];

  // The SVG element of the plot. `run` is the engine's answer of a success,
  // `program` "rankpair" or "momentpair", `headings` the data file's first
  // two headings.
  function buildPlot(program, run, headings) {
    const pairs = run.pairs, figures = run.figures;
    const xs = pairs.map((p) => p[0]), ys = pairs.map((p) => p[1]);
    let xRange = withMargin(spanOf(xs)), yRange = withMargin(spanOf(ys));
    const rank = program === "rankpair";
    if (pairs.length === 0) {
      xRange = { low: 0, high: 1 };
      yRange = { low: 0, high: 1 };
    } else if (!rank) {
      const sx = spanOf(xs), sy = spanOf(ys);
      const mx = figures.x.mean, dx = figures.x.unbiased_sd;
      const my = figures.y.mean, dy = figures.y.unbiased_sd;
      xRange = withMargin({ low: Math.min(sx.low, mx - dx), high: Math.max(sx.high, mx + dx) });
      yRange = withMargin({ low: Math.min(sy.low, my - dy), high: Math.max(sy.high, my + dy) });
    }
    const px = (x) => kArea.left + ((x - xRange.low) / width(xRange)) * (kArea.right - kArea.left);
    const py = (y) => kArea.bottom - ((y - yRange.low) / width(yRange)) * (kArea.bottom - kArea.top);
    const [xTitle, yTitle] = axisTitles(headings[1]);
    const title = headings[0] || "";
    const svg = element("svg", { xmlns: NS, width: kWidth, height: kHeight, viewBox: `0 0 ${kWidth} ${kHeight}`,
      "font-family": kFont, role: "img", "aria-labelledby": "PlotTitle" });
    svg.append(element("rect", { width: kWidth, height: kHeight, fill: "#ffffff" }));
    svg.append(element("text", { id: "PlotTitle", class: "plot-title", x: (kArea.left + kArea.right) / 2, y: 28,
      "text-anchor": "middle", "font-size": 17, "font-weight": "bold" }, title));
    drawAxes(svg, xRange, yRange, px, py, xTitle, yTitle);
    const plotArea = element("g", { "clip-path": "url(#PlotArea)" });
    const clip = element("clipPath", { id: "PlotArea" });
    clip.append(element("rect", { x: kArea.left, y: kArea.top, width: kArea.right - kArea.left,
      height: kArea.bottom - kArea.top }));
    svg.append(clip, plotArea);
    const legend = [];
    if (pairs.length > 0 && rank) drawSummaries(plotArea, legend, figures, xRange, yRange, px, py);
    if (pairs.length > 0 && !rank) drawMoments(plotArea, legend, figures, xRange, yRange, px, py);
    const look = markerLook(pairs.length);
    const points = element("g", { class: "pairs", fill: kColours.point, stroke: kColours.border,
      "fill-opacity": look.opacity.toFixed(3), "stroke-opacity": look.opacity.toFixed(3) });
    for (const [x, y] of pairs) {
      points.append(element("circle", { cx: px(x).toFixed(2), cy: py(y).toFixed(2), r: (look.size / 2).toFixed(2) }));
    }
    plotArea.append(points);
    legend.push({ text: `ペア (n = ${pairs.length})`, point: true });
    drawLegend(svg, legend);
    return svg;
  }

  function drawAxes(svg, xRange, yRange, px, py, xTitle, yTitle) {
    const axes = element("g", { class: "axes", "font-size": 12 });
    axes.append(element("rect", { x: kArea.left, y: kArea.top, width: kArea.right - kArea.left,
      height: kArea.bottom - kArea.top, fill: "none", stroke: "#808080" }));
    const xt = niceTicks(xRange.low, xRange.high), yt = niceTicks(yRange.low, yRange.high);
    for (const v of xt.ticks) {
      const x = px(v).toFixed(2);
      axes.append(element("line", { x1: x, x2: x, y1: kArea.top, y2: kArea.bottom, stroke: "#e0e0e0" }));
      axes.append(element("text", { x, y: kArea.bottom + 16, "text-anchor": "middle" }, tickLabel(v, xt)));
    }
    for (const v of yt.ticks) {
      const y = py(v).toFixed(2);
      axes.append(element("line", { x1: kArea.left, x2: kArea.right, y1: y, y2: y, stroke: "#e0e0e0" }));
      axes.append(element("text", { x: kArea.left - 6, y: Number(y) + 4, "text-anchor": "end" }, tickLabel(v, yt)));
    }
    axes.append(element("text", { id: "AxisXTitle", class: "axis-title", x: (kArea.left + kArea.right) / 2,
      y: kArea.bottom + 40, "text-anchor": "middle", "font-size": 14 }, xTitle));
    const cy = (kArea.top + kArea.bottom) / 2;
    axes.append(element("text", { id: "AxisYTitle", class: "axis-title", x: 18, y: cy, "text-anchor": "middle",
      "font-size": 14, transform: `rotate(-90 18 ${cy})` }, yTitle));
    svg.append(axes);
  }

  function polyline(parent, points, colour, dashed) {
    const attributes = { points: points.map(([x, y]) => `${x.toFixed(2)},${y.toFixed(2)}`).join(" "), fill: "none",
      stroke: colour, "stroke-width": 2 };
    if (dashed) attributes["stroke-dasharray"] = "8 5";
    parent.append(element("polyline", attributes));
  }

  function drawSummaries(parent, legend, figures, xRange, yRange, px, py) {
    // The points' spread, taken back out of the axes' margins.
    const spreadX = width(xRange) / (1 + 2 * kMargin), spreadY = width(yRange) / (1 + 2 * kMargin);
    const lowX = xRange.low + kMargin * spreadX, lowY = yRange.low + kMargin * spreadY;
    const below = lowY - 0.55 * kMargin * spreadY, left = lowX - 0.55 * kMargin * spreadX;
    const sx = kRankKeys.map((k) => figures.x[k]), sy = kRankKeys.map((k) => figures.y[k]);
    polyline(parent, boxPath(sx, 0.3 * kMargin * spreadY, (v, d) => [px(v), py(below + d)]), kColours.x);
    polyline(parent, boxPath(sy, 0.3 * kMargin * spreadX, (v, d) => [px(left + d), py(v)]), kColours.y);
    legend.push({ text: "X の五数要約", colour: kColours.x }, { text: "Y の五数要約", colour: kColours.y },
      { text: "順位相関係数 = " + coefficientText(figures.coefficient) });
  }

  function drawMoments(parent, legend, figures, xRange, yRange, px, py) {
    const mx = figures.x.mean, dx = figures.x.unbiased_sd;
    const my = figures.y.mean, dy = figures.y.unbiased_sd;
    const x0 = xRange.low, x1 = xRange.high, y0 = yRange.low, y1 = yRange.high;
    const band = (xa, xb, ya, yb, colour) => parent.append(element("rect", { x: px(xa).toFixed(2), y: py(yb).toFixed(2),
      width: (px(xb) - px(xa)).toFixed(2), height: (py(ya) - py(yb)).toFixed(2), fill: colour, "fill-opacity": 0.16 }));
    band(mx - dx, mx + dx, y0, y1, kColours.x);
    band(x0, x1, my - dy, my + dy, kColours.y);
    polyline(parent, [[px(mx), py(y0)], [px(mx), py(y1)]], kColours.x, true);
    polyline(parent, [[px(x0), py(my)], [px(x1), py(my)]], kColours.y, true);
    // The least-squares line of the pairs; a column of one value has none.
    const fit = figures.regression;
    if (fit) polyline(parent, [[px(x0), py(fit.intercept + fit.slope * x0)], [px(x1), py(fit.intercept + fit.slope * x1)]], kColours.fit);
    legend.push({ text: "X: 平均値 ± 標準偏差(不偏)", colour: kColours.x, band: true },
      { text: "Y: 平均値 ± 標準偏差(不偏)", colour: kColours.y, band: true });
    if (fit) {
      legend.push({ text: "最小二乗直線, r = " + coefficientText(figures.coefficient), colour: kColours.fit },
        { text: equationText(fit) });
    }
  }

  function drawLegend(svg, entries) {
    const g = element("g", { class: "legend", "font-size": 12 });
    let y = kArea.top + 8;
    for (const entry of entries) {
      const x = kArea.right + 16;
      if (entry.point) {
        g.append(element("circle", { cx: x + 10, cy: y, r: 4.5, fill: kColours.point, stroke: kColours.border }));
      } else if (entry.band) {
        g.append(element("rect", { x, y: y - 6, width: 20, height: 12, fill: entry.colour, "fill-opacity": 0.43,
          stroke: entry.colour }));
      } else if (entry.colour) {
        g.append(element("line", { x1: x, x2: x + 20, y1: y, y2: y, stroke: entry.colour, "stroke-width": 2 }));
      }
      g.append(element("text", { x: x + 28, y: y + 4 }, entry.text));
      y += 22;
    }
    svg.append(g);
  }

  // The plot as an SVG file's text.
  function svgText(svg) {
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + new XMLSerializer().serializeToString(svg) + "\n";
  }

  // The plot as PNG bytes at `scale` times its size, through a canvas.
  function pngBlob(svg, scale = 2) {
    return new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement("canvas");
        canvas.width = kWidth * scale;
        canvas.height = kHeight * scale;
        const context = canvas.getContext("2d");
        context.scale(scale, scale);
        context.drawImage(image, 0, 0, kWidth, kHeight);
        canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("no PNG"))), "image/png");
      };
      image.onerror = () => reject(new Error("the plot could not be drawn"));
      image.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svgText(svg));
    });
  }

  exports.buildPlot = buildPlot;
  exports.headingsOf = headingsOf;
  exports.axisTitles = axisTitles;
  exports.equationText = equationText;
  exports.svgText = svgText;
  exports.pngBlob = pngBlob;
})(typeof module === "object" && module.exports ? module.exports : (globalThis.PairstatPlot = {}));
