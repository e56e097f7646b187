/*
 * Feeds positions through analyzeThreats and detectTacticalRisks and checks the tactical risks
 * they report, each flattened to square, kind, severity and related squares. kEvery lists each
 * detected risk. kScene merges risks on one square into the most severe kind with their squares
 * united, orders them by severity and piece value, and cuts the list to kMaxSceneRisks. Further
 * tests check that out-of-range squares in threat records or the position are refused, and
 * spot-check the priority, glyph, name, style and piece-value tables.
 */
#include <gtest/gtest.h>

#include <set>

#include "chess/fen.h"
#include "tactics/piece_values.h"
#include "tactics/risks.h"

namespace tarn {
namespace {

using chess::parseFen;
using chess::parseSquareName;

// Builds the threat list from the same position the detector then reads.
std::vector<TacticalRisk> risksOf(const std::string& fen, RiskSelection selection) {
  chess::Position p = parseFen(fen);
  return detectTacticalRisks(p, analyzeThreats(p), selection);
}

std::string describe(const TacticalRisk& r) {
  // Each related square is followed by a space, which is why the expected strings end in " ]".
  std::string d = chess::squareName(r.square) + " " + std::string(riskKindName(r.kind)) + " " + std::string(riskSeverityName(r.severity)) + " [";
  for (chess::Square s : r.squares) d += chess::squareName(s) + " ";
  return d + "]";
}

std::vector<std::string> describeAll(const std::vector<TacticalRisk>& risks) {
  std::vector<std::string> out;
  for (const auto& r : risks) out.push_back(describe(r));
  return out;
}

struct RiskCase {
  const char* name;
  const char* fen;
  std::vector<std::string> present;  // in the list of every risk
  std::vector<std::string> absent;   // kinds on squares that must not appear: "e2 absolute-pin"
};

void PrintTo(const RiskCase& c, std::ostream* os) { *os << c.name; }

class RiskKinds : public testing::TestWithParam<RiskCase> {};

TEST_P(RiskKinds, AreFoundWithTheirSeverityAndSquares) {
  const auto all = describeAll(risksOf(GetParam().fen, RiskSelection::kEvery));
  for (const std::string& expected : GetParam().present) {
    EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end()) << expected << " missing from\n"
                                                                      << testing::PrintToString(all);
  }
  for (const std::string& unexpected : GetParam().absent) {
    for (const std::string& found : all) {
      // rfind at position 0 is a prefix test, and the added space makes the prefix end at a whole
      // kind name.
      EXPECT_NE(found.rfind(unexpected + " ", 0), 0u) << found;
    }
  }
}

// Severity follows the side to move: the d4 knight is critical when black can take it now and a
// warning otherwise, and the pawn fork drops from warning to notice with black to move. A pin
// needs a single piece between; a skewer needs the front piece worth more than the one behind, a
// relative pin the reverse, so two rooks give neither. A queen pinned to its king defends nothing,
// so c7 and e7 hang instead, and exd8 promotes only while the pawn is not pinned on the e-file.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, RiskKinds,
    testing::Values(
        RiskCase{"HangingKnightCapturableNow", "4k3/8/8/4p3/3N4/8/8/4K3 b - - 0 1",
                 {"d4 hanging critical [e5 ]", "d4 bad-exchange warning [e5 ]"}, {}},
        RiskCase{"HangingKnightLatent", "4k3/8/8/4p3/3N4/8/8/4K3 w - - 0 1",
                 {"d4 hanging warning [e5 ]", "d4 bad-exchange notice [e5 ]"}, {}},
        RiskCase{"HangingPawnIsANotice", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1",
                 {"d5 hanging notice [e4 ]", "e4 hanging notice [d5 ]"}, {"d5 bad-exchange"}},
        RiskCase{"DefendedQueenAttackedByAPawn", "3rk3/8/8/3q4/4P3/8/8/4K3 w - - 0 1",
                 {"d5 bad-exchange critical [e4 ]"}, {"d5 hanging", "d5 underdefended"}},
        RiskCase{"KnightForksKingAndRook", "r3k3/2N5/8/8/8/8/8/4K3 b - - 0 1",
                 {"a8 double-attack critical [c7 ]", "e8 double-attack critical [c7 ]", "e8 check critical [c7 ]"}, {}},
        RiskCase{"PawnForksBishopAndKnight", "4k3/8/8/3b1n2/4P3/8/8/4K3 w - - 0 1",
                 {"d5 double-attack warning [e4 ]", "f5 double-attack warning [e4 ]"}, {}},
        RiskCase{"PawnForkWhileTheOtherSideMoves", "4k3/8/8/3b1n2/4P3/8/8/4K3 b - - 0 1",
                 {"d5 double-attack notice [e4 ]", "f5 double-attack notice [e4 ]"}, {}},
        RiskCase{"AbsolutePin", "4r1k1/8/8/8/8/8/4N3/4K3 w - - 0 1", {"e2 absolute-pin warning [e8 ]"}, {}},
        RiskCase{"NoPinBehindTwoPieces", "4r1k1/8/8/8/4B3/8/4N3/4K3 w - - 0 1", {}, {"e2 absolute-pin", "e4 absolute-pin"}},
        RiskCase{"SkewerOfQueenAndRook", "4k3/8/5r2/8/3q4/8/1B6/4K3 w - - 0 1", {"d4 skewer warning [b2 f6 ]"}, {}},
        RiskCase{"SkewerThroughTheKing", "4k3/8/8/8/8/8/8/r3K2R w - - 0 1",
                 {"e1 skewer warning [a1 h1 ]", "e1 check critical [a1 ]"}, {"h1 skewer", "h1 hanging"}},
        RiskCase{"RooksFacingAcrossAnEmptyRankSkewerNothing", "4k3/8/8/8/8/8/4K3/r6R w - - 0 1",
                 {"a1 hanging critical [h1 ]", "h1 hanging warning [a1 ]"}, {"a1 skewer", "h1 skewer", "e2 check"}},
        RiskCase{"RelativePin", "4k3/8/5q2/8/3n4/8/1B6/4K3 w - - 0 1", {"d4 relative-pin notice [b2 f6 ]"}, {}},
        RiskCase{"TwoRooksBehindABishopGiveNothing", "4k3/8/5r2/8/3r4/8/1B6/4K3 w - - 0 1", {},
                 {"d4 skewer", "d4 relative-pin"}},
        RiskCase{"XrayBattery", "3k4/3n4/8/8/3R4/8/8/3QK3 w - - 0 1", {"d7 xray-battery notice [d1 d4 ]"}, {}},
        RiskCase{"OverloadedDefender", "3q2k1/2n1b3/8/B7/8/8/8/4R2K w - - 0 1",
                 {"d8 overloaded-defender warning [e1 a5 ]"}, {"d8 defender-removal"}},
        RiskCase{"DefenderRemoval", "R2q4/2n1b2k/8/B7/8/8/8/4R2K w - - 0 1",
                 {"d8 defender-removal warning [a8 ]", "d8 overloaded-defender warning [e1 a5 ]"}, {}},
        RiskCase{"APinnedDefenderDefendsNothing", "R2q2k1/2n1b3/8/B7/8/8/8/4R2K w - - 0 1",
                 {"d8 absolute-pin warning [a8 ]", "c7 hanging critical [a5 ]", "e7 hanging critical [e1 ]"},
                 {"d8 overloaded-defender", "d8 defender-removal"}},
        RiskCase{"PromotionThreat", "8/4P3/8/8/8/8/8/k3K3 b - - 0 1", {"e7 promotion-threat warning [e7 ]"}, {}},
        RiskCase{"BlockedPromotion", "4r3/4P3/8/8/8/8/8/k5K1 w - - 0 1", {}, {"e7 promotion-threat"}},
        RiskCase{"PinnedPawnCannotPromoteByCapture", "3rr3/4P3/8/8/8/8/8/k3K3 w - - 0 1", {}, {"e7 promotion-threat"}},
        RiskCase{"PromotionByCapture", "3rr3/4P3/8/8/8/8/8/k5K1 w - - 0 1", {"e7 promotion-threat warning [e7 ]"}, {}}));

