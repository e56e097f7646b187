#include <cstdio>

#include "platform/standard_streams.h"

namespace tarn::platform {

// The browser hands a Windows host blocking pipes, so the C run-time's own
// whole-buffer reads and writes do the work.

std::size_t readStream(std::FILE* stream, void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const std::size_t n = std::fread(bytes + got, 1, size - got, stream);
    got += n;
    if (n == 0 || std::feof(stream) || std::ferror(stream)) break;
  }
  return got;
}

bool writeStream(std::FILE* stream, std::string_view bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) return false;
  return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

}  // namespace tarn::platform
