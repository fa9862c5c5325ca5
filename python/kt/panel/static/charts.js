// Plain SVG charts: line charts of a few series, drawn into an <svg> with a
// viewBox. No library: the page works offline and loads nothing else.
"use strict";

const SVG = "http://www.w3.org/2000/svg";
const COLOURS = ["#d62728", "#2ca02c", "#1f77b4", "#ff7f0e", "#9467bd", "#8c564b",
                 "#e377c2", "#17becf"];

function svgElement(name, attributes, text) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  if (text !== undefined) element.textContent = text;
  return element;
}

// series: [{name, colour, points: [[x, y], ...], dashed}]; options: {xMin, xMax,
// yMin, yMax, xLabel(x), yLabel(y), legend}
function lineChart(svg, series, options) {
  const box = svg.viewBox.baseVal;
  const legendRows = options.legend ? Math.ceil(series.filter(s => !s.dashed).length / 4) : 0;
  const left = 44, right = 8, top = 8 + legendRows * 13, bottom = 22;
  const width = box.width - left - right, height = box.height - top - bottom;
  const all = series.flatMap(s => s.points);
  const xMin = options.xMin ?? Math.min(...all.map(p => p[0]));
  const xMax = options.xMax ?? Math.max(...all.map(p => p[0]));
  let yMin = options.yMin ?? Math.min(...all.map(p => p[1]));
  let yMax = options.yMax ?? Math.max(...all.map(p => p[1]));
  if (!isFinite(yMin) || !isFinite(yMax)) { yMin = 0; yMax = 1; }
  if (yMax - yMin < 1e-9) { yMin -= 1; yMax += 1; }
  const x = v => left + (xMax > xMin ? (v - xMin) / (xMax - xMin) : 0) * width;
  const y = v => top + height - (v - yMin) / (yMax - yMin) * height;
  svg.replaceChildren();
  svg.append(svgElement("rect", {x: left, y: top, width, height, class: "frame"}));
  for (const v of [yMin, (yMin + yMax) / 2, yMax]) {
    svg.append(svgElement("line", {x1: left, x2: left + width, y1: y(v), y2: y(v), class: "grid"}));
    svg.append(svgElement("text", {x: left - 4, y: y(v) + 4, class: "axis", "text-anchor": "end"},
                          options.yLabel ? options.yLabel(v) : v.toFixed(yMax - yMin < 5 ? 1 : 0)));
  }
  if (options.xLabel) {
    svg.append(svgElement("text", {x: left, y: box.height - 6, class: "axis"}, options.xLabel(xMin)));
    svg.append(svgElement("text", {x: left + width, y: box.height - 6, class: "axis",
                                   "text-anchor": "end"}, options.xLabel(xMax)));
  }
  series.forEach((s, index) => {
    if (s.points.length === 0) return;
    const d = s.points.map((p, i) => `${i ? "L" : "M"}${x(p[0]).toFixed(1)},${y(p[1]).toFixed(1)}`).join("");
    const path = svgElement("path", {d, fill: "none", stroke: s.colour || COLOURS[index % COLOURS.length],
                                     "stroke-width": s.dashed ? 1.5 : 2, class: "series",
                                     "data-series": s.name});
    if (s.dashed) path.setAttribute("stroke-dasharray", "5 3");
    path.append(svgElement("title", {}, s.name));
    svg.append(path);
    if (!s.dashed && options.marker) {  // the latest value, visible also as a single sample
      const [lx, ly] = s.points[s.points.length - 1];
      svg.append(svgElement("circle", {cx: x(lx), cy: y(ly), r: 2.5, fill: path.getAttribute("stroke")}));
    }
  });
  if (options.legend) {
    series.filter(s => !s.dashed).forEach((s, index) => {
      const lx = left + (index % 4) * (width / 4), ly = 16 + Math.floor(index / 4) * 13;
      const label = svgElement("text", {x: lx, y: ly, class: "legend"}, "— " + s.name);
      label.style.fill = s.colour || COLOURS[index % COLOURS.length];  // CSSOM: the CSP allows no inline style
      svg.append(label);
    });
  }
}

// The curve a gamma value gives: the library's ramp, x to the power 1/gamma.
function gammaCurve(gamma, steps = 64) {
  const points = [];
  for (let i = 0; i <= steps; i++) {
    const x = i / steps;
    const value = gamma === 0 ? (x >= 1 ? 1 : 0) : Math.pow(x, 1 / gamma);
    points.push([x, value]);
  }
  return points;
}
