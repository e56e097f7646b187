// Draws what the host sends: the overlay primitives over the board, the panel
// card beside it and the engine's progress.
import { fileOf, rankOf } from "./board.js";

const SVG = "http://www.w3.org/2000/svg";
const CELL = 100;

// The top-left corner of a square in overlay units for the given orientation.
export function squareOrigin(square, orientation) {
  const file = fileOf(square);
  const rank = rankOf(square);
  return orientation === "white" ? { x: file * CELL, y: (7 - rank) * CELL } : { x: (7 - file) * CELL, y: rank * CELL };
}

function centre(square, orientation) {
  const o = squareOrigin(square, orientation);
  return { x: o.x + CELL / 2, y: o.y + CELL / 2 };
}

function svg(name, attributes, text) {
  const node = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) node.setAttribute(key, String(value));
  if (text !== undefined) node.textContent = text;
  return node;
}

function tag(node, primitive) {
  node.classList.add("primitive", primitive.kind, "role-" + primitive.role, "style-" + primitive.style);
  node.dataset.kind = primitive.kind;
  node.dataset.role = primitive.role;
  node.dataset.style = primitive.style;
  for (const key of ["square", "from", "to", "text", "sequence", "emphasis"]) {
    if (primitive[key] !== undefined) node.dataset[key] = String(primitive[key]);
  }
  return node;
}

function squareMarker(p, orientation) {
  const c = centre(p.square, orientation);
  const g = svg("g", {});
  if (p.style === "king-escape") {
    const o = squareOrigin(p.square, orientation);
    g.append(svg("rect", { x: o.x + 6, y: o.y + 6, width: CELL - 12, height: CELL - 12, rx: 10 }));
  } else if (p.style === "capture" || p.style === "en-passant" || p.style === "promotion-capture") {
    g.append(svg("circle", { cx: c.x, cy: c.y, r: 43 }));
  } else if (p.style === "promotion") {
    g.append(svg("polygon", { points: `${c.x},${c.y - 18} ${c.x + 18},${c.y} ${c.x},${c.y + 18} ${c.x - 18},${c.y}` }));
  } else {
    g.append(svg("circle", { cx: c.x, cy: c.y, r: p.style === "castling" ? 16 : 13 }));
  }
  return g;
}

function label(p, orientation) {
  const o = squareOrigin(p.square, orientation);
  const g = svg("g", {});
  const text = p.text ?? `${p.primary ?? ""} ${p.secondary ?? ""}`.trim();
  g.append(svg("rect", { x: o.x + 3, y: o.y + CELL - 27, width: 12 + 10 * text.length, height: 24, rx: 6 }));
  g.append(svg("text", { x: o.x + 9, y: o.y + CELL - 9 }, text));
  return g;
}

function badge(p, orientation) {
  const o = squareOrigin(p.square, orientation);
  const g = svg("g", {});
  const text = p.text ?? "";
  const shown = text.length > 14 ? text.slice(0, 13) + "…" : text;
  const width = Math.min(CELL + 40, 14 + 9 * shown.length);
  const x = Math.min(o.x + CELL - width + 12, 800 - width);
  g.append(svg("rect", { x, y: o.y - 4, width, height: 26, rx: 13 }));
  g.append(svg("text", { x: x + width / 2, y: o.y + 14, "text-anchor": "middle" }, shown));
  g.append(svg("title", {}, text));
  return g;
}

function arrow(p, orientation, offset) {
  const a = centre(p.from, orientation);
  const b = centre(p.to, orientation);
  const length = Math.hypot(b.x - a.x, b.y - a.y) || 1;
  const ux = (b.x - a.x) / length;
  const uy = (b.y - a.y) / length;
  // Arrows that share both ends would hide each other: later ones move aside.
  const sx = -uy * offset;
  const sy = ux * offset;
  const head = { x: b.x - ux * 22 + sx, y: b.y - uy * 22 + sy };
  const g = svg("g", {});
  g.append(svg("line", { x1: a.x + ux * 18 + sx, y1: a.y + uy * 18 + sy, x2: head.x, y2: head.y }));
  g.append(svg("polygon", {
    class: "head",
    points: `${b.x - ux * 4 + sx},${b.y - uy * 4 + sy} ${head.x - uy * 16},${head.y + ux * 16} ${head.x + uy * 16},${head.y - ux * 16}`,
  }));
  if (p.sequence !== undefined) {
    const m = { x: a.x + ux * 30 + sx, y: a.y + uy * 30 + sy };
    g.append(svg("circle", { class: "sequence", cx: m.x, cy: m.y, r: 14 }));
    g.append(svg("text", { class: "sequence", x: m.x, y: m.y + 6, "text-anchor": "middle" }, String(p.sequence)));
  }
  return g;
}

