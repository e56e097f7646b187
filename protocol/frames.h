// Native messaging frames: a 4-byte little-endian length, then UTF-8 JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarn {

constexpr std::uint32_t kMaxIncomingFrameBytes = 262144;
constexpr std::uint32_t kMaxOutgoingFrameBytes = 1048576;

// Reads one payload from `in`. Throws EndOfInput when the stream ends before
// any header byte, FrameError for a truncated, empty or oversized frame; an
// oversized frame's payload is not read.
std::string readFrame(std::FILE* in);

// The header and payload of one outgoing frame, ready to write.
std::string encodeFrame(std::string_view payload);

}  // namespace tarn
