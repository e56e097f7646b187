#include "protocol/frames.h"

#include "platform/standard_streams.h"
#include "protocol/errors.h"

namespace tarn {

std::string readFrame(std::FILE* in) {
  unsigned char header[4];
  std::size_t got = platform::readStream(in, header, sizeof header);
  if (got == 0 && std::feof(in) && !std::ferror(in)) throw EndOfInput();
  if (got < sizeof header) throw FrameError("truncated native messaging frame header");
  std::uint32_t length = static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
                         static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  if (length == 0) throw FrameError("empty native messaging frame");
  if (length > kMaxIncomingFrameBytes) throw FrameError("native messaging frame exceeds the configured byte limit");
  std::string payload(length, '\0');
  if (platform::readStream(in, payload.data(), length) != length) {
    throw FrameError("truncated native messaging frame payload");
  }
  return payload;
}

std::string encodeFrame(std::string_view payload) {
  auto length = static_cast<std::uint32_t>(payload.size());
  std::string frame;
  frame.reserve(4 + payload.size());
  for (int shift = 0; shift < 32; shift += 8) frame.push_back(static_cast<char>((length >> shift) & 0xFF));
  frame.append(payload);
  return frame;
}

}  // namespace tarn
