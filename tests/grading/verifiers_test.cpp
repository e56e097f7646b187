#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "grading/verifiers.h"
#include "grading_fixtures.h"
#include "tactics/piece_values.h"

namespace tarn {
namespace {

using testing_grading::LineSpec;
using testing_grading::makeLine;

chess::Move moveIn(const chess::Position& position, const char* uci) {
  const std::optional<chess::Move> move = chess::parseUciMove(position, uci);
  EXPECT_TRUE(move) << uci;
  return move.value_or(chess::Move{});
}

const CancelToken kNoCancel;

// Back-rank mate in one with Ra8.
constexpr const char* kBackRank = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// Mate in two: 1.Re8+ Rxe8 2.Rxe8#.
constexpr const char* kMateInTwo = "1r4k1/5ppp/8/8/8/8/4R3/4R1K1 w - - 0 1";
// Knight fork of king and rook: Nc7+ wins the exchange and more.
constexpr const char* kFork = "r3k3/8/8/3N4/8/8/8/7K w - - 0 1";
// Open positions with many moves on both sides.
constexpr const char* kBusy = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
constexpr const char* kBusyMaterial = "r3k3/pp4pp/8/3N4/8/8/PP3PPP/6K1 w - - 0 1";
// A quiet middlegame: whether Nd5 wins a pawn is more than the budget settles.
constexpr const char* kMiddlegame = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

struct MateCase {
  const char* name;
  const char* fen;
  const char* move;
  std::int32_t mateIn;
  VerifierStatus status;
};

TEST(ForcedMateVerifier, ProvesRefutesAndGivesUp) {
  const MateCase cases[] = {
      {"MateInOne", kBackRank, "a1a8", 1, VerifierStatus::kProven},
      {"QuietMoveDoesNotMate", kBackRank, "g1g2", 1, VerifierStatus::kRefuted},
      {"CheckThatIsNotMate", kBackRank, "a1a7", 1, VerifierStatus::kRefuted},
      {"MateInOneAlsoWithinTwo", kBackRank, "a1a8", 2, VerifierStatus::kProven},
      {"MateInTwoBySacrifice", kMateInTwo, "e2e8", 2, VerifierStatus::kProven},
      {"MateInTwoIsNotMateInOne", kMateInTwo, "e2e8", 1, VerifierStatus::kRefuted},
      {"ZeroMovesIsUnknown", kBackRank, "a1a8", 0, VerifierStatus::kUnknown},
      {"FiveMovesIsUnknown", kBackRank, "a1a8", 5, VerifierStatus::kUnknown},
      {"StalemateRefutes", "7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", "f1f7", 1, VerifierStatus::kRefuted},
      {"SacrificeWithoutMateRefuted", kBusy, "c4f7", 4, VerifierStatus::kRefuted},
  };
  for (const MateCase& c : cases) {
    const chess::Position position = chess::parseFen(c.fen);
    const ForcedMateResult result = verifyForcedMate(position, moveIn(position, c.move), c.mateIn, kNoCancel);
    EXPECT_EQ(static_cast<int>(result.status), static_cast<int>(c.status)) << c.name;
  }
}

TEST(ForcedMateVerifier, EmptyOriginRefutes) {
  const chess::Position position = chess::parseFen(kBackRank);
  const chess::Move ghost{chess::makeSquare(3, 3), chess::makeSquare(3, 7)};
  EXPECT_EQ(verifyForcedMate(position, ghost, 1, kNoCancel).status, VerifierStatus::kRefuted);
}

TEST(ForcedMateVerifier, BudgetCountsEveryNode) {
  const chess::Position position = chess::parseFen(kMateInTwo);
  const chess::Move move = moveIn(position, "e2e8");
  const ForcedMateResult full = verifyForcedMate(position, move, 2, kNoCancel);
  ASSERT_EQ(full.status, VerifierStatus::kProven);
  EXPECT_GT(full.nodes, 1);
  EXPECT_EQ(verifyForcedMate(position, move, 2, kNoCancel, full.nodes).status, VerifierStatus::kProven);
  EXPECT_EQ(verifyForcedMate(position, move, 2, kNoCancel, full.nodes - 1).status, VerifierStatus::kUnknown);

  const chess::Position busy = chess::parseFen(kBusy);
  const ForcedMateResult refuted = verifyForcedMate(busy, moveIn(busy, "c4f7"), 4, kNoCancel);
  ASSERT_EQ(refuted.status, VerifierStatus::kRefuted);
  const ForcedMateResult exhausted = verifyForcedMate(busy, moveIn(busy, "c4f7"), 4, kNoCancel, refuted.nodes / 2);
  EXPECT_EQ(exhausted.status, VerifierStatus::kUnknown);
  EXPECT_EQ(exhausted.nodes, refuted.nodes / 2);
}

TEST(MaterialGainVerifier, ForkWinsTheRook) {
  const chess::Position position = chess::parseFen(kFork);
  const MaterialGainResult result =
      verifyMaterialGain(position, moveIn(position, "d5c7"), 300, kMaterialGainDepth, kNoCancel);
  ASSERT_EQ(result.status, VerifierStatus::kProven);
  EXPECT_EQ(result.gain, 500);
  ASSERT_GE(result.lineLength, 3u);
  EXPECT_EQ(chess::moveToUci(result.line[0]), "d5c7");
  EXPECT_EQ(chess::moveToUci(result.line[2]), "c7a8");
  EXPECT_LE(result.nodes, kMaterialGainNodeBudget);
}

struct GainCase {
  const char* name;
  const char* fen;
  const char* move;
  std::int32_t threshold;
  std::int32_t depth;
  VerifierStatus status;
};

TEST(MaterialGainVerifier, ThresholdsDepthAndBudget) {
  const GainCase cases[] = {
      {"ForkAtTheRookValue", kFork, "d5c7", 500, 5, VerifierStatus::kProven},
      {"ForkAboveTheRookValue", kFork, "d5c7", 501, 5, VerifierStatus::kRefuted},
      // Captures settle after the last ply: the rook falls at the horizon.
      {"ForkCollectedAtTheHorizon", kFork, "d5c7", 300, 1, VerifierStatus::kProven},
      {"QuietMoveWinsNothing", kFork, "h1g2", 300, 5, VerifierStatus::kRefuted},
      {"ThresholdBelowOne", kFork, "d5c7", 0, 5, VerifierStatus::kRefuted},
      {"FreeRookAtDepthZero", "4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", "d1d5", 400, 0, VerifierStatus::kProven},
      // A piece left hanging at the horizon is no material kept.
      {"RecaptureAtTheHorizonRefutes", "4k3/8/4p3/3r4/8/8/8/3RK3 w - - 0 1", "d1d5", 400, 0,
       VerifierStatus::kRefuted},
      {"ForkOnAFullerBoard", kBusyMaterial, "d5c7", 300, 5, VerifierStatus::kProven},
      {"BudgetRunsOut", kMiddlegame, "c3d5", 100, 5, VerifierStatus::kUnknown},
  };
  for (const GainCase& c : cases) {
    const chess::Position position = chess::parseFen(c.fen);
    const MaterialGainResult result =
        verifyMaterialGain(position, moveIn(position, c.move), c.threshold, c.depth, kNoCancel);
    EXPECT_EQ(static_cast<int>(result.status), static_cast<int>(c.status)) << c.name;
  }
}

TEST(MaterialGainVerifier, ExhaustsExactlyItsBudget) {
  const chess::Position busy = chess::parseFen(kMiddlegame);
  const MaterialGainResult result =
      verifyMaterialGain(busy, moveIn(busy, "c3d5"), 100, kMaterialGainDepth, kNoCancel);
  EXPECT_EQ(result.status, VerifierStatus::kUnknown);
  EXPECT_EQ(result.nodes, kMaterialGainNodeBudget);
}

TEST(MaterialGainVerifier, MatingTheDefenderCountsAsProof) {
  // Ra8 mates at once: no material changes hands, yet nothing can refute it.
  const chess::Position position = chess::parseFen(kBackRank);
  const MaterialGainResult result =
      verifyMaterialGain(position, moveIn(position, "a1a8"), 300, kMaterialGainDepth, kNoCancel);
  EXPECT_EQ(result.status, VerifierStatus::kProven);
  EXPECT_EQ(result.gain, 0);
}

// Opening traps on a full board, each confirmed by Stockfish at depth 20:
// the move that springs the trap wins against every defence, and the greedy
// move that walks into it loses its gain to one defence.
struct TrapCase {
  const char* name;
  const char* fen;
  const char* move;
  bool mate;
  std::int32_t claim;
  VerifierStatus status;
};

TEST(Verifiers, ProveOpeningTrapsAndRefuteTheGreedyMoves) {
  const TrapCase cases[] = {
      // Elephant trap: 6...Nxd5 7.Bxd8 Bb4+ 8.Qd2 Bxd2+ 9.Kxd2 Kxd8 keeps a piece.
      {"Elephant", "r1bqkb1r/pppn1ppp/5n2/3N2B1/3P4/8/PP2PPPP/R2QKBNR b KQkq - 0 6", "f6d5", false, 300,
       VerifierStatus::kProven},
      // ...and 6.Nxd5, the pawn grab that walks into it.
      {"ElephantGreed", "r1bqkb1r/pppn1ppp/5n2/3p2B1/3P4/2N5/PP2PPPP/R2QKBNR w KQkq - 0 6", "c3d5", false, 100,
       VerifierStatus::kRefuted},
      // Lasker trap: 6...exf2+ wins the queen or underpromotes with check.
      {"Lasker", "rnbqk1nr/ppp2ppp/8/4P3/1BP5/4p3/PP3PPP/RN1QKBNR b KQkq - 0 6", "e3f2", false, 300,
       VerifierStatus::kProven},
      // Légal: 5...Bxd1 takes the queen and is mated.
      {"LegalGreed", "rn1qkbnr/ppp2p1p/3p2p1/4N3/2B1P1b1/2N5/PPPP1PPP/R1BQK2R b KQkq - 0 5", "g4d1", false, 900,
       VerifierStatus::kRefuted},
      // Budapest: 8.axb4 takes the bishop and Nd3 mates.
      {"BudapestGreed", "r1b1k2r/ppppqppp/2n5/4n3/1bP2B2/P4N2/1P1NPPPP/R2QKB1R w KQkq - 1 8", "a3b4", false, 330,
       VerifierStatus::kRefuted},
      // Fishing pole: 8...g3 mates in four at most.
      {"FishingPole", "r1b1kb1r/pppp1pp1/2n5/1B2p3/4P1pq/5P2/PPPP2P1/RNBQNRK1 b kq - 0 8", "g4g3", true, 4,
       VerifierStatus::kProven},
      // The same queen sacrifice without its support is no mate.
      {"ScholarsWithoutSupport", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/4P3/8/PPPP1PPP/RNB1KBNR w KQkq - 4 4", "h5f7", true, 4,
       VerifierStatus::kRefuted},
  };
  for (const TrapCase& c : cases) {
    const chess::Position position = chess::parseFen(c.fen);
    const chess::Move move = moveIn(position, c.move);
    const VerifierStatus status =
        c.mate ? verifyForcedMate(position, move, c.claim, kNoCancel).status
               : verifyMaterialGain(position, move, c.claim, kMaterialGainDepth, kNoCancel).status;
    EXPECT_EQ(static_cast<int>(status), static_cast<int>(c.status)) << c.name;
  }
}

// The searches' answers checked against plain minimax over every legal move
// with the same rules (captures settle at the horizon, a side in check has
// no choice but its evasions, stalemate refutes): tables, orderings and cut
// offs may save nodes but never change a verdict.
constexpr std::int32_t kMated = 1000000;

std::int32_t swing(const chess::Move& m) {
  std::int32_t v = centipawnValue(m.captured);
  if (m.promotion != chess::kNoPiece) v += centipawnValue(m.promotion) - centipawnValue(chess::kPawn);
  return v;
}

// Cases whose plain search would run longer than this are left out.
constexpr int kPlainNodeLimit = 20000;

std::int32_t plainValue(const chess::Position& p, int depth, std::int32_t gain, chess::Color attacker, int& nodes) {
  if (++nodes > kPlainNodeLimit) return 0;
  const bool attackerToMove = p.sideToMove == attacker;
  const bool inCheck = chess::isInCheck(p, p.sideToMove);
  const chess::MoveList moves = chess::legalMoves(p);
  if (moves.empty()) return inCheck && !attackerToMove ? gain + kMated : gain - kMated;
  std::int32_t best = attackerToMove ? -2 * kMated : 2 * kMated;
  if (depth <= 0 && !inCheck) best = gain;  // declining every capture
  for (const chess::Move& m : moves) {
    const bool material = m.captured != chess::kNoPiece || m.promotion == chess::kQueen;
    if (depth <= 0 && !inCheck && !material) continue;
    if (m.promotion != chess::kNoPiece && m.promotion != chess::kQueen && depth <= 0) continue;
    const std::int32_t v =
        plainValue(chess::applyMove(p, m), depth - 1, gain + (attackerToMove ? swing(m) : -swing(m)), attacker, nodes);
    best = attackerToMove ? std::max(best, v) : std::min(best, v);
  }
  return best;
}

VerifierStatus plainMate(const chess::Position& p, int depth, chess::Color attacker) {
  const bool defenderToMove = p.sideToMove != attacker;
  const chess::MoveList moves = chess::legalMoves(p);
  if (moves.empty()) {
    return defenderToMove && chess::isInCheck(p, p.sideToMove) ? VerifierStatus::kProven : VerifierStatus::kRefuted;
  }
  if (depth == 0) return VerifierStatus::kRefuted;
  for (const chess::Move& m : moves) {
    const bool proven = plainMate(chess::applyMove(p, m), depth - 1, attacker) == VerifierStatus::kProven;
    if (defenderToMove && !proven) return VerifierStatus::kRefuted;
    if (!defenderToMove && proven) return VerifierStatus::kProven;
  }
  return defenderToMove ? VerifierStatus::kProven : VerifierStatus::kRefuted;
}

TEST(Verifiers, AgreeWithPlainMinimaxOnRandomPositions) {
  constexpr const char* kStarts[] = {
      "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
      "6k1/5ppp/8/3q4/8/2N5/5PPP/3RR1K1 w - - 0 1",
      "r3k3/pp4pp/8/3N4/8/8/PP3PPP/6K1 w - - 0 1",
  };
  std::mt19937_64 rng(28);
  int proved = 0, refuted = 0;
  for (const char* fen : kStarts) {
    chess::Position position = chess::parseFen(fen);
    for (int ply = 0; ply < 10; ++ply) {
      const chess::MoveList moves = chess::legalMoves(position);
      if (moves.empty()) break;
      // Captures and checks make the interesting claims; other moves now and then.
      std::vector<chess::Move> tried;
      for (const chess::Move& m : moves) {
        if (m.captured != chess::kNoPiece || chess::isInCheck(chess::applyMove(position, m), chess::opposite(position.sideToMove))) {
          tried.push_back(m);
        }
      }
      tried.push_back(moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(rng)]);
      for (const chess::Move& m : tried) {
        const chess::Position after = chess::applyMove(position, m);
        for (const int depth : {0, 1}) {
          int nodes = 0;
          const std::int32_t value = plainValue(after, depth, swing(m), position.sideToMove, nodes);
          if (nodes > kPlainNodeLimit) continue;
          for (const std::int32_t threshold : {100, 320}) {
            const MaterialGainResult r = verifyMaterialGain(position, m, threshold, depth, kNoCancel, 1 << 20);
            const VerifierStatus expected = value >= threshold ? VerifierStatus::kProven : VerifierStatus::kRefuted;
            ASSERT_EQ(static_cast<int>(r.status), static_cast<int>(expected))
                << chess::toFen(position) << " " << chess::moveToUci(m) << " depth " << depth << " threshold "
                << threshold << " plain " << value;
            (expected == VerifierStatus::kProven ? proved : refuted)++;
          }
        }
        const VerifierStatus mate = plainMate(after, 2, position.sideToMove);
        ASSERT_EQ(static_cast<int>(verifyForcedMate(position, m, 2, kNoCancel, 1 << 20).status), static_cast<int>(mate))
            << chess::toFen(position) << " " << chess::moveToUci(m);
      }
      position = chess::applyMove(position, moves[std::uniform_int_distribution<std::size_t>(0, moves.size() - 1)(rng)]);
    }
  }
  // Both answers came up often enough for the comparison to mean something.
  EXPECT_GT(proved, 20);
  EXPECT_GT(refuted, 20);
}

class CancelledHere : public std::runtime_error {
 public:
  CancelledHere() : std::runtime_error("cancelled here") {}
};

TEST(Verifiers, PollTheCancelCheckAtEveryNode) {
  const chess::Position busy = chess::parseFen(kBusy);
  const chess::Move move = moveIn(busy, "c4f7");
  int polls = 0;
  const CancelToken afterTen([&] { return ++polls > 10; });
  EXPECT_THROW(verifyForcedMate(busy, move, 4, afterTen), Canceled);
  EXPECT_EQ(polls, 11);
  polls = 0;
  EXPECT_THROW(verifyMaterialGain(busy, move, 300, kMaterialGainDepth, afterTen), Canceled);
  EXPECT_EQ(polls, 11);
  // A check that throws its own exception passes it through.
  const CancelToken throwing([]() -> bool { throw CancelledHere(); });
  EXPECT_THROW(verifyForcedMate(busy, move, 4, throwing), CancelledHere);
  // A cancel check that never fires counts every node it sees.
  polls = 0;
  const CancelToken counting([&] { return ++polls < 0; });
  const ForcedMateResult result = verifyForcedMate(busy, move, 4, counting, 1000);
  EXPECT_EQ(result.status, VerifierStatus::kUnknown);
  EXPECT_EQ(polls, result.nodes + 1);  // the poll that met the spent budget
}

struct TacticCase {
  const char* name;
  const char* fen;
  LineSpec top;
  std::int32_t minimumGain;
  std::optional<VerifiedTactic> tactic;
};

TEST(FindVerifiedTactic, MatesAndMaterialBehindTheTopLine) {
  const TacticCase cases[] = {
      {"MateInOne", kBackRank, LineSpec{{"a1a8"}, "mate", 1}, 180, VerifiedTactic{TacticKind::kMate, 1}},
      {"MateClaimTooLongToVerify", kBackRank, LineSpec{{"a1a8"}, "mate", 5}, 180, std::nullopt},
      {"MateClaimThatIsFalse", kBackRank, LineSpec{{"g1g2"}, "mate", 1}, 180, std::nullopt},
      {"BeingMatedIsNoTactic", kBackRank, LineSpec{{"g1g2"}, "mate", -3}, 180, std::nullopt},
      {"ForkWinsTheRook", kFork, LineSpec{{"d5c7", "e8d7", "c7a8"}, "cp", 450}, 180,
       VerifiedTactic{TacticKind::kMaterial, 450}},
      {"ThresholdIsAtLeast100", kFork, LineSpec{{"d5c7", "e8d7", "c7a8"}, "cp", 450}, 0,
       VerifiedTactic{TacticKind::kMaterial, 450}},
      // A missed tactic is material the move wins, whatever the position is
      // worth after it: the engine's score need not call it a win.
      {"GainInAPositionStillLost", kFork, LineSpec{{"d5c7", "e8d7", "c7a8"}, "cp", -300}, 180,
       VerifiedTactic{TacticKind::kMaterial, 450}},
      {"ReplayedGainBelowTheThreshold", kFork, LineSpec{{"d5c7", "e8d7", "c7a8"}, "cp", 450}, 501, std::nullopt},
      {"LineStopsBeforeTheCapture", kFork, LineSpec{{"d5c7", "e8d7"}, "cp", 450}, 180, std::nullopt},
      {"LineThatDoesNotReplay", kFork, LineSpec{{"d5c7", "e8d7", "c7a9"}, "cp", 450}, 180, std::nullopt},
      {"IllegalFirstMove", kFork, LineSpec{{"d5d4"}, "cp", 450}, 180, std::nullopt},
      {"InexactLine", kFork, LineSpec{{"d5c7", "e8d7", "c7a8"}, "cp", 450, {}, 20, 1000, "lower"}, 180,
       std::nullopt},
  };
  for (const TacticCase& c : cases) {
    GradingPreferences preferences;
    preferences.minimumTacticGainCp = c.minimumGain;
    const chess::Position position = chess::parseFen(c.fen);
    const std::optional<VerifiedTactic> tactic =
        findVerifiedTactic(makeLine(c.top, 1), position, preferences, kNoCancel);
    EXPECT_EQ(tactic, c.tactic) << c.name;
  }
}

TEST(MoveMissesTactic, OnlyARefutedMoveMisses) {
  const chess::Position backRank = chess::parseFen(kBackRank);
  const VerifiedTactic mateInOne{TacticKind::kMate, 1};
  EXPECT_TRUE(moveMissesTactic(mateInOne, backRank, "g1g2", kNoCancel));
  EXPECT_FALSE(moveMissesTactic(mateInOne, backRank, "a1a8", kNoCancel));
  EXPECT_FALSE(moveMissesTactic(mateInOne, backRank, "a1a9", kNoCancel)) << "not a move";
  EXPECT_FALSE(moveMissesTactic(mateInOne, backRank, "g1g3", kNoCancel)) << "not legal";

  const chess::Position fork = chess::parseFen(kFork);
  const VerifiedTactic rook{TacticKind::kMaterial, 450};
  EXPECT_TRUE(moveMissesTactic(rook, fork, "h1g2", kNoCancel));
  EXPECT_FALSE(moveMissesTactic(rook, fork, "d5c7", kNoCancel));

  const chess::Position busy = chess::parseFen(kMiddlegame);
  EXPECT_FALSE(moveMissesTactic(VerifiedTactic{TacticKind::kMaterial, 100}, busy, "c3d5", kNoCancel))
      << "an exhausted budget is no miss";
}

}  // namespace
}  // namespace tarn
