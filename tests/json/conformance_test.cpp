// The public JSONTestSuite parsing cases: every y_ file parses (but for the two
// with duplicated keys, refused by design), every n_ file is refused, and no
// file of any kind crashes the parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/json.h"

namespace tarn::json {
namespace {

namespace fs = std::filesystem;

const Limits kGenerous{1u << 24, 1u << 24, 1u << 20, 1u << 20, 1000};

std::vector<fs::path> suiteFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(TARN_TEST_DATA_DIR) / "jsontestsuite" / "test_parsing")) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(JsonConformance, AcceptsEveryValidAndRefusesEveryInvalidDocument) {
  auto files = suiteFiles();
  ASSERT_GT(files.size(), 300u) << "the conformance suite is missing";
  for (const fs::path& path : files) {
    const std::string name = path.filename().string();
    const std::string text = readFile(path);
    std::string fault;
    try {
      Value v = parse(text, kGenerous);
      stringify(v);  // whatever parses must also write
    } catch (const Error& e) {
      fault = e.what();
    }
    if (name.rfind("y_", 0) == 0) {
      if (name.find("duplicated_key") != std::string::npos) {
        EXPECT_EQ(fault.rfind("duplicate object key at byte ", 0), 0u) << name << ": " << fault;
      } else {
        EXPECT_EQ(fault, "") << name;
      }
    } else if (name.rfind("n_", 0) == 0) {
      EXPECT_NE(fault, "") << name << " was accepted";
    }
  }
}

// A number without fraction digits is written like an integer (0e1 as 0) and
// reads back as one, so the check is that the written text is stable.
TEST(JsonConformance, WrittenDocumentsReadBackToTheSameText) {
  for (const fs::path& path : suiteFiles()) {
    const std::string name = path.filename().string();
    if (name.rfind("y_", 0) != 0 || name.find("duplicated_key") != std::string::npos) continue;
    Value first = parse(readFile(path), kGenerous);
    std::string written = stringify(first);
    EXPECT_EQ(stringify(parse(written, kGenerous)), written) << name;
  }
}

}  // namespace
}  // namespace tarn::json
