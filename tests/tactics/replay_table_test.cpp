/*
 * Runs a table of replay cases through replayLine, flattening each recorded ply into one string so
 * a whole line compares in a single assertion, and checks the lineReplays verdict beside it.
 * Further tests pin the 64-ply default cap with a repeating knight shuffle, and check
 * materialBalance as own material minus the opponent's, with kings worth nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/fen.h"
#include "tactics/replay_line.h"

namespace tarn {
namespace {

using chess::parseFen;

// "SAN uci delta replies" plus "+", "#", "=" for check, mate, stalemate and
// "x<square><colour><type>" for a capture.
std::string describe(const ReplayedPly& ply) {
  // The material field is the running gain since the start of the line for the case's perspective
  // colour; the reply count is the opponent's legal moves afterwards.
  std::string text = ply.san + " " + ply.uci + " " + std::to_string(ply.materialGain) + " " +
                     std::to_string(ply.legalReplies);
  if (ply.check) text += " +";
  if (ply.mate) text += " #";
  if (ply.stalemate) text += " =";
  if (ply.capture) {
    // The captured type goes out as its numeric value, which the expected strings show as 1 for a
    // pawn, e.g. xd5b1 for a black pawn taken on d5.
    text += " x" + chess::squareName(ply.captureSquare) + (ply.captured->color == chess::kWhite ? "w" : "b") +
            std::to_string(ply.captured->type);
  }
  return text;
}

struct ReplayCase {
  const char* name;
  const char* fen;
  std::vector<std::string> moves;
  chess::Color perspective;
  std::vector<std::string> plies;
  bool replays;
};

// Lets gtest print a failing case by its name.
void PrintTo(const ReplayCase& c, std::ostream* os) { *os << c.name; }

class ReplayTable : public testing::TestWithParam<ReplayCase> {};

TEST_P(ReplayTable, RecordsEachPlyAndStopsWhereTheLineStops) {
  const ReplayCase& c = GetParam();
  const std::vector<ReplayedPly> plies = replayLine(parseFen(c.fen), c.moves, c.perspective);
  std::vector<std::string> described;
  for (const ReplayedPly& ply : plies) described.push_back(describe(ply));
  EXPECT_EQ(described, c.plies);
  // lineReplays gets the number of moves asked for, so it can tell a record ended by mate or
  // stalemate from one cut short by a bad move.
  EXPECT_EQ(lineReplays(plies, c.moves.size()), c.replays);
}

// Standard initial position, the start of most cases below. In the cases, a mate or stalemate ends
// the record early but the line still replays, while an illegal or malformed move ends it and
// fails. For material, exd5 gains 100 for white (-100 from black's view), Qxd5 brings it back to
// 0, and e8=Q counts 900 - 100 = 800.
constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

INSTANTIATE_TEST_SUITE_P(
    Lines, ReplayTable,
    testing::Values(
        ReplayCase{"CaptureAndRecaptureFromWhitesView",
                   kStart,
                   {"e2e4", "d7d5", "e4d5", "d8d5"},
                   chess::kWhite,
                   {"e4 e2e4 0 20", "d5 d7d5 0 31", "exd5 e4d5 100 28 xd5b1", "Qxd5 d8d5 0 29 xd5w1"},
                   true},
        ReplayCase{"BlacksViewNegatesTheBalance",
                   kStart,
                   {"e2e4", "d7d5", "e4d5"},
                   chess::kBlack,
                   {"e4 e2e4 0 20", "d5 d7d5 0 31", "exd5 e4d5 -100 28 xd5b1"},
                   true},
        ReplayCase{"EnPassantTakesThePawnBesideTheDestination",
                   "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
                   {"e5d6"},
                   chess::kWhite,
                   {"exd6 e5d6 100 4 xd5b1"},
                   true},
        ReplayCase{"PromotionCountsTheNewPiece",
                   "8/4P3/8/8/8/8/k7/4K3 w - - 0 1",
                   {"e7e8q"},
                   chess::kWhite,
                   {"e8=Q e7e8q 800 5"},
                   true},
        ReplayCase{"MateEndsTheReplayAndTheLineStillReplays",
                   kStart,
                   {"f2f3", "e7e5", "g2g4", "d8h4", "e1f2"},
                   chess::kWhite,
                   {"f3 f2f3 0 20", "e5 e7e5 0 19", "g4 g2g4 0 30", "Qh4# d8h4 0 0 + #"},
                   true},
        ReplayCase{"StalemateEndsTheReplay",
                   "7k/8/6K1/8/8/8/8/5Q2 w - - 0 1",
                   {"f1f7", "h8g8"},
                   chess::kWhite,
                   {"Qf7 f1f7 0 0 ="},
                   true},
        ReplayCase{"IllegalMoveStopsTheReplay",
                   kStart,
                   {"e2e4", "e7e4", "g1f3"},
                   chess::kWhite,
                   {"e4 e2e4 0 20"},
                   false},
        ReplayCase{"MalformedMoveTextStopsTheReplay",
                   kStart,
                   {"e2e9"},
                   chess::kWhite,
                   {},
                   false},
        ReplayCase{"CheckIsRecorded",
                   "4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
                   {"a1a8"},
                   chess::kWhite,
                   {"Ra8+ a1a8 0 3 +"},
                   true}));

// A knight shuffle of `plies` moves from the initial position.
std::vector<std::string> shuffle(std::size_t plies) {
  // Four knight moves out and back restore the start position, so a shuffle of any length stays
  // legal and only the ply cap can stop it.
  const char* cycle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  std::vector<std::string> moves;
  for (std::size_t i = 0; i < plies; ++i) moves.push_back(cycle[i % 4]);
  return moves;
}

TEST(ReplayTableLimit, SixtyFourPliesReplayAndSixtyFiveDoNot) {
  const chess::Position start = parseFen(kStart);
  EXPECT_EQ(replayLine(start, shuffle(64), chess::kWhite).size(), 64u);
  EXPECT_TRUE(lineReplays(replayLine(start, shuffle(64), chess::kWhite), 64));
  // 65 moves are cut to the 64-ply cap and the line then fails; an empty list replays with zero
  // moves.
  EXPECT_EQ(replayLine(start, shuffle(65), chess::kWhite).size(), 64u);
  EXPECT_FALSE(lineReplays(replayLine(start, shuffle(65), chess::kWhite), 65));
  EXPECT_EQ(replayLine(start, shuffle(10), chess::kWhite, 3).size(), 3u);
  EXPECT_TRUE(lineReplays(replayLine(start, {}, chess::kWhite), 0));
}

struct BalanceCase {
  const char* fen;
  chess::Color color;
  std::int32_t balance;
};

TEST(ReplayTableBalance, CountsOwnMinusOpponentWithKingsAtZero) {
  const BalanceCase cases[] = {
      {kStart, chess::kWhite, 0},
      {"4k3/8/8/8/8/8/7P/QRBNK3 w - - 0 1", chess::kWhite, 900 + 500 + 330 + 320 + 100},
      {"4k3/8/8/8/8/8/7P/QRBNK3 w - - 0 1", chess::kBlack, -(900 + 500 + 330 + 320 + 100)},
      {"qrbnk3/8/8/8/8/8/7P/4K3 w - - 0 1", chess::kWhite, 100 - (900 + 500 + 330 + 320)},
  };
  // The fourth case gives white's pawn 100 against black's queen, rook, bishop and knight 2050,
  // which is -1950.
  for (const BalanceCase& c : cases) EXPECT_EQ(materialBalance(parseFen(c.fen), c.color), c.balance) << c.fen;
}

}  // namespace
}  // namespace tarn
