#include "host/entry.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "host/host_mode.h"
#include "host/self_test.h"
#include "platform/process_entry.h"

namespace tarn {

int runProcess(const std::vector<std::string>& args) {
  platform::prepareStandardStreams();
  if (args.size() == 2) {
    if (const SelfTest* test = findSelfTest(args[1])) {
      try {
        return test->run();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitStartupFailure;
      }
    }
  }
  try {
    return runHost(args, stdin, stdout);
  } catch (const std::exception&) {
    return kExitStartupFailure;
  }
}

}  // namespace tarn
