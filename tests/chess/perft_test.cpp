// Move generation proved by path counts: the published counts of the standard
// test positions, Debian's Stockfish in the same run, and the literal
// make-and-test generator on random boards.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "chess/perft.h"
#include "platform/child_process.h"
#include "support/installed_engines.h"

namespace tarn::chess {
namespace {

struct PerftCase {
  const char* name;
  const char* fen;
  int depth;
  std::uint64_t nodes;
};

const PerftCase kPublished[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 5, 4865609},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4, 4085603},
    {"position3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6, 11030083},
    {"position4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"position4mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4, 422333},
    {"position5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    {"position6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4, 3894594},
};

void PrintTo(const PerftCase& c, std::ostream* os) { *os << c.name; }

class PublishedPerft : public testing::TestWithParam<PerftCase> {};

TEST_P(PublishedPerft, MatchesThePublishedCount) {
  EXPECT_EQ(perft(parseFen(GetParam().fen), GetParam().depth), GetParam().nodes);
}

INSTANTIATE_TEST_SUITE_P(Positions, PublishedPerft, testing::ValuesIn(kPublished),
                         [](const auto& param) { return std::string(param.param.name); });

using testing_support::stockfishPath;

// Stockfish's divide: root move -> count, and the total.
std::map<std::string, std::uint64_t> stockfishDivide(const std::string& fen, int depth, std::uint64_t& total) {
  platform::ChildProcess engine(platform::ChildOptions{stockfishPath(), {}, "", false});
  engine.writeAll("uci\nposition fen " + fen + "\ngo perft " + std::to_string(depth) + "\n");
  std::string out;
  while (out.find("Nodes searched") == std::string::npos || out.find('\n', out.find("Nodes searched")) == std::string::npos) {
    if (engine.read(out, 60000) != platform::ChildProcess::ReadStatus::Data) break;
  }
  engine.writeAll("quit\n");
  std::map<std::string, std::uint64_t> divide;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    auto colon = line.find(": ");
    if (line.rfind("Nodes searched: ", 0) == 0) {
      total = std::stoull(line.substr(16));
    } else if (colon != std::string::npos && (colon == 4 || colon == 5) && line.find(' ') == colon + 1) {
      divide[line.substr(0, colon)] = std::stoull(line.substr(colon + 2));
    }
  }
  return divide;
}

TEST(StockfishPerft, EveryRootMoveCountAgrees) {
  TARN_REQUIRE_STOCKFISH();
  const std::pair<const char*, int> positions[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},  // castling, pins, promotions
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5},                           // en passant along a pin
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 4},        // en passant on the board
      {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 4},                              // promotions with captures
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 4},                                 // castling both ways
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", 5},                                    // en passant out of check
      {"4k3/8/8/8/1b6/8/3P4/4K2R w K - 0 1", 4},                                   // pinned pawn, castling
      {"3k4/3q4/8/8/8/8/3R4/3K4 w - - 0 1", 4},                                    // pinned rook on a file
  };
  for (const auto& [fen, depth] : positions) {
    std::uint64_t stockfishTotal = 0;
    auto expected = stockfishDivide(fen, depth, stockfishTotal);
    Position p = parseFen(fen);
    std::map<std::string, std::uint64_t> ours;
    std::uint64_t total = 0;
    for (const Move& m : legalMoves(p)) {
      ours[moveToUci(m)] = perft(applyMove(p, m), depth - 1);
      total += ours[moveToUci(m)];
    }
    EXPECT_EQ(ours, expected) << fen;
    EXPECT_EQ(total, stockfishTotal) << fen;
    EXPECT_GT(stockfishTotal, 0u) << fen;
  }
}

