// Threat analysis: for every piece the opponent could capture (and every
// king in check), who attacks it, who recaptures, and who follows up.
#pragma once

#include <vector>

#include "chess/position.h"

namespace tarn {

struct AttackerEntry {
  chess::Square square = 0;
  chess::PieceType type = chess::kNoPiece;
  bool xray = false;  // a follow-up slider that can capture only once those in front have gone
  friend bool operator==(const AttackerEntry&, const AttackerEntry&) = default;
};

struct CaptureOption {
  AttackerEntry attacker;                   // a direct capturer
  chess::Square to = 0;                     // where it lands (differs from the target only en passant)
  std::vector<AttackerEntry> recapturers;  // ascending by square
};

struct ThreatTarget {
  chess::Square square = 0;
  chess::Piece piece;
  std::vector<AttackerEntry> attackers;  // unique by square, ascending
  std::vector<AttackerEntry> defenders;  // unique by square, ascending
  std::vector<CaptureOption> captures;
  std::vector<chess::Square> attackerSquares;
  std::vector<chess::Square> defenderSquares;
};

// Pieces of `attacker` that can legally capture on `target` (whatever stands
// there), and behind them the sliders that could follow up.
std::vector<AttackerEntry> legalAttackers(const chess::Position& position, chess::Square target, chess::Color attacker);
// The same by geometry alone, without legality.
std::vector<AttackerEntry> geometricAttackers(const chess::Position& position, chess::Square target,
                                              chess::Color attacker);
// One record per capturable piece and per king in check, ascending by square.
std::vector<ThreatTarget> analyzeThreats(const chess::Position& position);

}  // namespace tarn
