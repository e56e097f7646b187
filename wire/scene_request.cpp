/*
 * Turns a decoded scene.compute message into a SceneRequest, checking each member as it is read.
 * parseSceneRequest reads the ids and revision, then hands the observation, interaction and
 * preferences objects to their own parsers, with the engine object nested under preferences.
 * Helpers in the anonymous namespace map wire strings to squares, colors, piece types and enums.
 * Every rejection goes through refuseRequest, so the order of reads decides which fault a bad
 * message reports. Beyond type and range checks, the parsers enforce cross-field rules such as
 * distinct squares and the pairing of reset with resetToken.
 */
#include "wire/scene_request.h"

#include <algorithm>

#include "protocol/envelope.h"
#include "protocol/fields.h"

namespace tarn::wire {

using scene::kPlayerColorModeNames;
using scene::kTargetScopeNames;
using scene::PlayerColorMode;
using scene::SceneEnginePreferences;
using scene::SceneInteraction;
using scene::SceneObservation;
using scene::ScenePreferences;
using scene::SceneRequest;
using scene::TargetScope;

namespace {

// When the member yields no text the square is nullopt, but text that is not a square name refuses
// the request rather than being ignored.
std::optional<chess::Square> readNullableSquare(const json::Value& object, std::string_view key) {
  auto text = readNullableString(object, key, 2);
  if (!text) return std::nullopt;
  auto square = chess::parseSquareName(*text);
  if (!square) refuseRequest("Invalid square: " + *text);
  return square;
}

// The enumerator whose wire name the string member holds.
template <typename Enum, std::size_t N>
Enum readEnum(const json::Value& object, std::string_view key, std::size_t maxBytes,
              const std::array<std::string_view, N>& names) {
  // The enumerator is the index of the matching name, so the name table must list names in
  // enumerator order. A string matching no name refuses the request.
  const std::string text = readString(object, key, maxBytes);
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  refuseRequest("Unsupported value for " + std::string(key));
}

void requireOneOf(const std::string& value, std::initializer_list<std::string_view> allowed, std::string_view key) {
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
    refuseRequest("Unsupported value for " + std::string(key));
  }
}

std::optional<chess::Color> colorOf(std::string_view text) {
  if (text == "white") return chess::kWhite;
  if (text == "black") return chess::kBlack;
  return std::nullopt;
}

std::optional<chess::Color> readNullableColor(const json::Value& object, std::string_view key) {
  auto text = readNullableString(object, key, 8);
  if (!text) return std::nullopt;
  auto color = colorOf(*text);
  if (!color) refuseRequest("Invalid chess color");
  return color;
}

chess::PieceType pieceTypeOf(std::string_view name) {
  // A name maps to its index plus one, so "pawn" gives 1 and "king" gives 6. Any other text,
  // including capitalised forms, gives kNoPiece, which every caller turns into a refusal.
  constexpr std::string_view kNames[] = {"pawn", "knight", "bishop", "rook", "queen", "king"};
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (kNames[i] == name) return static_cast<chess::PieceType>(i + 1);
  }
  return chess::kNoPiece;
}

const json::Value& readObject(const json::Value& parent, std::string_view key, const char* notObject) {
  const json::Value& v = requireMember(parent, key);
  if (!v.isObject()) refuseRequest(notObject);
  return v;
}

// An array member whose size must lie in [min, max]; a non-array fails the same way.
const json::Array& readSizedArray(const json::Value& parent, std::string_view key, std::size_t min, std::size_t max,
                                  const char* fault) {
  const json::Value& v = requireMember(parent, key);
  if (!v.isArray() || v.asArray().size() < min || v.asArray().size() > max) refuseRequest(fault);
  return v.asArray();
}

