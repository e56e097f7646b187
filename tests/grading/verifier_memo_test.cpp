#include <gtest/gtest.h>

#include "chess/fen.h"
#include "grading/verifier_memo.h"
#include "grading_fixtures.h"

namespace tarn {
namespace {

using testing_grading::LineSpec;
using testing_grading::makeLine;

const CancelToken kNoCancel;

// Knight fork of king and rook: Nc7+ wins the exchange and more; Nb6 wins nothing.
constexpr const char* kFork = "r3k3/8/8/3N4/8/8/8/7K w - - 0 1";

// Each question is answered as the verifiers answer it, also when a question
// that differs in one part only was asked first: no two share an answer.
TEST(VerifierMemo, AnswersEachQuestionAsTheVerifiersDoWhateverWasAskedBefore) {
  const chess::Position position = chess::parseFen(kFork);
  const VerifiedTactic fork{TacticKind::kMaterial, 300};
  const VerifiedTactic tooMuch{TacticKind::kMaterial, 900};
  VerifierMemo memo;
  struct Ask {
    VerifiedTactic tactic;
    const char* move;
  } asks[] = {{fork, "d5c7"}, {fork, "d5b6"}, {tooMuch, "d5c7"}, {fork, "d5c7"}, {tooMuch, "d5b6"}};
  for (const Ask& a : asks) {
    EXPECT_EQ(memo.missesTactic(a.tactic, position, a.move, kNoCancel),
              moveMissesTactic(a.tactic, position, a.move, kNoCancel))
        << a.move << " " << a.tactic.value;
  }
  EXPECT_EQ(memo.size(), 4u) << "the repeated question is answered from the memo";

  GradingPreferences preferences;
  const AnalysisLine fromFork = makeLine(LineSpec({"d5c7", "e8d7", "c7a8"}, "cp", 500), 1);
  const AnalysisLine quiet = makeLine(LineSpec({"d5b6", "a8b8"}, "cp", 500), 1);
  for (const AnalysisLine* line : {&fromFork, &quiet, &fromFork}) {
    EXPECT_EQ(memo.verifiedTactic(*line, position, preferences, kNoCancel),
              findVerifiedTactic(*line, position, preferences, kNoCancel))
        << line->pv.front();
  }
  EXPECT_EQ(memo.size(), 6u);
}

}  // namespace
}  // namespace tarn
