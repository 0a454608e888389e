// The program as a process: start-up from a program directory laid out in a temporary folder,
// its failures (exit status 1, a report on standard error, nothing on standard output, no
// window) and a normal run closed through the window manager's close request (exit status 0).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "temp_dir.h"
#include "x11_window.h"

extern char** environ;

namespace fs = std::filesystem;
using testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "Dastrel Web Server Configuration";

std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns the exit status of pid once it has ended within the timeout (a signal counts as
// 128 + its number), or nothing.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

// One run of the program, killed by its pid if a test leaves it running.
class Process {
 public:
  Process(const fs::path& out_dir, const std::string& file, std::vector<std::string> argv, const fs::path& cwd,
      bool with_display = true)
      : out_(out_dir / "stdout"), err_(out_dir / "stderr") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
      if (with_display || std::string_view(*e).substr(0, 8) != "DISPLAY=") env.push_back(*e);
    }
    env.push_back(nullptr);
    spawned_ = posix_spawn(&pid_, file.c_str(), &actions, nullptr, args.data(), env.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (spawned_ && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Returns the exit status once the process has ended within the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 15s) {
    if (spawned_ && !status_) status_ = wait_for_exit(pid_, timeout);
    return status_;
  }

  // Returns the process's top-level window once it is shown, or 0 when it exits or time runs out.
  unsigned long wait_window(const std::string& instance, std::chrono::milliseconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (unsigned long window = x11::find_window(instance)) return window;
      if (wait_exit(0ms)) return 0;
      std::this_thread::sleep_for(50ms);
    }
    return 0;
  }

  bool spawned() const { return spawned_; }
  std::string out() const { return slurp(out_); }
  std::string err() const { return slurp(err_); }

 private:
  fs::path out_, err_;
  pid_t pid_ = 0;
  bool spawned_ = false;
  std::optional<int> status_;
};

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    // The file name is the window's instance name, so each test finds its own window.
    name_ = "server-" + std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // Lays out a program directory: the program and, unless told otherwise, the delivered stylist/.
  fs::path program_dir(const std::string& sub, bool with_stylist = true) {
    const fs::path dir = root_ / sub;
    fs::create_directories(dir);
    fs::copy_file(DASTREL_SERVER_BINARY, dir / name_);
    if (with_stylist) fs::copy(fs::path(DASTREL_SOURCE_DIR) / "stylist", dir / "stylist");
    return dir;
  }

  // Closes the window as a window manager does and expects a silent exit with status 0.
  void close_and_expect_clean_exit(Process& run) {
    const unsigned long window = run.wait_window(name_);
    ASSERT_NE(window, 0u) << run.err();
    EXPECT_EQ(x11::title_of(window), kTitle);
    ASSERT_TRUE(x11::request_close(window));
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.err(), "");
  }

  TempDir temp_{"dastrel-program"};
  const fs::path& root_ = temp_.path();
  std::string name_;
};

TEST_F(ProgramTest, StartedByARelativePathRunsUntilClosed) {
  const fs::path dir = program_dir("bin", false);
  // Any well-formed document will do, and the files read later may be absent.
  fs::create_directory(dir / "stylist");
  std::ofstream(dir / "stylist" / "EncoDinG.xml") << "<x/>";
  Process run(root_, (dir / name_).string(), {"./bin/" + name_}, root_);
  ASSERT_TRUE(run.spawned());
  close_and_expect_clean_exit(run);
}

TEST_F(ProgramTest, IgnoresADisplayArgument) {
  const fs::path dir = program_dir("bin");
  Process run(root_, (dir / name_).string(), {(dir / name_).string(), "-display", ":999", "-name", "other"}, root_);
  close_and_expect_clean_exit(run);
}

TEST_F(ProgramTest, ThroughASymbolicLinkReadsTheLinksFolder) {
  const fs::path real = program_dir("real");
  const fs::path links = root_ / "links";
  fs::create_directory(links);
  fs::create_symlink(real / name_, links / name_);
  {
    Process run(root_, (links / name_).string(), {(links / name_).string()}, root_);
    EXPECT_EQ(run.wait_exit(), 1);
    EXPECT_THAT(run.err(), HasSubstr((links / "stylist" / "EncoDinG.xml").string()));
  }
  fs::copy(real / "stylist", links / "stylist");
  fs::remove_all(real / "stylist");
  Process run(root_, (links / name_).string(), {(links / name_).string()}, root_);
  close_and_expect_clean_exit(run);
}

TEST_F(ProgramTest, StartUpFailuresReportOnStandardErrorAndExitWithOne) {
  struct Case {
    const char* name;
    const char* encoding_file;  // nullptr: no file at all
    bool with_display;
    const char* report;
  };
  const Case cases[] = {
      {"missing", nullptr, true, "server: start-up failed reading "},
      {"malformed", "<EncoDinG><Encoding></EncoDinG>", true, "XML parse error"},
      {"empty", "", true, "server: start-up failed reading "},
      {"no display", "<x/>", false, "server: start-up failed building the window: "},
  };
  const fs::path dir = program_dir("bin", false);
  fs::create_directory(dir / "stylist");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "stylist" / "EncoDinG.xml");
    if (c.encoding_file) std::ofstream(dir / "stylist" / "EncoDinG.xml") << c.encoding_file;
    Process run(root_, (dir / name_).string(), {(dir / name_).string()}, root_, c.with_display);
    EXPECT_EQ(run.wait_exit(), 1);
    EXPECT_EQ(run.out(), "");
    EXPECT_THAT(run.err(), HasSubstr(c.report));
    EXPECT_EQ(x11::find_window(name_), 0u);
  }
}

TEST_F(ProgramTest, RemovedWorkingDirectoryWithARelativePathFails) {
  const fs::path dir = program_dir("bin");
  const fs::path gone = root_ / "gone";
  fs::create_directory(gone);
  const std::string out = (root_ / "stdout").string(), err = (root_ / "stderr").string();
  const std::string program = (dir / name_).string();
  const pid_t pid = fork();
  if (pid == 0) {
    // The child stands in a folder that no longer exists, then starts the program by a relative name.
    if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) _exit(99);
    int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    char* args[] = {const_cast<char*>("server"), nullptr};
    execve(program.c_str(), args, environ);
    _exit(98);
  }
  ASSERT_GT(pid, 0);
  const auto status = wait_for_exit(pid, 15s);
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(slurp(root_ / "stdout"), "");
  EXPECT_THAT(slurp(root_ / "stderr"), HasSubstr("server: start-up failed finding the program directory"));
}

}  // namespace
