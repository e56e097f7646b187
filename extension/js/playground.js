// The playground page: a board on which a person plays both sides, sending
// every change to tarn-host as a page adapter would and drawing the scenes
// that come back. Which moves are legal comes from the host's
// legal-destination markers for the side to move.
import { boardKey, fileOf, needsPromotion, opposite, playMove, rankOf, squareName, startingPieces } from "./board.js";
import { HostLink } from "./link.js";
import { sceneCompute } from "./observation.js";
import { ENGINES, LOCALES, SWITCHES, loadPreferences, normalise, savePreferences } from "./preferences.js";
import { drawPanel, drawPrimitives, drawProgress, playerEvaluation, runtimeSummary } from "./render.js";

const GLYPHS = { king: "♚", queen: "♛", rook: "♜", bishop: "♝", knight: "♞", pawn: "♟" };
const HOVER_DELAY_MS = 120;
// The page's side session: legality questions the game's own session must
// not see (a move tried out, the legal moves of a position).
const PROBE_SESSION = "playground-side-" + Math.random().toString(36).slice(2, 10);

const $ = (id) => document.getElementById(id);

const state = {
  preferences: normalise({}),
  pieces: startingPieces(),
  orientation: "white",
  turn: "white",
  lastMove: [],
  history: [],
  selected: null,
  hovered: null,
  shiftPressed: false,
  hints: [], // the page's move hints for the selected piece: [{ square, kind }]
  sessionId: "playground-" + Math.random().toString(36).slice(2, 10),
  games: 0,
  revision: -1,
  resetToken: null,
  // What the page has sent, by request id: its revision and board key.
  sent: new Map(),
  activeRequestId: null,
  drawnRevision: -1,
  // The host's answer for the board on show: legal destinations and the FEN.
  legal: null, // { key, fen, destinations: Map square -> { from, style } }
  confirmTakeBack: false,
  probeRevision: -1, // the side session's revision
  sideResets: 0,
  hintsFor: null, // the legality answer the hints were taken from
  legalityAsked: null, // the board whose legality was asked for on a session of its own
  probeWaiters: new Map(),
  scene: null, // the scene on show
  wholeLine: false, // the card's whole line drawn on the board, not only its first plies
  capabilities: null, // hello.ok's, once the host answered
  engineName: null, // the name the last analysis reported
  everReady: false, // the link had answered its handshake before it closed
  notices: new Map(), // what the page tells the user, by its cause
};

const link = new HostLink(receive, linkState);

// ---- sending -------------------------------------------------------------

function targetScope() {
  const p = state.preferences;
  const player = p.playerColorMode === "auto" ? state.orientation : p.playerColorMode;
  return player === state.turn ? "own" : "opponent";
}

function currentView(extra = {}) {
  const hintSquares = new Set(state.hints.map((h) => h.square));
  return {
    pieces: state.pieces,
    orientation: state.orientation,
    lastMove: state.lastMove,
    hints: state.hints,
    selected: state.selected,
    hovered: state.hovered,
    hoveredHint: state.hovered && hintSquares.has(state.hovered) ? state.hovered : null,
    resetToken: state.resetToken,
    shiftPressed: state.shiftPressed,
    ...extra,
  };
}

// Sends the board as it is now, with the pointer state and preferences.
function sendScene() {
  state.revision += 1;
  const requestId = `${state.sessionId}.${state.games}.${state.revision}`;
  const message = sceneCompute({
    requestId, sessionId: state.sessionId, revision: state.revision, view: currentView(),
    preferences: state.preferences, targetScope: targetScope(),
  });
  state.resetToken = null;
  // Whether the scene will carry the legal-destination markers is decided
  // now: the switch may change before the answer comes.
  state.sent.set(requestId, { revision: state.revision, key: boardKey(state.pieces), markers: markersShown() });
  state.activeRequestId = requestId;
  if (link.send(message)) document.body.dataset.pending = requestId;
}

let hoverTimer = 0;
function sendSoon() {
  clearTimeout(hoverTimer);
  hoverTimer = setTimeout(sendScene, HOVER_DELAY_MS);
}

// ---- legality ------------------------------------------------------------

function legalFromScene(scene, key) {
  const destinations = new Map();
  for (const p of scene.primitives) {
    if (p.role === "legal-destination") destinations.set(p.square, { from: p.from, style: p.style });
  }
  return { key, fen: scene.runtime.currentFen, destinations };
}

