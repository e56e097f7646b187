// The search board against the rule functions: the same legal moves, the
// same position after each, and a key that depends on the position alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/search_board.h"

namespace tarn::chess {
namespace {

using MoveKey = std::tuple<Square, Square, PieceType, PieceType, MoveFlags>;

std::set<MoveKey> keysOf(const MoveList& moves) {
  std::set<MoveKey> keys;
  for (const Move& m : moves) keys.emplace(m.from, m.to, m.promotion, m.captured, m.flags);
  return keys;
}

std::set<MoveKey> keysOf(const SearchBoard& board, const BoardMoveList& moves) {
  std::set<MoveKey> keys;
  for (const BoardMove m : moves) {
    const Move full = board.toMove(m);
    keys.emplace(full.from, full.to, full.promotion, full.captured, full.flags);
  }
  return keys;
}

// Captures and queen promotions of the rule functions; every move in check.
std::set<MoveKey> capturesOrEvasions(const Position& position) {
  const MoveList all = legalMoves(position);
  if (isInCheck(position, position.sideToMove)) return keysOf(all);
  std::set<MoveKey> keys;
  for (const Move& m : all) {
    if (m.promotion != kNoPiece && m.promotion != kQueen) continue;
    if ((m.flags & kCaptureFlag) || m.promotion == kQueen) keys.emplace(m.from, m.to, m.promotion, m.captured, m.flags);
  }
  return keys;
}

constexpr const char* kStarts[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
};

TEST(SearchBoard, AgreesWithTheRuleFunctionsAlongRandomGames) {
  std::mt19937_64 rng(20261213);
  for (const char* fen : kStarts) {
    for (int game = 0; game < 30; ++game) {
      Position position = parseFen(fen);
      std::optional<SearchBoard> board = SearchBoard::from(position);
      ASSERT_TRUE(board) << fen;
      for (int ply = 0; ply < 100; ++ply) {
        const MoveList expected = legalMoves(position);
        BoardMoveList moves;
        board->generate(moves);
        ASSERT_EQ(keysOf(*board, moves), keysOf(expected)) << toFen(position);
        BoardMoveList captures;
        board->generate(captures, MoveSelection::kCapturesOrEvasions);
        ASSERT_EQ(keysOf(*board, captures), capturesOrEvasions(position)) << toFen(position);
        ASSERT_EQ(board->hasLegalMove(), !expected.empty()) << toFen(position);
        ASSERT_EQ(board->inCheck(), isInCheck(position, position.sideToMove)) << toFen(position);
        if (moves.empty()) break;
        const BoardMove chosen = moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(rng)];
        position = applyMove(position, board->toMove(chosen));
        board->play(chosen);
        const std::optional<SearchBoard> fresh = SearchBoard::from(position);
        ASSERT_TRUE(fresh) << toFen(position);
        // Played and built boards agree square by square and in their key.
        ASSERT_EQ(board->key(), fresh->key()) << toFen(position);
        for (Square s = 0; s < kSquareCount; ++s) {
          const auto& piece = position.board[s];
          ASSERT_EQ(board->typeOn(s), piece ? piece->type : kNoPiece) << toFen(position);
          if (piece) {
            ASSERT_EQ(board->colorOn(s), piece->color) << toFen(position);
          }
        }
      }
    }
  }
}

TEST(SearchBoard, KeySeparatesSideCastlingAndEnPassant) {
  const std::uint64_t base = SearchBoard::from(parseFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1"))->key();
  for (const char* other : {"r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq - 0 1", "r3k2r/8/8/3pP3/8/8/8/R3K2R w Qkq d6 0 1",
                            "r3k2r/8/8/3pP3/8/8/8/R3K2R b KQkq - 0 1"}) {
    EXPECT_NE(SearchBoard::from(parseFen(other))->key(), base) << other;
  }
  // Move counters are no part of the key.
  EXPECT_EQ(SearchBoard::from(parseFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 7 30"))->key(), base);
}

TEST(SearchBoard, RefusesBoardsNoGameReaches) {
  Position twoKings = parseFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  twoKings.board[0] = Piece{kWhite, kKing};
  Position backRankPawn = parseFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  backRankPawn.board[1] = Piece{kWhite, kPawn};
  Position oddColor = parseFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  oddColor.board[1] = Piece{2, kQueen};
  Position crowded = parseFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  for (Square s = 8; s < 25; ++s) crowded.board[s] = Piece{kWhite, kQueen};
  for (const Position& p : {twoKings, backRankPawn, oddColor, crowded}) EXPECT_FALSE(SearchBoard::from(p));
}

}  // namespace
}  // namespace tarn::chess
