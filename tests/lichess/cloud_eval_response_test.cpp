#include <gtest/gtest.h>

#include "chess/types.h"
#include "json/value.h"
#include "lichess/cloud_eval.h"
#include "lichess/cloud_fixtures.h"

namespace tarn::lichess {
namespace {

using namespace fixtures;
using Moves = std::vector<std::string>;

TEST(CloudEvalTarget, PercentEncodingKeepsOnlyUnreservedBytes) {
  struct Case {
    std::string_view text, encoded;
  } cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"r1bq/8 w", "r1bq%2F8%20w"},
      {"a+b&c=d?e#f%", "a%2Bb%26c%3Dd%3Fe%23f%25"},
      {"\t\n", "%09%0A"},
      {"\xC3\xA9\xFF", "%C3%A9%FF"},
      {std::string_view("\0", 1), "%00"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(percentEncode(c.text), c.encoded) << c.text;
}

TEST(CloudEvalTarget, PathAndQueryForAPosition) {
  EXPECT_EQ(cloudEvalUrl(kStart, 3),
            "/api/cloud-eval?fen=rnbqkbnr%2Fpppppppp%2F8%2F8%2F8%2F8%2FPPPPPPPP%2FRNBQKBNR%20w%20KQkq%20-%200%201"
            "&multiPv=3&variant=standard");
  for (int multiPv : {0, 6, -1}) {
    try {
      cloudEvalUrl(kStart, multiPv);
      ADD_FAILURE() << multiPv;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Cloud Eval multiPv must be between 1 and 5");
    }
  }
  try {
    cloudEvalUrl("8/8/8/8/8/8/8/8 w - - 0 1", 1);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Invalid Cloud Eval FEN: ")) << e.what();
  }
}

TEST(CloudEvalTarget, RetryAfterSeconds) {
  struct Case {
    std::string_view value;
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"30", 30},
      {" \t120\t ", 120},
      {"0", 0},
      {"9223372036854775807", 9223372036854775807},
      {"9223372036854775808", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"soon", std::nullopt},
      {"-5", std::nullopt},
      {"+5", std::nullopt},
      {"1 2", std::nullopt},
      {"1.5", std::nullopt},
      {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseRetryAfter(c.value), c.seconds) << "'" << c.value << "'";
  EXPECT_EQ(parseRetryAfter(std::string(1022, ' ') + "60"), 60) << "1024 bytes is the largest value read";
  EXPECT_EQ(parseRetryAfter(std::string(1023, ' ') + "60"), std::nullopt);
}

TEST(CloudEvalResponse, LinesBecomeAnAnalysisOutput) {
  AnalysisRequest asked = request(kStart, 2);
  asked.historyRootFen = std::string(kStart);
  asked.nodes = 0;
  const CloudEvaluation parsed = parseCloudEvalResponse(kStartAnswer, asked, 65536);
  const AnalysisOutput& out = parsed.output;
  EXPECT_EQ(out.engineName, "Lichess Cloud Evaluation (engine version unknown)");
  EXPECT_EQ(out.engine.id, "lichess-cloud");
  EXPECT_EQ(parsed.provider, out.engine);
  EXPECT_EQ(parsed.provider.displayName, "Lichess Cloud Evaluation");
  EXPECT_EQ(parsed.provider.flavor, "engine-version-unknown");
  EXPECT_TRUE(parsed.provider.available);
  EXPECT_EQ(out.depth, 40);
  EXPECT_EQ(out.nodes, 120000000);
  EXPECT_EQ(out.bestMove, "e2e4");
  EXPECT_EQ(out.ponder, "e7e5");
  EXPECT_EQ(out.fen, kStart);
  EXPECT_EQ(out.historyRootFen, kStart);
  ASSERT_EQ(out.lines.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const AnalysisLine& line = out.lines[i];
    EXPECT_EQ(line.multipv, i + 1);
    EXPECT_EQ(line.depth, 40);
    EXPECT_EQ(line.score.kind, ScoreKind::kCp);
    EXPECT_EQ(line.score.bound, ScoreBound::kExact);
    EXPECT_EQ(line.nodes, 120000000);
    EXPECT_FALSE(line.hasWdl());
  }
  EXPECT_EQ(out.lines[0].score.value, 18);
  EXPECT_EQ(out.lines[1].score.value, 17);
  EXPECT_EQ(out.lines[0].pv, (Moves{"e2e4", "e7e5", "g1f3"}));
  EXPECT_EQ(out.lines[1].pv, (Moves{"d2d4", "d7d5"}));
}

// Accepted answers that differ from the plain case in one respect each.
TEST(CloudEvalResponse, AcceptedVariants) {
  struct Case {
    const char* name;
    std::string_view fen;
    std::int32_t multiPv;
    std::string body;
    std::string scoreKind;
    std::int32_t score;
    Moves pv;
    std::size_t lineCount;
  } cases[] = {
      {"black to move: centipawns from Black's view",
       kAfterE4,
       1,
       answer(kAfterE4, R"([{"moves":"e7e5","cp":35}])"),
       "cp",
       -35,
       {"e7e5"},
       1},
      {"black to move: White mating is Black being mated",
       kAfterE4,
       1,
       answer(kAfterE4, R"([{"moves":"e7e5","mate":3}])"),
       "mate",
       -3,
       {"e7e5"},
       1},
      {"black to move: Black mating",
       kAfterE4,
       1,
       answer(kAfterE4, R"([{"moves":"c7c5","mate":-2}])"),
       "mate",
       2,
       {"c7c5"},
       1},
      {"white to move: mate kept",
       kStart,
       1,
       answer(kStart, R"([{"moves":"e2e4","mate":-7}])"),
       "mate",
       -7,
       {"e2e4"},
       1},
      {"white king takes own rook short",
       kCastling,
       1,
       answer(kCastling, R"([{"moves":"e1h1 e8a8 g1h1","cp":10}])"),
       "cp",
       10,
       {"e1g1", "e8c8", "g1h1"},
       1},
      {"white king takes own rook long",
       kCastling,
       1,
       answer(kCastling, R"([{"moves":"e1a1","cp":10}])"),
       "cp",
       10,
       {"e1c1"},
       1},
      {"castling in king-two-squares form stays",
       kCastling,
       1,
       answer(kCastling, R"([{"moves":"e1g1 e8g8","cp":10}])"),
       "cp",
       10,
       {"e1g1", "e8g8"},
       1},
      {"black king takes own rook short",
       kBlackCastling,
       1,
       answer(kBlackCastling, R"([{"moves":"e8h8","cp":-10}])"),
       "cp",
       10,
       {"e8g8"},
       1},
      {"a queen on e1 moving to h1 is not castling",
       "4k3/8/8/8/8/8/8/K3Q3 w - - 0 1",
       1,
       answer("4k3/8/8/8/8/8/8/K3Q3 w - - 0 1", R"([{"moves":"e1h1","cp":900}])"),
       "cp",
       900,
       {"e1h1"},
       1},
      {"echoed FEN of the placement only",
       kStart,
       1,
       answer("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", R"([{"moves":"e2e4","cp":20}])"),
       "cp",
       20,
       {"e2e4"},
       1},
      {"echoed FEN of four fields",
       kStart,
       1,
       answer("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", R"([{"moves":"e2e4","cp":20}])"),
       "cp",
       20,
       {"e2e4"},
       1},
      {"echoed FEN with other clocks and spacing",
       kStart,
       1,
       answer("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w KQkq - 12 40 ", R"([{"moves":"e2e4","cp":20}])"),
       "cp",
       20,
       {"e2e4"},
       1},
      {"more lines than asked are kept",
       kStart,
       1,
       answer(kStart, R"([{"moves":"e2e4","cp":20},{"moves":"d2d4","cp":19},{"moves":"c2c4","cp":15}])"),
       "cp",
       20,
       {"e2e4"},
       3},
      {"moves split on any whitespace",
       kStart,
       1,
       answer(kStart, R"([{"moves":" e2e4\te7e5\n","cp":20}])"),
       "cp",
       20,
       {"e2e4", "e7e5"},
       1},
      {"promotion",
       "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1",
       1,
       answer("8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", R"([{"moves":"e7e8q g7h6","cp":800}])"),
       "cp",
       800,
       {"e7e8q", "g7h6"},
       1},
      {"white score at the bottom of the range",
       kStart,
       1,
       answer(kStart, R"([{"moves":"e2e4","cp":-2147483648}])"),
       "cp",
       -2147483648,
       {"e2e4"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudEvaluation parsed;
    try {
      parsed = parseCloudEvalResponse(c.body, request(c.fen, c.multiPv), 65536);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_EQ(parsed.output.lines.size(), c.lineCount);
    const AnalysisLine& line = parsed.output.lines[0];
    EXPECT_EQ(scoreKindName(line.score.kind), c.scoreKind);
    EXPECT_EQ(line.score.value, c.score);
    EXPECT_EQ(line.pv, c.pv);
    EXPECT_EQ(parsed.output.bestMove, c.pv[0]);
    EXPECT_EQ(parsed.output.ponder, c.pv.size() >= 2 ? std::optional<std::string>(c.pv[1]) : std::nullopt);
    for (std::size_t i = 0; i < parsed.output.lines.size(); ++i) {
      EXPECT_EQ(parsed.output.lines[i].multipv, static_cast<std::int32_t>(i + 1));
    }
  }
}

TEST(CloudEvalResponse, RefusedAnswersNameTheirFault) {
  for (const RefusedAnswer& c : refusedAnswers()) {
    SCOPED_TRACE(c.body.substr(0, 300));
    try {
      parseCloudEvalResponse(c.body, request(c.fen), 65536);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(CloudEvalResponse, RequestAndLimitChecksComeFirst) {
  struct Case {
    AnalysisRequest asked;
    std::uint64_t limit;
    std::string message;
  } cases[] = {
      {request(kStart), 0, "Cloud Eval response exceeds the configured body limit"},
      {request(kStart), kStartAnswer.size() - 1, "Cloud Eval response exceeds the configured body limit"},
      {request(kStart, 0), 65536, "Cloud Eval multiPv must be between 1 and 5"},
      {request(kStart, 6), 65536, "Cloud Eval multiPv must be between 1 and 5"},
  };
  cases[2].asked.multiPv = 0;
  AnalysisRequest wrongSide = request(kStart);
  wrongSide.sideToMove = chess::kBlack;
  for (const Case& c : cases) {
    try {
      parseCloudEvalResponse(kStartAnswer, c.asked, c.limit);
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_NO_THROW(parseCloudEvalResponse(kStartAnswer, request(kStart, 2), kStartAnswer.size()));
  try {
    parseCloudEvalResponse(kStartAnswer, wrongSide, 65536);
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Cloud Eval request side-to-move does not match its FEN");
  }
  // The request's own position and the JSON text fail with their own errors.
  EXPECT_THROW(parseCloudEvalResponse(kStartAnswer, request("8/8/8/8/8/8/8/8 w - - 0 1"), 65536), chess::Error);
  EXPECT_THROW(parseCloudEvalResponse("{\"fen\":", request(kStart), 65536), json::Error);
  EXPECT_THROW(parseCloudEvalResponse(R"({"fen":"a","fen":"b"})", request(kStart), 65536), json::Error);
}

}  // namespace
}  // namespace tarn::lichess
