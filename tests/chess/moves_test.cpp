#include <gtest/gtest.h>

#include "chess/attacks.h"
#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"

namespace tarn::chess {
namespace {

std::vector<std::string> uciList(const MoveList& moves) {
  std::vector<std::string> out;
  for (const Move& m : moves) out.push_back(moveToUci(m));
  return out;
}

Move uci(const Position& p, const std::string& text) {
  auto m = parseUciMove(p, text);
  if (!m) throw std::runtime_error("not legal here: " + text);
  return *m;
}

TEST(LegalMoves, StartPositionOrderFollowsSquaresAndDirectionTables) {
  EXPECT_EQ(uciList(legalMoves(parseFen(kStartFen))),
            (std::vector<std::string>{"b1c3", "b1a3", "g1h3", "g1f3", "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4",
                                      "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"}));
}

TEST(LegalMoves, KingAndSliderOrder) {
  // King neighbours: rank step -1, 0, +1 outside, file step inside; then castling.
  EXPECT_EQ(uciList(legalMoves(parseFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"))).size(), 26u);
  EXPECT_EQ(uciList(legalMoves(parseFen("7k/8/8/8/3K4/8/8/8 w - - 0 1"))),
            (std::vector<std::string>{"d4c3", "d4d3", "d4e3", "d4c4", "d4e4", "d4c5", "d4d5", "d4e5"}));
  // Queen: bishop directions first, each ray walked outwards to the first piece.
  EXPECT_EQ(uciList(legalMoves(parseFen("7k/8/8/8/8/1p6/1Q6/K7 w - - 0 1"))),
            (std::vector<std::string>{"a1b1", "b2c3", "b2d4", "b2e5", "b2f6", "b2g7", "b2a3", "b2c1", "b2c2", "b2d2",
                                      "b2e2", "b2f2", "b2g2", "b2h2", "b2a2", "b2b3", "b2b1"}));
}

TEST(LegalMoves, PromotionsComeQueenRookBishopKnight) {
  Position p = parseFen("8/4P3/8/8/8/8/8/K6k w - - 0 1");
  std::vector<std::string> promotions;
  for (const Move& m : legalMoves(p)) {
    if (m.flags & kPromotionFlag) promotions.push_back(toSan(p, m));
  }
  EXPECT_EQ(promotions, (std::vector<std::string>{"e8=Q", "e8=R", "e8=B", "e8=N"}));
  Position checking = parseFen("3k4/4P3/8/8/8/8/8/K7 w - - 0 1");
  EXPECT_EQ(toSan(checking, uci(checking, "e7e8q")), "e8=Q+");
  EXPECT_EQ(toSan(checking, uci(checking, "e7e8r")), "e8=R+");
  EXPECT_EQ(toSan(checking, uci(checking, "e7e8n")), "e8=N");
  Position capture = parseFen("3r3k/4P3/8/8/8/8/8/K7 w - - 0 1");
  EXPECT_EQ(uci(capture, "e7d8q").flags, kPromotionFlag | kCaptureFlag);
  EXPECT_EQ(toSan(capture, uci(capture, "e7d8q")), "exd8=Q+");
}

TEST(LegalMoves, CastlingRules) {
  struct Case {
    const char* fen;
    const char* move;
    bool legal;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},
      {"4kr2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},   // f1 attacked
      {"4k1r1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},  // g1 attacked
      {"4r1k1/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},  // in check
      {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},   // b1 attacked is fine
      {"2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", false},  // c1 attacked
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", "e1g1", false},    // no right
      {"4k3/8/8/8/8/8/8/4K1NR w K - 0 1", "e1g1", false},   // blocked
      {"4k3/8/8/8/8/8/8/4K2r w K - 0 1", "e1g1", false},    // rook of the wrong colour
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8c8", true},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", "e8g8", true},
  };
  for (const Case& c : cases) {
    Position p = parseFen(c.fen);
    auto m = parseUciMove(p, c.move);
    EXPECT_EQ(m.has_value(), c.legal) << c.fen << " " << c.move;
    if (m) {
      EXPECT_TRUE(m->flags & (kKingSideCastleFlag | kQueenSideCastleFlag));
    }
  }
  Position p = parseFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  EXPECT_EQ(toSan(p, uci(p, "e1g1")), "O-O");
  EXPECT_EQ(toSan(p, uci(p, "e1c1")), "O-O-O");
  EXPECT_EQ(toFen(applyMove(p, uci(p, "e1c1"))), "4k3/8/8/8/8/8/8/2KR3R b - - 1 1");
}

TEST(LegalMoves, EnPassant) {
  Position p = parseFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2");
  Move ep = uci(p, "e5d6");
  EXPECT_EQ(ep.flags, kCaptureFlag | kEnPassantFlag);
  EXPECT_EQ(ep.captured, kPawn);
  EXPECT_EQ(toSan(p, ep), "exd6");
  EXPECT_EQ(toFen(applyMove(p, ep)), "4k3/8/3P4/8/8/8/8/4K3 b - - 0 2");
  // Capturing would open the fifth rank to the rook.
  EXPECT_FALSE(parseUciMove(parseFen("8/8/8/K2pP2r/8/8/8/7k w - d6 0 1"), "e5d6"));
  // After 1. e4 the target is set whether or not a pawn can take.
  EXPECT_EQ(applyMove(parseFen(kStartFen), uci(parseFen(kStartFen), "e2e4")).enPassant, 20u);
}

TEST(Notation, Disambiguation) {
  struct Case {
    const char* fen;
    const char* move;
    const char* san;
  } cases[] = {
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "f3d2", "Nfd2"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
      {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a5a3", "R5a3"},
      {"1k6/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "h4e1", "Qh4e1"},
      {"1k6/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "h1e1", "Q1e1"},
      {"1k6/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", "e4e1", "Qee1"},
      {"4k3/8/8/8/8/8/3P4/2N1K3 w - - 0 1", "c1b3", "Nb3"},
      {"4k3/8/8/8/8/2n5/3P4/4K3 w - - 0 1", "d2c3", "dxc3"},
      {"7k/8/8/8/8/8/8/KR6 w - - 0 1", "b1b8", "Rb8+"},
      {"7k/6pp/8/8/8/8/8/KR6 w - - 0 1", "b1b8", "Rb8#"},
  };
  for (const Case& c : cases) {
    Position p = parseFen(c.fen);
    EXPECT_EQ(toSan(p, uci(p, c.move)), c.san) << c.fen;
  }
}

TEST(Notation, UciParsingIsStrict) {
  Position p = parseFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_FALSE(parseUciMove(p, "e7e8"));
  EXPECT_FALSE(parseUciMove(p, "e7e8Q"));
  EXPECT_FALSE(parseUciMove(p, "e7e8k"));
  EXPECT_TRUE(parseUciMove(p, "e7e8q"));
  for (const char* bad : {"", "e1", "e1e", "e1e2qq", "E1e2", "e1e9", "i1e2"}) EXPECT_FALSE(parseUciMove(p, bad)) << bad;
  EXPECT_EQ(moveToUci(Move{12, 28, kNoPiece, kNoPiece, 0}), "e2e4");
  EXPECT_EQ(moveToUci(Move{52, 60, kKnight, kNoPiece, kPromotionFlag}), "e7e8n");
  EXPECT_THROW(moveToUci(Move{52, 64, kNoPiece, kNoPiece, 0}), Error);
  try {
    moveToUci(Move{52, 60, kKing, kNoPiece, 0});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "invalid promotion piece");
  }
  try {
    toSan(p, Move{4, 20, kNoPiece, kNoPiece, 0});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "cannot format an illegal move as SAN");
  }
}

TEST(ApplyMove, RefusalsInCheckOrder) {
  Position p = parseFen("r3k2r/4P3/8/8/8/8/8/R3K2R w KQkq - 0 1");
  struct Case {
    Move move;
    const char* fault;
  } cases[] = {
      {{4, 4, 0, 0, 0}, "move has invalid squares"},
      {{4, 64, 0, 0, 0}, "move has invalid squares"},
      {{20, 28, 0, 0, 0}, "move source does not contain the side-to-move piece"},
      {{60, 52, 0, 0, 0}, "move source does not contain the side-to-move piece"},
      {{0, 7, 0, 0, 0}, "move captures a friendly piece"},
      {{52, 60, kQueen, 0, 0}, "move cannot capture a king"},
      {{0, 8, kQueen, 0, 0}, "invalid promotion"},
      {{52, 59, kKing, 0, 0}, "invalid promotion"},
      {{52, 59, 0, 0, 0}, "pawn reaching the back rank must promote"},
      {{0, 16, 0, 0, kEnPassantFlag}, "invalid en-passant move"},
      {{52, 43, 0, 0, kEnPassantFlag}, "en-passant pawn is missing"},
      {{0, 2, 0, 0, kKingSideCastleFlag}, "only a king can castle"},
  };
  for (const Case& c : cases) {
    try {
      applyMove(p, c.move);
      ADD_FAILURE() << "accepted: " << c.fault;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.fault);
    }
  }
  Position noRook = parseFen("4k3/8/8/8/8/8/8/4K3 w K - 0 1");
  try {
    applyMove(noRook, Move{4, 6, 0, 0, kKingSideCastleFlag});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "castling rook is missing");
  }
}

TEST(ApplyMove, CastlingRightsClocksAndCounters) {
  Position p = parseFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 9");
  EXPECT_EQ(toFen(applyMove(p, uci(p, "a1a8"))), "R3k2r/8/8/8/8/8/8/4K2R b Kk - 0 9");
  EXPECT_EQ(toFen(applyMove(p, uci(p, "h1h8"))), "r3k2R/8/8/8/8/8/8/R3K3 b Qq - 0 9");
  EXPECT_EQ(toFen(applyMove(p, uci(p, "e1e2"))), "r3k2r/8/8/8/8/8/4K3/R6R b kq - 6 9");
  Position black = applyMove(p, uci(p, "a1a2"));
  EXPECT_EQ(toFen(applyMove(black, uci(black, "h8h7"))), "r3k3/7r/8/8/8/8/R7/4K2R w Kq - 7 10");
}

TEST(GameEnd, CheckmateAndStalemate) {
  Position mate = parseFen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
  EXPECT_TRUE(isCheckmate(mate));
  EXPECT_FALSE(isStalemate(mate));
  Position stale = parseFen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_TRUE(isStalemate(stale));
  EXPECT_FALSE(isCheckmate(stale));
  EXPECT_FALSE(isCheckmate(parseFen(kStartFen)));
  Position kingless;
  kingless.board[0] = Piece{kBlack, kKing};
  EXPECT_TRUE(isInCheck(kingless, kWhite)) << "a side without a king counts as in check";
  EXPECT_FALSE(isStalemate(kingless));
}

TEST(Attacks, GeometryWithBlockers) {
  Position p = parseFen("4k3/8/8/3p4/8/1B6/8/R3K3 w - - 0 1");
  EXPECT_TRUE(attacksSquare(p, 17, {kWhite, kBishop}, 35));   // b3 hits d5
  EXPECT_FALSE(attacksSquare(p, 17, {kWhite, kBishop}, 44));  // blocked behind d5
  EXPECT_TRUE(attacksSquare(p, 35, {kBlack, kPawn}, 26));      // d5 pawn hits c4
  EXPECT_FALSE(attacksSquare(p, 35, {kBlack, kPawn}, 27));     // never straight ahead
  EXPECT_FALSE(attacksSquare(p, 0, {kWhite, kNoPiece}, 1));
  EXPECT_FALSE(attacksSquare(p, 0, {kWhite, kRook}, 0));
  EXPECT_EQ(attackersOf(p, 3, kWhite), (std::vector<Square>{0, 4, 17}));
  EXPECT_TRUE(attackersOf(p, 64, kWhite).empty());
  EXPECT_FALSE(isSquareAttacked(p, 64, kWhite));
}

}  // namespace
}  // namespace tarn::chess
