// tarn-nm-client: talk to a native messaging host from a shell.
//
//   tarn-nm-client [--origin ORIGIN] [--wait-ms N] [--echo] HOST_PATH < messages.jsonl
//
// Each line of standard input is sent as one frame (blank lines are skipped).
// Every reply is printed as one JSON line, as it arrives. At the end of input
// the host's input is closed, the remaining replies are printed and the
// host's exit status is printed on standard error as "exit N"; the tool exits
// with that status. With --echo each sent line is printed first, after "-> ",
// and each reply after "<- ".
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/native_client.h"

namespace {

bool echo = false;

void printReplies(tarn::tools::NativeClient& client, int timeoutMs) {
  while (auto reply = client.receive(timeoutMs)) {
    std::cout << (echo ? "<- " : "") << *reply << '\n' << std::flush;
    timeoutMs = 0;
  }
}

int usage() {
  std::cerr << "usage: tarn-nm-client [--origin ORIGIN] [--wait-ms N] [--echo] HOST_PATH < messages.jsonl\n";
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::string origin = "chrome-extension://" TARN_EXTENSION_ID "/";
  int waitMs = 200;
  std::string hostPath;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--origin" && i + 1 < argc) {
      origin = argv[++i];
    } else if (arg == "--wait-ms" && i + 1 < argc) {
      waitMs = std::atoi(argv[++i]);
    } else if (arg == "--echo") {
      echo = true;
    } else if (!arg.empty() && arg[0] != '-' && hostPath.empty()) {
      hostPath = arg;
    } else {
      return usage();
    }
  }
  if (hostPath.empty()) return usage();
  try {
    tarn::tools::NativeClient client(hostPath, {origin}, true);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      if (echo) std::cout << "-> " << line << '\n' << std::flush;
      if (!client.send(line)) break;
      printReplies(client, waitMs);
    }
    client.closeInput();
    printReplies(client, 5000);
    auto status = client.exitCode(5000);
    std::cerr << "exit " << (status ? std::to_string(*status) : std::string("(still running)")) << '\n';
    return status.value_or(1);
  } catch (const std::exception& e) {
    std::cerr << "tarn-nm-client: " << e.what() << '\n';
    return 1;
  }
}