// Sends one request of the page's side session and waits for its answer
// (its result, or an error). Side requests go one at a time: a newer request
// of a session cancels an older one that is still running.
let sideChain = Promise.resolve();
function askSide(build) {
  const answer = sideChain.then(() => new Promise((resolve) => {
    const message = build();
    state.probeWaiters.set(message.messageId, resolve);
    if (!link.send(message)) resolve({ type: "error", code: "host_not_connected" });
  }));
  sideChain = answer;
  return answer;
}

// Every question on the side session starts over from a reset of its own.
function sideResetToken() {
  state.sideResets += 1;
  return `side-${state.sideResets}`;
}

function sideRequest(view, preferences, scope) {
  state.probeRevision += 1;
  const requestId = `${PROBE_SESSION}.${state.probeRevision}`;
  return sceneCompute({ requestId, sessionId: PROBE_SESSION, revision: state.probeRevision, view, preferences,
    targetScope: scope });
}

// Whether the move is legal, asked of the host on the side session: the
// position from its FEN (a reset, so nothing of an earlier question is
// left), then the board after the move. The move is legal exactly when the
// host follows it to a new position.
async function probeMove(from, to, fen) {
  const base = { orientation: state.orientation, hints: [], selected: from, hovered: null, hoveredHint: null,
    observationOnly: true };
  const pieces = state.pieces;
  const preferences = state.preferences;
  const position = await askSide(() => sideRequest({ ...base, pieces, lastMove: [], fenCandidate: fen,
    resetToken: sideResetToken() }, preferences, "own"));
  if (position.type !== "scene.result" || position.scene.runtime.currentFen !== fen) return false;
  const after = await askSide(() => sideRequest({ ...base, pieces: playMove(pieces, from, to), lastMove: [from, to] },
    preferences, "own"));
  const runtime = after.type === "scene.result" ? after.scene.runtime : null;
  return Boolean(runtime && !runtime.pendingDomTransition && runtime.currentFen && runtime.currentFen !== fen);
}

function markersShown() {
  return state.preferences.enabled && state.preferences.showLegalMoves;
}

// With the legal-destination markers switched off the scene carries none, so
// the page asks for them on the side session, from the position's FEN.
async function queryLegality(fen, key) {
  state.legalityAsked = key;
  const preferences = { ...state.preferences, enabled: true, showLegalMoves: true };
  const view = { pieces: state.pieces, orientation: state.orientation, lastMove: [], hints: [], selected: null,
    hovered: null, hoveredHint: null, fenCandidate: fen, observationOnly: true,
    resetToken: sideResetToken() };
  const scope = targetScope();
  const message = await askSide(() => sideRequest(view, preferences, scope));
  if (message.type !== "scene.result") state.legalityAsked = null; // asked again with the next scene
  if (message.type !== "scene.result" || key !== boardKey(state.pieces)) return;
  state.legal = legalFromScene(message.scene, key);
  if (state.selected) showHints(state.selected);
}

function hintKind(square) {
  return state.pieces.has(square) ? "capture" : "move";
}

// The destinations of the selected piece: the markers the host drew from it,
// plus any other marked square the host confirms this piece can reach too
// (a marker names one origin per destination). True once they are complete
// for the selection still on the board.
async function collectHints(square) {
  const legal = state.legal;
  if (!legal || legal.key !== boardKey(state.pieces)) return false;
  state.hintsFor = legal;
  const sure = [];
  const unsure = [];
  for (const [to, d] of legal.destinations) (d.from === square ? sure : unsure).push(to);
  state.hints = sure.map((s) => ({ square: s, kind: hintKind(s) }));
  drawBoard();
  drawOverlay();
  if (unsure.length && legal.fen) {
    if (state.activeRequestId) {
      link.send({ type: "scene.cancel", messageId: "cancel-" + state.revision, requestId: state.activeRequestId,
        preserveObservation: true });
    }
    for (const to of unsure) {
      const legalMove = await probeMove(square, to, legal.fen);
      if (state.selected !== square || state.legal !== legal) return false;
      if (legalMove) state.hints.push({ square: to, kind: hintKind(to) });
    }
    state.hints.sort((a, b) => (a.square < b.square ? -1 : 1));
    drawBoard();
    drawOverlay();
  }
  return state.selected === square;
}

