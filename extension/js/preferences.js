// The user's settings, kept in extension storage, and their wire form in a
// scene request.
export const LOCALES = ["en", "ko", "ja", "zh-CN", "zh-TW", "zh-HK", "es", "fr", "de", "pt-BR", "ru"];
export const ENGINES = ["stockfish", "lc0", "maia"];

// The switches shown in the panel, in their order there, with their labels.
export const SWITCHES = [
  ["enabled", "Overlay on"],
  ["showLegalMoves", "Legal moves"],
  ["showCheckedKingEscapes", "King escapes"],
  ["showOwnPiecePressure", "Own piece pressure"],
  ["showOpponentPiecePressure", "Opponent piece pressure"],
  ["showHintPressurePreview", "Hint pressure preview"],
  ["showAttackSourceHighlights", "Attackers and defenders"],
  ["showRecaptureFlow", "Recapture flow"],
  ["showTacticalRiskIndicators", "Tactical risks"],
  ["validateTacticalRisksWithEngine", "Confirm risks with the engine"],
  ["showForcedTacticalLine", "Forced lines"],
  ["showBlunderDetection", "Move verdicts"],
  ["showOpponentMoveEvaluation", "Opponent move verdicts"],
  ["showPreMoveBlunderHints", "Pre-move warnings"],
  ["openingGuideEnabled", "Opening guide"],
  ["openingShowBoardChoices", "Opening arrows"],
];

export const DEFAULTS = Object.freeze({
  enabled: true,
  playerColorMode: "auto",
  locale: "en",
  showLegalMoves: true,
  showCheckedKingEscapes: true,
  showOwnPiecePressure: true,
  showOpponentPiecePressure: true,
  showHintPressurePreview: true,
  showAttackSourceHighlights: true,
  showRecaptureFlow: true,
  showTacticalRiskIndicators: true,
  validateTacticalRisksWithEngine: true,
  showForcedTacticalLine: true,
  showBlunderDetection: true,
  showOpponentMoveEvaluation: false,
  showPreMoveBlunderHints: true,
  openingGuideEnabled: true,
  openingShowBoardChoices: true,
  openingDeviationSuggestionLimit: 1,
  nativeEngine: "stockfish",
  useLichessCloudEval: false,
  depth: 12,
  multiPv: 2,
});

const STORAGE_KEY = "preferences";

function clampInteger(value, low, high, fallback) {
  const n = Number(value);
  return Number.isInteger(n) ? Math.min(high, Math.max(low, n)) : fallback;
}

// Stored settings over the defaults; anything unknown or out of range falls
// back to its default, so an old or edited store never breaks a request.
export function normalise(stored) {
  const out = { ...DEFAULTS };
  const given = stored && typeof stored === "object" ? stored : {};
  for (const [key] of SWITCHES) if (typeof given[key] === "boolean") out[key] = given[key];
  if (typeof given.useLichessCloudEval === "boolean") out.useLichessCloudEval = given.useLichessCloudEval;
  if (["auto", "white", "black"].includes(given.playerColorMode)) out.playerColorMode = given.playerColorMode;
  if (LOCALES.includes(given.locale)) out.locale = given.locale;
  if (ENGINES.includes(given.nativeEngine)) out.nativeEngine = given.nativeEngine;
  out.depth = clampInteger(given.depth, 4, 28, DEFAULTS.depth);
  out.multiPv = clampInteger(given.multiPv, 1, 32, DEFAULTS.multiPv);
  out.openingDeviationSuggestionLimit = clampInteger(given.openingDeviationSuggestionLimit, 0, 5,
    DEFAULTS.openingDeviationSuggestionLimit);
  return out;
}

export async function loadPreferences() {
  const stored = await chrome.storage.local.get(STORAGE_KEY);
  return normalise(stored[STORAGE_KEY]);
}

export async function savePreferences(preferences) {
  await chrome.storage.local.set({ [STORAGE_KEY]: normalise(preferences) });
}

// The `preferences` member of a scene request. `targetScope` is chosen by
// the page: the legal destinations it asks for are those of the side to move.
export function wirePreferences(p, targetScope) {
  return {
    enabled: p.enabled,
    targetScope,
    playerColorMode: p.playerColorMode,
    locale: p.locale,
    showLegalMoves: p.showLegalMoves,
    showMoveCount: true,
    enabledPieceTypes: ["pawn", "knight", "bishop", "rook", "queen", "king"],
    showOwnPiecePressure: p.showOwnPiecePressure,
    showOpponentPiecePressure: p.showOpponentPiecePressure,
    showHintPressurePreview: p.showHintPressurePreview,
    showCheckedKingEscapes: p.showCheckedKingEscapes,
    showTacticalRiskIndicators: p.showTacticalRiskIndicators,
    showAttackSourceHighlights: p.showAttackSourceHighlights,
    showRecaptureFlow: p.showRecaptureFlow,
    showForcedTacticalLine: p.showForcedTacticalLine,
    showBlunderDetection: p.showBlunderDetection,
    showOpponentMoveEvaluation: p.showOpponentMoveEvaluation,
    showPreMoveBlunderHints: p.showPreMoveBlunderHints,
    openingGuideEnabled: p.openingGuideEnabled,
    openingShowBoardChoices: p.openingShowBoardChoices,
    validateTacticalRisksWithEngine: p.validateTacticalRisksWithEngine,
    openingDeviationSuggestionLimit: p.openingDeviationSuggestionLimit,
    engine: {
      nativeEngine: p.nativeEngine,
      useLichessCloudEval: p.useLichessCloudEval,
      depth: p.depth,
      lc0NodeLimit: 0,
      multiPv: p.multiPv,
      hashMb: 64,
      moveTimeMs: 0,
      timeoutMs: 30000,
      threads: 1,
      minimumTacticGainCp: 180,
      blunderThresholdCp: 250,
    },
  };
}
