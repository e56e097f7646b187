// tarn-opening as a user runs it: one JSON object per position, plan texts
// in the locale asked for, usage and move faults on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "openings/families.h"
#include "support/installed_engines.h"

namespace tarn {
namespace {

using ToolRun = testing_support::CommandOutcome;

ToolRun tarnOpening(const std::vector<std::string>& arguments) {
  testing_support::HostFolder folder("opening-tool");
  std::string command = TARN_OPENING_PATH;
  for (const std::string& a : arguments) command += " '" + a + "'";
  return testing_support::runCaptured(folder, command);
}

json::Value report(const std::vector<std::string>& arguments) {
  const ToolRun run = tarnOpening(arguments);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(!run.out.empty() && run.out.back() == '\n' && run.out.find('\n') == run.out.size() - 1)
      << "one line: " << run.out;
  return json::parse(run.out, json::Limits{1 << 20, 1 << 16, 4096, 64, 8});
}

std::vector<std::string> strings(const json::Value& list) {
  std::vector<std::string> out;
  for (const json::Value& v : list.asArray()) out.push_back(v.asString());
  return out;
}

const std::vector<std::string> kNajdorf = {"startpos", "e2e4", "c7c5", "g1f3", "d7d6", "d2d4",
                                           "c5d4",     "f3d4", "g8f6", "b1c3", "a7a6"};

TEST(TarnOpening, ReportsTheLineItsPlansAndItsRankedBookMoves) {
  const json::Value najdorf = report(kNajdorf);
  const json::Object& o = najdorf.asObject();
  EXPECT_EQ(o.size(), 10u);
  EXPECT_TRUE(o.find("found")->asBool());
  EXPECT_EQ(o.find("eco")->asString(), "B90");
  EXPECT_EQ(o.find("name")->asString(), "시실리안 디펜스");
  EXPECT_EQ(o.find("englishName")->asString(), "Sicilian Defense");
  EXPECT_EQ(o.find("variation")->asString(), "나이도프");
  EXPECT_EQ(o.find("family")->asInteger(), 0);
  const auto plans = openings::familyPlanTexts(0, "en");
  EXPECT_EQ(strings(*o.find("plans")), std::vector<std::string>(plans.begin(), plans.end()));
  EXPECT_LE(o.find("related")->asArray().size(), 4u);
  const json::Array& choices = o.find("choices")->asArray();
  ASSERT_FALSE(choices.empty());
  EXPECT_EQ(choices[0], json::Value(json::Object{
                            {"uci", "c1e3"}, {"san", "Be3"}, {"kind", "main"}, {"role", "opening-main"}}));
  std::vector<std::string> choiceMoves;
  for (const json::Value& c : choices) {
    const std::string kind = c.asObject().find("kind")->asString();
    const std::string role = c.asObject().find("role")->asString();
    EXPECT_EQ(role, "opening-" + kind) << c.asObject().find("uci")->asString();
    choiceMoves.push_back(c.asObject().find("uci")->asString());
  }
  EXPECT_EQ(strings(*o.find("bookMoves")), choiceMoves);

  // The same position given as FEN, and reached by another move order.
  const json::Value byFen = report({"rnbqkb1r/1p2pppp/p2p1n2/8/3NP3/2N5/PPP2PPP/R1BQKB1R w KQkq - 0 6"});
  EXPECT_EQ(byFen, najdorf);
  const json::Value transposed =
      report({"startpos", "e2e4", "c7c5", "g1f3", "d7d6", "d2d4", "g8f6", "b1c3", "c5d4", "f3d4", "a7a6"});
  EXPECT_EQ(transposed, najdorf);
}

TEST(TarnOpening, PlanTextsFollowTheLocale) {
  std::vector<std::string> korean = kNajdorf;
  korean.insert(korean.end(), {"--locale", "ko"});
  const json::Value inKorean = report(korean);
  const auto koreanPlans = openings::familyPlanTexts(0, "ko");
  EXPECT_EQ(strings(*inKorean.asObject().find("plans")), std::vector<std::string>(koreanPlans.begin(), koreanPlans.end()));
  // Everything but the plans stays as it is.
  json::Object rest = inKorean.asObject();
  rest.erase("plans");
  json::Object english = report(kNajdorf).asObject();
  english.erase("plans");
  EXPECT_EQ(rest, english);
  // The locale may also come before the moves; a locale without Korean texts reads English.
  const json::Value german = report({"startpos", "--locale", "de", "e2e4", "c7c5"});
  const json::Value english2 = report({"startpos", "e2e4", "c7c5"});
  EXPECT_EQ(german, english2);
}

TEST(TarnOpening, ChoiceStageAndPositionsOutsideTheBook) {
  const json::Value start = report({"startpos"});
  EXPECT_EQ(start.asObject().find("name")->asString(), "Opening choice stage");
  EXPECT_EQ(start.asObject().find("englishName")->asString(), "Opening choice stage");
  EXPECT_EQ(start.asObject().find("eco")->asString(), "");
  EXPECT_EQ(strings(*start.asObject().find("bookMoves"))[0], "e2e4");

  const ToolRun outside = tarnOpening({"startpos", "a2a4", "h7h5", "a1a3"});
  EXPECT_EQ(outside.status, 0);
  EXPECT_EQ(outside.out, "{\"found\":false}\n");

  const json::Value d30 = report({"startpos", "c2c4", "e7e6", "d2d4", "d7d5"});
  EXPECT_EQ(d30.asObject().find("eco")->asString(), "D30");
  EXPECT_EQ(d30, report({"startpos", "d2d4", "d7d5", "c2c4", "e7e6"}));
}

TEST(TarnOpening, FaultsGoToStandardError) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* err;
  } cases[] = {
      {{}, 64, "usage: tarn-opening \"<FEN>\"|startpos [UCI moves...] [--locale L]\n"},
      {{"startpos", "--locale"}, 64, "usage: tarn-opening \"<FEN>\"|startpos [UCI moves...] [--locale L]\n"},
      {{"--locale", "ko"}, 64, "usage: tarn-opening \"<FEN>\"|startpos [UCI moves...] [--locale L]\n"},
      {{"startpos", "--verbose"}, 64, "usage: tarn-opening \"<FEN>\"|startpos [UCI moves...] [--locale L]\n"},
      {{"startpos", "e2e5"}, 1, "tarn-opening: not a legal move here: e2e5\n"},
      {{"startpos", "e2e4", "e2e4"}, 1, "tarn-opening: not a legal move here: e2e4\n"},
      {{"not a fen"}, 1, nullptr},
  };
  for (const Case& c : cases) {
    const ToolRun run = tarnOpening(c.arguments);
    EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.arguments);
    EXPECT_EQ(run.out, "") << testing::PrintToString(c.arguments);
    if (c.err) {
      EXPECT_EQ(run.err, c.err) << testing::PrintToString(c.arguments);
    } else {
      EXPECT_EQ(run.err.rfind("tarn-opening: ", 0), 0u) << run.err;
    }
  }
}

}  // namespace
}  // namespace tarn
