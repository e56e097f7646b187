// Strict RFC 8259 parser with caller-chosen limits.
#pragma once

#include <cstdint>
#include <string_view>

#include "json/value.h"

namespace tarn::json {

// Limits that every caller chooses for itself; there is no default set.
struct Limits {
  std::uint64_t maxInputBytes;
  std::uint64_t maxStringBytes;  // largest decoded string, keys included
  std::uint64_t maxArrayItems;
  std::uint64_t maxObjectMembers;
  std::uint64_t maxDepth;  // deepest level at which a value may start; the top value is at level 0
};

// Parses one JSON document. Throws Error with a fixed fault text, followed by
// " at byte N" for every fault found after the input passed the size and
// UTF-8 checks. Nothing is returned partially.
Value parse(std::string_view text, const Limits& limits);

}  // namespace tarn::json
