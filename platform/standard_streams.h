// Whole reads and writes on the host's standard streams. The browser may hand
// them over in non-blocking mode: a stream with nothing to read or no room to
// write is then waited on, never taken as ended or broken.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace tarn::platform {

// Reads `size` bytes from `stream` into `data`, waiting for input as long as
// the stream is open. Returns fewer bytes only at end of input or on a read
// error; the stream's end-of-file and error indicators then tell which.
std::size_t readStream(std::FILE* stream, void* data, std::size_t size);

// Writes all of `bytes` to `stream` and flushes it, waiting for room as long
// as the reader is there. False when the stream fails (the reader is gone).
bool writeStream(std::FILE* stream, std::string_view bytes);

}  // namespace tarn::platform
