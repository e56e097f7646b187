// tarn-risks "<FEN>" [--all]: the tactical risks and threat records of a
// position as one JSON object, squares by name. Risks come as the scene lists
// them (merged, sorted, at most 24); with --all every risk is listed.
// tarn-risks "<FEN>" --explain <uci>: the motifs of that legal move instead.
#include <cstdio>
#include <optional>
#include <string>

#include "chess/fen.h"
#include "chess/notation.h"
#include "json/json.h"
#include "tactics/motifs.h"
#include "tactics/risks.h"

namespace {

using namespace tarn;

json::Value squareList(const std::vector<chess::Square>& squares) {
  json::Array list;
  for (chess::Square s : squares) list.emplace_back(chess::squareName(s));
  return json::Value(std::move(list));
}

json::Value entries(const std::vector<AttackerEntry>& entries, bool xray) {
  json::Array list;
  for (const AttackerEntry& e : entries) {
    if (e.xray == xray) list.emplace_back(chess::squareName(e.square));
  }
  return json::Value(std::move(list));
}

std::string pieceName(chess::Piece p) {
  constexpr const char* kNames[] = {"none", "pawn", "knight", "bishop", "rook", "queen", "king"};
  return std::string(p.color == chess::kWhite ? "white " : "black ") + (p.type <= chess::kKing ? kNames[p.type] : "?");
}

json::Value motifsOf(const chess::Position& position, const chess::Move& move) {
  json::Array notes;
  for (const MotifNote& note : explainMove(position, move)) {
    notes.emplace_back(json::Object{{"key", json::Value(note.key)},
                                    {"text", json::Value(note.text)},
                                    {"squares", squareList(note.squares)},
                                    {"confirmed", json::Value(note.confirmed)},
                                    {"detail", json::Value(static_cast<std::int64_t>(note.detail))}});
  }
  return json::Value(json::Object{{"move", json::Value(chess::moveToUci(move))},
                                  {"san", json::Value(chess::toSan(position, move))},
                                  {"motifs", json::Value(std::move(notes))}});
}

}  // namespace

int main(int argc, char** argv) {
  std::string fen;
  bool all = false;
  std::optional<std::string> explain;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--all") {
      all = true;
    } else if (arg == "--explain") {
      if (i + 1 >= argc || explain) usage = true;
      if (i + 1 < argc) explain = argv[++i];
    } else if (fen.empty()) {
      fen = arg;
    } else {
      fen.clear();
      break;
    }
  }
  if (fen.empty() || usage || (explain && all)) {
    std::fprintf(stderr, "usage: tarn-risks \"<FEN>\" [--all | --explain <uci>]\n");
    return 64;
  }
  try {
    const chess::Position position = chess::parseFen(fen);
    if (explain) {
      const std::optional<chess::Move> move = chess::parseUciMove(position, *explain);
      if (!move) {
        std::fprintf(stderr, "tarn-risks: %s is not a legal move in this position\n", explain->c_str());
        return 1;
      }
      std::printf("%s\n", json::stringify(motifsOf(position, *move)).c_str());
      return 0;
    }
    const std::vector<ThreatTarget> threats = analyzeThreats(position);
    json::Array risks;
    for (const TacticalRisk& r : detectTacticalRisks(position, threats, all ? RiskSelection::kEvery : RiskSelection::kScene)) {
      risks.emplace_back(json::Object{{"square", json::Value(chess::squareName(r.square))},
                                      {"kind", json::Value(riskKindName(r.kind))},
                                      {"severity", json::Value(riskSeverityName(r.severity))},
                                      {"detail", json::Value(r.detail)},
                                      {"squares", squareList(r.squares)}});
    }
    json::Array records;
    for (const ThreatTarget& t : threats) {
      json::Array captures;
      for (const CaptureOption& c : t.captures) {
        captures.emplace_back(json::Object{{"from", json::Value(chess::squareName(c.attacker.square))},
                                           {"to", json::Value(chess::squareName(c.to))},
                                           {"recapturers", entries(c.recapturers, false)},
                                           {"xrayRecapturers", entries(c.recapturers, true)}});
      }
      records.emplace_back(json::Object{{"square", json::Value(chess::squareName(t.square))},
                                        {"piece", json::Value(pieceName(t.piece))},
                                        {"attackers", entries(t.attackers, false)},
                                        {"xrayAttackers", entries(t.attackers, true)},
                                        {"defenders", entries(t.defenders, false)},
                                        {"xrayDefenders", entries(t.defenders, true)},
                                        {"captures", json::Value(std::move(captures))}});
    }
    json::Object out{{"risks", json::Value(std::move(risks))}, {"threats", json::Value(std::move(records))}};
    std::printf("%s\n", json::stringify(json::Value(std::move(out))).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarn-risks: %s\n", e.what());
    return 1;
  }
}
