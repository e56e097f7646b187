#include <gtest/gtest.h>

#include "chess/fen.h"

namespace tarn::chess {
namespace {

std::string fenFault(const std::string& fen) {
  try {
    parseFen(fen);
  } catch (const Error& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(Fen, StartPositionRoundTrips) {
  Position p = parseFen(kStartFen);
  EXPECT_EQ(toFen(p), kStartFen);
  EXPECT_EQ(p.board[4], (Piece{kWhite, kKing}));
  EXPECT_EQ(p.board[59], (Piece{kBlack, kQueen}));
  EXPECT_EQ(p.castling, 15);
}

TEST(Fen, CastlingLettersAreWrittenInCanonicalOrder) {
  EXPECT_EQ(toFen(parseFen("r3k2r/8/8/8/8/8/8/R3K2R w QkKq - 0 1")), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_EQ(toFen(parseFen("r3k2r/8/8/8/8/8/8/R3K2R b q - 12 40")), "r3k2r/8/8/8/8/8/8/R3K2R b q - 12 40");
}

struct FaultCase {
  const char* fen;
  const char* fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fen; }

class FenFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FenFaultTest, RefusesWithTheFirstFixedMessage) {
  EXPECT_EQ(fenFault(GetParam().fen), GetParam().fault) << GetParam().fen;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FenFaultTest,
    testing::Values(
        FaultCase{"8/8/8/8/8/8/8/K6k w - - 0", "FEN must have six fields"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - - 0 1 x", "FEN must have six fields"},
        FaultCase{"8/8/8/8/8/8/8/K6k w  - - 0 1", "FEN must have six fields"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - - 0 1 ", "FEN must have six fields"},
        FaultCase{" 8/8/8/8/8/8/8/K6k w - - 0 1", "FEN must have six fields"},
        FaultCase{"8/8/8/8/8/8/8/K6k\tw - - 0 1", "FEN must have six fields"},
        FaultCase{"44/8/8/8/8/8/8/K6k w - - 0 1", "adjacent FEN empty-square digits"},
        FaultCase{"9/8/8/8/8/8/8/K6k w - - 0 1", "invalid FEN piece placement"},
        FaultCase{"0/8/8/8/8/8/8/K6k w - - 0 1", "invalid FEN piece placement"},
        FaultCase{"5p3/8/8/8/8/8/8/K6k w - - 0 1", "FEN rank exceeds eight squares"},
        FaultCase{"8/8/8/8/8/8/8/8/K6k w - - 0 1", "invalid FEN board ranks"},
        FaultCase{"7/8/8/8/8/8/8/K6k w - - 0 1", "invalid FEN board ranks"},
        FaultCase{"8/8/8/8/8/8/K6k w - - 0 1", "FEN board must contain eight complete ranks"},
        FaultCase{"8/8/8/8/8/8/8/K6 w - - 0 1", "FEN board must contain eight complete ranks"},
        FaultCase{"8/8/8/8/8/8/8/K6kk w - - 0 1", "invalid FEN piece placement"},
        FaultCase{"8/8/8/8/8/8/8/K6x w - - 0 1", "invalid FEN piece placement"},
        FaultCase{"8/8/8/8/8/8/8/K6k W - - 0 1", "invalid FEN side to move"},
        FaultCase{"8/8/8/8/8/8/8/K6k w KK - 0 1", "duplicate FEN castling right"},
        FaultCase{"8/8/8/8/8/8/8/K6k w K- - 0 1", "invalid FEN castling rights"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - e9 0 1", "invalid FEN en-passant target"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - E6 0 1", "invalid FEN en-passant target"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - - 00 1", "invalid halfmove clock"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - - 01 1", "invalid halfmove clock"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - - -1 1", "invalid halfmove clock"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - - 4294967296 1", "invalid halfmove clock"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - - 0 0", "invalid fullmove number"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - - 0 +1", "invalid fullmove number"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - e3 0 1", "en-passant target rank does not match side to move"},
        FaultCase{"8/8/8/8/8/8/8/K6k w - e6 0 1", "en-passant target has no matching double-pushed pawn"},
        FaultCase{"8/8/4p3/4p3/8/8/8/K6k w - e6 0 1", "en-passant target must be empty"},
        FaultCase{"8/8/8/4P3/8/8/8/K6k w - e6 0 1", "en-passant target has no matching double-pushed pawn"},
        FaultCase{"8/8/8/8/8/8/8/KK5k w - - 0 1", "position must contain exactly one king of each color"},
        FaultCase{"8/8/8/8/8/8/8/7k w - - 0 1", "position must contain exactly one king of each color"},
        FaultCase{"7P/8/8/8/8/8/8/8 w - - 0 1", "pawn cannot occupy the first or eighth rank"},
        FaultCase{"8/8/8/8/8/8/8/p6k w - - 0 1", "pawn cannot occupy the first or eighth rank"}));

TEST(Fen, AcceptedEdgeValues) {
  EXPECT_EQ(parseFen("8/8/8/8/8/8/8/K6k w - - 0 4294967295").fullmoveNumber, 4294967295u);
  EXPECT_EQ(parseFen("8/8/8/8/8/8/8/K6k b - - 4294967295 1").halfmoveClock, 4294967295u);
  // The side not to move may stand in check.
  EXPECT_NO_THROW(parseFen("k7/8/8/8/8/8/8/R6K w - - 0 1"));
  Position ep = parseFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  ASSERT_TRUE(ep.enPassant);
  EXPECT_EQ(*ep.enPassant, 20u);
}

TEST(Position, ValidationOrderAndMessages) {
  auto fault = [](const Position& p) {
    try {
      validatePosition(p);
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("(valid)");
  };
  Position p = parseFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(fault(p), "(valid)");
  Position q = p;
  q.castling = 16;
  q.fullmoveNumber = 0;
  EXPECT_EQ(fault(q), "unknown castling-right bits");
  q.castling = 0;
  EXPECT_EQ(fault(q), "fullmove number must be positive");
  q = p;
  q.board[10] = Piece{kWhite, kNoPiece};
  q.board[63] = Piece{kWhite, kPawn};
  EXPECT_EQ(fault(q), "board contains an empty piece value");
  q.board[10].reset();
  q.board[4].reset();
  EXPECT_EQ(fault(q), "pawn cannot occupy the first or eighth rank") << "pawn rule comes before the king count";
  q = p;
  q.board[20] = Piece{kBlack, 9};
  EXPECT_EQ(fault(q), "board contains an unknown piece value");
  q = p;
  q.board[20] = Piece{7, kKing};  // any colour byte but 0 counts as black
  EXPECT_EQ(fault(q), "position must contain exactly one king of each color");
  q = p;
  q.enPassant = 64;
  EXPECT_EQ(fault(q), "invalid en-passant square");
  EXPECT_THROW(toFen(q), Error);
}

TEST(Position, SquareNames) {
  EXPECT_EQ(squareName(0), "a1");
  EXPECT_EQ(squareName(28), "e4");
  EXPECT_EQ(squareName(63), "h8");
  EXPECT_THROW(squareName(64), Error);
  EXPECT_EQ(parseSquareName("e4"), 28u);
  for (const char* bad : {"", "e", "E4", "i1", "a0", "a9", "e44"}) EXPECT_FALSE(parseSquareName(bad)) << bad;
  Position p = parseFen(kStartFen);
  EXPECT_THROW(pieceAt(p, 64), Error);
  EXPECT_EQ(findKing(p, kBlack), 60u);
}

TEST(Position, FromObservedPieces) {
  std::vector<ObservedPiece> pieces = {{4, {kWhite, kKing}}, {60, {kBlack, kKing}}, {12, {kWhite, kPawn}}};
  Position p = positionFromPieces(pieces, kBlack, std::nullopt);
  EXPECT_EQ(toFen(p), "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
  auto fault = [](std::vector<ObservedPiece> list) {
    try {
      positionFromPieces(list, kWhite, std::nullopt);
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("(valid)");
  };
  EXPECT_EQ(fault({{4, {kWhite, kKing}}, {4, {kBlack, kKing}}}), "multiple observations occupy one square");
  EXPECT_EQ(fault({{4, {kWhite, kKing}}, {64, {kBlack, kKing}}}), "observation has invalid square");
  EXPECT_EQ(fault({}), "position must contain exactly one king of each color");
}

}  // namespace
}  // namespace tarn::chess
