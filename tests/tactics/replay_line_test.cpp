/*
 * Drives replayLine over scripted UCI move lists and checks the ReplayedPly records it returns:
 * notation, check, mate and stalemate flags, the opponent's legal reply count, capture details and
 * the running material change for a chosen colour. lineReplays then judges whether a record covers
 * the list it came from, and replayedPositions rebuilds the board after each recorded ply.
 */
#include "tactics/replay_line.h"

#include <gtest/gtest.h>

#include "chess/fen.h"

namespace tarn {
namespace {

using chess::parseFen;

// Dereferences the parsed square without a check, so it is only fed valid square names.
chess::Square sq(const char* name) { return *chess::parseSquareName(name); }

TEST(ReplayLine, RecordsEachPlyAndStopsAfterMate) {
  const chess::Position start = parseFen(chess::kStartFen);
  // Eight moves, but Qxf7 on the seventh mates, so the king's capture on f7 is not replayed;
  // lineReplays still accepts the seven-ply record because it ends in mate.
  const std::vector<std::string> moves = {"e2e4", "e7e5", "d1h5", "b8c6", "f1c4", "g8f6", "h5f7", "e8f7"};
  const auto plies = replayLine(start, moves, chess::kWhite);
  ASSERT_EQ(plies.size(), 7u);  // the king cannot answer a mate
  EXPECT_EQ(plies[0].san, "e4");
  EXPECT_EQ(plies[0].uci, "e2e4");
  // legalReplies counts the opponent's answers in the new position: black has 20 after e4.
  EXPECT_EQ(plies[0].legalReplies, 20u);
  EXPECT_FALSE(plies[0].capture);
  const ReplayedPly& mate = plies[6];
  EXPECT_EQ(mate.san, "Qxf7#");
  EXPECT_TRUE(mate.check);
  EXPECT_TRUE(mate.mate);
  EXPECT_FALSE(mate.stalemate);
  EXPECT_EQ(mate.legalReplies, 0u);
  EXPECT_TRUE(mate.capture);
  EXPECT_EQ(mate.captureSquare, sq("f7"));
  EXPECT_EQ(mate.captured, (chess::Piece{chess::kBlack, chess::kPawn}));
  // materialGain is measured from the starting balance, not per move, so white one pawn up gives
  // 100.
  EXPECT_EQ(mate.materialGain, 100);
  EXPECT_TRUE(lineReplays(plies, moves.size()));
}

TEST(ReplayLine, StopsAtTheFirstIllegalMove) {
  const chess::Position start = parseFen(chess::kStartFen);
  // e4e5 is illegal while black's pawn stands on e5, so only the first two plies are recorded.
  const std::vector<std::string> moves = {"e2e4", "e7e5", "e4e5", "d7d5"};
  const auto plies = replayLine(start, moves, chess::kWhite);
  EXPECT_EQ(plies.size(), 2u);
  EXPECT_FALSE(lineReplays(plies, moves.size()));
  EXPECT_TRUE(replayLine(start, {"e2e5"}, chess::kWhite).empty());
  EXPECT_TRUE(replayLine(start, {"not-a-move"}, chess::kWhite).empty());
}

TEST(ReplayLine, MaterialIsCountedForThePerspectiveColour) {
  // White wins the knight, black then wins the exchange back.
  const chess::Position p = parseFen("r3k3/8/8/3n4/8/8/8/3RK2R w - - 0 1");
  const std::vector<std::string> moves = {"d1d5", "a8a1", "e1e2", "a1h1"};
  const auto white = replayLine(p, moves, chess::kWhite);
  ASSERT_EQ(white.size(), 4u);
  // Rxd5 wins the 320-point knight; Ra1+ captures nothing, so the gain stays 320 until Rxh1 costs
  // 500, giving 320 - 500 = -180 for white and +180 for black.
  EXPECT_EQ(white[0].materialGain, 320);
  EXPECT_EQ(white[1].materialGain, 320);
  EXPECT_EQ(white[3].materialGain, -180);
  EXPECT_EQ(replayLine(p, moves, chess::kBlack)[3].materialGain, 180);
  EXPECT_EQ(white[1].san, "Ra1+");
  EXPECT_TRUE(white[1].check);
  EXPECT_FALSE(white[1].mate);
}

TEST(ReplayLine, EnPassantTakesThePawnBehindTheDestination) {
  const chess::Position p = parseFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  const auto plies = replayLine(p, {"e5d6"}, chess::kWhite);
  ASSERT_EQ(plies.size(), 1u);
  EXPECT_TRUE(plies[0].capture);
  // The captured pawn sits on d5, the square behind the d6 destination from white's side.
  EXPECT_EQ(plies[0].captureSquare, sq("d5"));
  EXPECT_EQ(plies[0].captured, (chess::Piece{chess::kBlack, chess::kPawn}));
  EXPECT_EQ(plies[0].materialGain, 100);
}

TEST(ReplayLine, StalemateEndsTheLineAndCountsAsReplayed) {
  const chess::Position p = parseFen("k7/8/8/1Q6/8/8/8/4K3 w - - 0 1");
  const auto stale = replayLine(p, {"b5b6", "a8a7"}, chess::kWhite);
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_TRUE(stale[0].stalemate);
  EXPECT_FALSE(stale[0].check);
  EXPECT_FALSE(stale[0].mate);
  EXPECT_EQ(stale[0].legalReplies, 0u);
  // Stalemate ends the record after one ply yet counts as a full replay of both moves, while the
  // malformed b8a9 below stops the record after three plies and fails.
  EXPECT_TRUE(lineReplays(stale, 2));
  const auto cut = replayLine(p, {"b5c5", "a8b8", "c5c4", "b8a9"}, chess::kWhite);
  EXPECT_EQ(cut.size(), 3u);
  EXPECT_FALSE(lineReplays(cut, 4));
}

TEST(ReplayLine, StopsAtThePlyLimit) {
  const chess::Position start = parseFen(chess::kStartFen);
  std::vector<std::string> shuffle;
  for (int i = 0; i < 20; ++i) {
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) shuffle.emplace_back(m);
  }
  // The 80 shuffle moves are cut at kMaxReplayPlies, and a record cut short by the cap does not
  // count as replayed.
  EXPECT_EQ(replayLine(start, shuffle, chess::kWhite).size(), kMaxReplayPlies);
  EXPECT_EQ(replayLine(start, shuffle, chess::kWhite, 3).size(), 3u);
  EXPECT_FALSE(lineReplays(replayLine(start, shuffle, chess::kWhite), shuffle.size()));
}

TEST(ReplayLine, PositionsAreRebuiltPlyByPly) {
  const chess::Position start = parseFen(chess::kStartFen);
  const auto plies = replayLine(start, {"e2e4", "c7c5", "g1f3"}, chess::kWhite);
  // positions[i] is the board after plies[i], one per ply with the start left out, so index 2 is
  // the position after Nf3.
  const auto positions = replayedPositions(start, plies);
  ASSERT_EQ(positions.size(), 3u);
  EXPECT_EQ(chess::toFen(positions[2]), "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");
}

}  // namespace
}  // namespace tarn
