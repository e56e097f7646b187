#include "tactics/replay_line.h"

#include "chess/attacks.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "tactics/piece_values.h"

namespace tarn {

std::int32_t materialBalance(const chess::Position& position, chess::Color color) {
  std::int32_t balance = 0;
  for (const auto& piece : position.board) {
    if (!piece) continue;
    const std::int32_t value = centipawnValue(piece->type);
    balance += piece->color == color ? value : -value;
  }
  return balance;
}

std::vector<ReplayedPly> replayLine(const chess::Position& position, const std::vector<std::string>& moves,
                                    chess::Color perspective, std::size_t plyLimit) {
  std::vector<ReplayedPly> plies;
  const std::int32_t startBalance = materialBalance(position, perspective);
  chess::Position current = position;
  for (const std::string& text : moves) {
    if (plies.size() >= plyLimit) break;
    const std::optional<chess::Move> move = chess::parseUciMove(current, text);
    if (!move) break;
    ReplayedPly ply;
    ply.move = *move;
    ply.uci = chess::moveToUci(*move);
    ply.san = chess::toSan(current, *move);
    ply.capture = (move->flags & chess::kCaptureFlag) != 0;
    if (ply.capture) {
      const bool enPassant = (move->flags & chess::kEnPassantFlag) != 0;
      ply.captureSquare = !enPassant ? move->to : current.sideToMove == chess::kWhite ? move->to - 8 : move->to + 8;
      ply.captured = current.board[ply.captureSquare];
    }
    current = chess::applyMove(current, *move);
    ply.legalReplies = static_cast<std::uint32_t>(chess::legalMoves(current).size());
    ply.check = chess::isInCheck(current, current.sideToMove);
    ply.mate = ply.check && ply.legalReplies == 0;
    ply.stalemate = !ply.check && ply.legalReplies == 0;
    ply.materialGain = materialBalance(current, perspective) - startBalance;
    const bool ends = ply.mate || ply.stalemate;
    plies.push_back(std::move(ply));
    if (ends) break;
  }
  return plies;
}

bool lineReplays(const std::vector<ReplayedPly>& plies, std::size_t moveCount) {
  if (plies.size() == moveCount) return true;
  return !plies.empty() && (plies.back().mate || plies.back().stalemate);
}

std::vector<chess::Position> replayedPositions(const chess::Position& position, const std::vector<ReplayedPly>& plies) {
  std::vector<chess::Position> positions;
  positions.reserve(plies.size());
  chess::Position current = position;
  for (const ReplayedPly& ply : plies) {
    current = chess::applyMove(current, ply.move);
    positions.push_back(current);
  }
  return positions;
}

}  // namespace tarn
