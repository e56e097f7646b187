// The installer self-tests through the real tarn-host in temporary installs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/installed_engines.h"
#include "tools/native_client.h"

namespace tarn {
namespace {

using testing_support::HostFolder;

using Outcome = testing_support::CommandOutcome;

// Runs "tarn-host <flag>" installed in `folder`, capturing both streams.
Outcome selfTest(HostFolder& folder, const std::string& flag) {
  const std::string host = std::string("tarn-host") + testing_support::kExe;
  folder.copy(TARN_HOST_PATH, host);
#if defined(_WIN32)
  return testing_support::runCaptured(folder, host + " " + flag);
#else
  return testing_support::runCaptured(folder, "./" + host + " " + flag);
#endif
}

TEST(SelfTest, StockfishPassesAgainstDebiansStockfish) {
  TARN_REQUIRE_STOCKFISH();
  HostFolder folder("selftest-sf");
  folder.stockfish();
  Outcome o = selfTest(folder, "--self-test-stockfish");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(std::regex_match(o.out, std::regex("Stockfish self-test passed: Stockfish [^\\n]+ \\[universal\\] depth "
                                                 "[0-9]+ bestmove [a-h][1-8][a-h][1-8] persistent-pid [1-9][0-9]*\\n")))
      << o.out;
  EXPECT_EQ(o.err, "");
}

TEST(SelfTest, NoEngineAndFailingEngine) {
  HostFolder empty("selftest-none");
  Outcome none = selfTest(empty, "--self-test-stockfish");
  EXPECT_EQ(none.status, 11);
  EXPECT_EQ(none.err, "Stockfish self-test failed: no compatible executable\n");
  EXPECT_EQ(none.out, "");

  HostFolder notExecutable("selftest-noexec");
  notExecutable.write("engines/stockfish", "#!/bin/sh\necho uciok\n");
  Outcome cannotRun = selfTest(notExecutable, "--self-test-stockfish");
  EXPECT_EQ(cannotRun.status, 11) << "a file without execute permission is not an installed engine";
  EXPECT_EQ(cannotRun.err, "Stockfish self-test failed: no compatible executable\n");

  HostFolder silent("selftest-silent");
  silent.fakeEngine("stockfish", "stockfish");
  silent.fakeModes("silent");
  Outcome failed = selfTest(silent, "--self-test-stockfish");
  EXPECT_EQ(failed.status, 12);
  EXPECT_EQ(failed.err,
            "Stockfish self-test failed: engine_self_test_failed: Stockfish did not complete a reusable stop/bestmove "
            "cancellation\n");
}

// Our fake Stockfish with scores spread far enough for the queen-exposure
// regression: the test passes only while every search reaches the evidence
// floor, the unrestricted baseline included.
TEST(SelfTest, StockfishBaselineMustReachTheEvidenceFloor) {
  struct Case {
    const char* modes;
    int status;
    const char* err;
  } cases[] = {
      {"spread-scores", 0, ""},
      {"spread-scores shallow-unrestricted", 12,
       "Stockfish self-test failed: engine_self_test_failed: Stockfish did not produce the e2 regression baseline\n"},
  };
  for (const Case& c : cases) {
    HostFolder folder("selftest-floor");
    folder.fakeEngine("stockfish", "stockfish");
    folder.fakeModes(c.modes);
    Outcome o = selfTest(folder, "--self-test-stockfish");
    EXPECT_EQ(o.status, c.status) << c.modes << ": " << o.err;
    EXPECT_EQ(o.err, c.err) << c.modes;
    if (c.status == 0) {
      EXPECT_TRUE(std::regex_match(o.out, std::regex("Stockfish self-test passed: Stockfish 18 \\(fake\\) \\[universal\\] "
                                                     "depth 14 bestmove [a-h][1-8][a-h][1-8] persistent-pid [1-9][0-9]*\n")))
          << o.out;
    }
  }
}

// What the real engine with our one network cannot show: an Lc0 that passes
// (the fake spreads its nodes over the restricted moves) and one without
// win/draw/loss.
TEST(SelfTest, NeuralEngines) {
  HostFolder lc0("selftest-lc0");
  lc0.fakeEngine("lc0", "lc0");
  lc0.write("engines/lc0-network.pb.gz", "net");
  Outcome passed = selfTest(lc0, "--self-test-lc0");
  EXPECT_EQ(passed.status, 0) << passed.err;
  EXPECT_TRUE(std::regex_match(passed.out, std::regex("Lc0 self-test passed: Lc0 v0\\.32\\.1\\+git\\.unknown \\[bundled\\] "
                                                      "nodes 512 bestmove [a-h][1-8][a-h][1-8] supervised-pid [1-9][0-9]*\\n")))
      << passed.out;

  lc0.fakeModes("no-wdl");
  Outcome noWdl = selfTest(lc0, "--self-test-lc0");
  EXPECT_EQ(noWdl.status, 12);
  EXPECT_EQ(noWdl.err,
            "Lc0 self-test failed: engine_self_test_failed: Lc0 did not return a capability-proven fresh-WDL restricted "
            "MultiPV cohort\n");
}

// The real Lc0 with the Maia 1900 network, installed as an installer lays it
// out. Maia passes. As Lc0's general network it fails the restricted step:
// its policy is so sharp that Lc0 gives g1f3 about 10 of the 512 nodes, short
// of the 64 each candidate must get. Without its network Maia is not installed.
TEST(SelfTest, RealLc0AndMaia) {
  TARN_REQUIRE_LC0();
  HostFolder folder("selftest-real-lc0");
  folder.lc0();
  Outcome maia = selfTest(folder, "--self-test-maia");
  EXPECT_EQ(maia.status, 0) << maia.err;
  // One node is the network's own choice: Maia 1900 opens with e4.
  EXPECT_TRUE(std::regex_match(maia.out, std::regex("Maia 1900 self-test passed: Lc0 v0\\.32\\.1\\+git\\.unknown \\[bundled\\] "
                                                    "nodes 1 bestmove e2e4 supervised-pid [1-9][0-9]*\\n")))
      << maia.out;
  EXPECT_EQ(maia.err, "");

  Outcome lc0 = selfTest(folder, "--self-test-lc0");
  EXPECT_EQ(lc0.status, 12) << lc0.out;
  EXPECT_EQ(lc0.err,
            "Lc0 self-test failed: engine_self_test_failed: Lc0 did not return a capability-proven fresh-WDL restricted "
            "MultiPV cohort\n");
  EXPECT_EQ(lc0.out, "");

  std::filesystem::remove(folder.engines() / "maia-network.pb.gz");
  Outcome noNetwork = selfTest(folder, "--self-test-maia");
  EXPECT_EQ(noNetwork.status, 11);
  EXPECT_EQ(noNetwork.err, "Maia 1900 self-test failed: executable or network is not installed\n");
  EXPECT_EQ(noNetwork.out, "");
}

}  // namespace
}  // namespace tarn
