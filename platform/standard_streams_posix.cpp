#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_streams.h"

namespace tarn::platform {
namespace {

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Waits until `fd` is ready for `events` or reports a hang-up or an error
// (the next transfer then tells which); false when poll itself fails.
bool waitUntilReady(int fd, short events) {
  pollfd entry{fd, events, 0};
  for (;;) {
    if (::poll(&entry, 1, -1) > 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

std::size_t readStream(std::FILE* stream, void* data, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t got = 0;
  while (got < size) {
    errno = 0;
    got += std::fread(bytes + got, 1, size - got, stream);
    if (got == size || !std::ferror(stream)) break;  // complete, or end of input
    const int error = errno;
    if (error != EINTR && !wouldBlock(error)) break;
    // An empty non-blocking stream is not a failed one: the bytes read so far
    // stay counted, and the read goes on once input is there.
    std::clearerr(stream);
    if (wouldBlock(error) && !waitUntilReady(::fileno(stream), POLLIN)) break;
  }
  return got;
}

bool writeStream(std::FILE* stream, std::string_view bytes) {
  // Anything buffered in the stream goes first; the frames themselves bypass
  // the buffer, which would drop its unwritten part when the descriptor is
  // non-blocking and full.
  if (std::fflush(stream) != 0) return false;
  const int fd = ::fileno(stream);
  if (fd < 0) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    return std::fflush(stream) == 0 && std::ferror(stream) == 0;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && wouldBlock(errno)) {
      if (!waitUntilReady(fd, POLLOUT)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace tarn::platform