// Replaces the overlay's content with the primitives of one scene. Markers go
// first, arrows above them and badges on top, each in the scene's order.
export function drawPrimitives(layer, primitives, orientation) {
  layer.replaceChildren();
  const groups = { "square-marker": svg("g", {}), label: svg("g", {}), arrow: svg("g", {}), badge: svg("g", {}) };
  const seenArrows = new Map();
  for (const p of primitives) {
    let node;
    if (p.kind === "square-marker" && p.square) node = squareMarker(p, orientation);
    else if (p.kind === "label" && p.square) node = label(p, orientation);
    else if (p.kind === "badge" && p.square) node = badge(p, orientation);
    else if (p.kind === "arrow" && p.from && p.to) {
      const key = [p.from, p.to].sort().join("");
      const count = seenArrows.get(key) ?? 0;
      seenArrows.set(key, count + 1);
      node = arrow(p, orientation, count * 12);
    }
    if (node) groups[p.kind].append(tag(node, p));
  }
  layer.append(groups["square-marker"], groups.label, groups.arrow, groups.badge);
  layer.dataset.primitives = String(primitives.length);
}

function element(name, className, text) {
  const node = document.createElement(name);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function formatScore(cp) {
  return (cp > 0 ? "+" : "") + (cp / 100).toFixed(2);
}

function moveLine(move) {
  const row = element("li", "move-line");
  row.dataset.uci = move.uci ?? "";
  row.dataset.role = move.role ?? "";
  row.append(element("span", "san", move.san ?? move.uci ?? ""));
  if (move.roleLabel) row.append(element("span", "role", move.roleLabel));
  if (move.verdictLabel) {
    const verdict = element("span", "verdict verdict-" + (move.verdict ?? "none"), move.verdictLabel);
    row.append(verdict);
  }
  if (move.scoreCp !== undefined && move.scoreCp !== null) row.append(element("span", "score", formatScore(move.scoreCp)));
  if (move.lossCp !== undefined && move.lossCp !== null && move.lossCp > 0) {
    row.append(element("span", "loss", "−" + (move.lossCp / 100).toFixed(2)));
  }
  if (move.detailLabel) row.append(element("span", "detail", move.detailLabel));
  return row;
}

// The panel: one card at most, with its badges, sections and move lines.
export function drawPanel(container, panel) {
  container.replaceChildren();
  for (const card of panel ?? []) {
    const node = element("article", "card");
    node.dataset.kind = card.kind;
    node.append(element("h2", "card-title", card.title ?? ""));
    if (card.subtitle) node.append(element("p", "card-subtitle", card.subtitle));
    const badges = element("div", "card-badges");
    (card.badges ?? []).forEach((id, i) => {
      const chip = element("span", "card-badge badge-" + id, (card.badgeLabels ?? [])[i] ?? id);
      chip.dataset.badge = id;
      badges.append(chip);
    });
    if (badges.childElementCount) node.append(badges);
    for (const section of card.sections ?? []) {
      const block = element("section", "card-section");
      block.append(element("h3", "", section.heading ?? ""));
      const list = element("ul");
      for (const line of section.lines ?? []) list.append(element("li", "", line));
      block.append(list);
      node.append(block);
    }
    if ((card.moves ?? []).length) {
      const list = element("ol", "card-moves");
      for (const move of card.moves) list.append(moveLine(move));
      node.append(list);
    }
    container.append(node);
  }
}

// The engine facts of a finished scene, one short line.
export function runtimeSummary(runtime) {
  if (!runtime) return "";
  const parts = [];
  if (runtime.openingName) parts.push(runtime.openingName);
  if (runtime.engineName) parts.push(`${runtime.engineName} depth ${runtime.engineDepth}`);
  if (runtime.nodes !== undefined) parts.push(`${runtime.nodes} nodes`);
  if (runtime.error) parts.push(`(${runtime.error})`);
  parts.push(runtime.metadataSource);
  return parts.join(" · ");
}

// The progress bar: how far the search is, its depth and nodes.
export function drawProgress(container, progress) {
  if (!progress) {
    container.hidden = true;
    return;
  }
  container.hidden = false;
  const ratio = Math.max(0, Math.min(1, Number(progress.progressRatio) || 0));
  container.querySelector(".bar-fill").style.width = `${Math.round(ratio * 100)}%`;
  container.querySelector(".progress-text").textContent =
    `${progress.engineName ?? "engine"} · depth ${progress.currentDepth}/${progress.requestedDepth} · ${progress.nodes} nodes`;
  container.dataset.depth = String(progress.currentDepth);
  container.dataset.nodes = String(progress.nodes);
}