// Random boards: one king a side (the fast path) with pieces anywhere, pawns
// on back ranks, castling rights and en-passant targets that need not fit.
Position randomBoard(std::mt19937_64& rng, bool oddValues) {
  Position p;
  std::uniform_int_distribution<int> square(0, 63), count(0, 14), type(1, 5), coin(0, 1);
  auto place = [&](Piece piece) {
    for (;;) {
      Square s = static_cast<Square>(square(rng));
      if (!p.board[s]) {
        p.board[s] = piece;
        return;
      }
    }
  };
  // Kings often on their home squares so that castling comes up.
  if (coin(rng)) p.board[4] = Piece{kWhite, kKing}; else place({kWhite, kKing});
  if (coin(rng)) p.board[60] = Piece{kBlack, kKing}; else place({kBlack, kKing});
  for (Square corner : {0u, 7u, 56u, 63u}) {
    if (coin(rng) && !p.board[corner]) p.board[corner] = Piece{corner < 8 ? kWhite : kBlack, kRook};
  }
  for (int i = count(rng); i > 0; --i) {
    place(Piece{static_cast<Color>(coin(rng)), static_cast<PieceType>(type(rng))});
  }
  if (oddValues) {
    std::uniform_int_distribution<int> odd(0, 3);
    switch (odd(rng)) {
      case 0: place(Piece{2, kQueen}); break;           // a colour that is neither side
      case 1: place(Piece{kWhite, kNoPiece}); break;   // an empty piece value
      case 2: place(Piece{kBlack, 9}); break;          // no such piece type
      default: place(Piece{static_cast<Color>(coin(rng)), kKing}); break;  // a second king
    }
  }
  p.sideToMove = static_cast<Color>(coin(rng));
  p.castling = static_cast<CastlingRights>(std::uniform_int_distribution<int>(0, 15)(rng));
  if (coin(rng)) {
    // A target on the usual rank, sometimes with the double-stepped pawn placed.
    Square target = makeSquare(static_cast<std::uint32_t>(square(rng) % 8), p.sideToMove == kWhite ? 5 : 2);
    p.enPassant = target;
    Square pawn = p.sideToMove == kWhite ? target - 8 : target + 8;
    if (coin(rng)) p.board[pawn] = Piece{opposite(p.sideToMove), kPawn};
    Square capturer = fileOf(pawn) > 0 ? pawn - 1 : pawn + 1;
    if (coin(rng)) p.board[capturer] = Piece{p.sideToMove, kPawn};
  }
  return p;
}

std::string describe(const Position& p) {
  std::string d;
  for (Square s = 0; s < 64; ++s) {
    if (p.board[s]) d += squareName(s) + ":" + std::to_string(p.board[s]->color) + std::to_string(p.board[s]->type) + " ";
  }
  return d + "side " + std::to_string(p.sideToMove) + " castling " + std::to_string(p.castling) + " ep " +
         (p.enPassant ? squareName(*p.enPassant) : "-");
}

bool sameMoves(const MoveList& a, const MoveList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i].sameAs(b[i]) || a[i].flags != b[i].flags || a[i].captured != b[i].captured) return false;
  }
  return true;
}

TEST(LegalMovesEquivalence, FastGeneratorEqualsMakeAndTestOnRandomBoards) {
  std::mt19937_64 rng(20261212);
  for (int i = 0; i < 20000; ++i) {
    Position p = randomBoard(rng, i % 10 == 9);
    MoveList fast = legalMoves(p);
    MoveList slow = reference::legalMoves(p);
    ASSERT_TRUE(sameMoves(fast, slow)) << describe(p) << "\nfast " << fast.size() << " slow " << slow.size();
  }
}

TEST(LegalMovesEquivalence, FastGeneratorEqualsMakeAndTestAlongRandomGames) {
  std::mt19937_64 rng(7);
  for (const PerftCase& start : kPublished) {
    for (int game = 0; game < 40; ++game) {
      Position p = parseFen(start.fen);
      for (int ply = 0; ply < 120; ++ply) {
        MoveList fast = legalMoves(p);
        ASSERT_TRUE(sameMoves(fast, reference::legalMoves(p))) << toFen(p);
        if (fast.empty()) break;
        p = applyMove(p, fast[std::uniform_int_distribution<std::size_t>(0, fast.size() - 1)(rng)]);
      }
    }
  }
}

TEST(LegalMovesEquivalence, CrowdedBoardFitsTheMoveList) {
  // Twenty-seven queens: far beyond any game, still within the list.
  Position p;
  p.board[0] = Piece{kWhite, kKing};
  p.board[63] = Piece{kBlack, kKing};
  for (Square s = 9; s < 62; s += 2) p.board[s] = Piece{kWhite, kQueen};
  p.board[8] = Piece{kWhite, kPawn};
  MoveList moves = legalMoves(p);
  EXPECT_GT(moves.size(), 100u);
  EXPECT_LE(moves.size(), MoveList::kCapacity);
  EXPECT_TRUE(sameMoves(moves, reference::legalMoves(p)));
  EXPECT_EQ(pseudoLegalMoves(p).size(), moves.size());
}

}  // namespace
}  // namespace tarn::chess
