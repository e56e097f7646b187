// A complete, valid scene.compute message and helpers to change one member.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace tarn::testing_support {

inline constexpr std::string_view kSceneComputeMessage = R"({
  "version": 2, "type": "scene.compute", "messageId": "m-1",
  "request": {
    "requestId": "r-1", "sessionId": "s-1", "revision": 3, "pageUrl": "https://example.org/game",
    "observation": {
      "capturedAt": 1765584000123, "fenCandidate": null, "orientation": "white",
      "detectedPlayerColor": "white", "sideToMoveCandidate": null,
      "trainingPosition": false, "lessonPosition": false,
      "pieces": [
        {"square": "e1", "color": "white", "type": "king"},
        {"square": "e8", "color": "black", "type": "king"},
        {"square": "e4", "color": "white", "type": "pawn"}
      ],
      "hints": [{"square": "e5", "kind": "move"}],
      "lastMoveSquares": ["e2", "e4"]
    },
    "interaction": {
      "selectedSquare": null, "hoveredSquare": null, "hoveredHintSquare": null,
      "shiftPressed": false, "reset": false, "resetToken": null, "observationOnly": false
    },
    "preferences": {
      "enabled": true, "targetScope": "own", "playerColorMode": "auto", "locale": "en",
      "showLegalMoves": true, "showMoveCount": true, "enabledPieceTypes": ["pawn", "knight"],
      "showOwnPiecePressure": true, "showOpponentPiecePressure": true, "showHintPressurePreview": true,
      "showCheckedKingEscapes": true, "showTacticalRiskIndicators": true, "showAttackSourceHighlights": true,
      "showRecaptureFlow": true, "showForcedTacticalLine": false, "showBlunderDetection": false,
      "showOpponentMoveEvaluation": false, "showPreMoveBlunderHints": false, "openingGuideEnabled": true,
      "openingShowBoardChoices": true, "validateTacticalRisksWithEngine": true,
      "openingDeviationSuggestionLimit": 2,
      "engine": {
        "nativeEngine": "stockfish", "useLichessCloudEval": false, "depth": 18, "lc0NodeLimit": 0,
        "multiPv": 1, "hashMb": 256, "moveTimeMs": 0, "timeoutMs": 60000, "threads": 0,
        "minimumTacticGainCp": 180, "blunderThresholdCp": 250
      }
    }
  }
})";

inline json::Value sceneComputeMessage() {
  return json::parse(kSceneComputeMessage, json::Limits{1 << 20, 1 << 20, 4096, 512, 32});
}

// `message` with the member at `path` set to `value`, or removed when none.
inline json::Value withMember(json::Value message, const std::vector<std::string>& path,
                              std::optional<json::Value> value) {
  json::Value* node = &message;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) node = node->asObject().find(path[i]);
  if (value) {
    node->asObject().set(path.back(), std::move(*value));
  } else {
    node->asObject().erase(path.back());
  }
  return message;
}

inline json::Value parseJson(std::string_view text) {
  return json::parse(text, json::Limits{1 << 20, 1 << 20, 4096, 512, 32});
}

}  // namespace tarn::testing_support