// Hints for the selection, then the selection with its hints to the host.
async function showHints(square) {
  if (await collectHints(square)) sendScene();
}

// ---- receiving -----------------------------------------------------------

function receive(message) {
  const waiter = state.probeWaiters.get(message.messageId);
  if (waiter && (message.type === "scene.result" || message.type === "error")) {
    state.probeWaiters.delete(message.messageId);
    waiter(message);
    return;
  }
  // Answers to the game's requests carry their message id, which is the
  // request id; a refused scene.cancel names the request but not as its own.
  const sent = state.sent.get(message.messageId);
  if (!sent) return;
  const current = sent.key === boardKey(state.pieces);
  if (message.type === "scene.progress") {
    if (current && message.requestId === state.activeRequestId) drawProgress($("progress"), message.progress);
  } else if (message.type === "scene.preview" || message.type === "scene.result") {
    if (message.type === "scene.result") {
      state.sent.delete(message.requestId);
      if (state.activeRequestId === message.requestId) {
        state.activeRequestId = null;
        drawProgress($("progress"), null);
      }
    }
    if (!current || sent.revision < state.drawnRevision) return;
    state.drawnRevision = sent.revision;
    showScene(message.scene, sent, message.type);
    if (message.type === "scene.result") {
      if (document.body.dataset.pending === message.requestId) delete document.body.dataset.pending;
      document.body.dataset.settled = String(sent.revision);
      document.body.dataset.fen = message.scene.runtime.currentFen ?? "";
      noteEngineState(message.scene.runtime);
      confirmUnexplainedBoard(message.scene.runtime);
    }
  } else if (message.type === "error") {
    state.sent.delete(message.requestId);
    if (state.activeRequestId === message.requestId) {
      state.activeRequestId = null;
      drawProgress($("progress"), null);
    }
    if (message.code !== "CANCELLED") {
      // Shown until a later result of the game's own succeeds.
      setNotice("request", `${message.code}: ${message.message}`);
      if (current) {
        state.evaluation = null;
        state.noEvaluation = `No evaluation: ${message.code}`;
        drawEvaluation();
      }
    }
    if (document.body.dataset.pending === message.requestId) delete document.body.dataset.pending;
  }
}

// A take-back shows a board that no move from the tracked position explains;
// the host waits for a second sighting before it believes it, as it would on
// a page whose board changed under it. The page shows it once more.
function confirmUnexplainedBoard(runtime) {
  if (runtime.pendingDomTransition && state.confirmTakeBack) {
    state.confirmTakeBack = false;
    sendScene();
  }
}

function showScene(scene, sent, type) {
  const key = sent.key;
  const runtime = scene.runtime;
  if (runtime.pendingDomTransition) {
    // The host still holds the last board it could explain: what it drew
    // belongs to that board, not to this one.
    clearScene();
    $("summary").textContent = "The host is waiting to see this board again before it believes it.";
    return;
  }
  state.scene = scene;
  if (runtime.currentFen && (!state.legal || state.legal.key !== key)) {
    if (sent.markers) state.legal = legalFromScene(scene, key);
    else if (state.legalityAsked !== key) queryLegality(runtime.currentFen, key);
  }
  if (runtime.sideToMove) state.turn = runtime.sideToMove;
  // A preview before the analysis has no card yet: the card on show stays
  // until a scene decides one (the result, or a preview that has one).
  if (type === "scene.result" || (scene.panel ?? []).length) {
    state.panel = scene.panel ?? [];
    state.cardStale = false;
  }
  if (runtime.engineName) state.engineName = runtime.engineName;
  const evaluation = playerEvaluation(runtime, playerColor(runtime));
  if (evaluation || type === "scene.result") {
    state.evaluation = evaluation && { ...evaluation, engine: runtime.engineName };
    state.evaluationStale = false;
  }
  drawOverlay();
  drawCard();
  drawEvaluation();
  drawHeader();
  $("summary").textContent = runtimeSummary(scene.runtime);
  $("turn").textContent = `${state.turn} to move`;
  document.body.dataset.scene = type;
  if (state.selected && state.hintsFor !== state.legal) showHints(state.selected);
}

function playerColor(runtime) {
  const p = state.preferences;
  return runtime?.resolvedPlayerColor ?? (p.playerColorMode === "auto" ? state.orientation : p.playerColorMode);
}

