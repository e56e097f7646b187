// What the analyses of one scene build produced so far: the state the scene
// build reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chess/move.h"
#include "chess/types.h"
#include "engine/analysis.h"
#include "grading/evidence.h"
#include "grading/verdict.h"
#include "tactics/replay_line.h"
#include "tactics/risks.h"

namespace tarn::scene {

// A finished search together with what was asked of it.
struct AnalysisRecord {
  AnalysisRequest request;
  AnalysisOutput output;
};

// One hinted move of the selected piece, graded before it is played.
struct GradedCandidate {
  chess::Move move;
  std::string uci;
  chess::Square hintSquare = 0;  // where the page hints the move
  MoveVerdict verdict;
  // The loss against the best line: centipawns, or for lc0 the drop in
  // expected score per mille; 0 when the move has no line.
  std::int64_t loss = 0;
  // The restricted search's line for the move; none when it gave none or
  // the line could not be trusted.
  std::optional<AnalysisLine> line;
};

// The grades of the selected piece's hinted moves, in hint order.
struct PreMoveGrading {
  std::string fen;  // the position the moves are played from
  chess::Square piece = 0;
  chess::Color mover = chess::kWhite;
  // The unrestricted search's best line that every candidate is graded
  // against; none when the baseline had none.
  std::optional<AnalysisLine> bestLine;
  std::vector<GradedCandidate> candidates;
  GradeEvidence evidence = GradeEvidence::kUnavailableRestrictedSearch;

  // The candidate the page hints on `square`, if any.
  const GradedCandidate* onSquare(std::optional<chess::Square> square) const {
    if (!square) return nullptr;
    for (const GradedCandidate& c : candidates) {
      if (c.hintSquare == *square) return &c;
    }
    return nullptr;
  }
};

// A risk the engine confirmed, with the line that shows it.
struct ConfirmedRisk {
  TacticalRisk risk;
  AnalysisLine line;               // the confirming line as the engine gave it
  std::vector<ReplayedPly> plies;  // its moves replayed from the tracked position
};

// What the engine said about the risks the side to move could exploit at
// once (pieces of the side not to move).
struct RiskCheck {
  // The validation lines were read: such a risk is shown only when it is
  // among `confirmed`. Until then every risk is shown unconfirmed.
  bool settled = false;
  std::vector<ConfirmedRisk> confirmed;  // in the scene's risk order

  // The confirmation of the risk on `square`, or null.
  const ConfirmedRisk* find(chess::Square square) const {
    for (const ConfirmedRisk& c : confirmed) {
      if (c.risk.square == square) return &c;
    }
    return nullptr;
  }
};

// The engine's principal line for the player to move, with what the
// verifiers proved about it.
struct ForcedLine {
  AnalysisLine line;
  std::vector<ReplayedPly> plies;  // the line replayed from the tracked position
  bool mate = false;               // a mate for the mover; otherwise a material line
  std::int32_t mateIn = 0;         // the mate distance in moves
  std::int32_t gainCp = 0;         // the material the line wins, at its end
  // The mate is forced, or the gain holds against every reply.
  bool proved = false;
  // How many plies from the start the proof covers: the moves after them are
  // the engine's continuation, not forced. 0 when nothing is proved.
  std::size_t provedPlies = 0;
};

struct AnalysisState {
  std::optional<AnalysisRecord> baseline;
  std::optional<AnalysisRecord> restricted;  // the search over the validation candidates
  // Shallow searches of the position and of the selected piece's moves that
  // grade the moves as a fast estimate until `restricted` answers.
  std::optional<AnalysisRecord> estimateBaseline;
  std::optional<AnalysisRecord> estimateRestricted;
  // Searches of the positions around the played moves, in the order applied.
  std::vector<AnalysisRecord> recoveries;
  bool analysisRunning = false;
  bool preMoveAnalysisPending = false;
  std::optional<std::string> error;  // an engine failure's code or the recovery text
  bool errorRetryable = false;
  // The selected piece's hinted moves, graded from the estimate searches
  // until the restricted search answers, then from it.
  std::optional<PreMoveGrading> preMove;
  RiskCheck riskCheck;
  // The forced-line search ran on the baseline (it found `forcedLine` or
  // nothing).
  bool forcedLineSearched = false;
  std::optional<ForcedLine> forcedLine;
};

// The analysis the state holds for the position `fen`: the baseline or the
// latest recovery search of it.
const AnalysisRecord* analysisOf(const AnalysisState& state, const std::string& fen);

}  // namespace tarn::scene
