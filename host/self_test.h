// The installer self-test switches.
#pragma once

#include <string_view>

namespace tarn {

struct SelfTest {
  std::string_view flag;  // the exact command-line switch
  int (*run)();           // returns the process status
};

// The self-test for `argument` (whole, case-sensitive), or nullptr. A test
// prints one line (standard output when it passes, standard error when it
// fails) and returns 0 passed, 11 no usable engine, 12 the engine failed.
const SelfTest* findSelfTest(std::string_view argument);

}  // namespace tarn
