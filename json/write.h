// Compact JSON writer: no whitespace, members in ascending key order,
// numbers in their shortest round-trip form.
#pragma once

#include <string>

#include "json/value.h"

namespace tarn::json {

// Serialises `value`. Throws Error for a non-finite number or a string that is
// not valid UTF-8.
std::string stringify(const Value& value);

}  // namespace tarn::json