TEST(RiskMerging, CheckAbsorbsTheKingsBadExchange) {
  // Rook a1 checks the king, and skewers it against the rook h1.
  const std::string fen = "4k3/8/8/8/8/8/8/r3K2R w K - 0 1";
  auto all = describeAll(risksOf(fen, RiskSelection::kEvery));
  EXPECT_NE(std::find(all.begin(), all.end(), "e1 check critical [a1 ]"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "e1 bad-exchange warning [a1 ]"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "e1 skewer warning [a1 h1 ]"), all.end());
  // kEvery gives the king's square check, bad-exchange and skewer separately; kScene keeps one
  // entry there, the check, with the skewer's h1 added to its squares and the check's own detail
  // text.
  auto scene = risksOf(fen, RiskSelection::kScene);
  auto onKing = std::find_if(scene.begin(), scene.end(), [](const TacticalRisk& r) { return r.square == 4; });
  ASSERT_NE(onKing, scene.end());
  EXPECT_EQ(describe(*onKing), "e1 check critical [a1 h1 ]");
  EXPECT_EQ(onKing->detail, "The king is in check and must respond.");
  EXPECT_EQ(std::count_if(scene.begin(), scene.end(), [](const TacticalRisk& r) { return r.square == 4; }), 1);
}

TEST(RiskMerging, SquaresAreUnitedAndTheMoreSevereKindWins) {
  // f7: a notice-level hanging pawn (attacked by c4 and h5) and a warning-level pin by h5.
  auto scene = describeAll(risksOf("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", RiskSelection::kScene));
  // The pin beats the hanging pawn on severity, and both attackers' squares are kept.
  EXPECT_NE(std::find(scene.begin(), scene.end(), "f7 absolute-pin warning [c4 h5 ]"), scene.end())
      << testing::PrintToString(scene);
}

