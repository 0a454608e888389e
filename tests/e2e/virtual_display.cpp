// Starting and stopping a test's own Xvfb, and the environment of the programs shown on it.
#include "e2e/virtual_display.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace e2e {
namespace {

using std::chrono::milliseconds;
using test_support::Process;
using test_support::run_tool;
using test_support::SpawnOptions;

// Starts an Xvfb that picks its own display number and reports it through a pipe; the constructor
// blocks until that number arrives, and the display name is built from it. The environment for
// programs shown on the display is put together afresh on each request, from that name, fixed
// paths and the sanitizer options of the test process.
const milliseconds start_timeout(10000);

class Pipe {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  ~Pipe() {
    close_write();
    close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  // The -1 marks the end as closed, so that the destructor's second call does not close a
  // descriptor number that may since have been reused.
  void close_write() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2];
};

// Reads the display number that Xvfb writes, followed by a newline, once it accepts clients.
std::string read_display_number(int fd, milliseconds timeout) {
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Worked out again for each byte, so the timeout covers the whole number. A negative value
    // must not reach poll, which would then wait without limit.
    auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
      throw std::runtime_error("Xvfb did not name its display in time");
    char c;
    // A read of 0 bytes means that no write end is open any more.
    if (read(fd, &c, 1) != 1) throw std::runtime_error("Xvfb ended before naming its display");
    if (c == '\n') return number;
    number += c;
  }
}

// A program run as another user may not be able to enter the checkout that holds the leak
// suppressions named in LSAN_OPTIONS, and then stops at start: it gets a copy in dir, which every
// user can read.
std::string with_readable_suppressions(const std::string& options, const std::filesystem::path& dir) {
  const std::string key = "suppressions=";
  const auto start = options.find(key);
  if (start == std::string::npos) return options;
  const auto from = start + key.size();
  // Without a following option find gives npos, which min turns into the string's length. In
  // "suppressions=/a/b:x=1" from is 13 and end is 17, so the path is "/a/b".
  const auto end = std::min(options.find(':', from), options.size());
  const std::filesystem::path copy = dir / "leak.supp";
  // Later calls with the same directory reuse the first copy and only rewrite the option.
  if (!std::filesystem::exists(copy)) {
    std::filesystem::copy_file(options.substr(from, end - from), copy);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
    std::filesystem::permissions(
        copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  }
  return options.substr(0, from) + copy.string() + options.substr(end);
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  Pipe display_fd;
  server_ = std::make_unique<Process>(
      std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
      std::vector<std::string>{}, SpawnOptions{.passed = {display_fd.write_end(), 3}});
  display_fd.close_write();
  try {
    // Appended, not ":" + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that operator+.
    name_ = std::string(":").append(read_display_number(display_fd.read_end(), start_timeout));
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error(failure.what() + std::string(": ") + server_->standard_error());
  }
}

VirtualDisplay::~VirtualDisplay() = default;

std::vector<std::string> VirtualDisplay::environment() const {
  std::vector<std::string> env{"DISPLAY=" + name_, "PATH=/usr/local/bin:/usr/bin:/bin", "LANG=C.UTF-8"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  if (const char* value = std::getenv("LSAN_OPTIONS"))
    env.push_back("LSAN_OPTIONS=" + with_readable_suppressions(value, shared_.path()));
  return env;
}

void VirtualDisplay::capture(const std::filesystem::path& png) const {
  run_tool({"import", "-window", "root", png.string()}, environment(), milliseconds(10000));
}

}  // namespace e2e
