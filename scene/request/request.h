// scene/request: what the browser asked for, as typed values, and the engine
// settings resolved from it.
//
// The scene.compute request: one page observation with the user's overlay
// preferences as typed records (read from the wire by wire/scene_request.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chess/position.h"
#include "engine/engine_id.h"

namespace tarn::scene {

enum class TargetScope : std::uint8_t { kOwn, kOpponent };
inline constexpr std::array<std::string_view, 2> kTargetScopeNames = {"own", "opponent"};

enum class PlayerColorMode : std::uint8_t { kAuto, kWhite, kBlack };
inline constexpr std::array<std::string_view, 3> kPlayerColorModeNames = {"auto", "white", "black"};

struct PageHint {
  chess::Square square = 0;
  std::string kind;  // "move" or "capture"
};

struct SceneObservation {
  std::optional<std::uint64_t> capturedAt;
  std::optional<std::string> fenCandidate;
  std::string orientation = "unknown";  // "white", "black" or "unknown"
  std::optional<chess::Color> detectedPlayerColor;
  std::optional<chess::Color> sideToMoveCandidate;
  bool trainingPosition = false;
  bool lessonPosition = false;
  std::vector<chess::ObservedPiece> pieces;
  std::vector<PageHint> hints;  // first hint of a square only
  std::vector<chess::Square> lastMoveSquares;  // zero or two
};

struct SceneInteraction {
  std::optional<chess::Square> selectedSquare;
  std::optional<chess::Square> hoveredSquare;
  std::optional<chess::Square> hoveredHintSquare;
  std::optional<std::string> displayedPreMoveToken;
  bool displayedPreMoveTokenPresent = false;  // whether the key was sent at all
  bool shiftPressed = false;
  bool reset = false;
  std::optional<std::string> resetToken;
  bool observationOnly = false;
};

struct SceneEnginePreferences {
  EngineId nativeEngine = EngineId::kStockfish;
  bool useLichessCloudEval = false;
  std::int32_t depth = 20;
  std::int32_t lc0NodeLimit = 0;
  std::int32_t multiPv = 1;
  std::int32_t hashMb = 1024;
  std::int32_t moveTimeMs = 0;
  std::int32_t timeoutMs = 60000;
  std::int32_t threads = 0;
  std::int32_t minimumTacticGainCp = 180;
  std::int32_t blunderThresholdCp = 250;
};

struct ScenePreferences {
  bool enabled = true;
  TargetScope targetScope = TargetScope::kOwn;
  PlayerColorMode playerColorMode = PlayerColorMode::kAuto;
  std::string locale = "en";
  bool showLegalMoves = true;
  std::vector<chess::PieceType> enabledPieceTypes;  // distinct, first-occurrence order
  bool showOwnPiecePressure = true;
  bool showOpponentPiecePressure = true;
  bool showHintPressurePreview = true;
  bool showCheckedKingEscapes = true;
  bool showTacticalRiskIndicators = true;
  bool showAttackSourceHighlights = true;
  bool showRecaptureFlow = true;
  bool showForcedTacticalLine = true;
  bool showBlunderDetection = true;
  bool showOpponentMoveEvaluation = false;
  bool showPreMoveBlunderHints = true;
  bool openingGuideEnabled = true;
  bool openingShowBoardChoices = true;
  std::int32_t openingDeviationSuggestionLimit = 0;
  bool validateTacticalRisksWithEngine = true;
  SceneEnginePreferences engine;
};

struct SceneRequest {
  std::string requestId;
  std::string sessionId;
  std::int32_t revision = 0;
  std::string pageUrl;
  SceneObservation observation;
  SceneInteraction interaction;
  ScenePreferences preferences;
};

// Both requests would leave the session's tracked state the same.
bool sameObservation(const SceneRequest& a, const SceneRequest& b);
// Both requests would produce the same scene.
bool sameSceneInputs(const SceneRequest& a, const SceneRequest& b);

}  // namespace tarn::scene
