#include "grading/replay.h"

#include "chess/attacks.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "tactics/piece_values.h"

namespace tarn {

std::int32_t materialBalance(const chess::Position& position, chess::Color color) {
  std::int32_t balance = 0;
  for (const std::optional<chess::Piece>& piece : position.board) {
    if (!piece) continue;
    const std::int32_t value = centipawnValue(piece->type);
    balance += piece->color == color ? value : -value;
  }
  return balance;
}

namespace {

// Where the captured piece stood: the destination, or for en passant the
// square behind it from the mover's side.
chess::Square captureSquareOf(const chess::Position& before, const chess::Move& move) {
  if ((move.flags & chess::kEnPassantFlag) == 0) return move.to;
  return before.sideToMove == chess::kWhite ? move.to - 8 : move.to + 8;
}

ReplayedPly describePly(const chess::Position& before, const chess::Position& after, const chess::Move& move,
                        std::int32_t startBalance, chess::Color perspective) {
  ReplayedPly ply;
  ply.move = move;
  ply.uci = chess::moveToUci(move);
  ply.san = chess::toSan(before, move);
  ply.legalReplies = chess::legalMoves(after).size();
  ply.givesCheck = chess::isInCheck(after, after.sideToMove);
  ply.givesMate = ply.givesCheck && ply.legalReplies == 0;
  ply.givesStalemate = !ply.givesCheck && ply.legalReplies == 0;
  ply.materialDelta = materialBalance(after, perspective) - startBalance;
  if ((move.flags & chess::kCaptureFlag) != 0) {
    const chess::Square square = captureSquareOf(before, move);
    ply.isCapture = true;
    ply.captureSquare = square;
    ply.capturedPiece = chess::pieceAt(before, square);
  }
  return ply;
}

}  // namespace

std::vector<ReplayedPly> replayLine(const chess::Position& position, std::span<const std::string> moves,
                                    chess::Color perspective, std::size_t plyLimit) {
  std::vector<ReplayedPly> plies;
  plies.reserve(std::min(moves.size(), plyLimit));
  const std::int32_t startBalance = materialBalance(position, perspective);
  chess::Position current = position;
  for (const std::string& text : moves) {
    if (plies.size() >= plyLimit) break;
    const std::optional<chess::Move> move = chess::parseUciMove(current, text);
    if (!move) break;
    chess::Position next = chess::applyMove(current, *move);
    plies.push_back(describePly(current, next, *move, startBalance, perspective));
    if (plies.back().givesMate || plies.back().givesStalemate) break;
    current = next;
  }
  return plies;
}

bool replaysFully(std::span<const std::string> moves, std::span<const ReplayedPly> plies) {
  if (plies.size() == moves.size()) return true;
  return !plies.empty() && (plies.back().givesMate || plies.back().givesStalemate);
}

bool lineReplays(const chess::Position& position, std::span<const std::string> moves, std::size_t plyLimit) {
  const std::vector<ReplayedPly> plies = replayLine(position, moves, position.sideToMove, plyLimit);
  return replaysFully(moves, plies);
}

}  // namespace tarn
