// The supervised engine process on Windows, with a small helper program
// standing in for engines so that each output is exact, and the Windows side
// of the platform layer: its error texts, wide text and file probes. The
// tests every platform shares are in engine_process_common_test.cpp.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "engine/engine_process.h"
#include "support/engine_stand_in.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/system_error.h"
#include "platform/wide_text.h"

namespace tarn {

namespace testing_support {

namespace {

// The helper installed as engines/<name>, told what to do by its first argument.
EngineDescriptor helper(HostFolder& folder, const std::string& name, const std::string& mode,
                        std::vector<std::string> more = {}) {
  // The mode goes first so the helper reads it as its first argument, followed by any extra
  // arguments in order.
  std::vector<std::string> arguments{mode};
  arguments.insert(arguments.end(), more.begin(), more.end());
  // The helper binary is copied under the given name into engines/, and the copy's path becomes
  // the descriptor's path.
  return EngineDescriptor{"stockfish", "Stockfish 18", "test", folder.copy(TARN_WINDOWS_CHILD_PATH, "engines/" + name),
                          true, std::move(arguments)};
}

}  // namespace

// Maps each shared behaviour to a helper mode, always installed as e.exe.
EngineDescriptor standIn(HostFolder& folder, StandIn what, std::vector<std::string> arguments) {
  const char* mode = "";
  switch (what) {
    case StandIn::Lines: mode = "lines"; break;
    case StandIn::PartialLine: mode = "partial"; break;
    case StandIn::Flood: mode = "flood"; break;
    case StandIn::Sleep: mode = "sleep"; break;
    case StandIn::Deaf: mode = "deaf"; break;
    case StandIn::Grandchild: mode = "grandchild"; break;
  }
  return helper(folder, "e.exe", mode, std::move(arguments));
}

// A zero-millisecond wait that does not see the end means the process is still running.
bool processRunning(int pid) { return !endsWithin(pid, 0); }

bool endsWithin(int pid, int ms) {
  // SYNCHRONIZE is the only access right needed to wait on the process handle.
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;  // already gone
  // WAIT_OBJECT_0 means the process ended within ms; a timeout or a failed wait counts as still
  // running.
  const bool ended = ::WaitForSingleObject(process, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

}  // namespace testing_support

namespace {

using testing_support::failureCode;
using testing_support::helper;
using testing_support::HostFolder;

TEST(WindowsEngineProcess, WriteFailuresNameTheCallAndTheWindowsError) {
  HostFolder folder("write");
  // The exit mode ends the helper at once; the read confirms the exit before any write.
  auto engine = EngineProcess::start(helper(folder, "e.exe", "exit"));
  EXPECT_EQ(failureCode([&] { engine.readLine(20000); }), "engine_exited: Native engine exited unexpectedly");
  std::string failure;
  // Retries up to 500 times, 10 ms apart, because the pipe can accept writes for a moment after
  // the exit.
  for (int i = 0; i < 500 && failure.empty(); ++i) {
    failure = failureCode([&] { engine.writeLine("isready"); });
    if (failure.empty()) ::Sleep(10);
  }
  // ERROR_NO_DATA (the pipe is being closed) or ERROR_BROKEN_PIPE.
  EXPECT_TRUE(std::regex_match(failure, std::regex(R"(engine_io_failed: WriteFile failed \(Windows error (232|109)\))")))
      << failure;
  engine.close();
  // Once closed, the write fails with one fixed Windows error rather than a pipe error.
  EXPECT_EQ(failureCode([&] { engine.writeLine("isready"); }), "engine_io_failed: WriteFile failed (Windows error 6)");
}

TEST(WindowsEngineProcess, RunsInItsFolderWithItsArgumentsAndStandardErrorOnNul) {
  HostFolder folder("context");
  auto engine = EngineProcess::start(helper(folder, "e.exe", "show", {"--weights=a b.pb.gz", "--show-hidden"}));
  // The helper's first line is its working folder, compared with the resolved engines path.
  EXPECT_EQ(engine.readLine(5000), platform::resolvedPath(folder.engines().string()));
  // Each argument comes back in brackets, so the space inside the first shows it arrived as a
  // single argument.
  EXPECT_EQ(engine.readLine(5000), "[--weights=a b.pb.gz]");
  EXPECT_EQ(engine.readLine(5000), "[--show-hidden]");
  EXPECT_EQ(engine.readLine(5000), "stderr device") << "NUL is a character device";
  EXPECT_EQ(engine.readLine(5000), "end");
  engine.writeLine("ping");
  EXPECT_EQ(engine.readLine(5000), "got ping");
}

TEST(WindowsEngineProcess, RefusesMissingAndUnrunnableFiles) {
  HostFolder folder("refusals");
  EXPECT_EQ(failureCode([&] {
              // A missing path and a directory named like a program are reported as not installed,
              // unlike the data file below, whose refusal names CreateProcessW.
              EngineProcess::start(EngineDescriptor{"stockfish", "S", "x", (folder.path() / "nope.exe").string(), true, {}});
            }),
            "engine_not_installed: Selected native engine executable is unavailable");
  std::filesystem::create_directory(folder.engines() / "dir.exe");
  EXPECT_EQ(failureCode([&] {
              EngineProcess::start(
                  EngineDescriptor{"stockfish", "S", "x", (folder.engines() / "dir.exe").string(), true, {}});
            }),
            "engine_not_installed: Selected native engine executable is unavailable");
  // A file that is not a program: CreateProcessW refuses it, and its error is named.
  folder.write("engines/not-a-program.exe", "data");
  const std::string refused = failureCode([&] {
    EngineProcess::start(
        EngineDescriptor{"stockfish", "S", "x", (folder.engines() / "not-a-program.exe").string(), true, {}});
  });
  // The pattern accepts any positive error number without a leading zero.
  EXPECT_TRUE(std::regex_match(refused, std::regex(R"(engine_start_failed: CreateProcessW failed \(Windows error [1-9][0-9]*\))")))
      << refused;
}

TEST(WindowsEngineProcess, FakeEngineHandshakeAndSearch) {
  HostFolder folder("fake");
  // The fake engine is installed as stockfish; the handshake skips any lines before uciok.
  auto engine = EngineProcess::start(folder.fakeEngine("stockfish", "stockfish"));
  engine.writeLine("uci");
  std::optional<std::string> line;
  while ((line = engine.readLine(10000)) && *line != "uciok") {
  }
  ASSERT_EQ(line, "uciok");
  engine.writeLine("isready");
  EXPECT_EQ(engine.readLine(10000), "readyok");
  engine.writeLine("position startpos moves e2e4");
  engine.writeLine("go depth 3");
  // Info lines are skipped until one starts with bestmove.
  while ((line = engine.readLine(10000)) && line->rfind("bestmove ", 0) != 0) {
  }
  ASSERT_TRUE(line.has_value());
  // A move in coordinate form, with an optional promotion piece and an optional ponder part.
  EXPECT_TRUE(std::regex_match(*line, std::regex("bestmove [a-h][1-8][a-h][1-8][qrbn]?( ponder .*)?"))) << *line;
}

// Arguments reach a wmain program as the UTF-16 of their UTF-8, split back
// exactly as given, quotes and backslashes included.
TEST(WindowsChildProcess, ArgumentsArriveIntactAsUtf16) {
  const std::vector<std::string> arguments = {
      "caf\xC3\xA9",                  // two-byte UTF-8
      "\xE6\x97\xA5\xE6\x9C\xAC",      // CJK
      "\xF0\x9D\x84\x9E clef",         // a surrogate pair, and a space
      "say \"hi\"",                   // quotes inside
      "C:\\dir\\",                    // a trailing backslash before the closing quote
      "a\\\\\"b",                     // backslashes before a quote
      "",                             // an empty argument
  };
  std::vector<std::string> withMode{"show"};
  withMode.insert(withMode.end(), arguments.begin(), arguments.end());
  // The show mode echoes the working folder first and then each argument in brackets; input is
  // closed at once because nothing is sent.
  platform::ChildProcess child(platform::ChildOptions{TARN_WINDOWS_CHILD_PATH, withMode, "", false});
  child.closeInput();
  std::string out;
  // read appends to out until it reports something other than Data.
  while (child.read(out, 10000) == platform::ChildProcess::ReadStatus::Data) {
  }
  std::vector<std::string> lines;
  // Splits at line feeds; any text after the last line feed is dropped.
  for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  ASSERT_GE(lines.size(), arguments.size() + 1) << out;
  // lines[0] is the folder line, so argument i appears at index i + 1.
  for (std::size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(lines[i + 1], "[" + arguments[i] + "]");
}

TEST(WindowsChildProcess, BytesPassThePipesUnchanged) {
  std::string bytes = "a\r\nb\x1A" "c\n\r\0\xFF" "end";
  // The four bytes are appended with an explicit length so their leading NUL is kept rather than
  // ending the string.
  bytes += std::string("\0\x1A\r\n", 4);
  platform::ChildProcess child(platform::ChildOptions{TARN_WINDOWS_CHILD_PATH, {"echo-bytes"}, "", false});
  // writeAll returns 0 on success; closing input afterwards lets echo-bytes finish.
  ASSERT_EQ(child.writeAll(bytes), 0);
  child.closeInput();
  std::string out;
  while (child.read(out, 10000) == platform::ChildProcess::ReadStatus::Data) {
  }
  EXPECT_EQ(out, bytes);
  // With a 10 s timeout, wait returns the helper's exit code, expected to be 0.
  EXPECT_EQ(child.wait(10000), 0);
}

TEST(WindowsChildProcess, StartFailuresNameTheCallAndTheWindowsError) {
  try {
    // The constructor starts the process, so a missing program throws from there.
    platform::ChildProcess child(platform::ChildOptions{"C:\\no\\such\\program.exe", {}, "", false});
    FAIL() << "started a missing program";
  } catch (const std::runtime_error& e) {
    // ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND.
    EXPECT_TRUE(std::regex_match(e.what(), std::regex(R"(CreateProcessW failed \(Windows error (2|3)\))"))) << e.what();
  }
}

TEST(WindowsPlatform, SystemErrorsNameTheCallAndTheNumber) {
  // Each case pairs a call name and an error number with the exact text expected.
  struct Case {
    const char* call;
    DWORD error;
    const char* text;
  } cases[] = {
      {"CreatePipe", ERROR_ACCESS_DENIED, "CreatePipe failed (Windows error 5)"},
      {"PeekNamedPipe", ERROR_BROKEN_PIPE, "PeekNamedPipe failed (Windows error 109)"},
      {"WinHttpSendRequest", 12029, "WinHttpSendRequest failed (Windows error 12029)"},
      {"CreateJobObject", 0xFFFFFFFFu, "CreateJobObject failed (Windows error 4294967295)"},
  };
  // Both forms must agree: one reads the thread's last error set just before, the other takes the
  // number given, and even the largest DWORD cast to int still prints unsigned.
  for (const Case& c : cases) {
    ::SetLastError(c.error);
    EXPECT_EQ(platform::systemCallFailure(c.call), c.text) << "from GetLastError";
    EXPECT_EQ(platform::systemCallFailure(c.call, static_cast<int>(c.error)), c.text) << "kept";
  }
}

TEST(WindowsPlatform, TextConversionIsStrict) {
  const std::pair<std::string, std::wstring> pairs[] = {
      {"", L""}, {"abc", L"abc"}, {"caf\xC3\xA9", L"caf\u00E9"}, {"\xF0\x9D\x84\x9E", L"\xD834\xDD1E"}};
  for (const auto& [utf8, utf16] : pairs) {
    EXPECT_EQ(platform::widen(utf8), utf16);
    EXPECT_EQ(platform::narrow(utf16), utf8);
  }
  // Malformed UTF-8 must throw rather than be replaced, and the message names the call and its
  // error.
  for (const std::string& bad : {std::string("\xC3"), std::string("\xFF"), std::string("\xED\xA0\x80")}) {
    try {
      platform::widen(bad);
      ADD_FAILURE() << "accepted invalid UTF-8";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "MultiByteToWideChar failed (Windows error 1113)");
    }
  }
  const wchar_t* argv[] = {L"prog", L"caf\u00E9", L"\xD834"};  // the last one an unpaired surrogate
  // Unlike widen, utf8Arguments does not throw: an argument that cannot be converted becomes an
  // empty string while the others convert.
  EXPECT_EQ(platform::utf8Arguments(3, argv), (std::vector<std::string>{"prog", "caf\xC3\xA9", ""}));
}

TEST(WindowsPlatform, FileProbesTakeOnlyRegularFilesAndResolveToFinalPaths) {
  HostFolder folder("probes");
  const std::string file = folder.write("engines/stockfish.exe", "x");
  std::filesystem::create_directory(folder.engines() / "lc0.exe");
  // Only a regular file passes; a directory, a missing file and an empty path are all false.
  EXPECT_TRUE(platform::isRegularFile(file));
  EXPECT_TRUE(platform::isExecutableFile(file)) << "Windows files carry no execute permission";
  EXPECT_FALSE(platform::isRegularFile((folder.engines() / "lc0.exe").string()));
  EXPECT_FALSE(platform::isRegularFile((folder.engines() / "missing.exe").string()));
  EXPECT_FALSE(platform::isRegularFile(""));

  // The path goes through .. on purpose: the result is a drive-letter path with .. resolved and no
  // extended-length prefix.
  const std::string resolved = platform::resolvedPath((folder.engines() / ".." / "engines" / "stockfish.exe").string());
  EXPECT_TRUE(std::regex_match(resolved, std::regex(R"([A-Za-z]:\\.*\\engines\\stockfish\.exe)"))) << resolved;
  EXPECT_EQ(resolved.find("\\\\?\\"), std::string::npos);
  EXPECT_EQ(platform::resolvedPath((folder.engines() / "missing.exe").string()), "");
  // joinPath adds exactly one backslash whether or not the base already ends in one.
  EXPECT_EQ(platform::joinPath("C:\\host", "engines"), "C:\\host\\engines");
  EXPECT_EQ(platform::joinPath("C:\\host\\", "engines"), "C:\\host\\engines");
}

}  // namespace
}  // namespace tarn
