// One display's page: its state every two seconds, the sensor charts, and
// the change controls, each answering before -> after next to itself.
"use strict";

const display = Number(meta("display"));
const edited = new Set();  // controls the user is changing: refresh leaves them alone
let current = null;

const TEMPERATURES = ["fpga", "lm80", "r0_package", "r1_package", "r0_board", "r1_board",
                     "r0_memory", "r1_memory"];

async function showDisplays() {
  const nav = document.getElementById("displays");
  const displays = await api("/api/displays");
  const links = displays.map(d => {
    const link = document.createElement("a");
    link.href = `/display/${d.id}`;
    link.textContent = `display ${d.id} (${d.name})`;
    if (d.id === display) link.setAttribute("aria-current", "page");
    return link;
  });
  nav.prepend(...links);
}

function fill(state) {
  const board = state.board, timing = state.timing;
  setField("host", state.host);
  setField("board.model", board.model);
  setField("board.device_id_hex", board.device_id === null ? null : "0x" + board.device_id.toString(16));
  setField("board.memory", board.memory_mb === null ? null : `${board.memory_mb} MB`);
  setField("board.chips", board.chips);
  setField("board.driver_version", board.driver_version);
  for (const key of ["genlock_mode", "genlock_method", "chanlock_mode", "sync_mode", "swap_interval"])
    setField(`sync.${key}`, state.sync[key]);
  const locked = state.sync.genlock_locked;
  const why = state.sync.alignment;  // the board's sync state in words: "no master", ...
  setField("sync.genlock_locked",
           locked === null ? null : locked ? "yes (vertical sync aligned)" : why ? `no (${why})` : "no");
  setField("timing.mode", timing.mode);
  setField("timing.pixel_clock", timing.pixel_clock_khz === null ? null : `${timing.pixel_clock_khz / 1000} MHz`);
  setField("timing.totals", timing.h_total === null ? null : `${timing.h_total} x ${timing.v_total}`);
  setField("desktop.mode", state.desktop.mode);
  for (const colour of ["red", "green", "blue"])
    setField(`gamma.${colour}`, state.gamma[colour] === null ? null : state.gamma[colour].toFixed(2));
  const stock = document.getElementById("stock");
  stock.hidden = !state.stock_adapter;
  setField("lacks", state.lacks.join(", ") || "nothing");
  const errors = document.getElementById("errors");
  errors.hidden = state.errors.length === 0;
  document.getElementById("error-list").replaceChildren(...state.errors.map(e => {
    const item = document.createElement("li");
    item.textContent = `${e.function}: ${e.reason}`;
    return item;
  }));
  const temps = state.sensors.temperatures_c, fans = state.sensors.fans_rpm;
  setField("sensors.now", temps.fpga === null ? "No sensors on this adapter." :
           "Now: " + TEMPERATURES.map(n => `${n} ${temps[n].toFixed(1)} °C`).join(", ") +
           "; fans " + Object.entries(fans).map(([n, v]) => `${n} ${v} RPM`).join(", "));
}

// The controls' choices, ranges and current values, unless the user is editing them.
function fillControls(state) {
  const limits = state.limits;
  const choices = {genlock_modes: limits.genlock_modes, genlock_methods: limits.genlock_methods,
                   desktop_modes: state.desktop.modes};
  const values = {genlock_mode: {value: state.sync.genlock_mode},
                  genlock_method: {value: state.sync.genlock_method},
                  swap_interval: {value: state.sync.swap_interval},
                  desktop_mode: {mode: state.desktop.mode},
                  gamma: state.gamma};
  for (const form of document.querySelectorAll("form.control")) {
    const control = form.dataset.control;
    const lacking = Object.values(values[control] || {}).every(v => v === null || v === undefined);
    for (const element of form.elements) element.disabled = lacking;
    if (edited.has(control)) continue;
    for (const input of form.querySelectorAll("[name]")) {
      if (input.dataset.choices) {
        const wanted = choices[input.dataset.choices].map(String);
        if ([...input.options].map(o => o.value).join() !== wanted.join())
          input.replaceChildren(...wanted.map(v => new Option(v, v)));
      }
      if (input.dataset.range) {
        const [low, high] = limits[input.dataset.range];
        input.min = low; input.max = high;
      }
      const value = values[control]?.[input.name];
      if (typeof value === "number" && !Number.isInteger(value))
        input.value = String(Number(value.toFixed(3)));  // the driver keeps single precision
      else if (value !== null && value !== undefined) input.value = String(value);
      input.dataset.filled = input.value;
    }
  }
  fillSettings(state);
}

function fillSettings(state) {
  const body = document.getElementById("settings-rows");
  const limits = state.limits.settings;
  for (const [name, value] of Object.entries(state.settings)) {
    let row = body.querySelector(`tr[data-setting="${name}"]`);
    if (!row) row = settingRow(name, limits[name]);
    row.querySelector(".value").textContent = value === null ? "n/a" : String(value);
    const input = row.querySelector("input");
    if (input) {
      input.disabled = value === null;
      row.querySelector("button").disabled = value === null;
      if (!edited.has(`setting:${name}`) && value !== null) {
        if (input.type === "checkbox") input.checked = value; else input.value = value;
        input.dataset.filled = input.type === "checkbox" ? String(input.checked) : input.value;
      }
    }
  }
}

