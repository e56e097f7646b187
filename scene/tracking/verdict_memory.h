// What a session remembers of the verdicts it showed: each side's graded
// last move, and the pre-move verdicts published under each presentation
// token.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chess/position.h"
#include "grading/verdict.h"

namespace tarn::scene {

// The grade of one side's last move. A slot whose FEN is the position after
// the move is not graded again; it carries a badge only when the verdict is
// drawn and a piece of the mover stood on the destination.
struct VerdictSlot {
  std::string fenAfter;
  std::optional<chess::Square> square;
  std::optional<chess::Piece> piece;
  std::optional<VerdictKind> kind;
};

// The pre-move verdicts a published scene showed, by hint square.
struct ShownPreMoveVerdicts {
  std::string token;
  std::string fen;
  chess::Square piece = 0;
  std::vector<std::pair<chess::Square, VerdictKind>> verdicts;
};

}  // namespace tarn::scene
