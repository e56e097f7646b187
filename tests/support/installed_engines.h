// Test support: the real Stockfish (Debian's, or a Windows build of the same
// version), Lc0 with the Maia 1900 network, our fake UCI engine, and temporary
// host folders with an engines/ folder, as an installation lays them out.
#pragma once

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_catalog.h"

namespace tarn::testing_support {

// How programs are named on this system: "tarn-host" + kExe.
#if defined(_WIN32)
inline constexpr const char* kExe = ".exe";
inline int processId() { return ::_getpid(); }
#else
inline constexpr const char* kExe = "";
inline int processId() { return static_cast<int>(::getpid()); }
#endif

#if defined(_WIN32)
// A Windows stockfish.exe built from Stockfish's source (scripts/test windows
// builds one and configures the build with its path: the CMake variable
// TARN_TEST_STOCKFISH); empty when it is missing.
inline std::string stockfishPath() {
  const std::string path = TARN_TEST_STOCKFISH_PATH;
  return !path.empty() && std::filesystem::is_regular_file(path) ? path : "";
}

inline constexpr const char* kMissingStockfish =
    "no Windows stockfish.exe: configure with -DTARN_TEST_STOCKFISH=<path> (scripts/test windows builds one)";
#else
// Debian installs Stockfish under /usr/games; empty when it is missing.
inline std::string stockfishPath() {
  for (const char* candidate : {"/usr/games/stockfish", "/usr/bin/stockfish", "/usr/local/bin/stockfish"}) {
    if (std::filesystem::is_regular_file(candidate)) return candidate;
  }
  return "";
}

inline constexpr const char* kMissingStockfish =
    "Debian's stockfish package must be installed (scripts/deps installs it)";
#endif

// A test that runs the real Stockfish: a failure where it is missing.
#define TARN_REQUIRE_STOCKFISH() \
  ASSERT_NE(::tarn::testing_support::stockfishPath(), "") << ::tarn::testing_support::kMissingStockfish

// Lc0 as scripts/build-lc0 built it (outside the checkout; the build passes its
// path as TARN_LC0_PATH) and the Maia 1900 network from shared/third_party,
// which also serves as Lc0's general network; empty when missing.
inline std::string lc0Path() { return std::filesystem::is_regular_file(TARN_LC0_PATH) ? TARN_LC0_PATH : ""; }
inline std::string maiaNetworkPath() {
  return std::filesystem::is_regular_file(TARN_MAIA_NETWORK_PATH) ? TARN_MAIA_NETWORK_PATH : "";
}

inline std::string missingLc0() {
  return std::string("Lc0 and the Maia network must be there: scripts/test builds Lc0 with scripts/build-lc0 and "
                     "configures -DTARN_LC0_PATH=<its path>; the network is shared/third_party/maia/maia-1900.pb.gz "
                     "beside the checkout (TARN_LC0_PATH \"") +
         TARN_LC0_PATH + "\", TARN_MAIA_NETWORK_PATH \"" + TARN_MAIA_NETWORK_PATH + "\")";
}

// A test that runs the real Lc0: a failure where it is missing, skipped in
// the Windows build, where our Lc0 build (a Linux program) cannot run.
#if defined(_WIN32)
#define TARN_REQUIRE_LC0() GTEST_SKIP() << "our Lc0 build is a Linux program: the Windows build cannot run it"
#else
#define TARN_REQUIRE_LC0()                                                                       \
  do {                                                                                           \
    ASSERT_NE(::tarn::testing_support::lc0Path(), "") << ::tarn::testing_support::missingLc0();  \
    ASSERT_NE(::tarn::testing_support::maiaNetworkPath(), "") << ::tarn::testing_support::missingLc0(); \
  } while (false)
#endif

// A fresh folder under the system's temporary folder, removed at the end.
class HostFolder {
 public:
  explicit HostFolder(const std::string& label) {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("tarn-" + label + "-" + std::to_string(processId()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "engines");
  }
  ~HostFolder() { std::filesystem::remove_all(dir_); }
  HostFolder(const HostFolder&) = delete;
  HostFolder& operator=(const HostFolder&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  std::filesystem::path engines() const { return dir_ / "engines"; }

  // Copies `source` as a regular file to `relative` (under the host folder).
  std::string copy(const std::string& source, const std::string& relative) {
    std::filesystem::copy_file(source, dir_ / relative, std::filesystem::copy_options::overwrite_existing);
    return (dir_ / relative).string();
  }
  std::string write(const std::string& relative, const std::string& content) {
    std::ofstream(dir_ / relative) << content;
    return (dir_ / relative).string();
  }
  // The fake engine's fault switches, read from its working directory.
  void fakeModes(const std::string& words) { write("engines/fake-engine.mode", words); }

  // Our fake engine installed as engines/<name> (a program name: ".exe" is added on Windows).
  EngineDescriptor fakeEngine(const std::string& name, const std::string& id, std::vector<std::string> arguments = {}) {
    return EngineDescriptor{id, id == "stockfish" ? "Stockfish 18" : id == "maia" ? "Maia 1900" : "Lc0", "test",
                            copy(TARN_FAKE_ENGINE_PATH, "engines/" + name + kExe), true, std::move(arguments)};
  }
  // Our Lc0 build installed as engines/lc0, with the Maia 1900 network as its
  // general network (lc0-network.pb.gz) and as the Maia network
  // (maia-network.pb.gz), all regular files; discovery finds both engines.
  void lc0() {
    copy(lc0Path(), "engines/lc0");
    copy(maiaNetworkPath(), "engines/lc0-network.pb.gz");
    copy(maiaNetworkPath(), "engines/maia-network.pb.gz");
  }
  // The real Stockfish installed as engines/stockfish (a program name).
  EngineDescriptor stockfish() {
    return EngineDescriptor{"stockfish", "Stockfish 18", "universal",
                            copy(stockfishPath(), std::string("engines/stockfish") + kExe), true, {}};
  }

 private:
  std::filesystem::path dir_;
};

// A shell command run to its end: its exit status and both output streams.
struct CommandOutcome {
  int status = -1;
  std::string out, err;
};

// Runs `command` through the shell from `folder`, its output streams
// captured in files there.
inline CommandOutcome runCaptured(const HostFolder& folder, const std::string& command) {
  const std::string dir = folder.path().string();
  CommandOutcome outcome;
#if defined(_WIN32)
  const std::string line = "cd /d \"" + dir + "\" && " + command + " >\"" + dir + "\\out.txt\" 2>\"" + dir + "\\err.txt\"";
  outcome.status = std::system(line.c_str());
#else
  const std::string line = "cd '" + dir + "' && (" + command + ") >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'";
  const int raw = std::system(line.c_str());
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  auto slurp = [&](const char* name) {
    std::ifstream in(folder.path() / name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  outcome.out = slurp("out.txt");
  outcome.err = slurp("err.txt");
  return outcome;
}

}  // namespace tarn::testing_support
