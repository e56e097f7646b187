/*
 * Checks the UCI text helpers in both directions: parsing the option, info and bestmove lines an
 * engine prints, and building the position and go commands sent to it. Each test pairs accepted
 * lines and their parsed fields with lines that must be rejected. The option test also parses
 * every declaration in a recorded Lc0 option list.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/uci_text.h"

namespace tarn {
namespace {

TEST(UciText, OptionDeclarations) {
  auto spin = parseOptionLine("option name Threads type spin default 0 min 0 max 128");
  ASSERT_TRUE(spin);
  EXPECT_EQ(spin->name, "Threads");
  EXPECT_EQ(spin->type, "spin");
  EXPECT_EQ(spin->min, 0);
  EXPECT_EQ(spin->max, 128);
  // The name runs up to the "type" keyword, so it may hold spaces; "COMBO" comes back lowercased,
  // and the vars keep their order.
  auto combo = parseOptionLine("option name Score Type type COMBO default WDL_mu var centipawn var WDL_mu");
  ASSERT_TRUE(combo);
  EXPECT_EQ(combo->name, "Score Type");
  EXPECT_EQ(combo->type, "combo");
  EXPECT_EQ(combo->vars, (std::vector<std::string>{"centipawn", "WDL_mu"}));
  EXPECT_TRUE(parseOptionLine("option name ClearTree type button"));
  // Rejected here: min above max, an unknown type, an empty name, a non-numeric bound, a
  // 129-character name and an oversized string default.
  EXPECT_FALSE(parseOptionLine("option name X type spin min 5 max 4"));
  EXPECT_FALSE(parseOptionLine("option name X type slider"));
  EXPECT_FALSE(parseOptionLine("option name type spin"));
  EXPECT_FALSE(parseOptionLine("option name X type spin min five"));
  EXPECT_FALSE(parseOptionLine("option name " + std::string(129, 'n') + " type check"));
  EXPECT_FALSE(parseOptionLine("option name X type string " + std::string(4096, ' ')));

  // Every declaration of the real Lc0 is understood.
  std::ifstream in(std::string(TARN_TEST_DATA_DIR) + "/engine-transcripts/lc0-uci-options.txt");
  int declared = 0, parsed = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("option ", 0) != 0) continue;
    ++declared;
    parsed += parseOptionLine(line).has_value();
  }
  // Without this bound, a missing file would give 0 declared and 0 parsed and pass the equality
  // below.
  EXPECT_GT(declared, 80);
  EXPECT_EQ(parsed, declared);
}

TEST(UciText, InfoLines) {
  auto line = parseInfoLine(
      "info depth 4 seldepth 9 time 181 nodes 79 score cp 53 wdl 488 51 461 nps 751 tbhits 0 multipv 1 "
      "pv e2e4 c7c5 g1f3 d7d6");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->depth, 4);
  EXPECT_EQ(line->seldepth, 9);
  EXPECT_EQ(line->timeMs, 181);
  EXPECT_EQ(line->nodes, 79);
  EXPECT_EQ(line->score, (Score{ScoreKind::kCp, 53, ScoreBound::kExact}));
  EXPECT_EQ(line->wdl, (Wdl{488, 51, 461}));
  EXPECT_EQ(line->nps, 751);
  EXPECT_EQ(line->multipv, 1);
  EXPECT_EQ(line->pv, (std::vector<std::string>{"e2e4", "c7c5", "g1f3", "d7d6"}));

  // Bad fields are cleared rather than failing the line: negative nodes and time become 0, and
  // hashfull 1001 is dropped. The pv ends at the first non-move token "x", so "a1" is lost too.
  auto mate = parseInfoLine("info depth 12 score mate -3 upperbound nodes -5 time -1 hashfull 1001 pv h7h8q x a1");
  ASSERT_TRUE(mate);
  EXPECT_EQ(mate->score, (Score{ScoreKind::kMate, -3, ScoreBound::kUpper}));
  EXPECT_EQ(mate->nodes, 0);
  EXPECT_EQ(mate->timeMs, 0);
  EXPECT_FALSE(mate->hashfull);
  EXPECT_EQ(mate->pv, std::vector<std::string>{"h7h8q"});
  EXPECT_EQ(parseInfoLine("info depth 3 score cp 5 lowerbound pv e2e4")->score.bound, ScoreBound::kLower);

  // Unlike the fields above, an out-of-range depth or multipv rejects the whole line.
  EXPECT_FALSE(parseInfoLine("info depth 129 score cp 1 pv e2e4")) << "depth above 128";
  EXPECT_FALSE(parseInfoLine("info depth 3 multipv 33 score cp 1 pv e2e4"));
  EXPECT_FALSE(parseInfoLine("info depth 3 score cp 1")) << "no principal variation";
  EXPECT_FALSE(parseInfoLine("info depth 3 pv e2e4")) << "no score";
  EXPECT_FALSE(parseInfoLine("info string score cp 5 pv e2e4"));
  EXPECT_FALSE(parseInfoLine("bestmove e2e4"));
  // 500 + 500 + 1 = 1001, so only the wdl is dropped and the line is kept.
  EXPECT_FALSE(parseInfoLine("info depth 3 score cp 1 wdl 500 500 1 pv e2e4")->wdl) << "must sum to 1000";
  std::string longPv = "info depth 3 score cp 1 pv";
  for (int i = 0; i < 70; ++i) longPv += " e2e4";
  // Seventy moves are cut to the first 64.
  EXPECT_EQ(parseInfoLine(longPv)->pv.size(), 64u);
}

TEST(UciText, BestMoveLines) {
  auto plain = parseBestmoveLine("bestmove e2e4 ponder c7c5");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->move, "e2e4");
  EXPECT_EQ(plain->ponder, "c7c5");
  // "(none)" and "0000" still parse, but with no move.
  auto none = parseBestmoveLine("bestmove (none)");
  ASSERT_TRUE(none) << "still ends the search";
  EXPECT_FALSE(none->move);
  EXPECT_FALSE(parseBestmoveLine("bestmove 0000")->move);
  // A token after the ponder move drops the ponder but keeps the best move.
  EXPECT_FALSE(parseBestmoveLine("bestmove e2e4 ponder c7c5 extra")->ponder);
  EXPECT_FALSE(parseBestmoveLine("bestmove"));
  EXPECT_FALSE(parseBestmoveLine("info bestmove e2e4"));
}

TEST(UciText, PositionAndGoCommands) {
  EXPECT_EQ(buildPositionCommand("8/8/8/8/8/8/8/K6k w - - 0 1", "", {}), "position fen 8/8/8/8/8/8/8/K6k w - - 0 1");
  // A non-empty second argument replaces the first FEN, and the moves are appended after "moves".
  EXPECT_EQ(buildPositionCommand("ignored", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"e2e4", "e7e8q"}),
            "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4 e7e8q");
  // A newline in the FEN or in a move, an empty FEN, or a promotion to a king gives no command.
  EXPECT_FALSE(buildPositionCommand("8/8 w\n", "", {}));
  EXPECT_FALSE(buildPositionCommand("", "", {}));
  EXPECT_FALSE(buildPositionCommand("x", "root", {"e2e4", "e7e8k"}));
  EXPECT_FALSE(buildPositionCommand("x", "root", {"e2e4\nquit"}));
  // A movetime or node count of zero is left out.
  EXPECT_EQ(buildGoCommand(18, 0, 0, {}), "go depth 18");
  EXPECT_EQ(buildGoCommand(18, 500, 0, {"e2e4", "d2d4"}), "go depth 18 movetime 500 searchmoves e2e4 d2d4");
  // A node limit replaces both depth and movetime.
  EXPECT_EQ(buildGoCommand(18, 500, 128, {}), "go nodes 128");
}

}  // namespace
}  // namespace tarn
