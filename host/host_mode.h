// Host mode: start-up, the read-dispatch loop and tear-down.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tarn {

// Process exit codes of host mode.
enum HostExit : int {
  kExitClean = 0,
  kExitStartupFailure = 1,
  kExitNoOrigin = 2,
  kExitWrongOrigin = 3,
  kExitBadFrame = 4,
  kExitInternalFailure = 5,
};

// Serves frames from `in` to `out` until end of input, `shutdown`, a bad frame
// or an internal failure; returns the exit code. `args` are the process
// arguments, program name first. Throws on start-up failures.
int runHost(const std::vector<std::string>& args, std::FILE* in, std::FILE* out);

}  // namespace tarn
