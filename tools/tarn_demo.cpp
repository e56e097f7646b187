// tarn-demo HOST_PATH [STOCKFISH_PATH]: plays a short game through a running
// host as the extension would (observations from piece lists, last-move
// squares, a selection with hints, hovers) and draws each answer in the
// terminal: the board with its overlay, the panel card, the engine facts of
// the scene, and the previews and progress messages that came before it. With a Stockfish
// path, each position is also searched directly at the same depth to show
// the score and best line next to the board.
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "engine/uci_session.h"
#include "json/json.h"
#include "tactics/risks.h"
#include "tools/native_client.h"

namespace {

using namespace tarn;

const json::Limits kLimits{1 << 22, 1 << 22, 1 << 16, 1 << 16, 64};

json::Value observation(int revision, const chess::Position& p, const std::vector<std::string>& lastMove,
                        std::optional<std::string> selected, const std::vector<std::string>& hints,
                        std::optional<std::string> hovered, std::optional<std::string> hoveredHint) {
  static const char* kNames[] = {"", "pawn", "knight", "bishop", "rook", "queen", "king"};
  json::Array pieces, last, hintList;
  for (chess::Square s = 0; s < 64; ++s) {
    if (!p.board[s]) continue;
    pieces.emplace_back(json::Object{{"square", json::Value(chess::squareName(s))},
                                     {"color", json::Value(p.board[s]->color == chess::kWhite ? "white" : "black")},
                                     {"type", json::Value(kNames[p.board[s]->type])}});
  }
  for (const auto& s : lastMove) last.emplace_back(s);
  for (const auto& h : hints) hintList.emplace_back(json::Object{{"square", json::Value(h)}, {"kind", json::Value("move")}});
  auto nullable = [](const std::optional<std::string>& s) { return s ? json::Value(*s) : json::Value(); };
  json::Object engine{{"nativeEngine", json::Value("stockfish")}, {"useLichessCloudEval", json::Value(false)},
                      {"depth", json::Value(12)}, {"lc0NodeLimit", json::Value(0)}, {"multiPv", json::Value(1)},
                      {"hashMb", json::Value(64)}, {"moveTimeMs", json::Value(0)}, {"timeoutMs", json::Value(30000)},
                      {"threads", json::Value(0)}, {"minimumTacticGainCp", json::Value(180)},
                      {"blunderThresholdCp", json::Value(250)}};
  json::Object prefs{{"enabled", json::Value(true)}, {"targetScope", json::Value("own")},
                     {"playerColorMode", json::Value("white")}, {"locale", json::Value("en")},
                     {"showLegalMoves", json::Value(true)}, {"showMoveCount", json::Value(true)},
                     {"enabledPieceTypes", json::Value(json::Array{json::Value("knight"), json::Value("bishop"),
                                                                   json::Value("queen")})},
                     {"validateTacticalRisksWithEngine", json::Value(false)},
                     {"openingDeviationSuggestionLimit", json::Value(0)}, {"engine", json::Value(std::move(engine))}};
  for (const char* key : {"showOwnPiecePressure", "showOpponentPiecePressure", "showHintPressurePreview",
                          "showCheckedKingEscapes", "showTacticalRiskIndicators", "showAttackSourceHighlights",
                          "showRecaptureFlow", "showForcedTacticalLine", "openingGuideEnabled", "openingShowBoardChoices",
                          "showBlunderDetection", "showOpponentMoveEvaluation", "showPreMoveBlunderHints"}) {
    prefs.set(key, json::Value(true));
  }
  json::Object request{
      {"requestId", json::Value("demo-" + std::to_string(revision))},
      {"sessionId", json::Value("demo-board")},
      {"revision", json::Value(revision)},
      {"observation", json::Value(json::Object{{"fenCandidate", json::Value()}, {"orientation", json::Value("white")},
                                               {"detectedPlayerColor", json::Value("white")},
                                               {"sideToMoveCandidate", json::Value()},
                                               {"trainingPosition", json::Value(false)},
                                               {"lessonPosition", json::Value(false)},
                                               {"pieces", json::Value(std::move(pieces))},
                                               {"hints", json::Value(std::move(hintList))},
                                               {"lastMoveSquares", json::Value(std::move(last))}})},
      {"interaction", json::Value(json::Object{{"selectedSquare", nullable(selected)},
                                               {"hoveredSquare", nullable(hovered)},
                                               {"hoveredHintSquare", nullable(hoveredHint)}, {"shiftPressed", json::Value(false)},
                                               {"reset", json::Value(false)}, {"resetToken", json::Value()},
                                               {"observationOnly", json::Value(false)}})},
      {"preferences", json::Value(std::move(prefs))}};
  return json::Value(json::Object{{"version", json::Value(2)}, {"type", json::Value("scene.compute")},
                                  {"messageId", json::Value("msg-" + std::to_string(revision))},
                                  {"request", json::Value(std::move(request))}});
}

std::string field(const json::Value& v, const char* key) {
  const json::Value* m = json::find(v, key);
  return m ? (m->isString() ? m->asString() : json::stringify(*m)) : "";
}

void draw(const chess::Position& p, const json::Value& scene) {
  std::map<std::string, char> marks;
  std::vector<std::string> notes;
  for (const json::Value& prim : json::find(scene, "primitives")->asArray()) {
    const std::string role = field(prim, "role"), square = field(prim, "square");
    if (role == "legal-destination") marks[square] = field(prim, "style") == "capture" ? 'x' : '*';
    if (role == "checked-king-escape") marks[square] = '+';
    if (role == "tactical-risk" || role == "move-verdict" || role == "pre-move-verdict" || role == "pre-move-loading") {
      notes.push_back("  badge  " + square + "  " + field(prim, "text") + " (" + field(prim, "style") + ")");
    }
    if (json::find(prim, "from") && json::find(prim, "to")) {  // pressure, line and opening arrows alike
      notes.push_back("  arrow  " + field(prim, "from") + " -> " + field(prim, "to") + "  " + role + " " +
                      field(prim, "style") + (json::find(prim, "sequence") ? " #" + field(prim, "sequence") : ""));
    }
    if (role == "piece-pressure" || role == "hint-pressure") {
      notes.push_back("  label  " + square + "  attackers/defenders " + field(prim, "text") + " (" + role + ")");
    }
  }
  for (int rank = 7; rank >= 0; --rank) {
    std::string row = "  " + std::to_string(rank + 1) + " ";
    for (int file = 0; file < 8; ++file) {
      const chess::Square s = chess::makeSquare(static_cast<std::uint32_t>(file), static_cast<std::uint32_t>(rank));
      const auto& piece = p.board[s];
      char c = '.';
      if (piece) {
        c = " pnbrqk"[piece->type];
        if (piece->color == chess::kWhite) c = static_cast<char>(c - 'a' + 'A');
      }
      auto mark = marks.find(chess::squareName(s));
      if (mark != marks.end()) c = piece ? mark->second : mark->second;
      row += ' ';
      row += c;
    }
    std::cout << row << '\n';
  }
  std::cout << "     a b c d e f g h     (* destination, x capture, + king escape)\n";
  for (const auto& n : notes) std::cout << n << '\n';
  for (const json::Value& card : json::find(scene, "panel")->asArray()) {
    std::cout << "  panel: " << field(card, "title") << " [" << field(card, "kind") << "]";
    if (json::find(card, "subtitle")) std::cout << " — " << field(card, "subtitle");
    for (const json::Value& badge : json::find(card, "badgeLabels")->asArray()) std::cout << " (" << badge.asString() << ")";
    std::cout << '\n';
    for (const json::Value& move : json::find(card, "moves")->asArray()) {
      std::cout << "    " << field(move, "roleLabel") << ": " << field(move, "text") << '\n';
    }
    for (const json::Value& section : json::find(card, "sections")->asArray()) {
      std::cout << "    " << field(section, "heading") << ": ";
      for (const json::Value& line : json::find(section, "lines")->asArray()) std::cout << line.asString() << ' ';
      std::cout << '\n';
    }
  }
}

// Everything the host sent for one request, up to its final answer.
struct Answer {
  json::Value final;
  std::vector<std::int64_t> previews;
  std::vector<std::string> progress;  // "depth/requested" per message
};

Answer collect(tools::NativeClient& host) {
  Answer a;
  for (;;) {
    auto frame = host.receive(120000);
    if (!frame) throw std::runtime_error("the host did not answer");
    json::Value v = json::parse(*frame, kLimits);
    const std::string type = field(v, "type");
    if (type == "scene.preview") {
      a.previews.push_back(json::find(v, "previewSequence")->asInteger());
    } else if (type == "scene.progress") {
      const json::Value& p = *json::find(v, "progress");
      a.progress.push_back(field(p, "currentDepth") + "/" + field(p, "requestedDepth"));
    } else {
      a.final = std::move(v);
      return a;
    }
  }
}

// The score and best line of Stockfish's own search of `p`, in SAN.
std::string directLine(UciSession& stockfish, const chess::Position& p, std::uint32_t depth) {
  if (chess::legalMoves(p).empty()) return "no legal move";
  AnalysisRequest r;
  r.id = "demo";
  r.fen = chess::toFen(p);
  r.sideToMove = p.sideToMove;
  r.engine = EngineId::kStockfish;
  r.depth = depth;
  r.multiPv = 1;
  r.hashMb = 64;
  r.timeoutMs = 60000;
  r.threads = 1;
  r.purpose = "position";
  const AnalysisOutput out = stockfish.analyze(r, CancelToken(), [](const AnalysisProgress&) {});
  const AnalysisLine& best = out.lines.front();
  std::string text = best.score.isMate() ? "mate " + std::to_string(best.score.value)
                                              : (best.score.value >= 0 ? "+" : "") + std::to_string(best.score.value) + " cp";
  text += " (side to move), line:";
  chess::Position walk = p;
  for (std::size_t i = 0; i < best.pv.size() && i < 8; ++i) {
    auto m = chess::parseUciMove(walk, best.pv[i]);
    if (!m) break;
    text += " " + chess::toSan(walk, *m);
    walk = chess::applyMove(walk, *m);
  }
  return text;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : " ") + i;
  return out.empty() ? "none" : out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: tarn-demo HOST_PATH [STOCKFISH_PATH]\n";
    return 64;
  }
  try {
    tools::NativeClient host(argv[1], {"chrome-extension://" TARN_EXTENSION_ID "/"});
    host.send(R"({"version":2,"type":"hello","messageId":"hello","clientVersion":"demo","protocolMin":2,"protocolMax":2})");
    auto hello = json::parse(*host.receive(5000), kLimits);
    std::cout << "hello.ok: " << field(*json::find(hello, "capabilities"), "buildMarker") << "\n\n";

    struct Step {
      const char* move;  // "" for the start, nullptr for the same board again

      const char* selected;
      std::vector<std::string> hints;
      const char* hovered;
      const char* hoveredHint = nullptr;
    };
    // A short game that ends in mate: Black's 3...Nf6 is the blunder that
    // allows it. White is the player; both sides' moves are graded. The
    // board after 3...Nf6 is seen twice: with the pointer on f7 (the threat
    // card) and then with the pointer away (the forced line to mate).
    const std::vector<Step> game = {{"", nullptr, {}, nullptr},        {"e2e4", nullptr, {}, nullptr},
                                    {"e7e5", "g1", {"e2", "f3", "h3"}, nullptr, "f3"}, {"f1c4", nullptr, {}, "c4"},
                                    {"b8c6", nullptr, {}, "f7"},       {"d1h5", nullptr, {}, "e5"},
                                    {"g8f6", nullptr, {}, "f7"},       {nullptr, nullptr, {}, nullptr},
                                    {"h5f7", nullptr, {}, nullptr}};
    chess::Position position = chess::parseFen(chess::kStartFen);
    std::optional<UciSession> stockfish;
    if (argc == 3) stockfish.emplace(EngineDescriptor{"stockfish", "Stockfish", "direct", argv[2], true, {}}, 1);
    std::vector<std::string> lastMove;
    std::string san;
    for (std::size_t i = 0; i < game.size(); ++i) {
      const bool sameBoard = game[i].move == nullptr;
      if (!sameBoard) {
        lastMove.clear();
        san.clear();
      }
      if (!sameBoard && *game[i].move) {
        const chess::Move m = *chess::parseUciMove(position, game[i].move);
        san = chess::toSan(position, m);
        position = chess::applyMove(position, m);
        lastMove = {std::string(game[i].move).substr(0, 2), std::string(game[i].move).substr(2, 2)};
      }
      auto opt = [](const char* s) { return s ? std::optional<std::string>(s) : std::nullopt; };
      host.send(json::stringify(observation(static_cast<int>(i), position, lastMove, opt(game[i].selected),
                                            game[i].hints, opt(game[i].hovered), opt(game[i].hoveredHint))));
      Answer answer = collect(host);
      const json::Value& reply = answer.final;
      if (field(reply, "type") == "error") {
        std::cout << "error " << field(reply, "code") << ": " << field(reply, "message") << "\n\n";
        continue;
      }
      const json::Value& scene = *json::find(reply, "scene");
      const json::Value& runtime = *json::find(scene, "runtime");
      std::cout << (san.empty() ? std::string("Start") : "After " + san) << (sameBoard ? " (seen again)" : "")
                << "   [" << field(reply, "type") << ", "
                << field(runtime, "metadataSource") << ", " << field(runtime, "sideToMove") << " to move"
                << (game[i].hovered ? std::string(", hovering ") + game[i].hovered : std::string())
                << (game[i].selected ? std::string(", ") + game[i].selected + " selected with hints" : std::string())
                << (game[i].hoveredHint ? std::string(", pointer on the hint ") + game[i].hoveredHint : std::string())
                << "]\n";
      draw(position, scene);
      if (json::find(runtime, "engineName")) {
        std::cout << "  engine: " << field(runtime, "engineName") << ", depth " << field(runtime, "engineDepth") << "/"
                  << field(runtime, "requestedDepth") << ", " << field(runtime, "nodes") << " nodes in "
                  << field(runtime, "timeMs") << " ms (" << field(runtime, "nps") << " nps)\n";
      } else {
        std::cout << "  engine: no search for this scene\n";
      }
      if (stockfish) std::cout << "  stockfish directly, same depth: " << directLine(*stockfish, position, 12) << '\n';
      std::string previews;
      for (auto n : answer.previews) previews += (previews.empty() ? "" : " ") + std::to_string(n);
      std::cout << "  previews: " << (previews.empty() ? "none" : previews) << "; progress (depth/requested): "
                << joined(answer.progress) << '\n';
      std::cout << '\n';
    }
    host.send(R"({"version":2,"type":"shutdown","messageId":"bye"})");
    host.closeInput();
    return host.exitCode(5000).value_or(1);
  } catch (const std::exception& e) {
    std::cerr << "tarn-demo: " << e.what() << '\n';
    return 1;
  }
}
