// A complete, valid scene.compute message and helpers to change one member.
#pragma once

#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "chess/position.h"
#include "json/json.h"
#include "scene/request/request.h"

namespace tarn::testing_support {

// Every message helper below starts from this text and changes single members with withMember, so
// a member present here is present in every derived message unless it is erased or overwritten.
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
  // Uses the same limits as parseJson, so the fixture and the JSON texts that tests supply are
  // parsed under identical bounds.
  return json::parse(kSceneComputeMessage, json::Limits{1 << 20, 1 << 20, 4096, 512, 32});
}

// `message` with the member at `path` set to `value`, or removed when none.
inline json::Value withMember(json::Value message, const std::vector<std::string>& path,
                              std::optional<json::Value> value) {
  json::Value* node = &message;
  // Descends through every segment but the last; for {"request","revision"} it stops at the
  // request object. path needs at least one segment, and each earlier segment must name an
  // existing object member.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) node = node->asObject().find(path[i]);
  if (value) {
    node->asObject().set(path.back(), std::move(*value));
  } else {
    // A nullopt value removes the member entirely, which is different from storing a JSON null
    // value.
    node->asObject().erase(path.back());
  }
  // message was taken by value, so the caller's copy is unchanged and only the returned copy
  // carries the edit.
  return message;
}

// A scene.compute message observing `board` (a FEN's placement is enough:
// side and rights are the tracker's business), with the given last-move
// squares and hovered square.
inline json::Value observationMessage(const std::string& messageId, const std::string& requestId, int revision,
                                      const std::string& fen, const std::vector<std::string>& lastMove,
                                      const std::optional<std::string>& hovered);

// Paths to a member of the request's observation, interaction, preferences
// and engine preferences, for withMember under "request".
inline std::vector<std::string> obs(const char* key) { return {"observation", key}; }
inline std::vector<std::string> inter(const char* key) { return {"interaction", key}; }
inline std::vector<std::string> pref(const char* key) { return {"preferences", key}; }
// Engine settings sit one level deeper, inside preferences, so eng("depth") yields
// {"preferences","engine","depth"}.
inline std::vector<std::string> eng(const char* key) { return {"preferences", "engine", key}; }

inline json::Value parseJson(std::string_view text) {
  return json::parse(text, json::Limits{1 << 20, 1 << 20, 4096, 512, 32});
}

inline json::Value observationMessage(const std::string& messageId, const std::string& requestId, int revision,
                                      const std::string& fen, const std::vector<std::string>& lastMove,
                                      const std::optional<std::string>& hovered) {
  // Entry 0 is blank so that indices line up with the leading space in " pnbrqk" below: 'p' is
  // index 1, which maps to "pawn".
  static const char* kNames[] = {"", "pawn", "knight", "bishop", "rook", "queen", "king"};
  json::Array pieces;
  // Only the placement field before the first space is read; a FEN with no space is used whole,
  // because find then returns npos.
  const std::string placement = fen.substr(0, fen.find(' '));
  // FEN lists the eighth rank first, so scanning starts at rank index 7 on the a-file.
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') {
      // A slash ends a rank: move one rank down and back to the a-file.
      --rank, file = 0;
    } else if (c >= '1' && c <= '8') {
      // A digit skips that many empty files; after "3", file moves from 0 to 3.
      file += c - '0';
    } else {
      const bool white = c >= 'A' && c <= 'Z';
      // Uppercase letters are white pieces and are lowered so that one lookup table serves both
      // colours.
      const char lower = white ? static_cast<char>(c - 'A' + 'a') : c;
      const int type = std::string_view(" pnbrqk").find(lower);
      // For the start position's first rank "rnbqkbnr", 'k' is read at file 4 and rank index 7,
      // giving "e8".
      std::string square{static_cast<char>('a' + file), static_cast<char>('1' + rank)};
      pieces.emplace_back(json::Object{{"square", json::Value(square)},
                                       {"color", json::Value(white ? "white" : "black")},
                                       {"type", json::Value(kNames[type])}});
      // Each piece fills one file, so the next character lands on the following square.
      ++file;
    }
  }
  json::Array last;
  for (const auto& s : lastMove) last.emplace_back(s);
  // Members not overwritten below keep the fixture's values, including all preferences and engine
  // settings.
  json::Value m = sceneComputeMessage();
  m = withMember(m, {"messageId"}, json::Value(messageId));
  m = withMember(m, {"request", "requestId"}, json::Value(requestId));
  m = withMember(m, {"request", "revision"}, json::Value(revision));
  m = withMember(m, {"request", "observation", "pieces"}, json::Value(std::move(pieces)));
  m = withMember(m, {"request", "observation", "lastMoveSquares"}, json::Value(std::move(last)));
  // Clears the fixture's e5 move hint so that it does not carry over onto an unrelated board.
  m = withMember(m, {"request", "observation", "hints"}, json::Value(json::Array{}));
  // No hovered square is written as a default json::Value, not erased, so the member stays
  // present.
  m = withMember(m, {"request", "interaction", "hoveredSquare"}, hovered ? json::Value(*hovered) : json::Value());
  return m;
}

// A request observing the board of `fen` on `session`, with the given
// last-move squares; everything else is left at its default.
inline scene::SceneRequest observedBoard(const std::string& session, int revision, const std::string& fen,
                                         const std::vector<std::string>& lastMove = {}) {
  scene::SceneRequest r;
  // requestId is derived from the revision: revision 3 gives "r3".
  r.requestId = "r" + std::to_string(revision);
  r.sessionId = session;
  r.revision = revision;
  const chess::Position p = chess::parseFen(fen);
  // Walks all 64 squares and records only the occupied ones. Side to move and castling rights from
  // the FEN are not copied into the request.
  for (chess::Square s = 0; s < 64; ++s) {
    if (p.board[s]) r.observation.pieces.push_back({s, *p.board[s]});
  }
  // Each name is dereferenced without a check, so every last-move entry must be a square name that
  // parseSquareName accepts.
  for (const auto& name : lastMove) r.observation.lastMoveSquares.push_back(*chess::parseSquareName(name));
  return r;
}

// White, the player, observes the board of `fen` with the page showing that
// FEN, every piece type enabled.
inline scene::SceneRequest whiteObserves(const std::string& fen, int revision,
                                         const std::vector<std::string>& lastMove = {}) {
  scene::SceneRequest r = observedBoard("s", revision, fen, lastMove);
  r.observation.orientation = "white";
  r.observation.detectedPlayerColor = chess::kWhite;
  // Unlike observedBoard, this also reports the full FEN as the page's candidate.
  r.observation.fenCandidate = fen;
  // Enables all six piece types, whereas the JSON fixture enables only pawn and knight.
  r.preferences.enabledPieceTypes = {chess::kPawn, chess::kKnight, chess::kBishop,
                                     chess::kRook, chess::kQueen,  chess::kKing};
  return r;
}

}  // namespace tarn::testing_support
