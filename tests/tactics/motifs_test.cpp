#include "tactics/motifs.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"

namespace tarn {
namespace {

using chess::parseFen;

chess::Square sq(const char* name) { return *chess::parseSquareName(name); }

std::vector<chess::Square> squares(std::initializer_list<const char*> names) {
  std::vector<chess::Square> out;
  for (const char* n : names) out.push_back(sq(n));
  return out;
}

std::vector<std::string> keysOf(const MotifList& list) {
  std::vector<std::string> keys;
  for (const MotifNote& n : list) keys.push_back(n.key);
  return keys;
}

MotifList explain(const std::string& fen, const char* uci) {
  const chess::Position p = parseFen(fen);
  const auto move = chess::parseUciMove(p, uci);
  EXPECT_TRUE(move) << uci;
  return move ? explainMove(p, *move) : MotifList{};
}

struct Expected {
  std::string text;
  std::vector<chess::Square> squares;
  bool confirmed;
};

// Each listed note is present with exactly this sentence, squares and flag.
void expectNotes(const MotifList& list, const std::map<std::string, Expected>& notes) {
  for (const auto& [key, expected] : notes) {
    const MotifNote* note = list.find(key);
    ASSERT_NE(note, nullptr) << key;
    EXPECT_EQ(note->text, expected.text) << key;
    EXPECT_EQ(note->squares, expected.squares) << key;
    EXPECT_EQ(note->confirmed, expected.confirmed) << key;
  }
}

struct MoveCase {
  const char* name;
  const char* fen;
  const char* move;
  std::vector<std::string> keys;          // every key, in order
  std::map<std::string, Expected> notes;  // notes checked in full
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveMotifs : public testing::TestWithParam<MoveCase> {};

TEST_P(MoveMotifs, GiveTheirKeysSentencesAndSquares) {
  const MoveCase& c = GetParam();
  const MotifList list = explain(c.fen, c.move);
  EXPECT_EQ(keysOf(list), c.keys);
  expectNotes(list, c.notes);
}

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string kCentral =
    "Central pawn move: the pawn claims central space and opens lines for the pieces behind it.";
const std::string kDevelopment = "Development: a minor piece leaves its home square and joins the game.";
const std::string kCastling = "Castling moves the king away from the center and activates the rook.";
const std::string kCapture =
    "Capture: the move removes the piece on the destination; any lasting material gain depends on the continuation.";

INSTANTIATE_TEST_SUITE_P(
    Detectors, MoveMotifs,
    testing::Values(
        MoveCase{"KingPawnTwoSteps",
                 kStart,
                 "e2e4",
                 {"central-space"},
                 {{"central-space", {kCentral, squares({"e2", "e4"}), true}}}},
        MoveCase{"KingPawnOneStep", kStart, "e2e3", {"central-space"}, {}},
        MoveCase{"KnightDevelopsWithMobilityTwoToFive",
                 kStart,
                 "g1f3",
                 {"development", "activity"},
                 {{"development", {kDevelopment, squares({"g1", "f3"}), true}},
                  {"activity", {"Activity: legal mobility increased 2\u21925.", squares({"g1", "f3"}), true}}}},
        MoveCase{"RookPawnShowsNothing", kStart, "a2a3", {}, {}},
        MoveCase{"MobilityTwoToFourIsNoActivity",
                 "rnbqkbnr/pppppppp/8/8/7P/8/PPPPPP1P/RNBQKBNR w KQkq - 0 1",
                 "g1f3",
                 {"development"},
                 {}},
        MoveCase{"CastlingKingSide",
                 "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
                 "e1g1",
                 {"castling"},
                 {{"castling", {kCastling, squares({"e1", "g1", "h1", "f1"}), true}}}},
        MoveCase{"CastlingQueenSide",
                 "r3k2r/pppq1ppp/2npbn2/2b1p3/2B1P3/2NPBN2/PPPQ1PPP/R3K2R b KQkq - 0 1",
                 "e8c8",
                 {"castling"},
                 {{"castling", {kCastling, squares({"e8", "c8", "a8", "d8"}), true}}}},
        MoveCase{
            "CaptureWithCheck",
            "4k3/8/8/8/8/8/4r3/4R1K1 w - - 0 1",
            "e1e2",
            {"capture", "forcing-check", "activity", "safety"},
            {{"capture", {kCapture, squares({"e1", "e2", "e2"}), true}},
             {"forcing-check",
              {"Forcing check: the legal move checks the king, which has 4 legal responses in the resulting "
               "position.",
               squares({"e1", "e2", "e2"}), true}},
             {"safety", {"Safety: attacker/defender balance improved from 1/0 to 0/0.", squares({"e1", "e2"}), true}}}},
        MoveCase{
            "EnPassantCapturesBehindTheDestination",
            "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
            "e5d6",
            {"capture", "passed-pawn"},
            {{"capture", {kCapture, squares({"e5", "d6", "d5"}), true}},
             {"passed-pawn", {"Passed pawn: no enemy pawn remains ahead on this or an adjacent file.", {}, true}}}},
        MoveCase{"PawnWithAnEnemyPawnAheadIsNotPassed", "4k3/p7/8/8/8/8/1P5P/4K3 w - - 0 1", "b2b4", {}, {}},
        MoveCase{"PromotionToQueen",
                 "8/P6k/8/8/8/8/8/K7 w - - 0 1",
                 "a7a8q",
                 {"promotion-completed", "king-safety", "activity"},
                 {{"promotion-completed",
                   {"Promotion completed: the legally replayed pawn move became a queen on a8.", squares({"a7", "a8"}),
                    true}},
                  {"king-safety",
                   {"King-safety pressure: verified king-ring attacks increased 0\u21922.", squares({"h7"}), true}},
                  {"activity", {"Activity: legal mobility increased 4\u219220.", squares({"a7", "a8"}), true}}}},
        MoveCase{"UnderpromotionToKnight",
                 "8/P6k/8/8/8/8/8/K7 w - - 0 1",
                 "a7a8n",
                 {"promotion-completed"},
                 {{"promotion-completed",
                   {"Promotion completed: the legally replayed pawn move became a knight on a8.", squares({"a7", "a8"}),
                    true}}}},
        MoveCase{"CheckWithASingleLegalResponse",
                 "7k/6p1/8/8/8/8/8/4R1K1 w - - 0 1",
                 "e1e8",
                 {"forcing-check"},
                 {{"forcing-check",
                   {"Forcing check: the legal move checks the king, which has 1 legal response in the resulting "
                    "position.",
                    squares({"e1", "e8", "e8"}), true}}}},
        MoveCase{"DiscoveredCheckIsNotDiscoveredAttack",
                 "4k3/8/8/8/4B3/8/8/4R1K1 w - - 0 1",
                 "e4d5",
                 {"forcing-check", "discovered-check", "king-safety"},
                 {{"forcing-check",
                   {"Forcing check: the legal move checks the king, which has 3 legal responses in the resulting "
                    "position.",
                    squares({"e4", "d5", "e1"}), true}},
                  {"discovered-check",
                   {"Discovered check: vacating e4 opened the verified ray e1\u2192e8.",
                    squares({"e4", "d5", "e1", "e8"}), true}}}},
        MoveCase{"DoubleCheckLeavesOnlyKingMoves",
                 "4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1",
                 "e4f6",
                 {"double-check", "discovered-check", "king-safety"},
                 {{"double-check",
                   {"Double check: two distinct checking pieces attack the king and every legal reply moves the king.",
                    squares({"e4", "f6", "e1", "f6"}), true}}}},
        MoveCase{"UncoveredLineOntoAKnight",
                 "4k3/4n3/8/8/4B3/8/8/4R1K1 w - - 0 1",
                 "e4c2",
                 {"discovered-attack", "clearance"},
                 {{"discovered-attack",
                   {"Discovered attack: the move opened the verified ray e1\u2192e7 onto e7.",
                    squares({"e4", "c2", "e1", "e7"}), true}},
                  {"clearance",
                   {"Clearance: leaving e4 cleared the same slider line.", squares({"e4", "c2", "e1", "e7"}), true}}}},
        MoveCase{"UncoveredLineOntoAPawn", "4k3/4p3/8/8/4B3/8/8/4R1K1 w - - 0 1", "e4c2", {}, {}},
        MoveCase{"InterferenceBetweenTwoEnemyPieces",
                 "4k3/8/8/r5n1/8/4N3/8/4K3 w - - 0 1",
                 "e3d5",
                 {"interference"},
                 {{"interference",
                   {"Interference candidate: d5 now blocks a5\u2192g5.", squares({"d5", "a5", "g5"}), false}}}},
        MoveCase{"DeflectionOfASoleDefender",
                 "4r2k/8/8/4n3/8/8/8/4RBK1 w - - 0 1",
                 "f1b5",
                 {"development", "deflection", "loose-piece"},
                 {{"deflection",
                   {"Deflection candidate: e8 is attacked while solely defending e5.",
                    squares({"f1", "b5", "e8", "e5"}), false}},
                  {"loose-piece",
                   {"Loose-piece candidate: the moved piece on b5 directly attacks e8 with 0 legal defenders. It can "
                    "gain tempo or material, but an actual gain depends on the legal reply/PV.",
                    squares({"b5", "e8"}), true}}}},
        MoveCase{"OutpostOnASupportedSquare",
                 "r3k3/pp3ppp/3p4/8/4P3/2N5/PP3PPP/4K3 w - - 0 1",
                 "c3d5",
                 {"weak-square"},
                 {{"weak-square",
                   {"Weak-square outpost candidate: d5 is supported and cannot be challenged by an enemy pawn now.",
                    squares({"d5"}), true}}}},
        MoveCase{"OutpostChallengedByAPawn", "r3k3/pp3ppp/2p5/8/4P3/2N5/PP3PPP/4K3 w - - 0 1", "c3d5", {}, {}},
        MoveCase{"QueenNearTheKing",
                 "6k1/5ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1",
                 "d1h5",
                 {"king-safety"},
                 {{"king-safety",
                   {"King-safety pressure: verified king-ring attacks increased 0\u21922.", squares({"g8"}), true}}}},
        MoveCase{
            "AttackedPieceStepsAside",
            "4k3/8/2n5/3b4/4N3/8/8/4K3 w - - 0 1",
            "e4c5",
            {"safety"},
            {{"safety", {"Safety: attacker/defender balance improved from 1/0 to 0/0.", squares({"e4", "c5"}), true}}}},
        MoveCase{"KnightForksKingAndRook",
                 "r3k3/8/8/3N4/8/8/8/4K3 w - - 0 1",
                 "d5c7",
                 {"forcing-check", "loose-piece", "fork"},
                 {{"loose-piece",
                   {"Loose-piece candidate: the moved piece on c7 directly attacks a8 with 0 legal defenders. It can "
                    "gain tempo or material, but an actual gain depends on the legal reply/PV.",
                    squares({"c7", "a8"}), true}},
                  {"fork",
                   {"Fork geometry: the moved piece on c7 attacks a8 and e8. A material win depends on the opponent's "
                    "legal reply and is not asserted by geometry alone.",
                    squares({"d5", "c7", "a8", "e8"}), false}}}},
        MoveCase{"NewAbsolutePin",
                 "4k3/8/2n5/8/8/8/8/3BK3 w - - 0 1",
                 "d1a4",
                 {"loose-piece", "pin"},
                 {{"pin",
                   {"Absolute pin: a4 attacks the subject on c6 along the verified line to king e8.",
                    squares({"c6", "a4"}), true}}}},
        MoveCase{"NewRelativePin",
                 "7k/3q4/2n5/8/8/8/8/3BK3 w - - 0 1",
                 "d1a4",
                 {"relative-pin"},
                 {{"relative-pin",
                   {"Relative-pin geometry: the front piece may move, but doing so exposes the more valuable rear "
                    "target.",
                    squares({"c6", "a4", "d7"}), true}}}},
        MoveCase{"NewSkewer",
                 "7k/3r4/2q5/8/8/8/8/3BK3 w - - 0 1",
                 "d1a4",
                 {"deflection", "loose-piece", "skewer"},
                 {{"skewer",
                   {"New skewer geometry: the front target on c6 stands ahead of a second target; actual material loss "
                    "still depends on the legal PV.",
                    squares({"c6", "a4", "d7"}), true}}}},
        MoveCase{"NewXrayBattery",
                 "4k3/4n3/8/8/4R3/8/8/3R2K1 w - - 0 1",
                 "d1e1",
                 {"xray"},
                 {{"xray",
                   {"New x-ray battery: the legal move created a slider line through e7. Any rear-piece loss still "
                    "requires confirmation in the legal PV.",
                    squares({"e7", "e1", "e4"}), true}}}},
        MoveCase{
            "NewOverload",
            "b2r3k/8/8/8/3n4/8/8/1R1R2K1 w - - 0 1",
            "b1a1",
            {"overload"},
            {{"overload",
              {"Overload candidate: defender d8 has multiple verified defensive responsibilities after b1\u2192a1; "
               "conversion still depends on legal replies.",
               squares({"d8", "a1", "d1"}), false}}}},
        MoveCase{"NewPromotionThreat",
                 "7k/8/1P6/8/8/8/8/4K3 w - - 0 1",
                 "b6b7",
                 {"passed-pawn", "activity", "promotion-threat"},
                 {{"promotion-threat",
                   {"Promotion possibility: the pawn on b7 now has a legal promotion move. Promotion is not described "
                    "as completed or forced without its PV move.",
                    squares({"b7"}), true}}}},
        MoveCase{
            "RemovalOfTheSoleDefender",
            "4k3/8/8/1q3b2/8/8/8/1R2K3 w - - 0 1",
            "b1b5",
            {"capture", "activity", "safety", "loose-piece", "removal-of-defender"},
            {{"removal-of-defender",
              {"Removal of defender: the captured piece on b5 was the sole legal defender of f5; the newly exposed "
               "target is verified on the board.",
               squares({"b1", "b5", "f5"}), true}}}}));

TEST(MoveMotifs, GeometryAwayFromTheDestinationIsNotReported) {
  // The pin on c6 stands, but the king's step has no part in it.
  EXPECT_EQ(keysOf(explain("4k3/8/2n5/1B6/8/8/8/4K3 w - - 0 1", "e1f1")), std::vector<std::string>{});
}

TEST(MoveMotifs, EmptyOriginGivesNothingAndBadSquaresThrow) {
  const chess::Position p = parseFen(kStart);
  EXPECT_TRUE(explainMove(p, chess::Move{sq("e4"), sq("e5")}).empty());
  EXPECT_THROW(explainMove(p, chess::Move{64, sq("e4")}), chess::Error);
  EXPECT_THROW(explainMove(p, chess::Move{sq("e2"), 70}), chess::Error);
}

TEST(SoleDefenderTargets, ListOnlyPiecesNoOtherPieceDefends) {
  // The rook alone guards the d5 knight; the b8 knight is guarded by the rook
  // and the bishop; the king alone guards the rook, and is itself no duty.
  const chess::Position p = parseFen("1n1rk3/b7/8/3n4/8/8/8/K7 b - - 0 1");
  EXPECT_EQ(soleDefenderTargets(p, sq("d8")), squares({"d5"}));
  EXPECT_EQ(soleDefenderTargets(p, sq("e8")), squares({"d8"}));
  EXPECT_TRUE(soleDefenderTargets(p, sq("a7")).empty());
  EXPECT_TRUE(soleDefenderTargets(p, sq("h1")).empty());
  EXPECT_THROW(soleDefenderTargets(p, 64), chess::Error);
}

MotifNote note(const char* key, const char* text, std::vector<chess::Square> squares, bool confirmed,
               std::int32_t detail = 0) {
  return {key, text, std::move(squares), confirmed, detail};
}

TEST(MotifList, KeepsOneNotePerKeyAndLetsConfirmationWin) {
  struct Step {
    MotifNote added;
    MotifNote kept;  // the note of that key afterwards
  };
  const std::vector<chess::Square> a = squares({"e4"}), b = squares({"d5", "e6"});
  const std::vector<Step> steps = {
      {note("deflection", "candidate", a, false, 1), note("deflection", "candidate", a, false, 1)},
      // A second candidate changes nothing.
      {note("deflection", "second candidate", b, false, 2), note("deflection", "candidate", a, false, 1)},
      // A confirmed note replaces the candidate whole.
      {note("deflection", "verified", b, true, 3), note("deflection", "verified", b, true, 3)},
      // The first confirmed note stays.
      {note("deflection", "verified again", a, true, 4), note("deflection", "verified", b, true, 3)},
      {note("passed-pawn", "no squares", {}, true, 0), note("passed-pawn", "no squares", {}, true, 0)},
      // Squares fill in a note that has none, text and flag kept.
      {note("passed-pawn", "other", a, false, 5), note("passed-pawn", "no squares", a, true, 5)},
      {note("passed-pawn", "other", b, true, 6), note("passed-pawn", "no squares", a, true, 5)},
  };
  MotifList list;
  for (const Step& step : steps) {
    list.add(step.added);
    const MotifNote* kept = list.find(step.added.key);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*kept, step.kept) << step.added.text;
  }
  EXPECT_EQ(keysOf(list), (std::vector<std::string>{"deflection", "passed-pawn"}));
  EXPECT_TRUE(list.confirms("deflection"));
  EXPECT_FALSE(list.confirms("fork"));
  list.add(note("fork", "geometry", a, false));
  EXPECT_FALSE(list.confirms("fork"));
  EXPECT_EQ(keysOf(list), (std::vector<std::string>{"deflection", "passed-pawn", "fork"}));
}

// Lines: the first move's motifs, then what the replayed line proves.
struct LineCase {
  const char* name;
  const char* fen;
  std::vector<std::string> moves;
  std::vector<std::string> keys;
  std::map<std::string, Expected> notes;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineMotifs : public testing::TestWithParam<LineCase> {};

TEST_P(LineMotifs, ProveTheirPatterns) {
  const LineCase& c = GetParam();
  const chess::Position p = parseFen(c.fen);
  const auto plies = replayLine(p, c.moves, p.sideToMove);
  ASSERT_EQ(plies.size(), c.moves.size());
  const MotifList list = explainLine(p, plies);
  EXPECT_EQ(keysOf(list), c.keys);
  expectNotes(list, c.notes);
}

const std::string kDeflectionVerified =
    "Deflection verified in the legal PV: the sole defender moved and the previously protected target was then "
    "captured.";
const std::string kOverloadVerified =
    "Overload verified in the legal PV: one defender had at least two sole duties and one protected target fell after "
    "it responded.";
const std::string kDecoyVerified =
    "Decoy verified in the legal PV: the offered piece drew the responder onto the bait square before the concrete "
    "payoff.";

INSTANTIATE_TEST_SUITE_P(
    Lines, LineMotifs,
    testing::Values(
        // The bishop chases the rook off the e-file and the knight it guarded falls.
        LineCase{"DeflectionUpgradesTheCandidate",
                 "4r2k/8/8/4n3/8/8/8/4RBK1 w - - 0 1",
                 {"f1b5", "e8f8", "e1e5"},
                 {"development", "deflection", "loose-piece"},
                 {{"deflection", {kDeflectionVerified, squares({"e8", "f8", "e5"}), true}}}},
        // The defender moves but still guards the knight along the file.
        LineCase{"DefenderStillGuarding",
                 "4r2k/8/8/4n3/8/8/8/4RBK1 w - - 0 1",
                 {"f1b5", "e8e6", "e1e5"},
                 {"development", "deflection", "loose-piece"},
                 {{"deflection",
                   {"Deflection candidate: e8 is attacked while solely defending e5.",
                    squares({"f1", "b5", "e8", "e5"}), false}}}},
        // The rook on d8 guards both the knight and the bishop; it recaptures and the bishop falls.
        LineCase{"OverloadedRookRecaptures",
                 "b2r3k/8/8/8/3n4/8/8/R2R2K1 w - - 0 1",
                 {"d1d4", "d8d4", "a1a8"},
                 {"capture", "deflection", "activity", "loose-piece", "overload"},
                 {{"deflection", {kDeflectionVerified, squares({"d8", "d4", "a8"}), true}},
                  {"overload", {kOverloadVerified, squares({"d8", "d4", "a8"}), true}}}},
        // The rook is taken on h8 and the knight's fork wins the queen.
        LineCase{"DecoyIntoAFork",
                 "3q2k1/6p1/8/4N3/8/8/8/K6R w - - 0 1",
                 {"h1h8", "g8h8", "e5f7", "h8g8", "f7d8"},
                 {"forcing-check", "skewer", "decoy"},
                 {{"decoy", {kDecoyVerified, squares({"h1", "h8", "g8"}), true}}}},
        // The sacrifice is taken but nothing is won back.
        LineCase{"SacrificeWithoutPayoff",
                 "3q2k1/6p1/8/4N3/8/8/8/K6R w - - 0 1",
                 {"h1h8", "g8h8", "e5f7", "h8g8"},
                 {"forcing-check", "skewer"},
                 {}},
        // Two plies prove nothing beyond the first move.
        LineCase{"TooShortForVerification",
                 "4r2k/8/8/4n3/8/8/8/4RBK1 w - - 0 1",
                 {"f1b5", "e8f8"},
                 {"development", "deflection", "loose-piece"},
                 {{"deflection",
                   {"Deflection candidate: e8 is attacked while solely defending e5.",
                    squares({"f1", "b5", "e8", "e5"}), false}}}}));

TEST(LineMotifs, EmptyLineHasNoMotifs) { EXPECT_TRUE(explainLine(parseFen(kStart), {}).empty()); }

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

// Every legal move of a few busy positions: known keys only, one note per
// key, candidates exactly where geometry alone speaks, squares on the board.
TEST(MoveMotifs, EveryMoveOfBusyPositionsGivesWellFormedNotes) {
  const std::set<std::string> confirmedKeys = {"castling",
                                               "development",
                                               "central-space",
                                               "capture",
                                               "promotion-completed",
                                               "double-check",
                                               "forcing-check",
                                               "discovered-check",
                                               "discovered-attack",
                                               "clearance",
                                               "weak-square",
                                               "king-safety",
                                               "passed-pawn",
                                               "activity",
                                               "safety",
                                               "loose-piece",
                                               "pin",
                                               "relative-pin",
                                               "xray",
                                               "skewer",
                                               "promotion-threat",
                                               "removal-of-defender"};
  const std::set<std::string> candidateKeys = {"interference", "deflection", "fork", "overload"};
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2QK2R w KQ - 0 9",
  };
  for (const char* fen : fens) {
    const chess::Position p = parseFen(fen);
    for (const chess::Move& m : chess::legalMoves(p)) {
      const MotifList list = explainMove(p, m);
      std::set<std::string> seen;
      for (const MotifNote& n : list) {
        EXPECT_TRUE(seen.insert(n.key).second) << n.key;
        EXPECT_TRUE(n.confirmed ? confirmedKeys.count(n.key) : candidateKeys.count(n.key)) << fen << " " << n.key;
        EXPECT_FALSE(n.text.empty());
        for (chess::Square s : n.squares) EXPECT_LT(s, chess::kSquareCount);
      }
      EXPECT_EQ(list.find("capture") != nullptr, (m.flags & chess::kCaptureFlag) != 0) << chess::moveToUci(m);
    }
  }
}

// Lines that wander through the same positions replay and explain without
// fault, and always begin with their first move's motifs.
TEST(LineMotifs, LinesOfBusyPositionsBeginWithTheFirstMove) {
  const chess::Position start = parseFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  std::uint32_t seed = 7;
  for (int round = 0; round < 40; ++round) {
    chess::Position p = start;
    std::vector<std::string> moves;
    for (int ply = 0; ply < 8; ++ply) {
      const chess::MoveList legal = chess::legalMoves(p);
      if (legal.empty()) break;
      seed = seed * 1103515245u + 12345u;
      const chess::Move m = legal[(seed >> 8) % legal.size()];
      moves.push_back(chess::moveToUci(m));
      p = chess::applyMove(p, m);
    }
    const auto plies = replayLine(start, moves, start.sideToMove);
    const MotifList line = explainLine(start, plies);
    const MotifList first = explainMove(start, plies.front().move);
    ASSERT_GE(line.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(line.notes()[i].key, first.notes()[i].key);
  }
}

}  // namespace
}  // namespace tarn
