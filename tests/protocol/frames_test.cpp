/*
 * Covers native messaging framing: a four-byte little-endian length followed by that many payload
 * bytes. Each test writes bytes to a temporary file and reads it back with `readFrame`, which
 * signals a clean end with `EndOfInput` and malformed input with `FrameError`. The largest
 * accepted payload is 262144 bytes, and a larger length is refused after the header alone.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "protocol/errors.h"
#include "protocol/frames.h"

namespace tarn {
namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Writes the bytes to a temporary file and rewinds it so reading starts at the first byte; the
// handle closes itself through `fclose`.
FilePtr streamOf(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return FilePtr(f, &std::fclose);
}

// Builds a length header lowest byte first, e.g. 0x0102 gives bytes 02 01 00 00.
std::string header(std::uint32_t n) {
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8 & 0xFF), static_cast<char>(n >> 16 & 0xFF),
                     static_cast<char>(n >> 24)};
}

// Tells an `EndOfInput`, prefixed so it stays distinct, from a `FrameError`; "(read)" means a
// frame was read without fault.
std::string frameFault(const std::string& bytes) {
  auto in = streamOf(bytes);
  try {
    readFrame(in.get());
  } catch (const EndOfInput& e) {
    return std::string("EndOfInput: ") + e.what();
  } catch (const FrameError& e) {
    return e.what();
  }
  return "(read)";
}

TEST(Frames, ReadsConsecutiveFramesThenEndOfInput) {
  auto in = streamOf(encodeFrame("{\"a\":1}") + encodeFrame("[]"));
  EXPECT_EQ(readFrame(in.get()), "{\"a\":1}");
  EXPECT_EQ(readFrame(in.get()), "[]");
  EXPECT_THROW(readFrame(in.get()), EndOfInput);
}

TEST(Frames, MalformedFramesAreRefusedWithFixedTexts) {
  // An empty stream is a clean end of input, while two bytes are a truncated header. A zero length
  // is refused, and a length one over the limit is refused however many bytes follow.
  struct Case {
    std::string bytes;
    std::string fault;
  } cases[] = {
      {"", "EndOfInput: native messaging input closed"},
      {"\x05\x00", "truncated native messaging frame header"},
      {header(0), "empty native messaging frame"},
      {header(262145) + std::string(262145, ' '), "native messaging frame exceeds the configured byte limit"},
      {header(0xFFFFFFFF), "native messaging frame exceeds the configured byte limit"},
      {header(10) + "12345", "truncated native messaging frame payload"},
  };
  for (const Case& c : cases) EXPECT_EQ(frameFault(c.bytes), c.fault);
}

TEST(Frames, LargestIncomingPayloadIsAcceptedAndOversizedPayloadIsNotRead) {
  std::string payload(262144, 'x');
  auto in = streamOf(header(262144) + payload);
  EXPECT_EQ(readFrame(in.get()).size(), 262144u);

  // The length is one over the limit, so the frame must be refused without touching "rest".
  auto oversized = streamOf(header(262145) + "rest");
  EXPECT_THROW(readFrame(oversized.get()), FrameError);
  // Position 4 means only the header was consumed.
  EXPECT_EQ(std::ftell(oversized.get()), 4) << "no payload byte may be consumed";
}

// 0x0102 is 258 payload bytes, so the frame is 262 bytes.
TEST(Frames, EncodesLengthLittleEndian) {
  std::string frame = encodeFrame(std::string(0x0102, 'y'));
  EXPECT_EQ(frame.substr(0, 4), std::string("\x02\x01\x00\x00", 4));
  EXPECT_EQ(frame.size(), 4u + 0x0102);
}

}  // namespace
}  // namespace tarn
