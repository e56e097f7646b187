// The supervised engine process on POSIX, with small shell scripts standing
// in for engines so that each output is exact; the tests every platform
// shares are in engine_process_common_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/engine_process.h"
#include "support/engine_stand_in.h"
#include "tools/native_client.h"

namespace tarn {

namespace testing_support {

namespace {

// An executable shell script in engines/<name>.
EngineDescriptor script(HostFolder& folder, const std::string& name, const std::string& body,
                        std::vector<std::string> arguments = {}) {
  // The shebang makes the body run under /bin/sh; mode 0755 gives the file the execute bit that
  // start requires.
  std::string path = folder.write("engines/" + name, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return EngineDescriptor{"stockfish", "Stockfish 18", "test", path, true, std::move(arguments)};
}

}  // namespace

// Each body gives one exact behaviour for the shared tests: Lines splits "three" across two printf
// calls, Flood writes 1,100,000 x characters with no line feed, and several end with sleep 5 so
// the engine is still running while the test reads.
EngineDescriptor standIn(HostFolder& folder, StandIn what, std::vector<std::string> arguments) {
  const char* body = "";
  switch (what) {
    case StandIn::Lines: body = "printf 'one\\r\\ntwo\\nthr'; printf 'ee\\n'; sleep 5\n"; break;
    case StandIn::PartialLine: body = "printf 'no line end'\n"; break;
    case StandIn::Flood: body = "head -c 1100000 /dev/zero | tr '\\0' x; sleep 5\n"; break;
    case StandIn::Sleep: body = "sleep 5\n"; break;
    // trap '' TERM ignores SIGTERM, and read x || sleep 1 keeps the loop alive after input closes,
    // so only a stronger signal ends it.
    case StandIn::Deaf: body = "trap '' TERM; while true; do read x || sleep 1; done\n"; break;
    // sleep 60 runs in the background and inherits the output pipe; echo $! prints its pid before
    // last.
    case StandIn::Grandchild: body = "sleep 60 & echo $!; echo last; exit 0\n"; break;
  }
  return script(folder, "e", body, std::move(arguments));
}

// Signal 0 only checks for the process; an error other than ESRCH, such as EPERM, still means it
// exists.
bool processRunning(int pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Polls /proc/<pid>/stat every 10 ms; a missing entry or state Z, a zombie not yet reaped, counts
// as ended, and ms 0 makes a single check.
bool endsWithin(int pid, int ms) {
  for (int waited = 0;; waited += 10) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string number, comm, state;
    if (!(stat >> number >> comm >> state) || state == "Z") return true;
    if (waited >= ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace testing_support

namespace {

using testing_support::endsWithin;
using testing_support::failureCode;
using testing_support::HostFolder;
using testing_support::script;

// The script exits at once, so the first read only confirms the exit.
TEST(EngineProcess, WriteFailuresNameTheCallAndErrno) {
  HostFolder folder("write");
  auto engine = EngineProcess::start(script(folder, "e", "exit 0\n"));
  EXPECT_EQ(failureCode([&] { engine.readLine(20000); }), "engine_exited: Native engine exited unexpectedly");
  // The system may still hold the engine's input open for a moment after
  // its output has closed: write until the write fails.
  std::string failure;
  // Up to 500 tries 10 ms apart, about five seconds, until a write fails.
  for (int i = 0; i < 500 && failure.empty(); ++i) {
    failure = failureCode([&] { engine.writeLine("isready"); });
    if (failure.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A write to a pipe with no reader fails with EPIPE, and the text carries both the call name and
  // the errno.
  EXPECT_EQ(failure, "engine_io_failed: write failed (errno " + std::to_string(EPIPE) + ")");
  engine.close();
  // After close the descriptor is gone, so the write fails with EBADF instead.
  EXPECT_EQ(failureCode([&] { engine.writeLine("isready"); }),
            "engine_io_failed: write failed (errno " + std::to_string(EBADF) + ")");
}

TEST(EngineProcess, RunsInItsFolderWithItsArgumentsAndNothingInherited) {
  HostFolder folder("context");
  // The shell lists its own descriptors by glob (no pipeline whose ends it would hold for a moment).
  auto engine = EngineProcess::start(script(folder, "e",
                                            "pwd; printf '%s|' \"$@\"; echo; "
                                            "for f in /proc/$$/fd/*; do readlink \"$f\"; done; echo end; "
                                            "read x; echo \"got $x\"\n",
                                            {"--weights=a b.pb.gz", "--show-hidden"}));
  // pwd must be the engines folder; canonical resolves links in the temporary path so the two can
  // be compared.
  EXPECT_EQ(engine.readLine(5000), std::filesystem::canonical(folder.engines()).string());
  EXPECT_EQ(engine.readLine(5000), "--weights=a b.pb.gz|--show-hidden|");
  std::vector<std::string> targets;
  // Collects one readlink target per open descriptor up to the end marker.
  for (auto line = engine.readLine(5000); line && *line != "end"; line = engine.readLine(5000)) targets.push_back(*line);
  const auto pipes = std::count_if(targets.begin(), targets.end(), [](const std::string& t) { return t.rfind("pipe:", 0) == 0; });
  EXPECT_EQ(pipes, 2) << "standard input and output only";
  EXPECT_EQ(std::count(targets.begin(), targets.end(), "/dev/null"), 1) << "standard error";
  for (const std::string& t : targets) {
    // The only other target allowed is the script itself, which the shell holds open while running
    // it.
    EXPECT_TRUE(t.rfind("pipe:", 0) == 0 || t == "/dev/null" || t.find("/engines/e") != std::string::npos) << t;
  }
  engine.writeLine("ping");
  EXPECT_EQ(engine.readLine(5000), "got ping");
}

TEST(EngineProcess, RefusesMissingAndUnrunnableFiles) {
  HostFolder folder("refusals");
  // A missing path and a directory are both reported as not installed, unlike the data file below,
  // whose refusal names execv.
  EXPECT_EQ(failureCode([&] {
              EngineProcess::start(EngineDescriptor{"stockfish", "S", "x", (folder.path() / "nope").string(), true, {}});
            }),
            "engine_not_installed: Selected native engine executable is unavailable");
  std::filesystem::create_directory(folder.engines() / "dir");
  EXPECT_EQ(failureCode([&] {
              EngineProcess::start(EngineDescriptor{"stockfish", "S", "x", (folder.engines() / "dir").string(), true, {}});
            }),
            "engine_not_installed: Selected native engine executable is unavailable");
  folder.write("engines/not-executable", "data");
  // This file gets past the start checks and is refused by execv itself; only the prefix is
  // compared, so any errno passes.
  EXPECT_EQ(failureCode([&] {
              EngineProcess::start(
                  EngineDescriptor{"stockfish", "S", "x", (folder.engines() / "not-executable").string(), true, {}});
            }).rfind("engine_start_failed: execv failed (errno ", 0),
            0u);
}

TEST(EngineProcess, EnginesDieWithTheHostEvenWhenItIsKilled) {
  // A host running a self-test against an engine that never finishes its handshake.
  HostFolder folder("orphan");
  // The real host and the fake engine are copied in, and the no-uciok mode keeps the engine from
  // finishing its handshake, so the host's self-test leaves it running.
  folder.copy(TARN_HOST_PATH, "tarn-host");
  folder.copy(TARN_FAKE_ENGINE_PATH, "engines/stockfish");
  folder.fakeModes("no-uciok");
  tools::NativeClient host((folder.path() / "tarn-host").string(), {"--self-test-stockfish"});
  int enginePid = 0;
  for (int i = 0; i < 500 && enginePid == 0; ++i) {
    // Looks in /proc for a process named stockfish whose working folder is this test's engines
    // folder, which tells it apart from other processes of that name; this is retried every 10 ms
    // for up to 500 rounds.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string pid, comm, state, ppid;
      stat >> pid >> comm >> state >> ppid;
      if (comm == "(stockfish)" && std::filesystem::exists(entry.path() / "cwd") &&
          std::filesystem::read_symlink(entry.path() / "cwd") == std::filesystem::canonical(folder.engines())) {
        enginePid = std::stoi(pid);
      }
    }
    if (enginePid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(enginePid, 0) << "the engine was not started";
  ::kill(host.pid(), SIGKILL);
  // SIGKILL gives the host no chance to close the engine itself; exitCode then reaps the host
  // before the engine's end is checked.
  host.exitCode(5000);
  EXPECT_TRUE(endsWithin(enginePid, 5000)) << "the engine outlived its host";
}

}  // namespace
}  // namespace tarn