// The overlay of the scene on show, as the switches and the selection allow:
// nothing while the overlay is off.
function drawOverlay() {
  const primitives = state.preferences.enabled && state.scene ? state.scene.primitives : [];
  drawPrimitives($("overlay"), primitives, state.orientation, {
    selected: state.selected,
    hintSquares: new Set(state.hints.map((h) => h.square)),
    wholeLine: state.wholeLine,
  });
}

function drawCard() {
  const panel = state.preferences.enabled ? state.panel ?? [] : [];
  const lineLength = Number($("overlay").dataset.lineLength ?? 0);
  drawPanel($("panel"), panel, { length: lineLength, whole: state.wholeLine, toggle: toggleWholeLine });
  $("panel").dataset.state = !state.preferences.enabled ? "off" : state.cardStale ? "stale" : "current";
}

function toggleWholeLine() {
  state.wholeLine = !state.wholeLine;
  drawOverlay();
  drawCard();
}

// The evaluation in the status line and the bar beside the board: white's
// share of the bar, white at the bottom when the board shows white there;
// the text from the player's view.
function drawEvaluation() {
  const e = state.preferences.enabled ? state.evaluation : null;
  const bar = $("eval-bar");
  const line = $("evaluation");
  bar.hidden = !e;
  line.hidden = !state.preferences.enabled;
  bar.dataset.stale = line.dataset.stale = String(Boolean(state.evaluationStale || state.linkLost));
  if (!e) {
    delete line.dataset.score;
    line.textContent = state.preferences.enabled ? state.noEvaluation ?? "" : "";
    return;
  }
  const player = playerColor(state.scene?.runtime);
  const whiteShare = player === "white" ? e.share : 1 - e.share;
  const bottomShare = state.orientation === "white" ? whiteShare : 1 - whiteShare;
  bar.querySelector(".eval-fill").style.height = `${Math.round(bottomShare * 1000) / 10}%`;
  bar.dataset.bottom = state.orientation;
  bar.title = `${e.text} for ${player} (you)`;
  line.dataset.score = e.text;
  line.dataset.depth = String(e.depth);
  line.textContent = `Evaluation for you (${player}): ${e.text} at depth ${e.depth}` + (e.engine ? ` · ${e.engine}` : "");
}

// The notices about the engine follow the last result: an analysis error
// shows while it lasts and goes with the first result that has none.
function noteEngineState(runtime) {
  clearNotice("request");
  const failed = runtime.engineErrorRetryable !== undefined && runtime.error;
  if (failed) {
    setNotice("engine", `The engine's analysis failed: ${runtime.error}.`);
    state.noEvaluation = `No evaluation: ${runtime.error}`;
  } else {
    clearNotice("engine");
    state.noEvaluation = runtime.engineName ? null : "No evaluation for this position.";
  }
  if (!state.evaluation) drawEvaluation();
}

function selectedEngine() {
  const engines = state.capabilities?.engines ?? [];
  return engines.find((e) => e.id === state.preferences.nativeEngine) ?? engines.find((e) => e.available);
}

function drawHeader() {
  const badge = $("link-state");
  if (badge.dataset.state !== "ready" || !state.capabilities) return;
  const engine = selectedEngine();
  const name = state.engineName ?? (engine?.available ? engine.displayName : "no engine");
  badge.textContent = `tarn-host ${state.capabilities.hostVersion} · ${name}`;
}

// The engine menu from the host's handshake: engines that are not installed
// stay in it, disabled, with the host's reason as their tooltip.
function fillEngineMenu() {
  const select = $("preferences-form").elements.nativeEngine;
  const engines = state.capabilities?.engines;
  if (!engines?.length) return;
  select.replaceChildren(...engines.map((e) => {
    const option = new Option(e.available ? e.displayName : `${e.displayName} (not installed)`, e.id);
    option.disabled = !e.available;
    option.title = e.available ? e.displayName : e.unavailableReason ?? "not installed";
    return option;
  }));
  const chosen = engines.find((e) => e.id === state.preferences.nativeEngine);
  if (!chosen?.available) {
    const first = engines.find((e) => e.available);
    if (first) state.preferences = normalise({ ...state.preferences, nativeEngine: first.id });
  }
  select.value = state.preferences.nativeEngine;
}

