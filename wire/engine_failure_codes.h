// The browser's name for each kind of engine failure: the `code` of the
// error message that answers it.
#pragma once

#include <string_view>

#include "engine/engine_errors.h"

namespace tarn::wire {

// The error code that answers a failure of `kind`.
std::string_view errorCode(EngineFailureKind kind);

}  // namespace tarn::wire