TEST(RiskMerging, SceneListIsCutToTheMostSevereTwentyFour) {
  // Four interlocked pawn ranks give more risk squares than the scene may hold.
  const std::string fen = "k7/8/pppppppp/PPPPPPPP/pppppppp/PPPPPPPP/8/K7 w - - 0 1";
  auto all = risksOf(fen, RiskSelection::kEvery);
  std::set<chess::Square> distinct;
  for (const auto& r : all) distinct.insert(r.square);
  ASSERT_GT(distinct.size(), kMaxSceneRisks);
  auto scene = risksOf(fen, RiskSelection::kScene);
  ASSERT_EQ(scene.size(), kMaxSceneRisks);
  auto rank = [](RiskSeverity s) { return static_cast<int>(s); };
  // Higher enum values are more severe. Entries fall in descending severity, with ascending
  // squares inside a severity; apart from the kings the board holds only pawns, so piece value
  // does not separate them.
  for (std::size_t i = 1; i < scene.size(); ++i) {
    const auto& a = scene[i - 1];
    const auto& b = scene[i];
    ASSERT_TRUE(rank(a.severity) > rank(b.severity) || (rank(a.severity) == rank(b.severity) && a.square < b.square))
        << describe(a) << " before " << describe(b);
  }
  // Everything left out is no more severe than the last one kept.
  for (const auto& r : all) {
    // Matching is by square because a merged scene entry can carry a different kind from the
    // kEvery risks on that square.
    if (std::none_of(scene.begin(), scene.end(), [&](const TacticalRisk& s) { return s.square == r.square; })) {
      EXPECT_LE(rank(r.severity), rank(scene.back().severity)) << describe(r);
    }
  }
}

TEST(RiskMerging, SceneOrderPutsValuablePiecesFirstWithinASeverity) {
  // Both hanging and capturable now: the queen before the knight.
  auto scene = risksOf("4k3/8/n7/1B6/4q3/8/4R3/6K1 w - - 0 1", RiskSelection::kScene);
  ASSERT_GE(scene.size(), 2u);
  EXPECT_EQ(describe(scene[0]), "e4 hanging critical [e2 ]");
  EXPECT_EQ(describe(scene[1]), "a6 hanging critical [b5 ]");
}

