#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/child_process.h"
#include "platform/system_error.h"

namespace tarn::platform {

static_assert(ChildProcess::kClosedInputError == EBADF);

namespace {

[[noreturn]] void fail(const char* call) { throw std::runtime_error(systemCallFailure(call)); }

// Without a process descriptor, waiting for output wakes this often to see
// whether the child has ended.
constexpr int kExitCheckIntervalMs = 5;

int statusFrom(const siginfo_t& info) { return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status; }

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Tells the parent why the child could not start, then ends the child.
[[noreturn]] void reportFailure(int errorFd) {
  int code = errno;
  ssize_t ignored = ::write(errorFd, &code, sizeof code);
  (void)ignored;
  ::_exit(127);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void execChild(const ChildOptions& options, char* const* argv, int stdinFd, int stdoutFd, int errorFd,
                            pid_t parent) {
  ::setpgid(0, 0);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) reportFailure(errorFd);
  if (::getppid() != parent) ::_exit(127);  // the host died before prctl took effect
  if (::dup2(stdinFd, 0) < 0 || ::dup2(stdoutFd, 1) < 0) reportFailure(errorFd);
  if (!options.keepStandardError) {
    int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull < 0 || ::dup2(devNull, 2) < 0) reportFailure(errorFd);
  }
  // Nothing but the three standard streams (and the error pipe, close-on-exec) is inherited.
  ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
  if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) reportFailure(errorFd);
  ::execv(options.executable.c_str(), argv);
  reportFailure(errorFd);
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
  std::vector<std::string> args;
  args.push_back(options.executable);
  args.insert(args.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int toChild[2], fromChild[2], errorPipe[2];
  if (::pipe2(toChild, O_CLOEXEC) != 0) fail("pipe2");
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]), ::close(toChild[1]);
    fail("pipe2");
  }
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    ::close(toChild[0]), ::close(toChild[1]), ::close(fromChild[0]), ::close(fromChild[1]);
    fail("pipe2");
  }
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    int saved = errno;
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], errorPipe[0], errorPipe[1]}) ::close(fd);
    errno = saved;
    fail("fork");
  }
  if (pid == 0) execChild(options, argv.data(), toChild[0], fromChild[1], errorPipe[1], parent);

  ::setpgid(pid, pid);  // also done by the child; whichever runs first wins
  ::close(toChild[0]);
  ::close(fromChild[1]);
  ::close(errorPipe[1]);
  pid_ = pid;
  input_ = toChild[1];
  output_ = fromChild[0];
  exitWatch_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // older kernels: -1, checked by interval
  int childErrno = 0;
  ssize_t got;
  do {
    got = ::read(errorPipe[0], &childErrno, sizeof childErrno);
  } while (got < 0 && errno == EINTR);
  ::close(errorPipe[0]);
  if (got == static_cast<ssize_t>(sizeof childErrno)) {
    kill();
    closeIfOpen(input_);
    closeIfOpen(output_);
    closeIfOpen(exitWatch_);
    errno = childErrno;
    fail("execv");
  }
}

ChildProcess::~ChildProcess() {
  kill();
  closeIfOpen(input_);
  closeIfOpen(output_);
  closeIfOpen(exitWatch_);
}

int ChildProcess::writeAll(std::string_view data) {
  // A child that has gone away must not end this process with SIGPIPE: the
  // signal is held back in this thread while writing and a pending one is
  // consumed, so the failure shows as a false result instead.
  sigset_t pipeOnly, previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  int error = 0;
  while (!data.empty()) {
    if (input_ < 0) {
      error = kClosedInputError;
      break;
    }
    ssize_t n = ::write(input_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      if (error == EPIPE) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &none) == SIGPIPE) {
        }
      }
      break;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

void ChildProcess::closeInput() { closeIfOpen(input_); }

ChildProcess::ReadStatus ChildProcess::read(std::string& out, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  if (output_ < 0) return ReadStatus::Closed;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    int waitMs = static_cast<int>(std::max<long long>(left, 0));
    if (exitWatch_ < 0) waitMs = std::min(waitMs, kExitCheckIntervalMs);
    pollfd fds[2] = {{output_, POLLIN, 0}, {exitWatch_, POLLIN, 0}};
    int ready;
    do {
      ready = ::poll(fds, exitWatch_ >= 0 ? 2 : 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) fail("poll");
    if (fds[0].revents != 0) {
      char buffer[65536];
      ssize_t n;
      do {
        n = ::read(output_, buffer, sizeof buffer);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        closeIfOpen(output_);
        return ReadStatus::Closed;
      }
      out.append(buffer, static_cast<std::size_t>(n));
      return ReadStatus::Data;
    }
    // Nothing to read: a child that has ended will write nothing more, even
    // while a process it started keeps the output open.
    if ((exitWatch_ < 0 || fds[1].revents != 0) && peekExit()) {
      closeIfOpen(output_);
      return ReadStatus::Closed;
    }
    if (Clock::now() >= deadline) return ReadStatus::Timeout;
  }
}

std::optional<int> ChildProcess::peekExit() {
  if (status_ || pid_ < 0) return status_;
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0) fail("waitid");
  if (info.si_pid == pid_) status_ = statusFrom(info);
  return status_;
}

std::optional<int> ChildProcess::wait(int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (auto status = peekExit()) return status;
    if (pid_ < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void ChildProcess::kill() {
  if (pid_ < 0 || reaped_) return;
  // The unreaped child still holds its group id, so the group named here is
  // its own, with whatever it started.
  ::kill(-pid_, SIGKILL);
  if (!status_) ::kill(pid_, SIGKILL);
  siginfo_t info{};
  int r;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  if (r == 0 && !status_) status_ = statusFrom(info);
}

}  // namespace tarn::platform
