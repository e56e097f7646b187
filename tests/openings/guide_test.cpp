/*
 * Exercises the opening book and the lookups built on it. `openingBook` yields curated lines first
 * and catalogue rows after them, and the weight value 10 is what tells the two apart throughout.
 * `lookupOpening` and `isBookMove` take a position rather than a move list, so transpositions
 * meet, castling rights count, the move counters do not, and an en-passant square counts only when
 * a capture there is legal. The family, plan-text and English-name helpers are checked against the
 * same curated lines. The last test runs the book generator program through `std::system` on files
 * written to a host folder and reads its log and output back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "openings/families.h"
#include "openings/guide.h"
#include "support/installed_engines.h"

namespace tarn::openings {
namespace {

// Replays UCI moves from the start position; each move must parse in the position it is played
// from, because the parsed move is dereferenced without a check.
chess::Position play(const std::vector<std::string>& moves) {
  chess::Position p = chess::parseFen(chess::kStartFen);
  for (const std::string& m : moves) p = chess::applyMove(p, *chess::parseUciMove(p, m));
  return p;
}

// Ten plies reaching the Najdorf; shared by the lookup test and the concurrent test so both reach
// the same position.
const std::vector<std::string> kNajdorf = {"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "c5d4", "f3d4", "g8f6", "b1c3", "a7a6"};

TEST(OpeningBook, HoldsTheCuratedRowsThenTheCatalogue) {
  auto book = openingBook();
  ASSERT_GT(book.size(), 3800u);
  // Expected contents of the first four book entries, compared field by field; `plies` is checked
  // against the move count and `namedFrom` against `namedFromPly`.
  struct Row {
    std::size_t index;
    const char* eco;
    const char* name;
    const char* variation;
    std::size_t plies;
    std::uint32_t namedFrom, weight;
  } rows[] = {{0, "B00", "킹스 폰 오프닝", "", 1, 1, 100},
              {1, "C20", "오픈 게임", "", 2, 2, 100},
              {2, "C60", "루이 로페즈", "", 5, 5, 110},
              {3, "C78", "루이 로페즈", "모피 디펜스 · 메인 라인", 17, 6, 120}};
  for (const Row& r : rows) {
    const OpeningLine& line = book[r.index];
    EXPECT_EQ(line.eco, r.eco);
    EXPECT_EQ(line.name, r.name);
    EXPECT_EQ(line.variation, r.variation);
    EXPECT_EQ(line.moves.size(), r.plies);
    EXPECT_EQ(line.namedFromPly, r.namedFrom);
    EXPECT_EQ(line.weight, r.weight);
  }
  // Splits the book by weight: a weight of 10 marks a catalogue row, whose every move must be a
  // sideline; every other line is counted as curated and must weigh 92 to 125 and carry a note on
  // each move.
  std::size_t curated = 0;
  for (const OpeningLine& line : book) {
    ASSERT_GE(line.moves.size(), 1u);
    ASSERT_LE(line.moves.size(), 20u);
    if (line.weight == 10) {
      for (const BookMove& m : line.moves) {
        ASSERT_EQ(m.kind, "sideline");
        // The note must name the row's own code in parentheses, e.g. "(E99)" for a row whose eco
        // is "E99".
        ASSERT_NE(m.note.find("(" + std::string(line.eco) + ")"), std::string_view::npos) << m.note;
      }
      continue;
    }
    ++curated;
    EXPECT_GE(line.weight, 92u);
    EXPECT_LE(line.weight, 125u);
    for (const BookMove& m : line.moves) EXPECT_FALSE(m.note.empty()) << line.name;
  }
  EXPECT_EQ(curated, 69u);
  // The catalogue ends the book, and its rows keep their English names.
  EXPECT_EQ(book.back().eco, "E99");
  EXPECT_EQ(book.back().name, "King's Indian Defense");
}

TEST(OpeningGuide, StartPositionIsTheChoiceStage) {
  // The empty move list is the start position, which is found but carries no code, name or
  // variation, only the choice list.
  const OpeningGuide guide = lookupOpening(play({}));
  ASSERT_TRUE(guide.found);
  EXPECT_EQ(guide.name, "Opening choice stage");
  EXPECT_EQ(guide.eco, "");
  EXPECT_EQ(guide.variation, "");
  ASSERT_FALSE(guide.choices.empty());
  EXPECT_EQ(guide.choices[0].move.uci, "e2e4");
  EXPECT_EQ(guide.choices[0].move.kind, "main");
  // Any listed choice is a book move, not only the first; a legal but unlisted king step is not.
  EXPECT_TRUE(isBookMove(play({}), "g1f3"));
  EXPECT_FALSE(isBookMove(play({}), "e1e2"));
  // Each choice has a matching entry in `bookMoves`, one to one.
  EXPECT_EQ(guide.bookMoves.size(), guide.choices.size());
}

TEST(OpeningGuide, NajdorfByAnyMoveOrder) {
  const OpeningGuide guide = lookupOpening(play(kNajdorf));
  ASSERT_TRUE(guide.found);
  EXPECT_EQ(guide.eco, "B90");
  EXPECT_EQ(guide.name, "시실리안 디펜스");
  EXPECT_EQ(guide.variation, "나이도프");
  EXPECT_LE(guide.related.size(), 4u);
  // The curated line continues past ply 10, so the move it plays next, c1e3, leads the choices.
  EXPECT_EQ(guide.choices[0].move.uci, "c1e3") << "the curated main move comes first";
  const OpeningLine& najdorf = *guide.choices[0].line;
  EXPECT_EQ(najdorf.moves.size(), 19u);
  // The name applies from ply 10, the ply at which `kNajdorf` ends.
  EXPECT_EQ(najdorf.namedFromPly, 10u);
  EXPECT_EQ(najdorf.weight, 125u);
  // Here …g8f6 comes before …c5d4, which reaches the same position by another order, so code,
  // variation and book moves must all match.
  const OpeningGuide transposed =
      lookupOpening(play({"e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "g8f6", "b1c3", "c5d4", "f3d4", "a7a6"}));
  EXPECT_EQ(transposed.eco, guide.eco);
  EXPECT_EQ(transposed.variation, guide.variation);
  EXPECT_EQ(transposed.bookMoves, guide.bookMoves);
}

TEST(OpeningGuide, CastlingRightsArePartOfThePosition) {
  chess::Position ruy = play({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"});
  EXPECT_TRUE(lookupOpening(ruy).found);
  // Keeping only black's rights makes the key differ from the book's, even though the pieces stand
  // the same.
  ruy.castling = chess::kBlackKingSide | chess::kBlackQueenSide;
  EXPECT_FALSE(lookupOpening(ruy).found);
  // Restores all four rights; the expected keys in the next test show 15 for "KQkq".
  ruy.castling = 15;
  ruy.halfmoveClock = 40;
  ruy.fullmoveNumber = 90;
  EXPECT_TRUE(lookupOpening(ruy).found) << "the counters do not count";
}

// The en-passant square is part of the key only where a pawn can legally
// take there.
TEST(OpeningGuide, EnPassantSquareCountsOnlyWhenTheCaptureIsLegal) {
  struct Case {
    const char* name;
    const char* fen;
    const char* key;
  } cases[] = {
      {"no pawn beside the double step", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR|b|15|-"},
      {"a pawn can take", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
       "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR|w|15|f6"},
      {"a black pawn can take", "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2",
       "rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR|b|15|d3"},
      {"the capture would expose the king", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", "8/8/8/K2pP2r/8/8/8/7k|w|0|-"},
      {"the capture would leave the king in check", "8/8/8/3pP3/8/8/8/k3K2r w - d6 0 1", "8/8/8/3pP3/8/8/8/k3K2r|w|0|-"},
  };
  // Each key reads placement|side|castling|en-passant, and a trailing "-" means the en-passant
  // square was left out. Clearing the square must change the key exactly when it counted. For
  // example, after 1.e4 the FEN holds e3, but no black pawn stands beside e4, so the key ends "-"
  // and stays the same after the reset.
  for (const Case& c : cases) {
    chess::Position position = chess::parseFen(c.fen);
    EXPECT_EQ(openingPositionKey(position), c.key) << c.name;
    const bool counts = std::string(c.key).back() != '-';
    position.enPassant.reset();
    EXPECT_EQ(openingPositionKey(position) == c.key, !counts) << c.name;
  }
  // The book position after 1.e4 must be found whether or not the FEN carries e3.
  chess::Position afterE4 = play({"e2e4"});
  ASSERT_TRUE(lookupOpening(afterE4).found);
  afterE4.enPassant.reset();
  EXPECT_TRUE(lookupOpening(afterE4).found) << "no pawn can take on e3";
}

TEST(OpeningGuide, TranspositionsThroughADoubleStepMeetInTheBook) {
  // `moves` ends on a double step whose en-passant square no pawn can take; `transposed` is the
  // book order. In the first case 1.c4 e6 2.d4 d5 sets d6, but no white pawn stands beside d5, so
  // the key equals the one reached by 1.d4 d5 2.c4 e6.
  struct Case {
    std::vector<std::string> moves, transposed;
    const char* eco;
  } cases[] = {
      {{"c2c4", "e7e6", "d2d4", "d7d5"}, {"d2d4", "d7d5", "c2c4", "e7e6"}, "D30"},
      {{"g1f3", "d7d5", "d2d4"}, {"d2d4", "d7d5", "g1f3"}, nullptr},
  };
  // A null `eco` skips the check on a fixed code; both orders must still agree on everything
  // returned.
  for (const Case& c : cases) {
    const OpeningGuide reached = lookupOpening(play(c.moves));
    const OpeningGuide book = lookupOpening(play(c.transposed));
    ASSERT_TRUE(book.found) << c.transposed.back();
    ASSERT_TRUE(reached.found) << c.moves.back();
    if (c.eco) {
      EXPECT_EQ(book.eco, c.eco);
    }
    EXPECT_EQ(reached.eco, book.eco);
    EXPECT_EQ(reached.name, book.name);
    EXPECT_EQ(reached.variation, book.variation);
    EXPECT_EQ(reached.bookMoves, book.bookMoves);
  }
}

// Four threads look up the same position at once, possibly as the first lookups in the process,
// and each must get B90. Each thread writes only its own slot of `ecos`, and `i` is captured by
// value.
TEST(OpeningGuide, ConcurrentFirstLookupsAgree) {
  std::vector<std::thread> threads;
  std::vector<std::string> ecos(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] { ecos[i] = lookupOpening(play(kNajdorf)).eco; });
  }
  for (auto& t : threads) t.join();
  for (const auto& eco : ecos) EXPECT_EQ(eco, "B90");
}

// A known name, Korean or English, decides the family; "Unknown" falls back to the code. A code
// not of the form capital A to E plus two digits, such as "e33", "F00" or "A1", gives 25.
TEST(OpeningFamilies, ByNameThenByEco) {
  struct Case {
    const char* name;
    const char* variation;
    const char* eco;
    int family;
  } cases[] = {
      {"시실리안 디펜스", "나이도프", "B90", 0}, {"루이 로페즈", "베를린 디펜스", "C67", 3},
      {"레티 오프닝", "", "A09", 6},           {"세미 슬라브 디펜스", "메란 바리에이션", "D45", 9},
      {"모던 베노니", "", "A70", 15},          {"런던 시스템", "", "D02", 19},
      {"Grob Opening", "", "A00", 20},         {"퀸스 갬빗 억셉티드", "", "D20", 21},
      {"Sicilian Defense", "Najdorf Variation", "B90", 0}, {"Unknown", "", "B05", 22},
      {"Unknown", "", "C50", 23},               {"Unknown", "", "A85", 7},
      {"Unknown", "", "E33", 12},               {"Unknown", "", "e33", 25},
      {"Unknown", "", "F00", 25},               {"Unknown", "", "A1", 25},
  };
  for (const Case& c : cases) EXPECT_EQ(openingFamily(c.name, c.variation, c.eco), c.family) << c.name << " " << c.eco;
  // Every family with a name test is reached by a curated line.
  std::set<int> reached;
  // Catalogue rows are left out, so only curated lines must cover families 0 to 19.
  for (const OpeningLine& line : openingBook()) {
    if (line.weight != 10) reached.insert(openingFamily(line.name, line.variation, line.eco));
  }
  for (int family = 0; family <= 19; ++family) EXPECT_TRUE(reached.count(family)) << family;
}

TEST(OpeningFamilies, PlanTextsNamesAndSentences) {
  // Every plan text of every family must be non-empty in both locales.
  for (int family = 0; family < kFamilyCount; ++family) {
    for (const char* locale : {"ko", "en"}) {
      for (const auto& text : familyPlanTexts(family, locale)) EXPECT_FALSE(text.empty()) << family << locale;
    }
  }
  EXPECT_EQ(familyPlanTexts(0, "en")[0],
            "An asymmetric answer to 1.e4 that creates an early imbalance in structure and activity.");
  // An unknown locale falls back to English, while "ko-KR" resolves to the Korean texts despite
  // its region suffix.
  EXPECT_EQ(familyPlanTexts(0, "de"), familyPlanTexts(0, "en"));
  EXPECT_NE(familyPlanTexts(0, "ko-KR"), familyPlanTexts(0, "en"));
  EXPECT_EQ(englishOpeningName("루이 로페즈"), "Ruy Lopez");
  EXPECT_EQ(englishOpeningName("모피 디펜스 · 메인 라인"), "Morphy Defense · Main Line");
  // A name already in English comes back unchanged.
  EXPECT_EQ(englishOpeningName("Grob Opening"), "Grob Opening");
  // Every curated name and variation has an English name.
  for (const OpeningLine& line : openingBook()) {
    // A curated name or variation that came back unchanged would have no English form, so
    // inequality is the test.
    if (line.weight == 10) continue;
    EXPECT_NE(englishOpeningName(line.name), line.name);
    if (!line.variation.empty()) {
      EXPECT_NE(englishOpeningName(line.variation), line.variation);
    }
  }
  EXPECT_EQ(theoryMoveSentence("en-GB"), "This is a main theory move that continues the current opening structure.");
  EXPECT_EQ(theoryMoveSentence("zh-HK"), "這是延續目前開局結構的主要理論著法。") << "the Traditional column, as the labels";
  EXPECT_EQ(theoryMoveSentence("ko"), "현재 오프닝 구조를 이어 가는 대표 이론 수입니다.");
  EXPECT_EQ(openingChoiceRoleName(openingChoiceRole("main")), "opening-main");
  EXPECT_EQ(openingChoiceRoleName(openingChoiceRole("alternative")), "opening-alternative");
  EXPECT_EQ(openingChoiceRoleName(openingChoiceRole("sideline")), "opening-sideline");
  EXPECT_EQ(openingChoiceRoleName(openingChoiceRole("recovery")), "opening-recovery");
  // An unrecognised role maps to the main role's name.
  EXPECT_EQ(openingChoiceRoleName(openingChoiceRole("other")), "opening-main");
}

TEST(OpeningBookGenerator, ReportsAnIllegalMoveAndKeepsTheLineUpToIt) {
  // Writes a one-line curated file and a one-row catalogue, then runs the generator with the
  // curated file, the output path and the catalogue, sending stderr to the log.
  testing_support::HostFolder folder("book");
  const std::string curated = folder.write("curated.txt", "@ B00 | 테스트 |  | 1 | 100\ne4 = 하나\n");
  // In the row's third ply, Ke3, the king on e1 cannot reach e3, so the generator must report it
  // and keep only e4 e5.
  const std::string eco = folder.write("x.tsv", "eco\tname\tpgn\nA00\tBroken: Line\t1. e4 e5 2. Ke3 Nc6\n");
  const std::string out = (folder.path() / "book.cpp").string();
  const std::string log = (folder.path() / "log.txt").string();
  const std::string command = std::string(TARN_BOOK_GENERATOR_PATH) + " " + curated + " " + out + " " + eco + " 2>" + log;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream logIn(log), outIn(out);
  const std::string logText((std::istreambuf_iterator<char>(logIn)), {});
  const std::string source((std::istreambuf_iterator<char>(outIn)), {});
  EXPECT_NE(logText.find("illegal move Ke3 at ply 3"), std::string::npos) << logText;
  // The kept row splits "Broken: Line" at the colon into name and variation, takes catalogue
  // weight 10 and points at two moves.
  EXPECT_NE(source.find("\"A00\"sv, \"Broken\"sv, \"Line\"sv, 4, 10, {kMoves + 1, 2}"), std::string::npos) << source;
  // Our own lines must be right: a bad curated move stops the build.
  folder.write("curated.txt", "@ B00 | 테스트 |  | 1 | 100\ne5 = 둘\n");
  // Unlike a catalogue row, a curated line with an illegal move, e5 as white's first move, must
  // make the generator exit with failure.
  EXPECT_NE(std::system(command.c_str()), 0);
  folder.write("curated.txt", "@ B00 | 테스트 |  | 1 | 100\ne4\n");
  EXPECT_NE(std::system(command.c_str()), 0) << "a move without a note";
}

}  // namespace
}  // namespace tarn::openings