function linkState(linkStateName, detail) {
  const badge = $("link-state");
  badge.dataset.state = linkStateName;
  const reconnectButton = $("reconnect");
  if (linkStateName === "ready") {
    state.capabilities = detail;
    state.everReady = true;
    state.linkLost = false;
    delete $("board").dataset.link;
    reconnectButton.hidden = true;
    clearNotice("link");
    fillEngineMenu();
    drawHeader();
    drawEvaluation();
  } else if (linkStateName === "closed") {
    linkLost(detail);
  } else {
    badge.textContent = "connecting…";
    reconnectButton.hidden = true;
  }
}

// The host went away: nothing it drew is live any more. Progress stops, the
// overlay greys, questions waiting for it are answered as failed, and the
// page offers to start a new host.
function linkLost(reason) {
  const badge = $("link-state");
  state.linkLost = true;
  state.activeRequestId = null;
  state.sent.clear();
  delete document.body.dataset.pending;
  drawProgress($("progress"), null);
  for (const [id, waiter] of state.probeWaiters) {
    state.probeWaiters.delete(id);
    waiter({ type: "error", code: "host_not_connected" });
  }
  $("board").dataset.link = "lost";
  $("reconnect").hidden = false;
  if (state.everReady) {
    badge.textContent = "host stopped";
    setNotice("link", `tarn-host stopped (${reason}). The overlay is from before and no longer updates; ` +
      "Reconnect starts a new host and replays this game's moves, so the position is kept.");
  } else {
    badge.textContent = "host not connected";
    setNotice("link", `The host is not reachable (${reason}). Run scripts/install-browser-host, ` +
      "then press Reconnect or reload this page.");
  }
  drawEvaluation();
}

// A new host knows nothing of this game: the page shows it every board of
// the game in order, as observations only, then the board on show.
function reconnect() {
  state.legal = null;
  state.legalityAsked = null;
  state.hintsFor = null;
  link.connect();
  const boards = [...state.history.map((h) => ({ pieces: h.pieces, lastMove: h.lastMove })),
    { pieces: state.pieces, lastMove: state.lastMove }];
  const resetToken = `replay-${state.games}-${Date.now()}`;
  boards.slice(0, -1).forEach((board, i) => {
    state.revision += 1;
    const requestId = `${state.sessionId}.${state.games}.${state.revision}`;
    link.send(sceneCompute({
      requestId, sessionId: state.sessionId, revision: state.revision, preferences: state.preferences,
      targetScope: targetScope(),
      view: { pieces: board.pieces, orientation: state.orientation, lastMove: board.lastMove, hints: [], selected: null,
        hovered: null, hoveredHint: null, observationOnly: true, resetToken: i === 0 ? resetToken : null },
    }));
  });
  if (boards.length === 1) state.resetToken = resetToken;
  state.selected = null;
  state.hints = [];
  drawBoard();
  sendScene();
}

function setNotice(cause, text) {
  state.notices.set(cause, text);
  showNotices();
}

function clearNotice(cause) {
  if (state.notices.delete(cause)) showNotices();
}

function showNotices() {
  const node = $("notice");
  node.hidden = state.notices.size === 0;
  node.textContent = [...state.notices.values()].join(" ");
  node.dataset.causes = [...state.notices.keys()].join(" ");
}

// ---- the board -----------------------------------------------------------

function squareAt(clientX, clientY) {
  const rect = $("board").getBoundingClientRect();
  const col = Math.floor(((clientX - rect.left) / rect.width) * 8);
  const row = Math.floor(((clientY - rect.top) / rect.height) * 8);
  if (col < 0 || col > 7 || row < 0 || row > 7) return null;
  return state.orientation === "white" ? squareName(col, 7 - row) : squareName(7 - col, row);
}

function placeAt(node, square) {
  const col = state.orientation === "white" ? fileOf(square) : 7 - fileOf(square);
  const row = state.orientation === "white" ? 7 - rankOf(square) : rankOf(square);
  node.style.left = `${col * 12.5}%`;
  node.style.top = `${row * 12.5}%`;
}

function buildSquares() {
  const squares = $("squares");
  squares.replaceChildren();
  for (let row = 0; row < 8; ++row) {
    for (let col = 0; col < 8; ++col) {
      const square = state.orientation === "white" ? squareName(col, 7 - row) : squareName(7 - col, row);
      const cell = document.createElement("div");
      cell.className = "square " + ((fileOf(square) + rankOf(square)) % 2 ? "light" : "dark");
      cell.dataset.square = square;
      if (row === 7) cell.append(Object.assign(document.createElement("span"), { className: "coord file", textContent: square[0] }));
      if (col === 0) cell.append(Object.assign(document.createElement("span"), { className: "coord rank", textContent: square[1] }));
      squares.append(cell);
    }
  }
  $("board").dataset.orientation = state.orientation;
}

