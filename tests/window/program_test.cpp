// The program as a process: start-up from a program directory laid out in a temporary folder,
// its failures (exit status 1, a report on standard error, nothing on standard output, no
// window) and a normal run closed through the window manager's close request (exit status 0).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "tests/support/file_bytes.h"
#include "tests/support/process.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_connection.h"

extern char** environ;

namespace fs = std::filesystem;
using test_support::read_bytes;
using test_support::XConnection;
using test_support::XWindow;
using testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "Dastrel Web Server Configuration";

// Our own environment, for a program run as the user would run it; DISPLAY left out on request.
std::vector<std::string> environment(bool with_display) {
  std::vector<std::string> env = test_support::current_environment();
  if (!with_display) std::erase_if(env, [](const std::string& entry) { return entry.starts_with("DISPLAY="); });
  return env;
}

// One run of the program, started in cwd, stopped and reaped if a test leaves it running.
class ProgramRun {
 public:
  ProgramRun(std::vector<std::string> argv, const fs::path& cwd, bool with_display = true) {
    try {
      process_ = std::make_unique<test_support::Process>(std::move(argv), environment(with_display),
                                                         test_support::SpawnOptions{.working_dir = cwd});
    } catch (const std::runtime_error& failure) {
      spawn_failure_ = failure.what();
    }
  }

  // Returns the exit status once the process has ended within the timeout.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 15s) {
    return process_ ? process_->wait_for(timeout) : std::nullopt;
  }

  // Returns the process's top-level window once it is shown, or 0 when it exits or time runs out.
  XWindow wait_window(const XConnection& x, const std::string& instance, std::chrono::milliseconds timeout = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const XWindow window = x.find_by_instance(instance)) return window;
      if (wait_exit(0ms)) return 0;
      std::this_thread::sleep_for(50ms);
    }
    return 0;
  }

  bool spawned() const { return process_ != nullptr; }
  std::string out() const { return process_ ? process_->standard_output() : ""; }
  std::string err() const { return process_ ? process_->standard_error() : spawn_failure_; }

 private:
  std::unique_ptr<test_support::Process> process_;
  std::string spawn_failure_;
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
  void close_and_expect_clean_exit(ProgramRun& run) {
    const XWindow window = run.wait_window(x_, name_);
    ASSERT_NE(window, 0u) << run.err();
    EXPECT_EQ(x_.title_of(window), kTitle);
    ASSERT_NO_THROW(x_.request_close(window));
    EXPECT_EQ(run.wait_exit(), 0);
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.err(), "");
  }

  test_support::TempDir temp_{"dastrel-program"};
  const fs::path& root_ = temp_.path();
  std::string name_;
  XConnection x_;
};

TEST_F(ProgramTest, StartedByARelativePathRunsUntilClosed) {
  const fs::path dir = program_dir("bin", false);
  // Any well-formed document will do, and the files read later may be absent.
  fs::create_directory(dir / "stylist");
  test_support::write_bytes(dir / "stylist" / "EncoDinG.xml", "<x/>");
  ProgramRun run({"./bin/" + name_}, root_);
  ASSERT_TRUE(run.spawned());
  close_and_expect_clean_exit(run);
}

TEST_F(ProgramTest, IgnoresADisplayArgument) {
  const fs::path dir = program_dir("bin");
  ProgramRun run({(dir / name_).string(), "-display", ":999", "-name", "other"}, root_);
  close_and_expect_clean_exit(run);
}

TEST_F(ProgramTest, ThroughASymbolicLinkReadsTheLinksFolder) {
  const fs::path real = program_dir("real");
  const fs::path links = root_ / "links";
  fs::create_directory(links);
  fs::create_symlink(real / name_, links / name_);
  {
    ProgramRun run({(links / name_).string()}, root_);
    EXPECT_EQ(run.wait_exit(), 1);
    EXPECT_THAT(run.err(), HasSubstr((links / "stylist" / "EncoDinG.xml").string()));
  }
  fs::copy(real / "stylist", links / "stylist");
  fs::remove_all(real / "stylist");
  ProgramRun run({(links / name_).string()}, root_);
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
    if (c.encoding_file) test_support::write_bytes(dir / "stylist" / "EncoDinG.xml", c.encoding_file);
    ProgramRun run({(dir / name_).string()}, root_, c.with_display);
    EXPECT_EQ(run.wait_exit(), 1);
    EXPECT_EQ(run.out(), "");
    EXPECT_THAT(run.err(), HasSubstr(c.report));
    EXPECT_EQ(x_.find_by_instance(name_), 0u);
  }
}

// Nothing but a regular file is read, and nothing there can hold start-up up: a FIFO without a
// writer once blocked it for good, with no window and no report.
TEST_F(ProgramTest, EncodingFileThatIsNotARegularFileEndsStartUpAtOnce) {
  const fs::path dir = program_dir("bin", false);
  fs::create_directory(dir / "stylist");
  const fs::path file = dir / "stylist" / "EncoDinG.xml";
  for (const auto& kind : test_support::unreadable_files()) {
    SCOPED_TRACE(kind.name);
    fs::remove(file);
    kind.make(file);
    ProgramRun run({(dir / name_).string()}, root_);
    EXPECT_EQ(run.wait_exit(), 1);
    EXPECT_EQ(run.out(), "");
    EXPECT_THAT(run.err(),
                HasSubstr("server: start-up failed reading " + file.string() + ": store::StoreError: "));
    EXPECT_THAT(run.err(), HasSubstr(kind.described));
    EXPECT_EQ(x_.find_by_instance(name_), 0u);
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
  const auto status = test_support::wait_for_exit(pid, 15s);
  if (!status) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(read_bytes(root_ / "stdout"), "");
  EXPECT_THAT(read_bytes(root_ / "stderr"), HasSubstr("server: start-up failed finding the program directory"));
}

// Without Tcl's script library the toolkit cannot be made ready: standard output gets exactly one
// toolkit line, start-up still reads EncoDinG.xml, then ends with a report and status 1. The
// library is hidden in a mount namespace of the program's own, which needs root.
TEST_F(ProgramTest, WithoutTheToolkitLibraryPrintsOneToolkitLineAndFails) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding the Tcl library needs a mount namespace (root)";
  const fs::path empty = root_ / "empty";
  fs::create_directory(empty);
  struct Case {
    const char* name;
    bool with_encoding_file;
    const char* report;
  };
  const Case cases[] = {
      {"encoding file present", true, "server: start-up failed setting up the window: Tcl error: Tk didn't import: "},
      {"encoding file missing", false, "server: start-up failed reading "},
  };
  const fs::path dir = program_dir("bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.with_encoding_file) fs::remove(dir / "stylist" / "EncoDinG.xml");
    ProgramRun run({"unshare", "-m", "sh", "-c", "mount --bind \"$1\" /usr/share/tcltk && exec \"$0\"",
                    (dir / name_).string(), empty.string()},
                   root_);
    const auto status = run.wait_exit();
    if (status == 125 || run.err().find("unshare: ") != std::string::npos) GTEST_SKIP() << run.err();
    EXPECT_EQ(status, 1);
    const std::string out = run.out();
    EXPECT_THAT(out, testing::StartsWith("Tk didn't import: "));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_TRUE(out.ends_with("\n")) << out;
    EXPECT_THAT(run.err(), HasSubstr(c.report));
    EXPECT_EQ(x_.find_by_instance(name_), 0u);
  }
}

}  // namespace
