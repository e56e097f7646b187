/*
 * Exercises the checks that decide whether an engine search can be graded at all. It covers
 * isAnalysisComplete over a table of fixture searches, pvRepeatsPosition over hand-built move
 * lists, sameEngineIdentity and networkName on engine outputs, and sameSearchSettings on request
 * fields. Each completeness row starts from one of two complete fixture searches on the same
 * position and changes a single request or output field, so a row that flips to false isolates the
 * rule it breaks. The settings test works the same way, copying one base request and editing one
 * field per row.
 */
#include <gtest/gtest.h>

#include <functional>

#include "grading/analysis_checks.h"
#include "grading_fixtures.h"

namespace tarn {
namespace {

using testing_grading::LineSpec;
using testing_grading::lc0Search;
using testing_grading::Search;
using testing_grading::stockfishSearch;
using testing_grading::wdl;

// White king, rook and pawn against a lone king, with White keeping queenside castling; every
// search in this file is built on it.
constexpr const char* kFen = "4k3/8/8/8/8/8/4P3/R3K3 w Q - 0 1";

// Stockfish baseline that the Stockfish-side rows mutate; the first table row checks that, as
// built, it grades complete.
Search completeStockfish() { return stockfishSearch(kFen, {LineSpec{{"a1a7", "e8f8"}, "cp", 300}}); }
// Lc0 baseline with a WDL triple, depth 6 and 400 nodes on the line; the Lc0 rows push these just
// past their thresholds (63 nodes, depth 7).
Search completeLc0() {
  return lc0Search(kFen, {LineSpec{{"a1a7", "e8f8"}, "cp", 300, wdl(700, 250, 50), 6, 400}});
}

// One table row: a label for gtest output, a factory so each row builds its own Search to mutate,
// and the expected completeness.
struct CompletenessCase {
  const char* name;
  std::function<Search()> make;
  bool complete;
};

// Lets gtest name the failing row instead of printing the struct's raw bytes.
void PrintTo(const CompletenessCase& c, std::ostream* os) { *os << c.name; }

class Completeness : public testing::TestWithParam<CompletenessCase> {};

TEST_P(Completeness, FollowsTheProvidersRules) {
  // make() runs per test, so no row sees another row's mutation.
  const Search s = GetParam().make();
  EXPECT_EQ(isAnalysisComplete(s.request, s.output), GetParam().complete);
}

// Rows pin the provider rules. Stockfish and the cloud id must reach the requested depth, and a
// move time caps that need at ten. A node limit fails Stockfish, while Lc0 needs a limit and a
// top-line node count of at least 64 plus a calibrated WDL. Lc0 without a limit falls back to the
// depth rule unless a move time is set. Maia is never complete.
INSTANTIATE_TEST_SUITE_P(
    Cases, Completeness,
    testing::Values(
        CompletenessCase{"StockfishAtTheRequestedDepth", completeStockfish, true},
        CompletenessCase{"CloudAtTheRequestedDepth",
                         [] {
                           Search s = completeStockfish();
                           // Only the id changes, so the cloud provider is held to the same depth
                           // rule as Stockfish.
                           s.output.engine.id = "lichess-cloud";
                           return s;
                         },
                         true},
        CompletenessCase{"StockfishOneShort",
                         [] {
                           Search s = completeStockfish();
                           // Asking for one ply more than the fixture line reached flips the
                           // verdict, so the requested depth is a floor the line must meet.
                           s.request.depth = 21;
                           return s;
                         },
                         false},
        CompletenessCase{"StockfishOutputDepthShortOfTheLine",
                         [] {
                           Search s = completeStockfish();
                           // The request is untouched; lowering only the reported output depth is
                           // enough to fail.
                           s.output.depth = 19;
                           return s;
                         },
                         false},
        CompletenessCase{"MoveTimeCapsTheDepthAtTen",
                         [] {
                           // Depth 30 alone would fail a depth-10 line; with moveTimeMs set, the
                           // requirement drops to 10, which this line meets exactly.
                           Search s = stockfishSearch(kFen, {LineSpec{{"a1a7"}, "cp", 300, {}, 10}});
                           s.request.depth = 30;
                           s.request.moveTimeMs = 500;
                           return s;
                         },
                         true},
        CompletenessCase{"MoveTimeStillNeedsTen",
                         [] {
                           // Same setup one ply short: the cap lowers the requirement to ten, not
                           // below it.
                           Search s = stockfishSearch(kFen, {LineSpec{{"a1a7"}, "cp", 300, {}, 9}});
                           s.request.depth = 30;
                           s.request.moveTimeMs = 500;
                           return s;
                         },
                         false},
        CompletenessCase{"StockfishWithANodeLimit",
                         [] {
                           Search s = completeStockfish();
                           // Any nonzero node limit makes a Stockfish search incomplete even at
                           // full depth.
                           s.output.nodeLimit = 1000;
                           return s;
                         },
                         false},
        CompletenessCase{"BestMoveMissing",
                         [] {
                           Search s = completeStockfish();
                           // Completeness needs a reported best move; an empty one fails.
                           s.output.bestMove.reset();
                           return s;
                         },
                         false},
        CompletenessCase{"BestMoveNotLeadingTheLine",
                         [] {
                           Search s = completeStockfish();
                           // The best move must match the first PV move (a1a7); a legal but
                           // different move fails.
                           s.output.bestMove = "e2e4";
                           return s;
                         },
                         false},
        CompletenessCase{"LowerBound",
                         [] {
                           Search s = completeStockfish();
                           // A lower-bound score is not exact, so the search does not count as
                           // complete.
                           s.output.lines[0].score.bound = ScoreBound::kLower;
                           return s;
                         },
                         false},
        CompletenessCase{"Lc0WithNodeLimit", completeLc0, true},
        CompletenessCase{"Lc0NodeLimitBelow64",
                         [] {
                           Search s = completeLc0();
                           // 63 is one below the accepted limit, so 64 is the smallest Lc0 node
                           // limit that passes.
                           s.output.nodeLimit = 63;
                           return s;
                         },
                         false},
        CompletenessCase{"Lc0TopLineBelow64Nodes",
                         [] {
                           Search s = completeLc0();
                           // The same 64 threshold applies to the top line's own node count,
                           // separately from the search limit.
                           s.output.lines[0].nodes = 63;
                           return s;
                         },
                         false},
        CompletenessCase{"Lc0WithoutWdl",
                         [] {
                           Search s = completeLc0();
                           // Lc0 needs a WDL on the top line, and the next row shows the output
                           // must also be flagged as WDL-calibrated.
                           s.output.lines[0].wdl.reset();
                           return s;
                         },
                         false},
        CompletenessCase{"Lc0Uncalibrated",
                         [] {
                           Search s = completeLc0();
                           s.output.wdlCalibrated = false;
                           return s;
                         },
                         false},
        CompletenessCase{"Lc0UnlimitedReachingTheDepth",
                         [] {
                           Search s = completeLc0();
                           // With no node limit, Lc0 is judged by depth like Stockfish: the line's
                           // depth 6 meets a request of 6, but the next row's 7 fails.
                           s.output.nodeLimit = 0;
                           s.request.depth = 6;
                           return s;
                         },
                         true},
        CompletenessCase{"Lc0UnlimitedShortOfTheDepth",
                         [] {
                           Search s = completeLc0();
                           s.output.nodeLimit = 0;
                           s.request.depth = 7;
                           return s;
                         },
                         false},
        CompletenessCase{"Lc0UnlimitedWithMoveTime",
                         [] {
                           Search s = completeLc0();
                           s.output.nodeLimit = 0;
                           s.request.depth = 30;
                           // A move time with no node limit passes even though depth 30 is far
                           // above the line's 6.
                           s.request.moveTimeMs = 100;
                           return s;
                         },
                         true},
        CompletenessCase{"MaiaIsNeverComplete",
                         [] {
                           Search s = completeLc0();
                           // Same complete Lc0 output with only the id changed: maia fails
                           // whatever the other fields hold.
                           s.output.engine.id = "maia";
                           return s;
                         },
                         false}));

// pvRepeatsPosition answers true when playing the PV from the given position reaches a position
// seen earlier on the way, and also when a move cannot be played.
TEST(PvRepeatsPosition, RepeatedKeysAndIllegalMoves) {
  const chess::Position start = chess::parseFen(chess::kStartFen);
  const std::vector<std::string> shuffle = {"g1f3", "g8f6", "f3g1", "f6g8"};
  // The knights go out and back, returning to the start position after four plies.
  EXPECT_TRUE(pvRepeatsPosition(start, shuffle));
  // Three plies end away from the start, so nothing repeats, and an empty PV repeats nothing
  // either.
  EXPECT_FALSE(pvRepeatsPosition(start, std::vector<std::string>(shuffle.begin(), shuffle.begin() + 3)));
  EXPECT_FALSE(pvRepeatsPosition(start, {}));
  // e2e5 is not a legal move from the start, and the function answers true for it.
  EXPECT_TRUE(pvRepeatsPosition(start, std::vector<std::string>{"e2e5"}));
  // Castling rights lost on the way make the same placement a new position.
  const chess::Position rooks = chess::parseFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  // After four plies the pieces stand as at the start, but both kings have moved, so castling
  // rights differ and so does the key.
  EXPECT_FALSE(pvRepeatsPosition(rooks, std::vector<std::string>{"e1f1", "e8f8", "f1e1", "f8e8"}));
  // Two more plies recreate the position after ply two, whose rights were already gone, so this
  // one repeats.
  EXPECT_TRUE(pvRepeatsPosition(rooks, std::vector<std::string>{"e1f1", "e8f8", "f1e1", "f8e8", "e1f1", "e8f8"}));
  // An en-passant square is part of the key.
  const chess::Position pawns = chess::parseFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  // After e2e4 the key holds an en-passant square even though no black pawn could capture; the
  // same placement after d1e1 has none, so the two never match.
  EXPECT_FALSE(pvRepeatsPosition(pawns, std::vector<std::string>{"e2e4", "e8d8", "e1d1", "d8e8", "d1e1"}));
}

// Identity follows the engine id and engine name, and for lc0 also the network named in the
// arguments; Stockfish arguments are ignored, and empty ids never match.
TEST(EngineIdentity, ProviderNameAndNetwork) {
  Search a = completeLc0();
  Search b = completeLc0();
  EXPECT_TRUE(sameEngineIdentity(a.output, b.output));
  b.output.engine.arguments = {"--weights=maia-network.pb.gz"};
  EXPECT_FALSE(sameEngineIdentity(a.output, b.output));
  b.output.engine.arguments = {};
  // With the arguments cleared, the two lc0 outputs compare equal again.
  EXPECT_TRUE(sameEngineIdentity(a.output, b.output));
  b.output.engineName = "Lc0 v0.30";
  EXPECT_FALSE(sameEngineIdentity(a.output, b.output));
  Search s = completeStockfish();
  Search t = completeStockfish();
  t.output.engine.arguments = {"--weights=other"};
  // A differing weights argument does not change a Stockfish identity.
  EXPECT_TRUE(sameEngineIdentity(s.output, t.output));
  t.output.engine.id = "lichess-cloud";
  EXPECT_FALSE(sameEngineIdentity(s.output, t.output));
  s.output.engine.id = "";
  t.output.engine.id = "";
  // Equal but empty ids still compare unequal.
  EXPECT_FALSE(sameEngineIdentity(s.output, t.output));
  // networkName gives the lc0 fixture's network file and nothing for Stockfish.
  EXPECT_EQ(networkName(a.output.engine), "lc0-network.pb.gz");
  EXPECT_FALSE(networkName(s.output.engine));
}

// Row: a label, an edit applied to a copy of the base request, and whether the edited request
// should still count as the same search.
struct SettingsCase {
  const char* name;
  std::function<void(AnalysisRequest&)> change;
  bool same;
};

TEST(SearchSettings, EveryFieldThatShapesTheSearch) {
  // Each row changes one field. Every field that alters how the engine searches must break
  // equality, while id, purpose and the position must not.
  const SettingsCase cases[] = {
      {"Unchanged", [](AnalysisRequest&) {}, true},
      {"Engine", [](AnalysisRequest& r) { r.engine = EngineId::kLc0; }, false},
      {"MultiPv", [](AnalysisRequest& r) { r.multiPv = 3; }, false},
      {"Hash", [](AnalysisRequest& r) { r.hashMb = 128; }, false},
      {"Timeout", [](AnalysisRequest& r) { r.timeoutMs = 1; }, false},
      {"Threads", [](AnalysisRequest& r) { r.threads = 4; }, false},
      {"Depth", [](AnalysisRequest& r) { r.depth = 21; }, false},
      {"MoveTime", [](AnalysisRequest& r) { r.moveTimeMs = 100; }, false},
      {"NodeLimitOnOneSide", [](AnalysisRequest& r) { r.nodes = 800; }, false},
      {"Id, purpose and moves do not count",
       [](AnalysisRequest& r) {
         r.id = "x";
         r.purpose = "position";
         r.fen = "other";
       },
       true},
  };
  const Search base = completeStockfish();
  for (const SettingsCase& c : cases) {
    // A fresh copy per row keeps edits from piling up.
    AnalysisRequest changed = base.request;
    c.change(changed);
    EXPECT_EQ(sameSearchSettings(base.request, changed), c.same) << c.name;
  }
  // The Lc0 fixture request carries a node limit. With it set, a depth change is ignored, but
  // changing the limit itself still makes the settings differ.
  AnalysisRequest limited = completeLc0().request;
  AnalysisRequest deeper = limited;
  deeper.depth = 99;
  EXPECT_TRUE(sameSearchSettings(limited, deeper)) << "a node limit makes the depth irrelevant";
  deeper.nodes = 801;
  EXPECT_FALSE(sameSearchSettings(limited, deeper));
}

}  // namespace
}  // namespace tarn
