// ptrace with PTRACE_SYSCALL and PTRACE_GET_SYSCALL_INFO; the child stops itself before its body.
#include "tests/support/traced_child.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/process.h"

namespace test_support {
namespace {

constexpr milliseconds time_limit(30000);
constexpr int syscall_stop = SIGTRAP | 0x80;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

[[noreturn]] void run_traced(const std::function<int()>& body) {
  if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
  raise(SIGSTOP);
  int status = 126;
  try {
    status = body();
  } catch (...) {
  }
  _exit(status);
}

}  // namespace

TracedChild::TracedChild(const std::function<int()>& body) {
  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) run_traced(body);
  const std::optional<int> status = wait_stop();
  if (!status || WSTOPSIG(*status) != SIGSTOP)
    throw std::runtime_error("the traced child did not stop at its start");
  if (ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
    fail("ptrace");
}

TracedChild::~TracedChild() {
  if (ended_) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

bool TracedChild::poll(int& status) {
  const pid_t got = waitpid(pid_, &status, WNOHANG);
  if (got < 0 && errno != EINTR) fail("waitpid");
  if (got != pid_) return false;
  if (WIFEXITED(status) || WIFSIGNALED(status)) {
    ended_ = true;
    exit_status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  return true;
}

std::optional<int> TracedChild::wait_stop() {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  int status = 0;
  while (!poll(status)) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the traced child is stuck");
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  if (ended_) return std::nullopt;
  return status;
}

std::optional<SystemCall> TracedChild::next() {
  for (;;) {
    if (ended_) return std::nullopt;
    if (ptrace(PTRACE_SYSCALL, pid_, nullptr, pending_signal_) != 0) fail("ptrace");
    pending_signal_ = 0;
    const std::optional<int> status = wait_stop();
    if (!status) return std::nullopt;
    if (WSTOPSIG(*status) != syscall_stop) {
      pending_signal_ = WSTOPSIG(*status);  // a signal of the child's own, delivered as it goes on
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) fail("ptrace");
    SystemCall call;
    call.entry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
    if (call.entry) {
      last_number_ = info.entry.nr;
      for (std::size_t i = 0; i < call.args.size(); ++i) call.args[i] = info.entry.args[i];
    } else {
      call.result = info.exit.rval;
    }
    call.number = last_number_;
    return call;
  }
}

std::optional<SystemCall> TracedChild::run_to(const std::function<bool(const SystemCall&)>& wanted) {
  while (const std::optional<SystemCall> call = next()) {
    if (wanted(*call)) return call;
  }
  return std::nullopt;
}

void TracedChild::kill() {
  if (ended_) return;
  ::kill(pid_, SIGKILL);
  while (wait_stop()) {
  }
}

void TracedChild::kill_once(const std::function<bool()>& until) {
  if (ended_) return;
  if (ptrace(PTRACE_SYSCALL, pid_, nullptr, pending_signal_) != 0) fail("ptrace");
  pending_signal_ = 0;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  int status = 0;
  while (!until() && !poll(status)) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the traced child is stuck");
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  kill();
}

int TracedChild::finish() {
  if (ended_) return exit_status_;
  if (ptrace(PTRACE_DETACH, pid_, nullptr, pending_signal_) != 0) fail("ptrace");
  const std::optional<int> status = wait_for_exit(pid_, time_limit);
  if (!status) throw std::runtime_error("the child ran longer than 30 seconds");
  ended_ = true;
  exit_status_ = *status;
  return exit_status_;
}

}  // namespace test_support
