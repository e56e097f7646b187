// The forced-line search: which principal lines of the player to move make a
// forced line, and what the verifiers prove about them.
#include "scene/analysis/forced_line.h"

#include <gtest/gtest.h>

#include "chess/fen.h"
#include "chess/moves.h"
#include "chess/notation.h"
#include "scene/cards/forced_line_card.h"
#include "scene/cards/panel_cards.h"
#include "scene/request_fixture.h"
#include "scene/scene_text.h"

namespace tarn::scene {
namespace {

// Builds a single engine line at multipv 1 and depth 12, the shape the search reads as the top
// line. `kind` and `bound` go through the score parsers, and `.value()` is taken from each, so
// they must be words those parsers accept. The default bound "exact" is what the "inexact bound"
// row changes to "lower".
AnalysisLine line(const char* kind, std::int32_t score, std::vector<std::string> pv, const char* bound = "exact") {
  AnalysisLine l;
  l.multipv = 1;
  l.depth = 12;
  l.score.kind = parseScoreKind(kind).value();
  l.score.value = score;
  l.score.bound = parseScoreBound(bound).value();
  l.pv = std::move(pv);
  return l;
}

// Ra8 mates on the back rank.
constexpr const char* kBackRank = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
// Without the h-pawn the king escapes to h7.
constexpr const char* kBackRankWithLuft = "6k1/5pp1/8/8/8/8/8/R5K1 w - - 0 1";
// The knight on d5 hangs to the rook.
constexpr const char* kHangingKnight = "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1";
// The knight takes the bishop on c3 in a closed corner: few enough replies
// for the material verifier to hold the gain against all of them.
constexpr const char* kCornerBishop = "k7/p7/P7/8/8/2b4p/7P/1N5K w - - 0 1";
// The same knight, guarded by the pawn on e6.
constexpr const char* kGuardedKnight = "4k3/8/4p3/3n4/8/8/8/3RK3 w - - 0 1";
// Bxc6 bxc6 Rxd7 wins a knight and a pawn for the bishop: 90 centipawns.
constexpr const char* kNinety = "6k1/pp1p4/2n5/1B6/8/8/8/3R2K1 w - - 0 1";

// One row of the search table. `value` is compared with `mateIn` when `mate` is set and with
// `gainCp` otherwise. `plies` is the expected number of replayed plies. `minimumGainCp` becomes
// the player's minimum tactic gain preference.
struct Case {
  const char* label;
  const char* fen;
  AnalysisLine top;
  std::int32_t minimumGainCp;
  bool found;
  bool mate;
  bool proved;
  std::int32_t value;  // mate distance or gain
  std::size_t plies;
};

// When a row finds a line, `plies` equals the pv length, so the whole line replays. The reported
// gain is not simply the engine score: the guarded knight row expects 320 against a score of 330.
// The ninety-centipawn row expects no line even though 90 is above its 50 preference. Mates
// against the player, inexact bounds, empty or unplayable lines and lines that break partway find
// nothing.
TEST(ForcedLineSearch, KeepsMatesAndMaterialLinesWithWhatTheVerifiersProve) {
  const Case cases[] = {
      {"proved mate", kBackRank, line("mate", 1, {"a1a8"}), 180, true, true, true, 1, 1},
      {"mate the verifier refutes", kBackRankWithLuft, line("mate", 1, {"a1a8", "g8h7"}), 180, true, true, false, 1, 2},
      {"mate beyond the verifier's reach", kBackRankWithLuft, line("mate", 7, {"a1a8", "g8h7"}), 180, true, true,
       false, 7, 2},
      {"being mated", kHangingKnight, line("mate", -2, {"d1d5", "e8e7"}), 180, false, false, false, 0, 0},
      {"material held against every reply", kCornerBishop, line("cp", 330, {"b1c3", "a8b8", "c3d5", "b8a8", "h1g1"}),
       180, true, false, true, 330, 5},
      {"material the line shows but a reply takes back", kGuardedKnight, line("cp", 330, {"d1d5", "e8e7", "d5d1"}), 180,
       true, false, false, 320, 3},
      {"gain below the preference", kHangingKnight, line("cp", 330, {"d1d5", "e8e7"}), 400, false, false, false, 0, 0},
      {"ninety centipawns", kNinety, line("cp", 90, {"b5c6", "b7c6", "d1d7"}), 50, false, false, false, 0, 0},
      {"no gain", kHangingKnight, line("cp", 30, {"e1e2", "e8e7"}), 180, false, false, false, 0, 0},
      {"inexact bound", kBackRank, line("mate", 1, {"a1a8"}, "lower"), 180, false, false, false, 0, 0},
      {"empty line", kBackRank, line("mate", 1, {}), 180, false, false, false, 0, 0},
      {"illegal first move", kBackRank, line("mate", 1, {"a1a9"}), 180, false, false, false, 0, 0},
      {"line that stops replaying", kHangingKnight, line("cp", 330, {"d1d5", "e8e7", "d5d9"}), 180, false, false, false,
       0, 0},
  };
  // Each row gets a fresh request in which only the minimum gain differs from the defaults, and a
  // baseline that holds just the row's one line.
  for (const Case& c : cases) {
    SceneRequest request;
    request.preferences.engine.minimumTacticGainCp = c.minimumGainCp;
    AnalysisOutput baseline;
    baseline.lines = {c.top};
    const std::optional<ForcedLine> found = findForcedLine(request, chess::parseFen(c.fen), baseline, CancelToken());
    // ASSERT ends the whole test at the first row that disagrees; the streamed label names that
    // row.
    ASSERT_EQ(found.has_value(), c.found) << c.label;
    if (!found) continue;
    EXPECT_EQ(found->mate, c.mate) << c.label;
    EXPECT_EQ(found->proved, c.proved) << c.label;
    // Mate rows compare the mate distance and material rows compare the gain, as the Case field
    // comment says.
    EXPECT_EQ(c.mate ? found->mateIn : found->gainCp, c.value) << c.label;
    EXPECT_EQ(found->plies.size(), c.plies) << c.label;
  }
}

// The material of a line counts from before the exchange in progress, and
// only a line the engine rates as winning material makes a card.
TEST(ForcedLineSearch, RecapturesAndCutOffLinesClaimNoMaterial) {
  // 5...Bxc3+ just took the knight: bxc3 only wins it back.
  constexpr const char* kRecapture = "rnbqk2r/ppp1nppp/4p3/3pP3/3P4/P1b5/1PP2PPP/R1BQKBNR w KQkq - 0 6";
  // 8...Qxd1 just took the queen: Rxd1 only wins it back.
  constexpr const char* kQueenTrade = "r1b1kb1r/pp3ppp/2n1pn2/2P5/2p5/5NP1/PP2PPBP/RNBq1RK1 w kq - 0 9";
  // ...Qf6 Nc3 Ne7 Nd5 Nxd5 stops before exd5.
  constexpr const char* kCutOff = "r1b1k1nr/pppp1ppp/2n5/2b1p3/2B1P2q/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 5";
  // `lostOnLastMove` is passed as the fifth argument of findForcedLine. The kRecapture rows show
  // its effect: the same line at +1.5 makes no card with 320 lost on the last move, and makes a
  // 330 gain with 0.
  struct MaterialCase {
    const char* label;
    const char* fen;
    AnalysisLine top;
    std::int32_t lostOnLastMove;
    bool found;
    std::int32_t gain;
  } cases[] = {
      {"recapture the engine rates +0.7", kRecapture, line("cp", 70, {"b2c3", "b8c6", "g1f3"}), 320, false, 0},
      {"recapture even with a winning score", kRecapture, line("cp", 150, {"b2c3", "b8c6", "g1f3"}), 320, false, 0},
      {"the same capture with nothing taken before", kRecapture, line("cp", 150, {"b2c3", "b8c6", "g1f3"}), 0, true,
       330},
      {"queen recapture the engine rates +0.3", kQueenTrade, line("cp", 30, {"f1d1", "c8d7", "b1c3"}), 900, false, 0},
      {"line cut off before the recapture", kCutOff,
       line("cp", -100, {"h4f6", "b1c3", "g8e7", "c3d5", "e7d5"}), 0, false, 0},
  };
  // These requests keep the default preferences, so the minimum gain is whatever SceneRequest
  // starts with.
  for (const MaterialCase& c : cases) {
    SceneRequest request;
    AnalysisOutput baseline;
    baseline.lines = {c.top};
    const std::optional<ForcedLine> found =
        findForcedLine(request, chess::parseFen(c.fen), baseline, CancelToken(), c.lostOnLastMove);
    ASSERT_EQ(found.has_value(), c.found) << c.label;
    // Only the gain is checked here; mate and proof are covered by the table above.
    if (found) {
      EXPECT_EQ(found->gainCp, c.gain) << c.label;
    }
  }
}

// Expects materialLostOnLastMove to count the opponent's capture only while the tracked position
// is the one that capture produced, and only when the move took something.
TEST(ForcedLineSearch, TheOpponentsCaptureJustPlayedStartsTheExchange) {
  const chess::Position before =
      chess::parseFen("rnbqk2r/ppp1nppp/4p3/3pP3/1b1P4/P1N5/1PP2PPP/R1BQKBNR b KQkq - 0 5");
  const chess::Move capture = *chess::parseUciMove(before, "b4c3");
  // Black's bishop takes the knight on c3; the test expects the capture to count as 320.
  const chess::Position after = chess::applyMove(before, capture);
  TrackedScene scene;
  scene.tracked = TrackedPosition{after, true, true};
  // The transition records the position before the move, the move, the side that made it and the
  // position after it. materialLostOnLastMove reads it together with `tracked`.
  scene.opponentTransition = Transition{before, capture, chess::kBlack, after};
  EXPECT_EQ(materialLostOnLastMove(scene), 320);
  // Once the player has moved on, that capture is history.
  const chess::Move quiet = *chess::parseUciMove(after, "b2c3");
  // The tracked position is now one ply past the transition's result, so the expected value drops
  // to 0 even though the transition still describes a capture.
  scene.tracked = TrackedPosition{chess::applyMove(after, quiet), true, true};
  EXPECT_EQ(materialLostOnLastMove(scene), 0);
  // The transition and tracked position agree again, but b4a5 takes nothing, so nothing was lost.
  const chess::Move bishop = *chess::parseUciMove(before, "b4a5");
  scene.tracked = TrackedPosition{chess::applyMove(before, bishop), true, true};
  scene.opponentTransition = Transition{before, bishop, chess::kBlack, scene.tracked->position};
  EXPECT_EQ(materialLostOnLastMove(scene), 0);
}

// The vector holds the multipv 2 line first, so the search has to pick by multipv number and not
// by position in the vector.
TEST(ForcedLineSearch, ReadsTheFirstLineInMultiPvOrder) {
  SceneRequest request;
  AnalysisOutput baseline;
  AnalysisLine second = line("cp", 0, {"e1e2"});
  second.multipv = 2;
  // The second entry keeps multipv 1 from `line()`. It is the winning line, and the first entry is
  // a quiet king move scored 0.
  baseline.lines = {second, line("cp", 330, {"d1d5", "e8e7", "d5d1", "e7e6", "e1e2"})};
  const auto found = findForcedLine(request, chess::parseFen(kHangingKnight), baseline, CancelToken());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->line.pv.front(), "d1d5");
}

// Checks whether planScene asks for a forced line. Only the unchanged row, with white detected and
// white to move, expects it. Turning the switch off, making the player black, or choosing Maia
// each removes it.
TEST(ForcedLineSearch, OnlyForThePlayerToMoveAndNeverForMaia) {
  // `change` edits the request before tracking; an empty function leaves the request as the
  // fixture builds it.
  struct Gate {
    const char* label;
    std::function<void(SceneRequest&)> change;
    bool wanted;
  } gates[] = {
      {"player to move", {}, true},
      {"switch off", [](SceneRequest& r) { r.preferences.showForcedTacticalLine = false; }, false},
      {"opponent to move", [](SceneRequest& r) { r.preferences.playerColorMode = PlayerColorMode::kBlack; }, false},
      {"Maia", [](SceneRequest& r) {
         // The Maia row also turns off blunder detection and pre-move hints; it expects no forced
         // line with those settings together.
         r.preferences.engine.nativeEngine = EngineId::kMaia;
         r.preferences.showBlunderDetection = false;
         r.preferences.showPreMoveBlunderHints = false;
       },
       false},
  };
  for (const Gate& g : gates) {
    // Every gate starts from the same observed board of kHangingKnight with white detected as the
    // player, so only the change differs between rows.
    SceneRequest request = testing_support::observedBoard("forced", 0, kHangingKnight);
    request.observation.fenCandidate = kHangingKnight;
    request.observation.detectedPlayerColor = chess::kWhite;
    // An empty std::function converts to false, so the first row runs unchanged.
    if (g.change) g.change(request);
    // A fresh tracker per gate keeps the scene of one row from carrying into the next.
    SceneTracker tracker;
    const TrackedScene scene = tracker.update(request);
    EXPECT_EQ(planScene(request, scene).forcedLine, g.wanted) << g.label;
  }
}

// A forced line from `fen` along `pv`, as the search leaves it.
ForcedLine forcedLine(const char* fen, std::vector<std::string> pv, bool mate, bool proved, std::int32_t value) {
  // Builds the result as the search would leave it. The plies are replayed from the FEN with its
  // own side to move. The value goes to `mateIn` for mates and to `gainCp` otherwise, with the
  // other field zeroed. A proved line has every ply proved, and an unproved one has none.
  ForcedLine f;
  f.line = line(mate ? "mate" : "cp", value, pv);
  f.plies = replayLine(chess::parseFen(fen), pv, chess::parseFen(fen).sideToMove);
  f.mate = mate;
  f.mateIn = mate ? value : 0;
  f.gainCp = mate ? 0 : value;
  f.proved = proved;
  // OnlyTheProvedPliesAreForced overrides this afterwards to make only part of a line proved.
  f.provedPlies = proved ? f.plies.size() : 0;
  return f;
}

// One member of each move of a card.
std::vector<std::string> each(const PanelCard& card, std::string CardMove::*member) {
  // Reads one string field from every move of the card, in card order, through the pointer to
  // member; for example `&CardMove::uci` yields the moves as UCI strings.
  std::vector<std::string> out;
  for (const CardMove& m : card.moves) out.push_back(m.*member);
  return out;
}

// Five plies of the hanging-knight position: the rook takes, the king steps, the rook retreats,
// the king steps again, and the white king moves. The card rows reuse them as a mate line and as a
// material line.
constexpr const char* kKnightLine[] = {"d1d5", "e8e7", "d5d1", "e7e6", "e1e2"};

// One expected card. `kind`, `badge` and `badgeLabel` follow from mate and proof; `role` is the
// role every move should carry. An empty `sectionLines` leaves the section's text unchecked and
// only its count is tested.
struct CardCase {
  const char* label;
  const char* fen;
  std::vector<std::string> pv;
  bool mate;
  bool proved;
  std::int32_t value;
  const char* locale;
  CardKind kind;
  const char* badge;
  const char* badgeLabel;
  const char* title;
  const char* subtitle;
  const char* role;
  std::vector<std::string> sectionLines;  // heading, then lines
};

TEST(ForcedLineCard, ClassTitleSubtitleMovesAndSectionPerLocale) {
  // Copies the fixed array into a vector so it can be compared with the card's moves.
  const std::vector<std::string> knight(std::begin(kKnightLine), std::end(kKnightLine));
  // The one section an English proved-material card is expected to carry: a heading, then one
  // line.
  const std::vector<std::string> defense = {
      "Opponent's best defense",
      "The shown line is an example of the defense that minimizes the immediate material loss. Against another "
      "defense, recalculate the forcing moves and exchange order first."};
  // Proved lines give kForcedTactic and unproved ones kPrincipalTactic. A proved material line is
  // the only kind expected to mark its moves "all-replies-proof". The ru and zh-HK rows check
  // localized titles, subtitles and number formats, such as "+3,2" in Russian.
  const CardCase cases[] = {
      {"proved mate in 3, en", kHangingKnight, knight, true, true, 3, "en", CardKind::kForcedTactic, "forced-mate",
       "Forced mate", "Rxd5", "Forced mate within 3 moves", "principal", {}},
      {"proved mate in 3, ko", kHangingKnight, knight, true, true, 3, "ko", CardKind::kForcedTactic, "forced-mate",
       "강제 메이트", "Rxd5", "강제 메이트 · 3수 이내", "principal", {}},
      {"mate the verifier did not prove", kBackRankWithLuft, {"a1a8", "g8h7"}, true, false, 7, "en",
       CardKind::kPrincipalTactic, "principal-mate", "Main-line mate", "Ra8+", "Mating attack · representative line within 7 moves",
       "principal", {}},
      {"5-ply gain held against every reply", kHangingKnight, knight, false, true, 320, "en", CardKind::kForcedTactic,
       "forced-material", "Forced material", "Rxd5", "Material edge through the next 5 ply · at least +3.2",
       "all-replies-proof", defense},
      {"the same in ru", kHangingKnight, knight, false, true, 320, "ru", CardKind::kForcedTactic, "forced-material",
       "Форсированный выигрыш материала", "Rxd5", "Материальный перевес на 5 полуходов вперёд · не менее +3,2",
       "all-replies-proof", {}},
      {"the same in zh-HK, Traditional", kHangingKnight, knight, false, true, 320, "zh-HK", CardKind::kForcedTactic,
       "forced-material", "強制得子", "Rxd5", "接下來5個半回合 · 子力優勢至少 +3.2", "all-replies-proof", {}},
      {"gain the verifier did not hold", kGuardedKnight, {"d1d5", "e8e7", "d5d1"}, false, false, 320, "en",
       CardKind::kPrincipalTactic, "material-gain", "Material gain", "Rxd5", "Material retained in the line +3.2", "principal",
       {}},
  };
  for (const CardCase& c : cases) {
    // SCOPED_TRACE tags every failure inside this iteration with the row's label, because the
    // checks below carry no label of their own.
    SCOPED_TRACE(c.label);
    AnalysisState state;
    state.forcedLine = forcedLine(c.fen, c.pv, c.mate, c.proved, c.value);
    TrackedScene scene;
    scene.tracked = TrackedPosition{chess::parseFen(c.fen), true, true};
    CardInputs inputs;
    // The player is white, matching the side to move in every row, so the first ply is the
    // player's own move.
    inputs.player = chess::kWhite;
    inputs.analysis = &state;
    // The card reads the forced line through `inputs.analysis`; the request is default-built.
    const std::optional<ComposedCard> composed = forcedLineCard(scene, SceneRequest{}, inputs, c.locale);
    ASSERT_TRUE(composed);
    const PanelCard& card = composed->card;
    EXPECT_EQ(card.kind, c.kind);
    // Exactly one badge and one badge label per card.
    EXPECT_EQ(card.badges, std::vector<std::string>{c.badge});
    EXPECT_EQ(card.badgeLabels, std::vector<std::string>{c.badgeLabel});
    EXPECT_EQ(card.title, c.title);
    EXPECT_EQ(card.subtitle, c.subtitle);
    EXPECT_EQ(each(card, &CardMove::uci), c.pv);
    // All plies here are either fully proved or none are, so a single role covers every move.
    EXPECT_EQ(each(card, &CardMove::role), std::vector<std::string>(c.pv.size(), c.role));
    const std::vector<CardSection>& sections = card.sections;
    // Principal cards carry no sections; the others carry exactly one.
    if (std::string(c.role) == "principal") {
      EXPECT_TRUE(sections.empty());
    } else {
      ASSERT_EQ(sections.size(), 1u);
      if (!c.sectionLines.empty()) {
        EXPECT_EQ(sections[0].heading, c.sectionLines[0]);
        EXPECT_EQ(sections[0].lines, std::vector<std::string>(c.sectionLines.begin() + 1, c.sectionLines.end()));
      }
    }
    // One arrow per move, from 1, the player's moves "tactic-own".
    std::vector<std::string> arrows;
    // Flattens each arrow into "role from-to sequence style". The optional `from`, `to` and
    // `sequence` are dereferenced, so every primitive of this card must have them set.
    for (const Primitive& p : composed->primitives) {
      arrows.push_back(roleName(p) + " " + chess::squareName(*p.from) + chess::squareName(*p.to) + " " +
                       std::to_string(*p.sequence) + " " + styleName(p));
    }
    // One arrow per move.
    ASSERT_EQ(arrows.size(), c.pv.size());
    // Sequence numbers start at 1. The first move is the player's and is styled "tactic-own", the
    // reply "tactic-opponent".
    EXPECT_EQ(arrows[0], "forced-line " + c.pv[0] + " 1 tactic-own");
    EXPECT_EQ(arrows[1], "forced-line " + c.pv[1] + " 2 tactic-opponent");
  }
}

// A 6-ply proof does not make the 9 plies the engine shows forced: the
// subtitle counts the proved plies, the moves after them are the engine's
// continuation and their arrows say so.
TEST(ForcedLineCard, OnlyTheProvedPliesAreForced) {
  // Nine plies that extend kKnightLine with king moves on both sides.
  const std::vector<std::string> pv = {"d1d5", "e8e7", "d5d1", "e7e6", "e1e2", "e6e5", "e2e3", "e5f5", "e3f3"};
  AnalysisState state;
  state.forcedLine = forcedLine(kHangingKnight, pv, false, true, 320);
  // Set after the helper, which marked all nine plies proved; only the first six now are.
  state.forcedLine->provedPlies = 6;
  TrackedScene scene;
  scene.tracked = TrackedPosition{chess::parseFen(kHangingKnight), true, true};
  CardInputs inputs;
  inputs.player = chess::kWhite;
  inputs.analysis = &state;
  for (const char* locale : {"en", "de"}) {
    const std::optional<ComposedCard> composed = forcedLineCard(scene, SceneRequest{}, inputs, locale);
    ASSERT_TRUE(composed);
    // Expected roles: six proved moves followed by three filled in by resize as the engine's
    // continuation.
    std::vector<std::string> roles(6, "all-replies-proof");
    roles.resize(9, "engine-continuation");
    EXPECT_EQ(each(composed->card, &CardMove::role), roles);
    if (std::string(locale) == "en") {
      EXPECT_EQ(composed->card.subtitle, "Material edge through the next 6 ply · at least +3.2");
      // Index 6 is the first unproved ply.
      EXPECT_EQ(composed->card.moves[6].roleLabel, "Engine continuation");
    } else {
      // Index 8 is the last ply; the German label is checked on it.
      EXPECT_EQ(composed->card.moves[8].roleLabel, "Engine-Fortsetzung");
    }
    std::vector<std::string> styles;
    for (const Primitive& p : composed->primitives) styles.push_back(styleName(p));
    // Proved plies alternate own and opponent styles from the player's first move, and every later
    // ply is styled "continuation" whoever plays it.
    EXPECT_EQ(styles, (std::vector<std::string>{"tactic-own", "tactic-opponent", "tactic-own", "tactic-opponent",
                                                "tactic-own", "tactic-opponent", "continuation", "continuation",
                                                "continuation"}));
  }
}

// No card for an analysis state without a forced line, nor for missing analysis.
TEST(ForcedLineCard, NoCardWithoutAForcedLine) {
  AnalysisState state;
  TrackedScene scene;
  scene.tracked = TrackedPosition{chess::parseFen(kHangingKnight), true, true};
  CardInputs inputs;
  inputs.analysis = &state;
  EXPECT_FALSE(forcedLineCard(scene, SceneRequest{}, inputs, "en"));
  // A null analysis pointer must also be handled, not dereferenced.
  inputs.analysis = nullptr;
  EXPECT_FALSE(forcedLineCard(scene, SceneRequest{}, inputs, "en"));
}

}  // namespace
}  // namespace tarn::scene
