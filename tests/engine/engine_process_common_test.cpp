// The supervised engine process: what reads the same on every platform,
// with stand-ins for engines so that each output is exact.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/engine_process.h"
#include "support/engine_stand_in.h"

namespace tarn {
namespace {

using testing_support::endsWithin;
using testing_support::failureCode;
using testing_support::HostFolder;
using testing_support::processRunning;
using testing_support::StandIn;
using testing_support::standIn;

// The lines arrive as one, two and three; a zero timeout still returns a line already buffered,
// and returns nullopt once nothing is left while the engine keeps running.
TEST(EngineProcess, LinesAreSplitAtLineFeedsWithCarriageReturnsDropped) {
  HostFolder folder("lines");
  auto engine = EngineProcess::start(standIn(folder, StandIn::Lines));
  EXPECT_EQ(engine.readLine(5000), "one");
  EXPECT_EQ(engine.readLine(0), "two") << "already buffered";
  EXPECT_EQ(engine.readLine(5000), "three");
  EXPECT_EQ(engine.readLine(0), std::nullopt);
}

// Output with no final line feed followed by an exit is reported as the exit; the unterminated
// text is not returned as a line.
TEST(EngineProcess, PartialLineThenExitReportsTheExit) {
  HostFolder folder("partial");
  auto engine = EngineProcess::start(standIn(folder, StandIn::PartialLine));
  EXPECT_EQ(failureCode([&] { engine.readLine(5000); }), "engine_exited: Native engine exited unexpectedly");
}

TEST(EngineProcess, AnEngineThatExitsIsNoticedWhileAProcessItStartedHoldsItsOutput) {
  HostFolder folder("grandchild");
  int sleeper = 0;
  {
    auto engine = EngineProcess::start(standIn(folder, StandIn::Grandchild));
    const auto pid = engine.readLine(20000);
    ASSERT_TRUE(pid.has_value());
    sleeper = std::stoi(*pid);
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(engine.readLine(20000), "last") << "what the engine wrote before it ended is still read";
    // The sleeping process keeps the pipe open: without watching the engine
    // itself, this read would wait out its timeout and return no line.
    EXPECT_EQ(failureCode([&] { engine.readLine(20000); }), "engine_exited: Native engine exited unexpectedly");
    EXPECT_TRUE(processRunning(sleeper)) << "still running until the engine is closed";
  }
  EXPECT_TRUE(endsWithin(sleeper, 5000)) << "closing the engine ends what it started";
}

// The flood is a long run with no line feed, so the loop ends only through the expected failure
// once the line limit is reached.
TEST(EngineProcess, OversizedOutputIsRefused) {
  HostFolder folder("oversized");
  auto engine = EngineProcess::start(standIn(folder, StandIn::Flood));
  EXPECT_EQ(failureCode([&] {
              while (true) engine.readLine(5000);
            }),
            "engine_protocol_error: Native engine emitted an oversized line");
}

// Start-up arguments are checked before launch: a double quote, an empty string, a line feed or a
// non-ASCII byte each refuses the start.
TEST(EngineProcess, RefusesUnsafeArgumentsAndCommands) {
  HostFolder folder("unsafe");
  for (std::string bad : {std::string("a\"b"), std::string(""), std::string("a\nb"), std::string("caf\xC3\xA9")}) {
    EXPECT_EQ(failureCode([&] { EngineProcess::start(standIn(folder, StandIn::Sleep, {bad})); }),
              "engine_start_failed: Native engine configuration contains an invalid argument");
  }
  auto engine = EngineProcess::start(standIn(folder, StandIn::Sleep));
  // A command may not contain a line feed, carriage return or NUL, may not be empty, and is
  // refused at 65537 bytes.
  for (std::string bad : {std::string("go\nquit"), std::string("go\r"), std::string(""), std::string(65537, 'a'),
                          std::string("a\0b", 3)}) {
    EXPECT_EQ(failureCode([&] { engine.writeLine(bad); }), "engine_protocol_error: Unsafe UCI command");
  }
}

TEST(EngineProcess, CloseKillsAnEngineThatIgnoresQuit) {
  HostFolder folder("quit");
  auto engine = EngineProcess::start(standIn(folder, StandIn::Deaf));
  const int pid = engine.pid();
  ASSERT_GT(pid, 0);
  const auto start = std::chrono::steady_clock::now();
  engine.close();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
  EXPECT_FALSE(processRunning(pid));
  EXPECT_EQ(engine.pid(), 0);
}

}  // namespace
}  // namespace tarn
