/*
 * Tests engineLineKeepsGain, which decides whether an engine score and principal variation back a
 * claimed material gain from a position. The first test runs a table of opening traps, false
 * tactics and mates, each parsed with parseFen and wrapped by makeLine, against its expected
 * verdict. The second test takes the first row's line and changes one thing at a time. This pins
 * the edges: the least winning score kLeastEngineLineGainCp, the material left where the line
 * ends, bounds, empty lines, lines that do not replay, and mate 0.
 */
#include "grading/engine_line_gain.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "grading_fixtures.h"

namespace tarn {
namespace {

using testing_grading::LineSpec;
using testing_grading::makeLine;

// Splits on whitespace, so an empty or blank string gives an empty vector; the moves are not
// checked here, and replaying them is left to engineLineKeepsGain.
std::vector<std::string> moves(const char* text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string m; in >> m;) out.push_back(m);
  return out;
}

// One table row: threshold is the gain being claimed, kind and score are the engine's score as
// makeLine takes it ("cp" or "mate"), pv is a space-separated line, and keeps is the expected
// verdict.
struct EngineLineCase {
  const char* name;
  const char* fen;
  std::int32_t threshold;
  const char* kind;
  std::int32_t score;
  const char* pv;
  bool keeps;
};

// Stockfish's own lines at depth 20, restricted to the first move. The false
// tactics are moves that a five-ply search proves to win material: the
// engine's longer line shows the material going back, or the position lost.
constexpr EngineLineCase kCases[] = {
    {"ElephantTrap", "r1bqkb1r/pppn1ppp/5n2/3N2B1/3P4/8/PP2PPPP/R2QKBNR b KQkq - 0 6", 300, "cp", 370,
     "f6d5 g5d8 f8b4 d1d2 e8d8 e2e4 h8e8 f2f3 f7f5 e4e5 a7a5 h2h4 d5e3 g1h3 c7c5 h3g5 b4d2 "
     "e1d2 c5d4 g5f7 d8e7 f7d6",
     true},
    {"LaskerTrap", "rnbqk1nr/ppp2ppp/8/4P3/1BP5/4p3/PP3PPP/RN1QKBNR b KQkq - 0 6", 300, "cp", 562,
     "e3f2 e1e2 f2g1n e2e1 d8h4 e1d2 b8c6 d1e1 h4e1 d2e1 c6b4 b1c3 c8g4 h2h3 g1h3 g2h3 g4e6 "
     "a1d1 g8e7 h1g1 e8g8 e1f2 e7g6 c3d5",
     true},
    {"EnglundTrap", "r1b1kbnr/pppp1ppp/2n5/4P3/8/2B2N2/PqP1PPPP/RN1QKB1R b KQkq - 1 6", 150, "cp", 449,
     "f8b4 c3b4 c6b4 e2e3 b4c2 d1c2 b2c2 b1d2 g8e7 f1e2 e8g8 e1g1 c2g6 f1b1 b7b6 d2b3 g8h8", true},
    {"DamianoQueenCheck", "rnbqkbnr/pppp2pp/8/4p3/4P3/8/PPPP1PPP/RNBQKB1R w KQkq - 0 4", 100, "cp", 314,
     "d1h5 e8e7 h5e5 e7f7 f1c4 d7d5 c4d5 f7g6 e5g3 d8g5 g3c7 b8d7 h2h4 g5g2 h4h5 g6h6 c7f4 "
     "g2g5 d2d4 g5f4 c1f4 g7g5 h5g6 h6g7 g6h7 g8e7 h1g1 g7h7 b1c3 d7f6",
     true},
    // 8.Qxd4? c5 9.Qc3 c4 traps the bishop on b3.
    {"NoahsArkQueenTakes", "r1bqkbnr/2p2ppp/p2p4/1p6/3pP3/1B6/PPP2PPP/RNBQK2R w KQkq - 0 8", 100, "cp", -226,
     "d1d4 c7c5 d4c3 c5c4 a2a4 c4b3 a4b5 b3c2 c3c2 d8d7 b1c3 g8f6 c2e2 d7b7 c3d5 f6d5 e4d5 "
     "f8e7 e1g1 b7d5 b5a6 d5e6 c1e3 e8g8 a6a7 e7f6 e2b5 e6d7 b5d7 c8d7",
     false},
    {"BlackburneShillingKnightTakes", "r1bqkbnr/pppp1ppp/8/4p3/2BnP3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 100, "cp", -63,
     "f3e5 d8g5 c4f7 e8d8 e1g1 g5e5 c2c3 d4e6 d2d3 e5f6 f7h5 e6f4 c1f4 f6f4 g2g3 f4g5 f2f4 "
     "g5h6 b1d2 d7d5 h5f3 g7g5 f4g5 h6g5",
     false},
    {"EnglundQueenTakes", "r1b1kbnr/pppp1ppp/2n5/4P3/1q6/5N2/PPPBPPPP/RN1QKB1R b KQkq - 6 5", 100, "cp", -189,
     "b4b2 b1c3 f8b4 a1b1 b2a3 c3d5 b4a5 e2e4 g8e7 f1e2 e8g8 e1g1 a5d2 d1d2 e7d5 e4d5 c6e7 "
     "d5d6 c7d6 e5d6 e7c6 e2d3 b7b5 d3b5 c8a6 b1b3",
     false},
    {"PetrovKnightTakes", "rnbqkb1r/pppp1ppp/5n2/4N3/4P3/8/PPPP1PPP/RNBQKB1R b KQkq - 0 3", 100, "cp", -80,
     "f6e4 d1e2 d8e7 e2e4 d7d6 d2d4 d6e5 d4e5 b8c6 f1b5 c8d7 b1c3 e8c8 c1f4 a7a6 b5a4 c6e5 "
     "e1c1 e5g6 d1d7 d8d7 a4d7 e7d7 h1d1 d7e6",
     false},
    // The line ends ten short of the claim and the engine rates it lost.
    {"SelfPlayPawnTakes", "2r2rk1/1bq1ppbp/p2p2p1/2pPN1Bn/2B1P3/2N4P/PPQ2PP1/1R2K2R b K - 0 17", 320, "cp", -176,
     "d6e5 g5e3 g8h8 e1g1 f7f5 f1c1 f5f4 e3d2 f4f3 g2g3 c7d6 c4f1 e7e6 d5e6 g6g5 c3d5 d6e6 "
     "c2c4 b7d5 c4d5",
     false},
    // Rated winning, but for the position: the line keeps a pawn, not two.
    {"WinningButNotTheClaimedMaterial", "1r3rk1/p4pp1/2p3np/2P1p3/6b1/P1N2NP1/1P2PPBP/2K1R2R w - - 2 18", 200, "cp",
     547, "h1g1 b8b7 e1d1 f8b8 d1d2 g4e6 g1d1 e6d5 f3e1 d5b3 e1c2 b3e6 g2c6", false},
    // A mate for the mover keeps any claim; one against the mover keeps none.
    {"MateForTheMover", "rn1q1bnr/ppp1kB1p/3p2p1/4N3/4P3/2N5/PPPP1PPP/R1BbK2R w KQ - 1 7", 300, "mate", 1, "c3d5",
     true},
    {"MateAgainstTheMover", "r1b1k2r/ppppqppp/2n5/4n3/1bP2B2/P4N2/1P1NPPPP/R2QKB1R w KQkq - 0 8", 330, "mate", -1,
     "a3b4 e5d3", false},
};

// Every row runs inside one TEST, so the streamed name is what tells which row failed.
TEST(EngineLineKeepsGain, AcceptsTrueTacticsAndRefusesFalseOnes) {
  for (const EngineLineCase& c : kCases) {
    const chess::Position position = chess::parseFen(c.fen);
    const AnalysisLine line = makeLine(
        LineSpec{
            moves(c.pv),
            c.kind,
            c.score,
        },
        1);
    EXPECT_EQ(engineLineKeepsGain(position, line, c.threshold), c.keeps) << c.name;
  }
}

// Every check here starts from ElephantTrap, which keeps a 300 claim at 370 cp, so each refusal
// comes from the single field that was changed.
TEST(EngineLineKeepsGain, NeedsAnExactReplayingLineScoredAsAWin) {
  const chess::Position elephant = chess::parseFen(kCases[0].fen);
  const std::vector<std::string> pv = moves(kCases[0].pv);
  // The default threshold of 300 matches the ElephantTrap row, so a plain call repeats that
  // accepted case.
  const auto keeps = [&](LineSpec wanted, std::int32_t threshold = 300) {
    return engineLineKeepsGain(elephant, makeLine(wanted, 1), threshold);
  };
  // A score of exactly kLeastEngineLineGainCp passes and one below fails, so the winning bar is
  // inclusive.
  EXPECT_TRUE(keeps(LineSpec{pv, "cp", kLeastEngineLineGainCp}));
  EXPECT_FALSE(keeps(LineSpec{pv, "cp", kLeastEngineLineGainCp - 1})) << "rated below a win";
  // With the score fixed at 370, a 420 claim holds and 421 fails, so the claim is measured against
  // the material where the replayed line ends, not against the score.
  EXPECT_TRUE(keeps(LineSpec{pv, "cp", 370}, 420)) << "the line ends 420 up";
  EXPECT_FALSE(keeps(LineSpec{pv, "cp", 370}, 421));
  // The same line carrying a "lower" bound is refused.
  EXPECT_FALSE(keeps(LineSpec{pv, "cp", 370, {}, 20, 1000, "lower"})) << "a bound is no line";
  // An empty line is refused even with a winning score.
  EXPECT_FALSE(keeps(LineSpec{{}, "cp", 370}));
  std::vector<std::string> broken = pv;
  // A from-square equal to its to-square can never be played, so replay fails after an otherwise
  // good line.
  broken.push_back("a1a1");
  EXPECT_FALSE(keeps(LineSpec{broken, "cp", 370})) << "a move that does not replay";
  // Mate 0 is refused, even though the same two moves as a cp line would be scored.
  EXPECT_FALSE(keeps(LineSpec{{"f6d5", "g5d8"}, "mate", 0})) << "mate 0 is the mover mated";
}

}  // namespace
}  // namespace tarn
