// Spawning, waiting for and stopping the programs of a test, with their output captured to files.
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

// Spawns a program with its output redirected to files in a fresh temporary directory, then polls
// for its end. The exit status is stored once the child is reaped, and later waits and stops
// answer from that stored value. Destruction first stops the program and then removes its
// directory. The one-shot tool runner is built on the same object, so a tool that outlasts its
// time is also stopped when the exception leaves the function.
extern char** environ;

namespace fs = std::filesystem;

namespace test_support {
namespace {

const uid_t unprivileged_id = 65534;

std::vector<std::string> with_user_switch(std::vector<std::string> argv) {
  if (geteuid() != 0) return argv;  // already an ordinary user
  // setpriv replaces itself with the program, so the pid we hold stays the program's. The "--"
  // keeps the program's own options from being read as setpriv's.
  std::vector<std::string> switched{"setpriv", "--reuid=" + std::to_string(unprivileged_id),
                                    "--regid=" + std::to_string(unprivileged_id), "--clear-groups", "--"};
  switched.insert(switched.end(), argv.begin(), argv.end());
  return switched;
}

// The pointers lead into texts, which must stay alive and unchanged until the spawn has returned.
std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Owns the spawn actions from init to destroy; a copy would destroy them twice. The child carries
// the actions out in the order they were added.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  void open(int fd, const fs::path& path, int flags) {
    posix_spawn_file_actions_addopen(&actions_, fd, path.c_str(), flags, 0600);
  }
  void dup2(int from, int to) { posix_spawn_file_actions_adddup2(&actions_, from, to); }
  void chdir(const fs::path& dir) { posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str()); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

std::optional<int> wait_for_exit(pid_t pid, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    // A signal is folded into the code as shells do: SIGKILL, number 9, gives 137.
    if (reaped == pid) return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    if (reaped < 0 && errno != EINTR) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    // Checked after waitpid, so even a zero timeout polls once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

std::vector<std::string> current_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return environment;
}

Process::Process(std::vector<std::string> argv, std::vector<std::string> environment,
                 const SpawnOptions& options) {
  if (argv.empty()) throw std::invalid_argument("Process: no program given");
  if (options.user == User::unprivileged) argv = with_user_switch(std::move(argv));
  output_dir_ = make_temp_dir("dastrel-process");

  FileActions actions;
  // Reading standard input gives end of file at once instead of waiting on the test's terminal.
  actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
  // The child opens these files before it executes setpriv, so an unprivileged program can write
  // to them although it has no rights in the directory.
  actions.open(STDOUT_FILENO, output_dir_ / "stdout", O_WRONLY | O_CREAT | O_TRUNC);
  actions.open(STDERR_FILENO, output_dir_ / "stderr", O_WRONLY | O_CREAT | O_TRUNC);
  // Added after the three opens, so a passed descriptor may take the place of a standard one.
  if (options.passed.fd >= 0) actions.dup2(options.passed.fd, options.passed.as);
  if (!options.working_dir.empty()) actions.chdir(options.working_dir);

  std::vector<char*> args = c_strings(argv);
  std::vector<char*> env = c_strings(environment);
  const int error = posix_spawnp(&pid_, args[0], actions.get(), nullptr, args.data(), env.data());
  if (error != 0) {
    // The destructor does not run when the constructor throws, so the directory is removed here.
    remove_tree(output_dir_);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
}

Process::~Process() {
  stop();
  remove_tree(output_dir_);
}

std::optional<int> Process::wait_for(milliseconds timeout) {
  // A child can be reaped only once; asking waitpid again would fail.
  if (!status_) status_ = wait_for_exit(pid_, timeout);
  return status_;
}

int Process::stop() {
  // Once reaped, the pid may belong to another process and must not be signalled.
  if (status_) return *status_;
  kill(pid_, SIGTERM);
  if (auto status = wait_for(milliseconds(2000))) return *status;
  kill(pid_, SIGKILL);
  while (!wait_for(milliseconds(1000))) {
  }
  return *status_;
}

std::string Process::standard_output() const { return read_bytes(output_dir_ / "stdout"); }

std::string Process::standard_error() const { return read_bytes(output_dir_ / "stderr"); }

std::string run_tool(std::vector<std::string> argv, std::vector<std::string> environment,
                     milliseconds timeout) {
  // Copied first, because argv is moved from on the next line and the messages still need the
  // name.
  const std::string name = argv.at(0);
  Process tool(std::move(argv), std::move(environment));
  const std::optional<int> status = tool.wait_for(timeout);
  if (!status)
    throw std::runtime_error(name + " did not finish within " + std::to_string(timeout.count()) + " ms");
  if (*status != 0)
    throw std::runtime_error(name + " failed with status " + std::to_string(*status) + ": " +
                             tool.standard_error());
  return tool.standard_output();
}

}  // namespace test_support
