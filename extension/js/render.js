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

// Badges and labels sit inside their own square, in its corners: a row of
// BADGE_HEIGHT at the top and one at the bottom, each split into a left and a
// right slot. A badge wider than a slot takes its whole row.
const INSET = 3;
const BADGE_HEIGHT = 24;
const BADGE_PADDING = 14;
const HALF_WIDTH = CELL / 2 - INSET - 1;
const FULL_WIDTH = CELL - 2 * INSET;
const LABEL_WIDTH = 40;
const SLOT_ROW = { "top-left": "top", "top-right": "top", "bottom-left": "bottom", "bottom-right": "bottom" };
const ROW_SLOTS = { top: ["top-left", "top-right"], bottom: ["bottom-left", "bottom-right"] };
// The slots each kind of badge tries, in order: verdicts stand top right and
// risks top left; the bottom left is the pressure label's when there is one.
const BADGE_SLOTS = {
  verdict: ["top-right", "top-left", "bottom-right", "bottom-left"],
  risk: ["top-left", "top-right", "bottom-right", "bottom-left"],
};
// Which badge keeps a slot that two want: the lower number (the verdict on
// the move played, then on a move to come, then risks).
const BADGE_IMPORTANCE = { "move-verdict": 0, "pre-move-verdict": 1, "pre-move-loading": 2, "tactical-risk": 3 };
// A line of moves shows its first plies on the board; the card offers the rest.
export const LINE_PLIES_SHOWN = 4;
const LINE_ROLES = new Set(["training-suggestion", "pre-move-line", "confirmed-risk-line", "forced-line"]);

function badgeKind(p) {
  return p.role === "tactical-risk" ? "risk" : "verdict";
}

function importance(p) {
  return BADGE_IMPORTANCE[p.role] ?? 9;
}

// The width of `text` in overlay units, drawn as badge text.
function measure(layer, text) {
  const holder = svg("g", { class: "badge measure" });
  const probe = svg("text", { x: 0, y: -50 }, text);
  holder.append(probe);
  layer.append(holder);
  const width = probe.getComputedTextLength();
  holder.remove();
  return width;
}

// The text, cut with an ellipsis until it fits `room`, and its width.
function fitted(layer, text, room) {
  let shown = text;
  let width = measure(layer, shown);
  while (width > room && shown.length > 1) {
    shown = shown.length > 2 ? shown.slice(0, -2) + "…" : shown.slice(0, 1);
    width = measure(layer, shown);
  }
  return { shown, width: Math.min(width, room) };
}

function slotRect(square, slot, width, orientation) {
  const o = squareOrigin(square, orientation);
  const x = slot.endsWith("left") ? o.x + INSET : o.x + CELL - INSET - width;
  const y = SLOT_ROW[slot] === "top" ? o.y + INSET : o.y + CELL - INSET - BADGE_HEIGHT;
  return { x, y, width, height: BADGE_HEIGHT };
}

function pill(rect, text, shown, slot) {
  const g = svg("g", {});
  g.append(svg("rect", { ...rect, rx: BADGE_HEIGHT / 2 }));
  g.append(svg("text", { x: rect.x + rect.width / 2, y: rect.y + 17, "text-anchor": "middle" }, shown));
  g.append(svg("title", {}, text));
  g.dataset.slot = slot;
  return g;
}

// A pressure label in its square's bottom-left slot: the piece's attackers
// (red) and defenders (blue), explained by its tooltip and the legend.
function label(p, orientation) {
  const [textAttackers, textDefenders] = (p.text ?? "").split(" ");
  const attackers = p.primary ?? textAttackers ?? "";
  const defenders = p.secondary ?? textDefenders ?? "";
  const rect = slotRect(p.square, "bottom-left", LABEL_WIDTH, orientation);
  const g = svg("g", {});
  g.append(svg("rect", { ...rect, rx: 6 }));
  const text = svg("text", { x: rect.x + rect.width / 2, y: rect.y + 18, "text-anchor": "middle" });
  text.append(svg("tspan", { class: "attackers" }, attackers), svg("tspan", { class: "separator" }, ":"),
    svg("tspan", { class: "defenders" }, defenders));
  g.append(text);
  const plural = (n, word) => `${n} ${word}${n === "1" ? "" : "s"}`;
  const after = p.role === "hint-pressure" ? "After this move: " : "";
  g.append(svg("title", {}, `${after}${plural(attackers, "attacker")}, ${plural(defenders, "defender")}`));
  g.dataset.slot = "bottom-left";
  return g;
}

