// What only the Windows host has to get right: raw bytes on its standard
// streams, and engines that die with it even when it is terminated.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it builds on.
#include <tlhelp32.h>

#include <chrono>
#include <thread>

#include "chess/position.h"
#include "json/json.h"
#include "scene/request_fixture.h"
#include "support/installed_engines.h"
#include "tools/native_client.h"

namespace tarn {
namespace {

const std::string kOrigin = "chrome-extension://" TARN_EXTENSION_ID "/";
const json::Limits kReplyLimits{1 << 22, 1 << 22, 1 << 16, 1 << 16, 64};
constexpr int kTimeoutMs = 20000;

std::string hello(const std::string& messageId) {
  return R"({"version":2,"type":"hello","messageId":")" + messageId +
         R"(","clientVersion":"test","protocolMin":1,"protocolMax":2})";
}

std::string member(const json::Value& v, const char* key) {
  const json::Value* m = json::find(v, key);
  return m != nullptr && m->isString() ? m->asString() : "(absent)";
}

TEST(WindowsHost, FramesPassTheStandardStreamsByteForByte) {
  // A frame of 2586 bytes has the header bytes 1A 0A 00 00: in text mode the
  // C run-time would end the input at 0x1A and the "\r\n" padding of the JSON
  // text would shrink to "\n".
  std::string payload = hello("binary");
  payload.insert(payload.size() - 1, "\r\n");
  while (payload.size() < 0x0A1A) payload.insert(payload.size() - 1, payload.size() + 2 <= 0x0A1A ? "\r\n" : " ");
  ASSERT_EQ(payload.size(), 0x0A1Au);

  tools::NativeClient host(TARN_HOST_PATH, {kOrigin});
  ASSERT_TRUE(host.send(payload));
  // Then status requests whose replies grow a byte at a time: their lengths
  // pass many low bytes, so a "\n" turned into "\r\n" on the way out would
  // cut one of them short.
  for (int i = 1; i <= 128; ++i) {
    const std::string id = "s" + std::string(static_cast<std::size_t>(i - 1), 'x');  // 1 to 128 bytes
    ASSERT_TRUE(host.send(R"({"version":2,"type":"status","messageId":")" + id + "\"}"));
  }
  host.closeInput();
  const std::vector<std::string> replies = host.receiveAll(kTimeoutMs);
  ASSERT_EQ(replies.size(), 129u);
  EXPECT_EQ(member(json::parse(replies[0], kReplyLimits), "type"), "hello.ok");
  EXPECT_EQ(member(json::parse(replies[0], kReplyLimits), "messageId"), "binary");
  for (int i = 1; i <= 128; ++i) {
    const json::Value reply = json::parse(replies[static_cast<std::size_t>(i)], kReplyLimits);
    EXPECT_EQ(member(reply, "type"), "status.result");
    EXPECT_EQ(member(reply, "messageId"), "s" + std::string(static_cast<std::size_t>(i - 1), 'x'));
  }
  EXPECT_TRUE(host.pendingBytes().empty());
  EXPECT_EQ(host.exitCode(kTimeoutMs), 0);
}

TEST(WindowsHost, AnOriginWithWideCharactersIsRefused) {
  // Each reaches the host as UTF-16 through wmain.
  for (const std::string& origin :
       {kOrigin + "\xC3\xA9", "chrome-extension://\xEF\xBD\x81" + kOrigin.substr(20), kOrigin + "\xF0\x9D\x84\x9E"}) {
    tools::NativeClient host(TARN_HOST_PATH, {origin});
    host.closeInput();
    EXPECT_EQ(host.exitCode(kTimeoutMs), 3) << origin;
    EXPECT_TRUE(host.receiveAll(1000).empty());
  }
}

// The process ids of the running children of `parent`, of those named `exe`
// when it is given (Wine may give a console program a conhost.exe child).
std::vector<DWORD> childrenOf(DWORD parent, const wchar_t* exe = nullptr) {
  std::vector<DWORD> children;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return children;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != parent) continue;
    if (exe == nullptr || ::_wcsicmp(entry.szExeFile, exe) == 0) children.push_back(entry.th32ProcessID);
  }
  ::CloseHandle(snapshot);
  return children;
}

bool endsWithin(DWORD pid, DWORD ms) {
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) return true;  // already gone
  const bool ended = ::WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
  ::CloseHandle(process);
  return ended;
}

