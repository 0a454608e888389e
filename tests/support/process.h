// Programs started for a test: spawned without a shell, with the environment the test chooses,
// their standard output and error captured to files, and always stopped and reaped at the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

using std::chrono::milliseconds;

// Who the program runs as. `unprivileged` is user and group 65534, through setpriv when we are
// root, so that permission bits hold for the program as they do for an ordinary user.
enum class User { current, unprivileged };

// A descriptor of ours that the program receives under the number `as`.
struct PassedFd {
  int fd = -1;
  int as = -1;
};

// How a program is started beyond its arguments and environment.
struct SpawnOptions {
  User user = User::current;
  PassedFd passed{};
  std::filesystem::path working_dir{};  // empty: ours
};

// Waits up to `timeout` for the child pid to end and reaps it; returns its exit code (128 + the
// signal number when a signal ended it), or nothing when it still runs. Throws std::runtime_error
// when pid is no child of ours.
std::optional<int> wait_for_exit(pid_t pid, milliseconds timeout);

// Returns this process's own environment, "NAME=value" each, for a program that inherits it.
std::vector<std::string> current_environment();

class Process {
 public:
  // Starts argv[0] (searched on PATH when it has no slash) with exactly `environment`
  // ("NAME=value" each, nothing inherited); throws std::runtime_error when it cannot start.
  explicit Process(std::vector<std::string> argv, std::vector<std::string> environment = {},
                   const SpawnOptions& options = {});
  // Stops the program if it still runs, reaps it and removes the captured output.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // Waits up to `timeout` for the program to end; returns its exit code as wait_for_exit does, or
  // nothing when it still runs.
  std::optional<int> wait_for(milliseconds timeout);
  // Ends the program with SIGTERM, then SIGKILL after two seconds; returns its exit status.
  int stop();

  // What the program has written so far to its standard output and standard error.
  std::string standard_output() const;
  std::string standard_error() const;

 private:
  std::filesystem::path output_dir_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a tool to its end; returns its standard output. Throws std::runtime_error when it cannot
// start, exits non-zero (with its standard error in the message) or outlasts `timeout`.
std::string run_tool(std::vector<std::string> argv, std::vector<std::string> environment,
                     milliseconds timeout);

}  // namespace test_support
