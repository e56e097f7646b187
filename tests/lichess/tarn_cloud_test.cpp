#include <gtest/gtest.h>

#include "lichess/cloud_fixtures.h"
#include "platform/child_process.h"
#include "support/cloud_server.h"

namespace tarn::lichess {
namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun runTool(std::vector<std::string> arguments) {
  platform::ChildOptions options;
  options.executable = TARN_CLOUD_TOOL_PATH;
  options.arguments = std::move(arguments);
  platform::ChildProcess tool(options);
  tool.closeInput();
  ToolRun run;
  while (tool.read(run.output, 5000) != platform::ChildProcess::ReadStatus::Closed) {
  }
  run.status = tool.wait(5000).value_or(-1);
  return run;
}

TEST(TarnCloud, PrintsTheKindMessageAndLines) {
  testing_support::CloudServer server;
  testing_support::Reply reply;
  reply.body = fixtures::kStartAnswer;
  server.queue({reply});
  const ToolRun found =
      runTool({"--base-url", server.baseUrl(), "--ca-file", server.caFile(), std::string(fixtures::kStart), "2"});
  EXPECT_EQ(found.status, 0);
  EXPECT_EQ(found.output,
            "kind 0 (found), HTTP 200\n"
            "Lichess cloud evaluation cache hit\n"
            "Lichess Cloud Evaluation (engine version unknown), depth 40, 120000000 nodes\n"
            "1: cp 18 e2e4 e7e5 g1f3\n"
            "2: cp 17 d2d4 d7d5\n");
}

TEST(TarnCloud, ExitStatusIsTheResultKind) {
  testing_support::CloudServer server;
  testing_support::Reply limited;
  limited.status = 429;
  limited.headers = {{"Retry-After", "120"}};
  testing_support::Reply missing;
  missing.status = 404;
  server.queue({missing, limited});
  const std::vector<std::string> local = {"--base-url", server.baseUrl(), "--ca-file", server.caFile()};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> all = local;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string outputStart;
  } cases[] = {
      {with({std::string(fixtures::kStart)}), 1,
       "kind 1 (none-stored), HTTP 404\nNo Lichess cloud evaluation is available for this position\n"},
      {with({std::string(fixtures::kAfterE4)}), 2,
       "kind 2 (rate-limited), HTTP 429\nLichess Cloud Eval rate limit is active\nretry after 120 s\n"},
      {with({"4k3/8/8/8/8/8/8/4K2R w K - 95 80"}), 3,
       "kind 3 (not-answered), HTTP 0\nLichess Cloud Eval skipped near the fifty-move-rule boundary\n"},
      {with({"not a position"}), 4, "kind 4 (failure), HTTP 0\nInvalid Cloud Eval FEN\n"},
      {{"--base-url", "https://127.0.0.1:1", std::string(fixtures::kStart)},
       4,
       "kind 4 (failure), HTTP 0\ncurl_multi_perform failed (curl error 7: "},
      {{}, 64, ""},
      {{std::string(fixtures::kStart), "6"}, 64, ""},
      {{"--proxy", "x", std::string(fixtures::kStart)}, 64, ""},
  };
  for (const Case& c : cases) {
    const ToolRun run = runTool(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_TRUE(run.output.starts_with(c.outputStart)) << run.output;
  }
}

}  // namespace
}  // namespace tarn::lichess
