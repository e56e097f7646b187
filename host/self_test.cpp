#include "host/self_test.h"

#include <stdexcept>

namespace tarn {
namespace {

// The engine supervisor is not part of this build yet: say so instead of
// pretending that an engine was checked.
int notAvailable() { throw std::runtime_error("engine self-tests are not available in this build"); }

constexpr SelfTest kSelfTests[] = {
    {"--self-test-stockfish", notAvailable},
    {"--self-test-lc0", notAvailable},
    {"--self-test-maia", notAvailable},
};

}  // namespace

const SelfTest* findSelfTest(std::string_view argument) {
  for (const SelfTest& test : kSelfTests) {
    if (test.flag == argument) return &test;
  }
  return nullptr;
}

}  // namespace tarn
