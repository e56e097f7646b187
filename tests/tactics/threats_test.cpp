#include <gtest/gtest.h>

#include "chess/fen.h"
#include "tactics/threats.h"

namespace tarn {
namespace {

chess::Square sq(const char* name) { return *chess::parseSquareName(name); }

std::string entries(const std::vector<AttackerEntry>& list) {
  std::string out;
  for (const AttackerEntry& e : list) out += chess::squareName(e.square) + (e.xray ? "x " : " ");
  return out;
}

const ThreatTarget* recordOn(const std::vector<ThreatTarget>& targets, const char* square) {
  for (const auto& t : targets) {
    if (t.square == sq(square)) return &t;
  }
  return nullptr;
}

TEST(LegalAttackers, FindsCapturersAndTheSlidersBehindThem) {
  // Bishop b5 and rook d4 can take on d7, the queen d1 follows the rook.
  chess::Position p = chess::parseFen("3k4/3n4/8/1B6/3R4/8/8/3QK3 w - - 0 1");
  EXPECT_EQ(entries(legalAttackers(p, sq("d7"), chess::kWhite)), "d1x d4 b5 ");
  // The king may not take on a square the rook covers.
  EXPECT_EQ(entries(legalAttackers(p, sq("d7"), chess::kBlack)), "");
  EXPECT_EQ(entries(legalAttackers(chess::parseFen("3k4/3n4/8/8/8/8/8/R3K3 w - - 0 1"), sq("d7"), chess::kBlack)),
            "d8 ");
  // A pinned piece is not a legal attacker, but still a geometric one.
  chess::Position pinned = chess::parseFen("4r1k1/8/8/8/8/3p4/4N3/4K3 w - - 0 1");
  EXPECT_EQ(entries(legalAttackers(pinned, sq("d4"), chess::kWhite)), "");
  EXPECT_EQ(entries(geometricAttackers(pinned, sq("d4"), chess::kWhite)), "e2 ");
  EXPECT_THROW(legalAttackers(p, 64, chess::kWhite), chess::Error);
}

TEST(GeometricAttackers, BatteriesBehindAttackers) {
  chess::Position p = chess::parseFen("4k3/8/8/8/4r3/8/4R3/4QK2 b - - 0 1");
  EXPECT_EQ(entries(geometricAttackers(p, sq("e4"), chess::kWhite)), "e1x e2 ");
  EXPECT_EQ(entries(geometricAttackers(p, sq("e8"), chess::kBlack)), "e4 ") << "the target's own colour plays no part";
  EXPECT_EQ(entries(geometricAttackers(p, sq("a8"), chess::kBlack)), "");
}

TEST(AnalyzeThreats, RecordsCapturesRecapturesAndFollowers) {
  // Rook d4 takes the knight d7 and the queen d1 would follow, so the king cannot recapture.
  const auto targets = analyzeThreats(chess::parseFen("3k4/3n4/8/8/3R4/8/8/3QK3 w - - 0 1"));
  const ThreatTarget* knight = recordOn(targets, "d7");
  ASSERT_TRUE(knight);
  EXPECT_EQ(entries(knight->attackers), "d1x d4 ");
  EXPECT_EQ(entries(knight->defenders), "");
  ASSERT_EQ(knight->captures.size(), 1u);
  EXPECT_EQ(knight->captures[0].to, sq("d7"));
  EXPECT_EQ(knight->attackerSquares, (std::vector<chess::Square>{sq("d1"), sq("d4")}));
  // Without the queen the king recaptures.
  const auto alone = analyzeThreats(chess::parseFen("3k4/3n4/8/8/3R4/8/8/4K3 w - - 0 1"));
  const ThreatTarget* defended = recordOn(alone, "d7");
  ASSERT_TRUE(defended);
  EXPECT_EQ(entries(defended->defenders), "d8 ");
  EXPECT_EQ(entries(defended->captures[0].recapturers), "d8 ");
  // Records come in square order, and kings only when attacked.
  for (std::size_t i = 1; i < targets.size(); ++i) EXPECT_LT(targets[i - 1].square, targets[i].square);
  EXPECT_FALSE(recordOn(targets, "d8"));
}

TEST(AnalyzeThreats, EnPassantAndKingCaptures) {
  const auto targets = analyzeThreats(chess::parseFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2"));
  const ThreatTarget* pawn = recordOn(targets, "d5");
  ASSERT_TRUE(pawn);
  ASSERT_EQ(pawn->captures.size(), 1u);
  EXPECT_EQ(pawn->captures[0].to, sq("d6")) << "en passant lands behind the pawn";
  // A king may take only an undefended piece: nothing follows it.
  const auto kingTargets = analyzeThreats(chess::parseFen("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1"));
  const ThreatTarget* rook = recordOn(kingTargets, "e2");
  ASSERT_TRUE(rook);
  EXPECT_EQ(entries(rook->attackers), "e1 ");
  EXPECT_TRUE(rook->defenders.empty());
  EXPECT_TRUE(rook->captures.empty());
}

}  // namespace
}  // namespace tarn
