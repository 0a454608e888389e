// Child processes for the tests, each waited for with a deadline so that no test hangs.
#include "tests/support/child_process.h"

#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

// Starts a child either by spawning a program or by forking, then hands its pid to one polling
// wait that returns the exit code or throws. A forked child sends its result back as text through
// a pipe. The parent reads that pipe only after the child has ended, so the text must fit in the
// pipe's buffer.
extern char** environ;

namespace test_support {
namespace {

constexpr auto time_limit = std::chrono::seconds(30);

int wait_bounded(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  int status = 0;
  for (;;) {
    // With WNOHANG the call returns 0 while the child runs; that and EINTR both fall through to
    // the deadline check.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be ignored, so this blocking wait ends and leaves no zombie.
      waitpid(pid, &status, 0);
      throw std::runtime_error("child process killed after running too long");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) throw std::runtime_error("child process ended by a signal");
  return WEXITSTATUS(status);
}

bool become_nobody() {
  constexpr uid_t nobody = 65534;
  // The order matters: after setuid the process no longer has the right to change its groups.
  return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0;
}

}  // namespace

int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself and does not report through errno.
  const int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  return wait_bounded(pid);
}

std::string run_in_child(const std::function<std::string()>& body, bool as_nobody) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(pipe_fds[0]);
    std::string report;
    try {
      report = as_nobody && !become_nobody() ? "cannot become nobody" : body();
    } catch (const std::exception& failure) {
      report = std::string("unexpected exception: ") + failure.what();
    }
    // The report is small: one write into the pipe does not block.
    if (write(pipe_fds[1], report.data(), report.size()) < 0) _exit(2);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed twice.
    _exit(0);
  }
  // While the parent held a write end, the read loop below would never see end of file.
  close(pipe_fds[1]);
  const int status = wait_bounded(pid);
  std::string report;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<std::size_t>(got));
  close(pipe_fds[0]);
  if (status != 0) throw std::runtime_error("child process failed with status " + std::to_string(status));
  return report;
}

}  // namespace test_support
