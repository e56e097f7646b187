// Engine stand-ins for the engine-process tests: small programs whose output
// is exact. Each platform's test file makes them its own way (shell scripts
// on POSIX, a helper program on Windows) and says how to watch a process;
// the tests that read the same on both platforms are written once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/engine_catalog.h"
#include "engine/engine_errors.h"
#include "support/installed_engines.h"
#include "wire/engine_failure_codes.h"

namespace tarn::testing_support {

enum class StandIn {
  Lines,        // "one\r\n", "two\n", then "thr" and "ee\n" in two writes; then waits
  PartialLine,  // "no line end" without a line feed, then ends
  Flood,        // over a megabyte without a line feed, then waits
  Sleep,        // says nothing and waits
  Deaf,         // says nothing, ignores quit and a polite end: only a kill stops it
  Grandchild,   // starts a sleeping process holding its output, prints that process's id and "last", then ends
};

// The stand-in installed in the folder's engines/, started with `arguments`.
EngineDescriptor standIn(HostFolder& folder, StandIn what, std::vector<std::string> arguments = {});

// Whether `pid` still runs (a process that has ended but was not yet reaped counts as ended).
bool processRunning(int pid);

// Waits up to `ms` for `pid` to end; false when it still runs then.
bool endsWithin(int pid, int ms);

// "code: message" of the EngineFailure `f` throws, or "" when it throws none.
inline std::string failureCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const EngineFailure& e) {
    return std::string(wire::errorCode(e.kind())) + ": " + e.what();
  }
  return "";
}

}  // namespace tarn::testing_support
