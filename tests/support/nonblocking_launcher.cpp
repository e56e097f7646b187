// Starts a program with its standard input and output in non-blocking mode,
// the way a browser may hand them over:
//   nonblocking_launcher <program> [arguments...]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: nonblocking_launcher <program> [arguments...]\n");
    return 127;
  }
  for (int fd : {0, 1}) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
      std::perror("fcntl");
      return 127;
    }
  }
  ::execv(argv[1], argv + 1);
  std::perror("execv");
  return 127;
}