// Threat records that name a square above 63 somewhere: the detector refuses
// them before it reads the board there.
TEST(RiskInputs, ASquareAbove63IsAnInvalidSquare) {
  const chess::Position position = parseFen("4k3/8/8/4p3/3N4/8/8/4K3 b - - 0 1");
  const std::vector<ThreatTarget> valid = analyzeThreats(position);
  ASSERT_EQ(valid.size(), 1u);
  // The unspoilt record must pass, so any error below comes from the spoilt square alone.
  ASSERT_NO_THROW(detectTacticalRisks(position, valid, RiskSelection::kScene));
  struct Case {
    const char* name;
    void (*spoil)(chess::Position&, ThreatTarget&);
  } cases[] = {
      {"target square", [](chess::Position&, ThreatTarget& t) { t.square = 64; }},
      {"attacker entry", [](chess::Position&, ThreatTarget& t) { t.attackers[0].square = 200; }},
      {"attacker square list", [](chess::Position&, ThreatTarget& t) { t.attackerSquares[0] = 64; }},
      {"defender entry", [](chess::Position&, ThreatTarget& t) { t.defenders.push_back({90, chess::kRook, false}); }},
      {"defender square list", [](chess::Position&, ThreatTarget& t) { t.defenderSquares.push_back(64); }},
      {"capture landing square", [](chess::Position&, ThreatTarget& t) { t.captures[0].to = 64; }},
      {"recapturer", [](chess::Position&, ThreatTarget& t) { t.captures[0].recapturers.push_back({77, chess::kPawn}); }},
      {"en-passant square", [](chess::Position& p, ThreatTarget&) { p.enPassant = 64; }},
  };
  // Each case spoils a fresh copy of the position and its single threat record, and must raise
  // chess::Error with the message "invalid square" under both selections.
  for (const Case& c : cases) {
    for (const RiskSelection selection : {RiskSelection::kScene, RiskSelection::kEvery}) {
      chess::Position p = position;
      std::vector<ThreatTarget> targets = valid;
      c.spoil(p, targets[0]);
      try {
        detectTacticalRisks(p, targets, selection);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const chess::Error& e) {
        EXPECT_STREQ(e.what(), "invalid square") << c.name;
      }
    }
  }
}

TEST(RiskTables, PriorityGlyphAndStyle) {
  EXPECT_EQ(riskKindPriority(RiskKind::kCheck), 12);
  EXPECT_EQ(riskKindPriority(RiskKind::kRelativePin), 6);
  EXPECT_EQ(riskKindPriority(RiskKind::kXrayBattery), 2);
  EXPECT_EQ(riskGlyph(RiskKind::kPromotionThreat), "\u2191");
  EXPECT_EQ(riskGlyph(RiskKind::kDoubleAttack), "F");
  EXPECT_EQ(riskGlyph(RiskKind::kCheck), "!");
  // kRiskKindNames is indexed by enum value, so each name parses back to the kind at its index; an
  // unknown name gives nullopt.
  for (std::size_t i = 0; i < kRiskKindNames.size(); ++i) {
    EXPECT_EQ(parseRiskKind(kRiskKindNames[i]), static_cast<RiskKind>(i)) << kRiskKindNames[i];
  }
  EXPECT_EQ(parseRiskKind("anything"), std::nullopt);
  // For the same colour, odd and even second arguments give different styles, and black with 3
  // gives the same style as white with 0 for a white viewer.
  EXPECT_EQ(tacticStyle(chess::kWhite, 0, chess::kWhite), "tactic-own");
  EXPECT_EQ(tacticStyle(chess::kWhite, 1, chess::kWhite), "tactic-opponent");
  EXPECT_EQ(tacticStyle(chess::kBlack, 3, chess::kWhite), "tactic-own");
  // Kings count 100 in points but 0 in centipawns, which is why materialBalance leaves them out.
  EXPECT_EQ(pointValue(chess::kKing), 100);
  EXPECT_EQ(centipawnValue(chess::kKing), 0);
  EXPECT_EQ(centipawnValue(chess::kBishop), 330);
}

}  // namespace
}  // namespace tarn