TEST(WindowsHost, EnginesDieWithTheHostWhenItIsTerminated) {
  // A host running a self-test against an engine that never finishes its handshake.
  testing_support::HostFolder folder("orphan");
  folder.copy(TARN_HOST_PATH, "tarn-host.exe");
  folder.fakeEngine("stockfish", "stockfish");
  folder.fakeModes("no-uciok");
  tools::NativeClient host((folder.path() / "tarn-host.exe").string(), {"--self-test-stockfish"});
  std::vector<DWORD> engines;
  for (int i = 0; i < 1000 && engines.empty(); ++i) {
    engines = childrenOf(static_cast<DWORD>(host.pid()));
    if (engines.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(engines.size(), 1u) << "the engine was not started";
  ASSERT_FALSE(endsWithin(engines[0], 200)) << "the engine waits for its handshake";

  // Only the host ends here, not its job: the engine's job handle closes with it.
  HANDLE hostProcess = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(host.pid()));
  ASSERT_NE(hostProcess, nullptr);
  ASSERT_TRUE(::TerminateProcess(hostProcess, 99));
  ::WaitForSingleObject(hostProcess, 10000);
  ::CloseHandle(hostProcess);
  EXPECT_EQ(host.exitCode(kTimeoutMs), 99);
  EXPECT_TRUE(endsWithin(engines[0], 10000)) << "the engine outlived its host";
}

// Suspends every thread of `pid`: a stopped engine reads nothing and notices
// no end of input, so only its job can end it.
bool suspendProcess(DWORD pid) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  int suspended = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    if (::SuspendThread(thread) != static_cast<DWORD>(-1)) ++suspended;
    ::CloseHandle(thread);
  }
  ::CloseHandle(snapshot);
  return suspended > 0;
}

// The real Stockfish searching for the host (and the same engine stopped):
// terminating the host mid-search takes the engine with it.
TEST(WindowsHost, TheRealEngineDiesWithTheHostKilledMidSearch) {
  TARN_REQUIRE_STOCKFISH();
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped engine" : "searching engine");
    testing_support::HostFolder folder(stopped ? "killed-stopped" : "killed-searching");
    folder.copy(TARN_HOST_PATH, "tarn-host.exe");
    folder.stockfish();
    tools::NativeClient host((folder.path() / "tarn-host.exe").string(), {kOrigin});
    ASSERT_TRUE(host.send(hello("h")));
    auto ok = host.receive(kTimeoutMs);
    ASSERT_TRUE(ok);
    ASSERT_EQ(member(json::parse(*ok, kReplyLimits), "type"), "hello.ok");

    // A depth-28 search of the starting position outlasts the test by far.
    json::Value m = testing_support::observationMessage("m1", "deep", 1, std::string(chess::kStartFen), {}, std::nullopt);
    m = testing_support::withMember(m, {"request", "preferences", "engine", "depth"}, json::Value(28));
    ASSERT_TRUE(host.send(json::stringify(m)));
    std::string type;
    while (type != "scene.progress") {
      auto reply = host.receive(60000);
      ASSERT_TRUE(reply) << "no progress from the engine";
      type = member(json::parse(*reply, kReplyLimits), "type");
      ASSERT_TRUE(type == "scene.preview" || type == "scene.progress") << *reply;
    }
    const std::vector<DWORD> engines = childrenOf(static_cast<DWORD>(host.pid()), L"stockfish.exe");
    ASSERT_EQ(engines.size(), 1u) << "one engine searches";
    for (DWORD engine : engines) {
      if (stopped) {
        ASSERT_TRUE(suspendProcess(engine));
      }
      ASSERT_FALSE(endsWithin(engine, 200)) << "an engine ended before its host";
    }

    HANDLE hostProcess = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(host.pid()));
    ASSERT_NE(hostProcess, nullptr);
    ASSERT_TRUE(::TerminateProcess(hostProcess, 99));
    ::WaitForSingleObject(hostProcess, 10000);
    ::CloseHandle(hostProcess);
    EXPECT_EQ(host.exitCode(kTimeoutMs), 99);
    for (DWORD engine : engines) EXPECT_TRUE(endsWithin(engine, 10000)) << "an engine outlived its host";
  }
}

}  // namespace
}  // namespace tarn
