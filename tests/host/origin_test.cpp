#include <gtest/gtest.h>

#include "host/origin.h"
#include "platform/paths.h"

namespace tarn {
namespace {

const std::string kPinned = "chrome-extension://" TARN_EXTENSION_ID "/";

TEST(Origin, PinnedOriginIsTheBuiltExtensionId) {
  EXPECT_EQ(pinnedExtensionOrigin(), kPinned);
  EXPECT_EQ(kPinned.size(), 52u);
}

TEST(Origin, OnlyTheWellFormedPinnedOriginPasses) {
  EXPECT_TRUE(isPinnedExtensionOrigin(kPinned, kPinned));
  std::string upper = kPinned;
  upper[19] = static_cast<char>(upper[19] - 'a' + 'A');
  std::string pastP = kPinned;
  pastP[20] = 'q';
  const std::string cases[] = {"", kPinned.substr(0, 51), kPinned + "/", upper, pastP,
                               "chrome-extension://abcdefghijklmnopabcdefghijklmnop/"};
  for (const std::string& c : cases) {
    if (c == kPinned) continue;
    EXPECT_FALSE(isPinnedExtensionOrigin(c, kPinned)) << c;
  }
  // Equal but malformed: a pinned value that breaks the shape never matches.
  EXPECT_FALSE(isPinnedExtensionOrigin(pastP, pastP));
  EXPECT_FALSE(isPinnedExtensionOrigin("moz-extension://abcdefghijklmnopabcdefghijklmnop/",
                                       "moz-extension://abcdefghijklmnopabcdefghijklmnop/"));
}

TEST(Origin, NonAsciiArgumentBecomesEmpty) {
  EXPECT_EQ(narrowCallerOrigin(kPinned), kPinned);
  EXPECT_EQ(narrowCallerOrigin("chrome-extension://\xC3\xA9/"), "");
}

TEST(Paths, ParentDirectoryDropsTheLastComponentAndKeepsRoots) {
  struct Case {
    const char* path;
    const char* parent;
  } cases[] = {
      {"/opt/tarn/tarn-host", "/opt/tarn"}, {"/opt/tarn//tarn-host", "/opt/tarn"}, {"/tarn-host", "/"},
      {"C:\\Program Files\\Tarn\\host.exe", "C:\\Program Files\\Tarn"}, {"C:\\host.exe", "C:\\"},
      {"C:/x\\/host.exe", "C:/x"}, {"host", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(parentDirectory(c.path), c.parent) << c.path;
}

}  // namespace
}  // namespace tarn