// Places the badges of one square, the more important first, each in the
// first free slot its kind tries (a wide one wants a whole row, and is cut to
// half a row when no row is free). What finds no slot is counted in one "+N"
// marker at the square's right edge, whose tooltip names them.
function layoutSquare(layer, square, badges, labelled, orientation) {
  const taken = new Set(labelled ? ["bottom-left"] : []);
  const placed = [];
  const folded = [];
  const ordered = [...badges].sort((a, b) => importance(a) - importance(b));
  for (const p of ordered) {
    const text = p.text ?? "";
    const slots = BADGE_SLOTS[badgeKind(p)];
    let spot = null;
    if (measure(layer, text) + BADGE_PADDING > HALF_WIDTH) {
      const slot = slots.find((s) => ROW_SLOTS[SLOT_ROW[s]].every((c) => !taken.has(c)));
      if (slot) spot = { slot, cells: ROW_SLOTS[SLOT_ROW[slot]], room: FULL_WIDTH };
    }
    if (!spot) {
      const slot = slots.find((s) => !taken.has(s));
      if (slot) spot = { slot, cells: [slot], room: HALF_WIDTH };
    }
    if (!spot) {
      folded.push(p);
      continue;
    }
    spot.cells.forEach((c) => taken.add(c));
    const fit = fitted(layer, text, spot.room - BADGE_PADDING);
    const rect = slotRect(square, spot.slot, Math.max(BADGE_HEIGHT, fit.width + BADGE_PADDING), orientation);
    // Verdict badges are symbols ("??", "★"): their tooltip names the verdict too.
    const title = badgeKind(p) === "verdict" && p.style ? `${text} ${p.style.replace(/-/g, " ")}` : text;
    placed.push({ p, node: pill(rect, title, fit.shown, spot.slot) });
  }
  let more = null;
  if (folded.length) {
    const o = squareOrigin(square, orientation);
    const cx = o.x + CELL - INSET - 13;
    const cy = o.y + CELL / 2;
    more = svg("g", { class: "badge-more" });
    more.dataset.square = square;
    more.dataset.count = String(folded.length);
    more.append(svg("circle", { cx, cy, r: 13 }));
    more.append(svg("text", { x: cx, y: cy + 5, "text-anchor": "middle" }, `+${folded.length}`));
    more.append(svg("title", {}, folded.map((p) => p.text ?? "").join("\n")));
  }
  return { placed, folded, more };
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
// first, labels and arrows above them and badges on top, each in the scene's
// order. `view` narrows what is drawn: with a piece `selected`, only the
// destinations marked from it or among its `hintSquares`; of a line of moves
// only the first LINE_PLIES_SHOWN plies unless `wholeLine`. The layer's data
// says how many primitives the scene had, how many are drawn, folded into
// "+N" markers or left out, and how long its line is.
export function drawPrimitives(layer, primitives, orientation, view = {}) {
  layer.replaceChildren();
  const groups = { "square-marker": svg("g", {}), label: svg("g", {}), arrow: svg("g", {}), badge: svg("g", {}) };
  layer.append(groups["square-marker"], groups.label, groups.arrow, groups.badge);
  const seenArrows = new Map();
  const badgesBySquare = new Map();
  const labelled = new Set();
  let leftOut = 0;
  let lineLength = 0;
  for (const p of primitives) {
    const lineArrow = p.kind === "arrow" && LINE_ROLES.has(p.role);
    if (lineArrow) lineLength = Math.max(lineLength, p.sequence ?? 0);
    const otherPiece = view.selected && p.role === "legal-destination" && p.from !== view.selected &&
      !view.hintSquares?.has(p.square);
    if (otherPiece || (lineArrow && !view.wholeLine && (p.sequence ?? 0) > LINE_PLIES_SHOWN)) {
      leftOut += 1;
      continue;
    }
    let node;
    if (p.kind === "square-marker" && p.square) node = squareMarker(p, orientation);
    else if (p.kind === "label" && p.square) {
      node = label(p, orientation);
      labelled.add(p.square);
    } else if (p.kind === "badge" && p.square) {
      if (!badgesBySquare.has(p.square)) badgesBySquare.set(p.square, []);
      badgesBySquare.get(p.square).push(p);
    } else if (p.kind === "arrow" && p.from && p.to) {
      const key = [p.from, p.to].sort().join("");
      const count = seenArrows.get(key) ?? 0;
      seenArrows.set(key, count + 1);
      node = arrow(p, orientation, count * 12);
    }
    if (node) groups[p.kind].append(tag(node, p));
  }
  let folded = 0;
  for (const [square, badges] of badgesBySquare) {
    const laid = layoutSquare(layer, square, badges, labelled.has(square), orientation);
    for (const { p, node } of laid.placed) groups.badge.append(tag(node, p));
    if (laid.more) groups.badge.append(laid.more);
    folded += laid.folded.length;
  }
  layer.dataset.primitives = String(primitives.length);
  layer.dataset.drawn = String(layer.querySelectorAll(".primitive").length);
  layer.dataset.folded = String(folded);
  layer.dataset.leftOut = String(leftOut);
  layer.dataset.lineLength = String(lineLength);
  return { lineLength };
}

function element(name, className, text) {
  const node = document.createElement(name);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function formatScore(cp) {
  return (cp > 0 ? "+" : cp < 0 ? "−" : "") + (Math.abs(cp) / 100).toFixed(2);
}

// One row of a card's moves; the role is written only where it changes from
// the row before (a line is "Main line" once, not on every move).
function moveLine(move, previousRole) {
  const row = element("li", "move-line");
  row.dataset.uci = move.uci ?? "";
  row.dataset.role = move.role ?? "";
  row.append(element("span", "san", move.san ?? move.uci ?? ""));
  if (move.roleLabel && move.roleLabel !== previousRole) row.append(element("span", "role", move.roleLabel));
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
// `line` is { length, whole, toggle }: a card whose line is longer than the
// board shows offers a button for the rest of it.
export function drawPanel(container, panel, line = {}) {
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
      for (const text of section.lines ?? []) list.append(element("li", "", text));
      block.append(list);
      node.append(block);
    }
    if ((card.moves ?? []).length) {
      const list = element("ol", "card-moves");
      let previousRole = null;
      for (const move of card.moves) {
        list.append(moveLine(move, previousRole));
        previousRole = move.roleLabel ?? null;
      }
      node.append(list);
    }
    if ((line.length ?? 0) > LINE_PLIES_SHOWN && line.toggle) {
      const button = element("button", "line-toggle", line.whole
        ? `Show the first ${LINE_PLIES_SHOWN} moves on the board`
        : `Show all ${line.length} moves on the board`);
      button.type = "button";
      button.addEventListener("click", line.toggle);
      node.append(button);
    }
    container.append(node);
  }
}

// The engine's evaluation of the position from `player`'s view, out of the
// runtime's `evaluation` (scores from the side to move of the searched
// position): { cp or mate, depth, text, share }, share being the player's part
// of the bar (0..1). Null when the scene carries none.
export function playerEvaluation(runtime, player) {
  const e = runtime?.evaluation;
  if (!e || (typeof e.scoreCp !== "number" && typeof e.mate !== "number")) return null;
  const sign = e.perspective === player ? 1 : -1;
  if (typeof e.mate === "number") {
    const mate = sign * e.mate;
    // Mate 0: the side to move is mated.
    const winning = mate > 0 || (mate === 0 && sign < 0);
    const text = (winning ? "+" : "−") + "M" + Math.abs(mate);
    return { mate, depth: e.depth, text, share: winning ? 1 : 0 };
  }
  const cp = sign * e.scoreCp;
  return { cp, depth: e.depth, text: formatScore(cp), share: 1 / (1 + Math.exp(-cp / 250)) };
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
    delete container.dataset.depth;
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
