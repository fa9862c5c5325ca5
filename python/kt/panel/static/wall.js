// The wall: every board Prometheus scrapes, refreshed every five seconds.
"use strict";

function cell(text, className) {
  const td = document.createElement("td");
  td.textContent = text === null || text === undefined ? "n/a" : String(text);
  if (className) td.className = className;
  return td;
}

async function showWall() {
  const wall = await api("/api/wall");
  setField("count", wall.boards.length);
  setField("masters", wall.masters);
  document.getElementById("wall-rows").replaceChildren(...wall.boards.map(board => {
    const row = document.createElement("tr");
    row.dataset.instance = board.instance;
    const temps = Object.entries(board.temperatures_c);
    const hottest = temps.reduce((a, b) => (a === null || b[1] > a[1] ? b : a), null);
    const link = document.createElement("a");
    const panelCell = document.createElement("td");
    if (board.panel) {
      link.href = board.panel;
      link.textContent = "open";
      panelCell.append(link);
    }
    row.append(cell(board.wall || ""), cell(board.host), cell(board.model),
               cell(board.up ? "up" : "down", board.up ? "" : "bad"), cell(board.genlock_mode),
               cell(board.genlock_locked === null ? null : board.genlock_locked ? "yes"
                    : board.sync_state ? `no (${board.sync_state})` : "no",
                    board.genlock_locked === false ? "bad" : ""),
               cell(hottest ? `${hottest[0]} ${hottest[1]}` : null),
               cell(temps.map(([n, v]) => `${n} ${v}`).join(", ")), panelCell);
    return row;
  }));
  setStatus(`updated ${new Date().toLocaleTimeString()}`);
}

every(5, showWall);
