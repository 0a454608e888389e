// A forked child that stops at every system call it makes, so that a test can end it, or change
// the world around it, at an exact point of what it does, however loaded the machine is.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace test_support {

// One system-call stop of the child: at the entry, with the call's number and arguments; at the
// exit, with the same number and the result (a negative errno on failure).
struct SystemCall {
  bool entry = true;
  std::uint64_t number = 0;
  std::array<std::uint64_t, 6> args{};
  std::int64_t result = 0;
};

class TracedChild {
 public:
  // Forks a child that runs body, whose result becomes its exit status, under trace; it waits,
  // stopped, for the first call of next or run_to. Throws std::runtime_error when it cannot.
  explicit TracedChild(const std::function<int()>& body);
  // Kills the child if it still runs, and reaps it.
  ~TracedChild();
  TracedChild(const TracedChild&) = delete;
  TracedChild& operator=(const TracedChild&) = delete;

  pid_t pid() const { return pid_; }

  // Lets the child run to its next system-call stop and returns it; nothing once it has ended.
  // Throws std::runtime_error when it neither stops nor ends within 30 seconds.
  std::optional<SystemCall> next();
  // Lets the child run to the first stop that wanted accepts and returns it; nothing when the
  // child ends first. Throws as next.
  std::optional<SystemCall> run_to(const std::function<bool(const SystemCall&)>& wanted);
  // Kills the child with SIGKILL at its stop and reaps it.
  void kill();
  // Lets the child go on from its stop and kills it as soon as until() holds, or at its next stop
  // should that come first; reaps it. Throws std::runtime_error when neither comes in 30 seconds.
  void kill_once(const std::function<bool()>& until);
  // Lets the child run untraced to its end; returns its exit status (128 + the signal when one
  // ended it). Throws std::runtime_error when it runs longer than 30 seconds.
  int finish();

 private:
  // Looks once whether the child has stopped (its wait status then in status) or ended.
  bool poll(int& status);
  // Waits for the child's next stop or end; returns the stop's wait status, nothing at its end.
  std::optional<int> wait_stop();

  pid_t pid_ = -1;
  bool ended_ = false;
  int exit_status_ = 0;
  std::uint64_t last_number_ = 0;
  int pending_signal_ = 0;
};

}  // namespace test_support