function drawBoard() {
  const hintSquares = new Set(state.hints.map((h) => h.square));
  for (const cell of $("squares").children) {
    const s = cell.dataset.square;
    cell.classList.toggle("last-move", state.lastMove.includes(s));
    cell.classList.toggle("selected", s === state.selected);
    cell.classList.toggle("hovered", s === state.hovered);
    cell.classList.toggle("hint", hintSquares.has(s));
  }
  const layer = $("pieces");
  layer.replaceChildren();
  for (const [square, p] of state.pieces) {
    const node = document.createElement("div");
    node.className = `piece ${p.color} ${p.type}`;
    node.dataset.square = square;
    node.textContent = GLYPHS[p.type];
    placeAt(node, square);
    layer.append(node);
  }
  $("turn").textContent = `${state.turn} to move`;
  document.body.dataset.turn = state.turn;
}

// A new board: what was drawn belongs to the old one. The card stays,
// marked stale, until the next scene decides one.
function clearScene() {
  state.legal = null;
  state.scene = null;
  state.wholeLine = false;
  state.cardStale = true;
  state.evaluationStale = true;
  drawOverlay();
  drawCard();
  drawEvaluation();
}

function select(square) {
  state.selected = square;
  state.hints = [];
  drawBoard();
  drawOverlay();
  showHints(square);
}

function deselect() {
  if (!state.selected) return;
  state.selected = null;
  state.hints = [];
  drawBoard();
  drawOverlay();
  sendScene();
}

async function choosePromotion(color) {
  const box = $("promotion");
  box.replaceChildren();
  box.hidden = false;
  const choice = await new Promise((resolve) => {
    for (const type of ["queen", "rook", "bishop", "knight"]) {
      const button = Object.assign(document.createElement("button"), { type: "button", textContent: GLYPHS[type] });
      button.className = `piece-choice ${color}`;
      button.dataset.type = type;
      button.addEventListener("click", () => resolve(type));
      box.append(button);
    }
  });
  box.hidden = true;
  return choice;
}

async function move(from, to) {
  const mover = state.pieces.get(from);
  const promotion = needsPromotion(state.pieces, from, to) ? await choosePromotion(mover.color) : "queen";
  state.history.push({ pieces: state.pieces, lastMove: state.lastMove, turn: state.turn });
  state.pieces = playMove(state.pieces, from, to, promotion);
  state.lastMove = [from, to];
  state.turn = opposite(mover.color);
  state.selected = null;
  state.hints = [];
  clearScene();
  drawBoard();
  sendScene();
}

function takeBack() {
  const previous = state.history.pop();
  if (!previous) return;
  Object.assign(state, previous, { selected: null, hints: [], confirmTakeBack: true });
  clearScene();
  drawBoard();
  sendScene();
}

function newGame() {
  state.games += 1;
  state.resetToken = `game-${state.games}-${Date.now()}`;
  Object.assign(state, { pieces: startingPieces(), lastMove: [], history: [], turn: "white", selected: null, hints: [],
    panel: [], evaluation: null });
  clearNotice("engine");
  clearNotice("request");
  clearScene();
  drawBoard();
  sendScene();
}

function flip() {
  state.orientation = opposite(state.orientation);
  buildSquares();
  drawBoard();
  drawOverlay();
  drawEvaluation();
  sendScene();
}

// Pointer handling: press on a piece of the side to move to select it (and
// drag it), press on one of its hint squares to move there, release over a
// hint square to drop it there.
let drag = null;

function onPointerDown(event) {
  if (event.button !== 0 || !$("promotion").hidden) return;
  const square = squareAt(event.clientX, event.clientY);
  if (!square) return;
  const piece = state.pieces.get(square);
  if (state.selected && state.hints.some((h) => h.square === square)) {
    move(state.selected, square);
    return;
  }
  if (piece && piece.color === state.turn) {
    if (square !== state.selected) select(square);
    drag = { from: square, x: event.clientX, y: event.clientY, moved: false };
    $("board").setPointerCapture?.(event.pointerId);
  } else {
    deselect();
  }
}

