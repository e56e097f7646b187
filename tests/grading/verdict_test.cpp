#include <gtest/gtest.h>

#include <set>
#include <string>

#include "grading/verdict.h"
#include "text/labels.h"

namespace tarn {
namespace {

struct LossCase {
  std::int32_t loss;
  std::int32_t blunderThreshold;
  VerdictKind kind;
};

TEST(VerdictFromLoss, ThresholdsAndTheirOrder) {
  const LossCase cases[] = {
      {0, 250, VerdictKind::kExcellent},    {20, 250, VerdictKind::kExcellent},  {21, 250, VerdictKind::kGood},
      {79, 250, VerdictKind::kGood},        {80, 250, VerdictKind::kInaccuracy}, {149, 250, VerdictKind::kInaccuracy},
      {150, 250, VerdictKind::kMistake},    {249, 250, VerdictKind::kMistake},   {250, 250, VerdictKind::kBlunder},
      {5000, 250, VerdictKind::kBlunder},   {99, 100, VerdictKind::kInaccuracy}, {100, 100, VerdictKind::kBlunder},
      {120, 100, VerdictKind::kBlunder},    {50, 50, VerdictKind::kBlunder},     {49, 50, VerdictKind::kGood},
  };
  for (const LossCase& c : cases) {
    GradingPreferences preferences;
    preferences.blunderThresholdCp = c.blunderThreshold;
    const MoveVerdict verdict = verdictFromLoss(c.loss, preferences);
    EXPECT_EQ(verdictKindName(verdict.kind), verdictKindName(c.kind)) << "loss " << c.loss << " threshold "
                                                                      << c.blunderThreshold;
    EXPECT_EQ(verdict.cpLoss, c.loss);
  }
}

struct BadgeCase {
  const char* name;
  const char* badge;
  bool drawn;
};

TEST(VerdictVocabulary, NamesBadgesAndDrawnKinds) {
  const BadgeCase cases[] = {
      {"brilliant", "!!", true},   {"great", "!", true},          {"best", "\u2605", true},
      {"excellent", "\u2713", true}, {"good", "OK", true},        {"book", "\u25a4", true},
      {"inaccuracy", "?!", true},  {"mistake", "?", true},        {"miss", "\u00d7", true},
      {"blunder", "??", true},     {"missed-mate", "\u00d7", true}, {"allows-mate", "??", true},
      {"mate-loss-persists", "\u00b7", false}, {"analysis-inconclusive", "\u00b7", false},
  };
  ASSERT_EQ(std::size(cases), std::size(kVerdictKinds));
  for (const BadgeCase& c : cases) {
    const std::optional<VerdictKind> kind = parseVerdictKind(c.name);
    ASSERT_TRUE(kind) << c.name;
    EXPECT_EQ(verdictKindName(*kind), c.name);
    EXPECT_EQ(verdictBadge(*kind), c.badge) << c.name;
    EXPECT_EQ(verdictBadge(std::string_view(c.name)), c.badge) << c.name;
    EXPECT_EQ(isBadgeDrawn(*kind), c.drawn) << c.name;
  }
  EXPECT_FALSE(parseVerdictKind("Blunder"));
  EXPECT_FALSE(parseVerdictKind(""));
  EXPECT_EQ(verdictBadge(std::string_view("brilliant-ish")), "\u00b7");
}

// Every kind has its own label in each of the ten text columns.
TEST(VerdictVocabulary, EveryKindHasALabelInEveryColumn) {
  const char* columns[] = {"ko", "en", "ja", "zh-CN", "zh-TW", "es", "fr", "de", "pt-BR", "ru"};
  for (const char* locale : columns) {
    std::set<std::string> labels;
    for (const VerdictKindInfo& info : kVerdictKinds) {
      const std::string label = text::verdictLabel(locale, info.name);
      EXPECT_NE(label, info.name) << locale << " " << info.name;
      EXPECT_FALSE(label.empty()) << locale << " " << info.name;
      labels.insert(label);
    }
    // "missed-mate"/"miss" and the other pairs read differently.
    EXPECT_EQ(labels.size(), std::size(kVerdictKinds)) << locale;
  }
  EXPECT_EQ(text::verdictLabel("en", verdictKindName(VerdictKind::kBlunder)), "Blunder");
  EXPECT_EQ(text::verdictLabel("de", verdictKindName(VerdictKind::kBook)), "Theorie");
}

TEST(GradingSwitches, AnyOfTheThreeTurnsGradingOn) {
  GradingPreferences off;
  off.showBlunderDetection = false;
  off.showOpponentMoveEvaluation = false;
  off.showPreMoveBlunderHints = false;
  EXPECT_FALSE(gradingSwitchOn(off));
  for (bool GradingPreferences::*flag : {&GradingPreferences::showBlunderDetection,
                                         &GradingPreferences::showOpponentMoveEvaluation,
                                         &GradingPreferences::showPreMoveBlunderHints}) {
    GradingPreferences one = off;
    one.*flag = true;
    EXPECT_TRUE(gradingSwitchOn(one));
  }
}

}  // namespace
}  // namespace tarn
