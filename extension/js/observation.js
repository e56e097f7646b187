// Builds `scene.compute` messages the way a page adapter does: what the board
// shows, what the user points at, and the user's preferences.
import { wirePreferences } from "./preferences.js";

function observedPieces(pieces) {
  return [...pieces.entries()].map(([square, p]) => ({ square, color: p.color, type: p.type }));
}

// `view` describes the page at one moment:
//   pieces (Map), orientation, lastMove ([] or [from, to]), hints ([{square, kind}]),
//   selected, hovered, hoveredHint (square or null), shiftPressed, fenCandidate
//   (or null), resetToken (or null), observationOnly.
export function sceneCompute({ requestId, sessionId, revision, view, preferences, targetScope }) {
  return {
    type: "scene.compute",
    messageId: requestId,
    request: {
      requestId,
      sessionId,
      revision,
      pageUrl: "",
      observation: {
        capturedAt: Date.now(),
        fenCandidate: view.fenCandidate ?? null,
        orientation: view.orientation,
        detectedPlayerColor: view.orientation,
        sideToMoveCandidate: null,
        trainingPosition: false,
        lessonPosition: false,
        pieces: observedPieces(view.pieces),
        hints: view.hints ?? [],
        lastMoveSquares: view.lastMove ?? [],
      },
      interaction: {
        selectedSquare: view.selected ?? null,
        hoveredSquare: view.hovered ?? null,
        hoveredHintSquare: view.hoveredHint ?? null,
        shiftPressed: Boolean(view.shiftPressed),
        reset: Boolean(view.resetToken),
        resetToken: view.resetToken ?? null,
        observationOnly: Boolean(view.observationOnly),
      },
      preferences: wirePreferences(preferences, targetScope),
    },
  };
}
