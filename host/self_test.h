// The installer self-test switches.
#pragma once

#include <string_view>

namespace tarn {

struct SelfTest {
  std::string_view flag;  // the exact command-line switch
  int (*run)();           // returns the process status
};

// The self-test for `argument` (whole, case-sensitive), or nullptr.
const SelfTest* findSelfTest(std::string_view argument);

}  // namespace tarn