SceneObservation parseObservation(const json::Value& o) {
  SceneObservation obs;
  // capturedAt may be absent or null and then keeps its default. Otherwise it must be a
  // non-negative integer before the cast to unsigned, so -1 is refused instead of wrapping.
  if (const json::Value* captured = json::find(o, "capturedAt"); captured && !captured->isNull()) {
    if (!captured->isInteger() || captured->asInteger() < 0) refuseRequest("Invalid optional integer: capturedAt");
    obs.capturedAt = static_cast<std::uint64_t>(captured->asInteger());
  }
  obs.fenCandidate = readNullableString(o, "fenCandidate", 256);
  obs.orientation = readString(o, "orientation", 16);
  // Unlike the color fields, orientation also accepts "unknown".
  requireOneOf(obs.orientation, {"white", "black", "unknown"}, "orientation");
  obs.detectedPlayerColor = readNullableColor(o, "detectedPlayerColor");
  obs.sideToMoveCandidate = readNullableColor(o, "sideToMoveCandidate");
  obs.trainingPosition = readBool(o, "trainingPosition");
  obs.lessonPosition = readBool(o, "lessonPosition");
  // Together these three checks leave three allowed shapes: a plain position, a training position
  // with or without a side-to-move candidate, or a lesson position, which is a training position
  // without one.
  if (obs.lessonPosition && !obs.trainingPosition) refuseRequest("lessonPosition requires trainingPosition");
  if (obs.sideToMoveCandidate && !obs.trainingPosition) refuseRequest("sideToMoveCandidate requires trainingPosition");
  if (obs.lessonPosition && obs.sideToMoveCandidate) refuseRequest("lessonPosition does not accept sideToMoveCandidate");

  const json::Array& pieces = readSizedArray(o, "pieces", 2, 32, "pieces must contain 2..32 items");
  // One bit per square index. A piece on square 12 sets bit 12, so a second piece on that square
  // finds the bit set and is refused.
  std::uint64_t used = 0;
  for (const json::Value& item : pieces) {
    if (!item.isObject()) refuseRequest("piece must be an object");
    auto square = chess::parseSquareName(readString(item, "square", 2));
    if (!square || (used >> *square & 1)) refuseRequest("Invalid or duplicate piece square");
    used |= std::uint64_t{1} << *square;
    auto color = colorOf(readString(item, "color", 8));
    if (!color) refuseRequest("Invalid chess color");
    chess::PieceType type = pieceTypeOf(readString(item, "type", 8));
    if (type == chess::kNoPiece) refuseRequest("Invalid piece type");
    obs.pieces.push_back({*square, chess::Piece{*color, type}});
  }

  // The hints array is fetched and size-checked before lastMoveSquares, though its items are read
  // afterwards, so an oversized hints array is reported ahead of any last-move fault.
  const json::Array& hints = readSizedArray(o, "hints", 0, 64, "hints must contain at most 64 items");
  const json::Array& lastMove =
      readSizedArray(o, "lastMoveSquares", 0, 2, "lastMoveSquares must contain zero or two items");
  // The size range admits 1, so this check narrows it to exactly zero or two squares.
  if (lastMove.size() == 1) refuseRequest("lastMoveSquares must contain zero or two items");
  for (const json::Value& item : lastMove) {
    if (!item.isString()) refuseRequest("lastMoveSquares must be strings");
    auto square = chess::parseSquareName(item.asString());
    // Two equal squares count as a duplicate. With at most two items, a linear search over the
    // squares kept so far covers it.
    if (!square || std::find(obs.lastMoveSquares.begin(), obs.lastMoveSquares.end(), *square) !=
                       obs.lastMoveSquares.end()) {
      refuseRequest("Invalid or duplicate last-move square");
    }
    obs.lastMoveSquares.push_back(*square);
  }
  // Unlike pieces, repeated hint squares are dropped rather than refused.
  std::uint64_t hinted = 0;
  for (const json::Value& item : hints) {
    if (!item.isObject()) refuseRequest("hint must be an object");
    const std::string squareText = readString(item, "square", 2);
    std::string kind = readString(item, "kind", 8);
    // Kind and square are checked before the duplicate test, so a repeated square with a bad kind
    // is still refused.
    requireOneOf(kind, {"move", "capture"}, "hint.kind");
    auto square = chess::parseSquareName(squareText);
    if (!square) refuseRequest("Invalid hint square");
    if (hinted >> *square & 1) continue;  // the first hint of a square stays
    hinted |= std::uint64_t{1} << *square;
    obs.hints.push_back({*square, std::move(kind)});
  }
  return obs;
}

SceneInteraction parseInteraction(const json::Value& o) {
  SceneInteraction in;
  in.selectedSquare = readNullableSquare(o, "selectedSquare");
  in.hoveredSquare = readNullableSquare(o, "hoveredSquare");
  in.hoveredHintSquare = readNullableSquare(o, "hoveredHintSquare");
  // Presence is recorded separately so that an explicit null token can be told apart from an
  // absent member.
  if (json::find(o, "displayedPreMoveToken") != nullptr) {
    in.displayedPreMoveTokenPresent = true;
    in.displayedPreMoveToken = readNullableString(o, "displayedPreMoveToken", 192);
  }
  in.shiftPressed = readBool(o, "shiftPressed");
  in.reset = readBool(o, "reset");
  in.resetToken = readNullableString(o, "resetToken", 128);
  // reset and resetToken must agree. If reset is true, the token must be present and a valid
  // identifier. If reset is false, no token may be present, so reset:false with a token is refused
  // too.
  if (in.reset != in.resetToken.has_value() || (in.resetToken && !isValidIdentifier(*in.resetToken))) {
    refuseRequest("reset requires one valid resetToken and resetToken requires reset");
  }
  in.observationOnly = readBool(o, "observationOnly");
  return in;
}

SceneEnginePreferences parseEngine(const json::Value& o) {
  SceneEnginePreferences e;
  // Members are read in this order, which decides which bad engine field is reported first.
  e.nativeEngine = readEnum<EngineId>(o, "nativeEngine", 16, kEngineIdNames);
  e.useLichessCloudEval = readBool(o, "useLichessCloudEval");
  e.depth = requireInteger(o, "depth", 4, 28);
  e.lc0NodeLimit = requireInteger(o, "lc0NodeLimit", 0, 10000000);
  e.multiPv = requireInteger(o, "multiPv", 1, 32);
  e.hashMb = requireInteger(o, "hashMb", 16, 4096);
  e.moveTimeMs = requireInteger(o, "moveTimeMs", 0, 15000);
  e.timeoutMs = requireInteger(o, "timeoutMs", 5000, 180000);
  e.threads = requireInteger(o, "threads", 0, 32);
  e.minimumTacticGainCp = requireInteger(o, "minimumTacticGainCp", 0, 5000);
  e.blunderThresholdCp = requireInteger(o, "blunderThresholdCp", 50, 5000);
  return e;
}

