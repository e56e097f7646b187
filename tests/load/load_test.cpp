// The real host under load with faults. The seed of each run is printed; set
// TARN_LOAD_SEED to replay one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>

#include "load/load_run.h"

namespace tarn::load {
namespace {

std::uint64_t seed() {
  if (const char* fixed = std::getenv("TARN_LOAD_SEED")) return std::strtoull(fixed, nullptr, 10);
  return std::random_device{}();
}

LoadReport runAndShow(const LoadPlan& plan) {
  std::cout << "load seed " << plan.seed << " (replay with TARN_LOAD_SEED=" << plan.seed << ")" << std::endl;
  LoadReport report = runLoad(plan);
  std::cout << report.summary() << std::flush;
  return report;
}

// Every admitted request gets exactly one final answer, nothing follows a
// final answer, every frame parses, and the host outlives killed, hung and
// flooding engines, then ends cleanly with no engine left behind.
TEST(Load, ManySessionsWithCancelsAndEngineFaults) {
  LoadPlan plan;
  plan.seed = seed();
  plan.sessions = 8;
  plan.requests = 250;
  plan.engineKillEvery = 60;
  plan.engineHangEvery = 110;
  plan.readerStallEvery = 80;
  const LoadReport r = runAndShow(plan);
  EXPECT_TRUE(r.violations.empty()) << r.summary();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.enginesLeft, 0);
  // The faults really happened, or the run proved nothing about them.
  EXPECT_GT(r.enginesKilled, 0);
  EXPECT_GT(r.enginesHung, 0);
  EXPECT_GT(r.floodedSearches, 0);
  EXPECT_GT(r.engineResults, 0);
  EXPECT_GT(r.cancelled, 0);
  EXPECT_GT(r.readerStalls, 0);
}

// The browser ends the connection while requests wait and a search runs:
// every request still gets at most one answer, and the host ends promptly.
TEST(Load, AnAbruptEndInTheMiddleOfTheLoad) {
  struct Case {
    const char* label;
    LoadPlan::Ending ending;
  } cases[] = {
      {"shutdown", LoadPlan::Ending::ShutdownMidway},
      {"input closed", LoadPlan::Ending::InputClosedMidway},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadPlan plan;
    plan.seed = seed();
    plan.sessions = 6;
    plan.requests = 60;
    plan.engineKillEvery = 30;
    plan.ending = c.ending;
    const LoadReport r = runAndShow(plan);
    EXPECT_TRUE(r.violations.empty()) << r.summary();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.enginesLeft, 0);
    EXPECT_GT(r.outstandingAtEnd, 0) << "the end came while the host had work";
  }
}

}  // namespace
}  // namespace tarn::load
