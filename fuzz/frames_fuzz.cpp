// The frame reader on any byte stream: frames are read until the stream ends
// or a fault ends it, and every frame read is exactly what encodeFrame gives
// for its payload.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "protocol/errors.h"
#include "protocol/frames.h"

using tarn::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;  // a memory stream cannot be empty
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::FILE* in = ::fmemopen(bytes.data(), bytes.size(), "rb");
  check(in != nullptr, "the input opens as a stream");
  long start = 0;
  for (;;) {
    try {
      const std::string payload = tarn::readFrame(in);
      const long end = std::ftell(in);
      check(!payload.empty() && payload.size() <= tarn::kMaxIncomingFrameBytes, "a payload is within the limits");
      check(tarn::encodeFrame(payload) == std::string_view(bytes).substr(static_cast<std::size_t>(start),
                                                                           static_cast<std::size_t>(end - start)),
            "a frame read is the encoding of its payload");
      start = end;
    } catch (const tarn::EndOfInput&) {
      check(static_cast<std::size_t>(start) == bytes.size(), "end of input only where the stream ends");
      break;
    } catch (const tarn::FrameError& e) {
      const std::string_view message = e.what();
      if (message == "native messaging frame exceeds the configured byte limit" ||
          message == "empty native messaging frame") {
        check(std::ftell(in) == start + 4, "a refused length reads no payload byte");
      }
      break;
    }
  }
  std::fclose(in);
  return 0;
}
