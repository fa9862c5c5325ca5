// What every page shares: the API with the panel token and the CSRF token,
// fields filled from a document, and the status line.
"use strict";

const meta = name => document.querySelector(`meta[name="${name}"]`)?.content;
const panel = {
  csrf: meta("csrf"),
  readOnly: meta("read-only") === "true",
  tokenNeeded: meta("token-needed") === "true",
  token: sessionStorage.getItem("kt-panel-token") || "",
};

class ApiError extends Error {
  constructor(status, body) {
    super(body.error || `HTTP ${status}`);
    this.status = status;
    this.body = body;
  }
}

// GET without a body, POST with one; the token goes in a header, never the URL.
async function api(path, body) {
  const headers = {"Accept": "application/json"};
  if (panel.token) headers["Authorization"] = `Bearer ${panel.token}`;
  const request = {headers, credentials: "same-origin", cache: "no-store"};
  if (body !== undefined) {
    request.method = "POST";
    headers["Content-Type"] = "application/json";
    headers["X-CSRF-Token"] = panel.csrf;
    request.body = JSON.stringify(body);
  }
  const answer = await fetch(path, request);
  let document_ = {};
  try { document_ = await answer.json(); } catch (e) { /* no JSON body */ }
  if (!answer.ok) throw new ApiError(answer.status, document_);
  return document_;
}

function setField(name, value) {
  for (const element of document.querySelectorAll(`[data-field="${name}"]`))
    element.textContent = value === null || value === undefined ? "n/a" : String(value);
}

function setStatus(text, bad) {
  const status = document.getElementById("status");
  status.textContent = text;
  status.classList.toggle("bad", Boolean(bad));
}

// Calls `step` now and then every `seconds`, also after a failure.
function every(seconds, step) {
  const run = async () => {
    try {
      await step();
    } catch (error) {
      setStatus(error.message, true);
    }
    setTimeout(run, seconds * 1000);
  };
  run();
}

document.getElementById("token-form")?.addEventListener("submit", event => {
  event.preventDefault();
  const input = document.getElementById("token");
  panel.token = input.value.trim();
  input.value = "";
  sessionStorage.setItem("kt-panel-token", panel.token);
  setStatus("token set");
});