function onPointerMove(event) {
  const square = squareAt(event.clientX, event.clientY);
  if (drag) {
    const node = $("pieces").querySelector(`.piece[data-square="${drag.from}"]`);
    if (Math.hypot(event.clientX - drag.x, event.clientY - drag.y) > 4) drag.moved = true;
    if (node && drag.moved) {
      node.classList.add("dragging");
      node.style.transform = `translate(${event.clientX - drag.x}px, ${event.clientY - drag.y}px)`;
    }
  }
  if (square !== state.hovered) {
    state.hovered = square;
    drawBoard();
    sendSoon();
  }
}

function onPointerUp(event) {
  if (!drag) return;
  const from = drag.from;
  const moved = drag.moved;
  drag = null;
  const square = squareAt(event.clientX, event.clientY);
  if (moved && square && square !== from && state.selected === from && state.hints.some((h) => h.square === square)) {
    move(from, square);
  } else {
    drawBoard();
  }
}

function onPointerLeave() {
  if (drag || state.hovered === null) return;
  state.hovered = null;
  drawBoard();
  sendSoon();
}

// The Shift key is part of the interaction state the host hears about.
function onShift(event) {
  const pressed = event.type !== "blur" && event.shiftKey;
  if (pressed === state.shiftPressed) return;
  state.shiftPressed = pressed;
  sendSoon();
}

// ---- preferences ---------------------------------------------------------

function buildPreferencesForm() {
  const form = $("preferences-form");
  const switches = $("switches");
  for (const [key, text] of SWITCHES) {
    const labelNode = document.createElement("label");
    labelNode.className = "switch";
    labelNode.innerHTML = `<input type="checkbox" name="${key}"> `;
    labelNode.append(text);
    switches.append(labelNode);
  }
  form.elements.nativeEngine.append(...ENGINES.map((e) => new Option(e, e)));
  form.elements.useLichessCloudEval.closest("label").title = "When on, the host sends each position (its FEN) " +
    "over HTTPS to lichess.org, the Lichess cloud evaluation service, before it searches with the local engine.";
  form.elements.locale.append(...LOCALES.map((l) => new Option(l, l)));
  fillPreferencesForm();
  form.addEventListener("change", async () => {
    const next = { ...state.preferences };
    for (const [key] of SWITCHES) next[key] = form.elements[key].checked;
    next.useLichessCloudEval = form.elements.useLichessCloudEval.checked;
    for (const key of ["nativeEngine", "locale", "playerColorMode"]) next[key] = form.elements[key].value;
    for (const key of ["depth", "multiPv", "openingDeviationSuggestionLimit"]) next[key] = Number(form.elements[key].value);
    const engineChanged = next.nativeEngine !== state.preferences.nativeEngine;
    state.preferences = normalise(next);
    fillPreferencesForm();
    if (engineChanged) {
      state.engineName = null;
      clearNotice("engine");
      drawHeader();
    }
    // The switches act at once on what is drawn; the host's answer follows.
    drawOverlay();
    drawCard();
    drawEvaluation();
    await savePreferences(state.preferences);
    sendScene();
  });
}

function fillPreferencesForm() {
  const form = $("preferences-form");
  const p = state.preferences;
  for (const [key] of SWITCHES) form.elements[key].checked = p[key];
  form.elements.useLichessCloudEval.checked = p.useLichessCloudEval;
  for (const key of ["nativeEngine", "locale", "playerColorMode", "depth", "multiPv", "openingDeviationSuggestionLimit"]) {
    form.elements[key].value = String(p[key]);
  }
}

// ---- start ---------------------------------------------------------------

async function start() {
  state.preferences = await loadPreferences();
  buildSquares();
  buildPreferencesForm();
  drawBoard();
  const board = $("board");
  board.addEventListener("pointerdown", onPointerDown);
  board.addEventListener("pointermove", onPointerMove);
  board.addEventListener("pointerup", onPointerUp);
  board.addEventListener("pointerleave", onPointerLeave);
  window.addEventListener("keydown", onShift);
  window.addEventListener("keyup", onShift);
  window.addEventListener("blur", onShift);
  $("new-game").addEventListener("click", newGame);
  $("take-back").addEventListener("click", takeBack);
  $("flip").addEventListener("click", flip);
  $("reconnect").addEventListener("click", reconnect);
  link.connect();
  sendScene();
}

start();
