// Forking a test's code into a child and taking its report back through a pipe.
#include "tests/support/run_in_child.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/support/process.h"

namespace test_support {
namespace {

constexpr milliseconds time_limit(30000);

// Groups go first and the user id last, since giving up root also gives up the right to change
// groups. Any failing step makes the result false.
bool become_nobody() {
  constexpr uid_t nobody = 65534;
  return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0;
}

// Runs only in the child and never returns, so the child cannot go on into the rest of the test
// program that fork copied.
[[noreturn]] void report_and_exit(int fd, const std::function<std::string()>& body, bool as_nobody) {
  std::string report;
  try {
    // The body runs unless a requested switch of user failed; then the fixed message is the
    // report.
    report = as_nobody && !become_nobody() ? "cannot become nobody" : body();
  } catch (const std::exception& failure) {
    report = std::string("unexpected exception: ") + failure.what();
  }
  // The report is small: one write into the pipe does not block.
  if (write(fd, report.data(), report.size()) < 0) _exit(2);
  _exit(0);
}

// A child ended by a signal comes back as 128 plus its number, which the caller treats as failure
// like any other non-zero status.
int wait_bounded(pid_t pid) {
  if (const std::optional<int> status = wait_for_exit(pid, time_limit)) return *status;
  kill(pid, SIGKILL);
  // Reaps the killed child before throwing, so no zombie stays behind.
  waitpid(pid, nullptr, 0);
  throw std::runtime_error("child process killed after running too long");
}

}  // namespace

std::string run_in_child(const std::function<std::string()>& body, bool as_nobody) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(pipe_fds[0]);
    report_and_exit(pipe_fds[1], body, as_nobody);
  }
  // The read loop ends only when no write end is open, including this one.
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
