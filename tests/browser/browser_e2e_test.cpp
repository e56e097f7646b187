// The host inside a real browser: headless Chromium loads the test extension,
// which connects to the host by native messaging. Wrapper scripts in the
// manifests record what the browser passes to the host, every byte the host
// writes back and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "json/json.h"
#include "platform/child_process.h"
#include "support/installed_engines.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

const json::Limits kLimits{1 << 22, 1 << 22, 1 << 16, 1 << 16, 64};
const std::string kOrigin = "chrome-extension://" TARN_E2E_EXTENSION_ID "/";

std::string chromiumPath() {
  for (const char* p : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (fs::exists(p)) return p;
  }
  return "";
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The payloads of a native messaging byte stream.
std::vector<json::Value> frames(const std::string& bytes) {
  std::vector<json::Value> out;
  std::size_t at = 0;
  while (bytes.size() - at >= 4) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    if (bytes.size() - at - 4 < n) break;
    out.push_back(json::parse(bytes.substr(at + 4, n), kLimits));
    at += 4 + n;
  }
  return out;
}

// Installs one host behind a wrapper and its manifest in the profile.
void registerHost(const fs::path& dir, const fs::path& profile, const std::string& name, const std::string& hostName,
                  const std::string& hostBinary) {
  fs::copy_file(hostBinary, dir / (name + ".host"));
  std::string wrapper = slurp(fs::path(TARN_BROWSER_DIR) / "host_wrapper.sh.in");
  wrapper.replace(wrapper.find("@NAME@"), 6, name);
  std::ofstream(dir / (name + ".sh")) << wrapper;
  ::chmod((dir / (name + ".sh")).c_str(), 0755);
  fs::create_directories(profile / "NativeMessagingHosts");
  std::ofstream(profile / "NativeMessagingHosts" / (hostName + ".json"))
      << R"({"name": ")" << hostName << R"(", "description": "tarn test host", "path": ")"
      << (dir / (name + ".sh")).string() << R"(", "type": "stdio", "allowed_origins": [")" << kOrigin << R"("]})";
}

const json::Value* replyTo(const std::vector<json::Value>& replies, const std::string& messageId) {
  for (const json::Value& r : replies) {
    const json::Value* id = json::find(r, "messageId");
    if (id && id->isString() && id->asString() == messageId) return &r;
  }
  return nullptr;
}

TEST(Browser, TheExtensionTalksToTheHostInChromium) {
  ASSERT_NE(chromiumPath(), "") << "Debian's chromium package must be installed (scripts/deps installs it)";
  testing_support::HostFolder folder("browser");
  const fs::path dir = folder.path();
  const fs::path profile = dir / "profile";
  registerHost(dir, profile, "main", "com.tarn.scene_host", TARN_E2E_HOST_PATH);
  // Registered for this extension too, but built for another pinned id.
  registerHost(dir, profile, "other", "com.tarn.other_host", TARN_HOST_PATH);
  const std::string extension = (fs::path(TARN_BROWSER_DIR) / "extension").string();

  {
    platform::ChildProcess browser(platform::ChildOptions{
        chromiumPath(),
        {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--disable-features=DisableLoadExtensionCommandLineSwitch",
         "--user-data-dir=" + profile.string(), "--load-extension=" + extension,
         "--disable-extensions-except=" + extension, "about:blank"},
        dir.string(),
        false});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!(fs::exists(dir / "main.exit") && fs::exists(dir / "other.exit")) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }  // the browser is closed here

  ASSERT_TRUE(fs::exists(dir / "main.exit")) << "the host was never started or never ended";
  EXPECT_EQ(slurp(dir / "main.args"), kOrigin + "\n") << "the origin is the first and only argument";
  EXPECT_EQ(slurp(dir / "main.exit"), "0\n") << "closing the port ends the host cleanly";

  const std::vector<json::Value> replies = frames(slurp(dir / "main.out"));
  const json::Value* hello = replyTo(replies, "hello-1");
  ASSERT_TRUE(hello);
  EXPECT_EQ(json::find(*hello, "type")->asString(), "hello.ok");
  EXPECT_EQ(json::find(*json::find(*hello, "capabilities"), "buildMarker")->asString(),
            "TARN_NATIVE_SCENE_V2_5_29_NX20");
  ASSERT_TRUE(replyTo(replies, "status-1"));
  EXPECT_EQ(json::find(*replyTo(replies, "status-1"), "type")->asString(), "status.result");

  const json::Value* initial = replyTo(replies, "initial");
  ASSERT_TRUE(initial);
  ASSERT_EQ(json::find(*initial, "type")->asString(), "scene.result");
  int destinations = 0;
  for (const json::Value& p : json::find(*json::find(*initial, "scene"), "primitives")->asArray()) {
    destinations += json::find(p, "role")->asString() == "legal-destination";
  }
  // White's 20 legal moves land on 16 squares: one marker per destination square.
  EXPECT_EQ(destinations, 16);

  const json::Value* afterNf3 = replyTo(replies, "after-nf3");
  ASSERT_TRUE(afterNf3);
  EXPECT_EQ(json::find(*json::find(*json::find(*afterNf3, "scene"), "runtime"), "currentFen")->asString(),
            "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2");

  const json::Value* mate = replyTo(replies, "checkmate");
  ASSERT_TRUE(mate);
  const auto& panel = json::find(*json::find(*mate, "scene"), "panel")->asArray();
  ASSERT_EQ(panel.size(), 1u);
  EXPECT_EQ(json::find(panel[0], "kind")->asString(), "checkmate");
  EXPECT_EQ(json::find(panel[0], "title")->asString(), "Checkmate");

  ASSERT_TRUE(fs::exists(dir / "other.exit"));
  EXPECT_EQ(slurp(dir / "other.exit"), "3\n") << "a host pinned to another extension refuses the caller";
  EXPECT_EQ(slurp(dir / "other.out"), "") << "without writing a byte";
}

}  // namespace
}  // namespace tarn