// A control is being edited from the moment one of its fields takes the
// focus, so a refresh never writes into a field the user is typing in (nor
// between clearing it and typing). Leaving it with every field as the last
// refresh filled it hands it back to the refresh.
function followEditing(element, control, inputs) {
  element.addEventListener("focusin", () => edited.add(control));
  element.addEventListener("input", () => edited.add(control));
  element.addEventListener("focusout", () => {
    const untouched = [...inputs].every(input =>
      (input.type === "checkbox" ? String(input.checked) : input.value) === input.dataset.filled);
    if (untouched) edited.delete(control);
  });
}

function settingRow(name, limits) {
  const row = document.createElement("tr");
  row.dataset.setting = name;
  const label = document.createElement("td");
  label.textContent = `${limits.label} `;
  const code = document.createElement("code");
  code.textContent = name;
  label.append(code);
  const value = document.createElement("td");
  value.className = "value";
  row.append(label, value);
  if (!panel.readOnly) {
    const input = document.createElement("input");
    input.name = "value";
    if (limits.kind === "switch") input.type = "checkbox";
    else {
      input.type = "number";
      input.step = limits.kind === "count" ? "1" : "any";
      if (limits.range) { input.min = limits.range[0]; input.max = limits.range[1]; }
    }
    followEditing(input, `setting:${name}`, [input]);
    const button = document.createElement("button");
    button.textContent = "Set";
    const result = document.createElement("output");
    result.id = `result-setting:${name}`;
    button.addEventListener("click", () => {
      const given = input.type === "checkbox" ? input.checked : Number(input.value);
      submit(`setting:${name}`, `/api/settings/${encodeURIComponent(name)}`, {value: given}, result);
    });
    const change = document.createElement("td");
    change.append(input);
    const act = document.createElement("td");
    act.append(button, " ", result);
    row.append(change, act);
  }
  document.getElementById("settings-rows").append(row);
  return row;
}

function drawGamma(state) {
  const series = [{name: "identity", colour: "#999", points: [[0, 0], [1, 1]], dashed: true}];
  const colours = {red: COLOURS[0], green: COLOURS[1], blue: COLOURS[2]};
  for (const colour of ["red", "green", "blue"]) {
    const value = state?.gamma[colour];
    if (value !== null && value !== undefined)
      series.push({name: `${colour} ${value.toFixed(2)}`, colour: colours[colour], points: gammaCurve(value)});
  }
  const form = document.querySelector('form[data-control="gamma"]');
  if (form && edited.has("gamma")) {
    for (const colour of ["red", "green", "blue"]) {
      const value = Number(form.elements[colour].value);
      if (form.elements[colour].value !== "" && value >= 0 && value <= 4)
        series.push({name: `preview ${colour} ${value}`, colour: colours[colour],
                     points: gammaCurve(value), dashed: true});
    }
  }
  lineChart(document.getElementById("gamma-chart"), series,
            {xMin: 0, xMax: 1, yMin: 0, yMax: 1, yLabel: v => v.toFixed(1), xLabel: v => v.toFixed(0)});
}

async function drawSensors() {
  const history = await api("/api/sensors");
  const samples = history.samples;
  const now = Date.now() / 1000;
  const age = t => (t - now) / 60;  // minutes, negative: in the past
  const span = {xMin: samples.length ? age(samples[0].time) : -1, xMax: 0,
                xLabel: v => v === 0 ? "now" : v > -2 ? `${Math.round(v * 60)} s` : `${v.toFixed(1)} min`};
  lineChart(document.getElementById("temperature-chart"),
            TEMPERATURES.map(name => ({name, points: samples.filter(s => s.temperatures_c[name] !== null)
                                                            .map(s => [age(s.time), s.temperatures_c[name]])})),
            {...span, legend: true, marker: true});
  lineChart(document.getElementById("fan-chart"),
            ["r0", "r1"].map(name => ({name, points: samples.filter(s => s.fans_rpm[name] !== null)
                                                         .map(s => [age(s.time), s.fans_rpm[name]])})),
            {...span, legend: true, marker: true});
}

function showResult(output, result) {
  output.classList.remove("bad", "partial");
  let text = `${result.before} → ${result.after}`;
  if (result.note) {
    text += ` (${result.note})`;
    output.classList.add("partial");
  }
  output.textContent = text;
}

async function submit(control, url, body, output) {
  output.textContent = "…";
  try {
    showResult(output, await api(url, body));
    edited.delete(control);
  } catch (error) {
    output.classList.remove("partial");
    output.classList.add("bad");
    output.textContent = `refused: ${error.message}`;
  }
  await refresh();
}

function formBody(form) {
  const body = {};
  for (const input of form.querySelectorAll("[name]"))
    body[input.name] = "number" in input.dataset ? Number(input.value) : input.value;
  return body;
}

for (const form of document.querySelectorAll("form.control")) {
  const control = form.dataset.control;
  followEditing(form, control, form.querySelectorAll("[name]"));
  form.addEventListener("input", () => { if (control === "gamma") drawGamma(current); });
  form.addEventListener("submit", event => {
    event.preventDefault();
    submit(control, form.dataset.url, formBody(form), document.getElementById(`result-${control}`));
  });
}

async function refresh() {
  current = await api(`/api/displays/${display}`);
  fill(current);
  fillControls(current);
  drawGamma(current);
  setStatus(`updated ${new Date().toLocaleTimeString()}`);
}

showDisplays().catch(error => setStatus(error.message, true));
every(2, refresh);
every(2, drawSensors);