ScenePreferences parsePreferences(const json::Value& o) {
  ScenePreferences p;
  p.enabled = readBool(o, "enabled");
  p.targetScope = readEnum<TargetScope>(o, "targetScope", 16, kTargetScopeNames);
  p.playerColorMode = readEnum<PlayerColorMode>(o, "playerColorMode", 16, kPlayerColorModeNames);
  p.locale = readString(o, "locale", 32);
  p.showLegalMoves = readBool(o, "showLegalMoves");
  readBool(o, "showMoveCount");  // validated, not used
  // The limit of 6 applies to the raw array, before repeated names are dropped. So ["pawn","pawn"]
  // passes the size check and yields one entry.
  const json::Array& types = readSizedArray(o, "enabledPieceTypes", 0, 6, "enabledPieceTypes is invalid");
  for (const json::Value& item : types) {
    if (!item.isString()) refuseRequest("enabledPieceTypes must be strings");
    chess::PieceType type = pieceTypeOf(item.asString());
    if (type == chess::kNoPiece) refuseRequest("Invalid piece type");
    if (std::find(p.enabledPieceTypes.begin(), p.enabledPieceTypes.end(), type) == p.enabledPieceTypes.end()) {
      p.enabledPieceTypes.push_back(type);
    }
  }
  // kSwitches and kSwitchKeys are parallel: entry i of one pairs with entry i of the other. The
  // static_assert checks only their lengths, so reordering one list alone would silently swap
  // which key sets which switch.
  bool ScenePreferences::*const kSwitches[] = {
      &ScenePreferences::showOwnPiecePressure,       &ScenePreferences::showOpponentPiecePressure,
      &ScenePreferences::showHintPressurePreview,    &ScenePreferences::showCheckedKingEscapes,
      &ScenePreferences::showTacticalRiskIndicators, &ScenePreferences::showAttackSourceHighlights,
      &ScenePreferences::showRecaptureFlow,          &ScenePreferences::showForcedTacticalLine,
      &ScenePreferences::showBlunderDetection,       &ScenePreferences::showOpponentMoveEvaluation,
      &ScenePreferences::showPreMoveBlunderHints,    &ScenePreferences::openingGuideEnabled,
      &ScenePreferences::openingShowBoardChoices};
  constexpr std::string_view kSwitchKeys[] = {
      "showOwnPiecePressure",       "showOpponentPiecePressure", "showHintPressurePreview",
      "showCheckedKingEscapes",     "showTacticalRiskIndicators", "showAttackSourceHighlights",
      "showRecaptureFlow",          "showForcedTacticalLine",     "showBlunderDetection",
      "showOpponentMoveEvaluation", "showPreMoveBlunderHints",    "openingGuideEnabled",
      "openingShowBoardChoices"};
  static_assert(std::size(kSwitches) == std::size(kSwitchKeys));
  for (std::size_t i = 0; i < std::size(kSwitches); ++i) p.*kSwitches[i] = readBool(o, kSwitchKeys[i]);
  p.validateTacticalRisksWithEngine = readBool(o, "validateTacticalRisksWithEngine");
  p.openingDeviationSuggestionLimit = requireInteger(o, "openingDeviationSuggestionLimit", 0, 5);
  p.engine = parseEngine(readObject(o, "engine", "preferences.engine must be an object"));
  return p;
}

}  // namespace

scene::SceneRequest parseSceneRequest(std::string_view type, const json::Value& message) {
  // The type is checked before any member is read.
  if (type != "scene.compute") refuseRequest("Expected scene.compute request");
  const json::Value& r = readObject(message, "request", "request must be an object");
  SceneRequest request;
  request.requestId = readString(r, "requestId", 128);
  request.sessionId = readString(r, "sessionId", 128);
  // Both ids must pass isValidIdentifier, not just fit within 128 bytes.
  if (!isValidIdentifier(request.requestId) || !isValidIdentifier(request.sessionId)) {
    refuseRequest("Invalid requestId or sessionId");
  }
  request.revision = requireInteger(r, "revision", 0, 2147483647);
  // pageUrl is optional. Only when the member exists is it read, up to 2048 bytes.
  if (json::find(r, "pageUrl") != nullptr) request.pageUrl = readString(r, "pageUrl", 2048, true);
  // Observation, interaction and preferences are parsed in this order. A message that is bad in
  // several places reports its observation fault first.
  request.observation = parseObservation(readObject(r, "observation", "observation must be an object"));
  request.interaction = parseInteraction(readObject(r, "interaction", "interaction must be an object"));
  request.preferences = parsePreferences(readObject(r, "preferences", "preferences must be an object"));
  return request;
}

}  // namespace tarn::wire
