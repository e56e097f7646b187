// Validation of the service's answers: every field checked, every line
// replayed move by move from the requested position.
#include <array>
#include <limits>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "engine/engine_traits.h"
#include "json/parse.h"
#include "lichess/cloud_eval.h"
#include "lichess/cloud_eval_internal.h"

namespace tarn::lichess {
namespace {

constexpr std::size_t kMaxMovesBytes = 16384;
constexpr std::size_t kMaxPvMoves = 256;
constexpr std::int64_t kMaxKnodes = std::numeric_limits<std::int64_t>::max() / 1000;

// The service names castling by the king taking its own rook.
struct CastlingAlias {
  std::string_view kingTakesRook;
  std::string_view castle;
};
constexpr std::array<CastlingAlias, 4> kCastlingAliases{{
    {"e1h1", "e1g1"},
    {"e1a1", "e1c1"},
    {"e8h8", "e8g8"},
    {"e8a8", "e8c8"},
}};

const json::Value& required(const json::Object& object, std::string_view key) {
  const json::Value* value = object.find(key);
  if (!value) throw Error("Cloud Eval JSON is missing '" + std::string(key) + "'");
  return *value;
}

std::int64_t integerInRange(const json::Object& object, std::string_view key, std::int64_t max) {
  const json::Value& value = required(object, key);
  if (!value.isInteger()) throw Error("Cloud Eval '" + std::string(key) + "' is not an integer");
  const std::int64_t n = value.asInteger();
  if (n < 0 || n > max) throw Error("Cloud Eval '" + std::string(key) + "' is outside range");
  return n;
}

void checkEchoedFen(const json::Object& root, std::string_view requestFen) {
  const json::Value& fen = required(root, "fen");
  if (!fen.isString()) throw Error("Cloud Eval 'fen' is not a string");
  const std::vector<std::string_view> echoed = splitOnWhitespace(fen.asString());
  const std::vector<std::string_view> asked = splitOnWhitespace(requestFen);
  if (asked.size() != 6 || echoed.empty()) throw Error("Cloud Eval returned an invalid FEN");
  if (echoed.size() != 1 && echoed.size() != 4 && echoed.size() != 6) {
    throw Error("Cloud Eval response FEN has an unsupported field count");
  }
  const std::size_t compared = echoed.size() == 1 ? 1 : 4;
  for (std::size_t i = 0; i < compared; ++i) {
    if (echoed[i] != asked[i]) throw Error("Cloud Eval response FEN does not match the request");
  }
}

// The score of one line from the side to move's view.
Score lineScore(const json::Object& entry, chess::Color sideToMove) {
  const json::Value* cp = entry.find("cp");
  const json::Value* mate = entry.find("mate");
  if ((cp == nullptr) == (mate == nullptr)) throw Error("Cloud Eval PV must contain exactly one of 'cp' or 'mate'");
  const json::Value& value = cp ? *cp : *mate;
  if (!value.isInteger()) throw Error("Cloud Eval PV score is not an integer");
  std::int64_t score = value.asInteger();
  if (mate && score == 0) throw Error("Cloud Eval PV mate distance cannot be zero");
  if (sideToMove == chess::kBlack) {  // the service scores from White's view
    if (score == std::numeric_limits<std::int64_t>::min()) throw Error("Cloud Eval score cannot be negated safely");
    score = -score;
  }
  if (score < std::numeric_limits<std::int32_t>::min() || score > std::numeric_limits<std::int32_t>::max()) {
    throw Error("Cloud Eval score is outside AnalysisOutput range");
  }
  return Score{cp ? ScoreKind::kCp : ScoreKind::kMate, static_cast<std::int32_t>(score), ScoreBound::kExact};
}

std::string_view normaliseCastling(const chess::Position& position, std::string_view move) {
  if (move.size() != 4) return move;
  for (const CastlingAlias& alias : kCastlingAliases) {
    if (move != alias.kingTakesRook) continue;
    const auto king = chess::pieceAt(position, *chess::parseSquareName(move.substr(0, 2)));
    const auto rook = chess::pieceAt(position, *chess::parseSquareName(move.substr(2, 2)));
    if (king && rook && king->type == chess::kKing && rook->type == chess::kRook && king->color == rook->color) {
      return alias.castle;
    }
    return move;
  }
  return move;
}

// The line's moves in UCI form, each legal where it is played.
std::vector<std::string> replayLine(chess::Position position, std::string_view moves, std::size_t lineNumber) {
  if (moves.empty() || moves.size() > kMaxMovesBytes) throw Error("Cloud Eval PV moves string is empty or oversized");
  const std::vector<std::string_view> words = splitOnWhitespace(moves);
  if (words.empty() || words.size() > kMaxPvMoves) throw Error("Cloud Eval PV has an unsupported move count");
  std::vector<std::string> pv;
  pv.reserve(words.size());
  for (std::size_t ply = 0; ply < words.size(); ++ply) {
    const std::optional<chess::Move> move = chess::parseUciMove(position, normaliseCastling(position, words[ply]));
    if (!move) {
      throw Error("Cloud Eval PV " + std::to_string(lineNumber) + " contains an illegal move at ply " +
                  std::to_string(ply + 1));
    }
    pv.push_back(chess::moveToUci(*move));
    position = chess::applyMove(position, *move);
  }
  return pv;
}

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::vector<std::string_view> splitOnWhitespace(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

void echoRequest(AnalysisOutput& output, const AnalysisRequest& request) {
  output.fen = request.fen;
  output.historyRootFen = request.historyRootFen;
  output.historyMoves = request.historyMoves;
  output.nodeLimit = request.nodes;
  output.searchmoves = request.searchmoves;
}

EngineDescriptor cloudEvalProvider() {
  EngineDescriptor provider;
  provider.id = std::string(kCloudProviderId);
  provider.displayName = "Lichess Cloud Evaluation";
  provider.flavor = "engine-version-unknown";
  provider.available = true;
  return provider;
}

CloudEvaluation parseCloudEvalResponse(std::string_view body, const AnalysisRequest& request,
                                       std::uint64_t maxBodyBytes) {
  if (maxBodyBytes == 0 || body.size() > maxBodyBytes) {
    throw Error("Cloud Eval response exceeds the configured body limit");
  }
  if (request.multiPv < 1 || request.multiPv > 5) throw Error("Cloud Eval multiPv must be between 1 and 5");
  const chess::Position position = chess::parseFen(request.fen);
  if (request.sideToMove != position.sideToMove) throw Error("Cloud Eval request side-to-move does not match its FEN");

  const json::Value document = json::parse(body, json::Limits{maxBodyBytes, 16384, 128, 64, 16});
  if (!document.isObject()) throw Error("Cloud Eval response root is not an object");
  const json::Object& root = document.asObject();
  checkEchoedFen(root, request.fen);
  const auto depth = static_cast<std::int32_t>(integerInRange(root, "depth", std::numeric_limits<std::int32_t>::max()));
  const std::int64_t nodes = integerInRange(root, "knodes", kMaxKnodes) * 1000;
  const json::Value& pvs = required(root, "pvs");
  if (!pvs.isArray() || pvs.asArray().empty() || pvs.asArray().size() > 5) {
    throw Error("Cloud Eval 'pvs' must contain between 1 and 5 entries");
  }

  CloudEvaluation evaluation;
  evaluation.provider = cloudEvalProvider();
  AnalysisOutput& output = evaluation.output;
  std::size_t lineNumber = 0;
  for (const json::Value& entryValue : pvs.asArray()) {
    ++lineNumber;
    if (!entryValue.isObject()) throw Error("Cloud Eval PV is not an object");
    const json::Object& entry = entryValue.asObject();
    const json::Value& moves = required(entry, "moves");
    if (!moves.isString()) throw Error("Cloud Eval PV 'moves' is not a string");
    const Score score = lineScore(entry, position.sideToMove);
    AnalysisLine& line = output.lines.emplace_back();
    line.multipv = static_cast<std::int32_t>(lineNumber);
    line.depth = depth;
    line.score = score;
    line.nodes = nodes;
    line.pv = replayLine(position, moves.asString(), lineNumber);
  }

  output.engineName = "Lichess Cloud Evaluation (engine version unknown)";
  output.engine = evaluation.provider;
  output.depth = depth;
  output.nodes = nodes;
  const std::vector<std::string>& best = output.lines.front().pv;
  output.bestMove = best[0];
  if (best.size() >= 2) output.ponder = best[1];
  echoRequest(output, request);
  return evaluation;
}

}  // namespace tarn::lichess
