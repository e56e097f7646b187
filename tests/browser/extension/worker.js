// Connects to the native host, sends the handshake, a status request and
// scene requests built from real positions, logs every reply, then tries the
// second host (registered for this extension but pinned to another id) and
// closes the port.
const NAMES = { p: "pawn", n: "knight", b: "bishop", r: "rook", q: "queen", k: "king" };

function pieces(fen) {
  const out = [];
  const ranks = fen.split(" ")[0].split("/");
  ranks.forEach((row, i) => {
    let file = 0;
    for (const c of row) {
      if (c >= "1" && c <= "8") { file += Number(c); continue; }
      const white = c === c.toUpperCase();
      out.push({ square: "abcdefgh"[file] + String(8 - i), color: white ? "white" : "black", type: NAMES[c.toLowerCase()] });
      file += 1;
    }
  });
  return out;
}

function compute(messageId, session, revision, fen, lastMove) {
  return {
    version: 2, type: "scene.compute", messageId,
    request: {
      requestId: messageId, sessionId: session, revision,
      observation: {
        fenCandidate: null, orientation: "white", detectedPlayerColor: "white", sideToMoveCandidate: null,
        trainingPosition: false, lessonPosition: false, pieces: pieces(fen), hints: [], lastMoveSquares: lastMove
      },
      interaction: {
        selectedSquare: null, hoveredSquare: null, hoveredHintSquare: null, shiftPressed: false,
        reset: false, resetToken: null, observationOnly: false
      },
      preferences: {
        enabled: true, targetScope: "own", playerColorMode: "auto", locale: "en", showLegalMoves: true,
        showMoveCount: true, enabledPieceTypes: ["pawn", "knight", "bishop", "rook", "queen", "king"],
        showOwnPiecePressure: true, showOpponentPiecePressure: true, showHintPressurePreview: true,
        showCheckedKingEscapes: true, showTacticalRiskIndicators: true, showAttackSourceHighlights: true,
        showRecaptureFlow: true, showForcedTacticalLine: false, showBlunderDetection: false,
        showOpponentMoveEvaluation: false, showPreMoveBlunderHints: false, openingGuideEnabled: true,
        openingShowBoardChoices: true, validateTacticalRisksWithEngine: false, openingDeviationSuggestionLimit: 0,
        engine: {
          nativeEngine: "stockfish", useLichessCloudEval: false, depth: 10, lc0NodeLimit: 0, multiPv: 1,
          hashMb: 16, moveTimeMs: 0, timeoutMs: 10000, threads: 1, minimumTacticGainCp: 180, blunderThresholdCp: 250
        }
      }
    }
  };
}

const plan = [
  { version: 2, type: "hello", messageId: "hello-1", clientVersion: "e2e", protocolMin: 1, protocolMax: 2 },
  { version: 2, type: "status", messageId: "status-1" },
  compute("initial", "game", 0, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", []),
  compute("after-e4", "game", 1, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", ["e2", "e4"]),
  compute("after-e5", "game", 2, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR", ["e7", "e5"]),
  compute("after-nf3", "game", 3, "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R", ["g1", "f3"]),
  compute("checkmate", "mate", 0, "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR", ["d8", "h4"])
];

function tryOtherHost(done) {
  const other = chrome.runtime.connectNative("com.tarn.other_host");
  other.onMessage.addListener((m) => console.log("TARN-E2E other-host message " + JSON.stringify(m)));
  other.onDisconnect.addListener(() => { console.log("TARN-E2E other-host disconnected"); done(); });
  other.postMessage(plan[0]);
}

const port = chrome.runtime.connectNative("com.tarn.scene_host");
let next = 0;
port.onMessage.addListener((message) => {
  console.log("TARN-E2E reply " + JSON.stringify(message));
  if (next < plan.length) {
    port.postMessage(plan[next++]);
  } else {
    tryOtherHost(() => { port.disconnect(); console.log("TARN-E2E done"); });
  }
});
port.onDisconnect.addListener(() => console.log("TARN-E2E main-host disconnected"));
port.postMessage(plan[next++]);
