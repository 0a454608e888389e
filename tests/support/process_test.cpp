// The spawner of the tests: exit statuses, captured output, the environment it is given, stopping
// what outlasts its wait, and the unprivileged user.
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace {

using namespace test_support;

const milliseconds exit_timeout(5000);
const SpawnOptions as_unprivileged{.user = User::unprivileged};

TEST(Process, ReportsExitStatusAndCapturesBothOutputs) {
  // Status 3 differs from both success and the usual failure code 1, so it must come from the
  // script.
  Process shell({"sh", "-c", "echo out; echo err >&2; exit 3"}, std::vector<std::string>{"PATH=/usr/bin:/bin"});
  EXPECT_EQ(shell.wait_for(exit_timeout), std::optional<int>(3));
  EXPECT_EQ(shell.standard_output(), "out\n");
  EXPECT_EQ(shell.standard_error(), "err\n");
}

TEST(Process, GetsOnlyTheGivenEnvironment) {
  // The program is still found without a PATH here, because posix_spawnp searches the caller's own
  // PATH.
  Process env({"env"}, std::vector<std::string>{"ONLY=this"});
  EXPECT_EQ(env.wait_for(exit_timeout), std::optional<int>(0));
  EXPECT_EQ(env.standard_output(), "ONLY=this\n");
}

TEST(Process, AWaitThatRunsOutLeavesItRunningAndStopEndsIt) {
  Process sleeper({"sleep", "60"});
  EXPECT_EQ(sleeper.wait_for(milliseconds(50)), std::nullopt);
  // SIGTERM is 15, so the expected value is 143.
  EXPECT_EQ(sleeper.stop(), 128 + SIGTERM);
  // Signal 0 delivers nothing and only asks whether the pid exists; an unreaped zombie would still
  // count as existing.
  EXPECT_NE(kill(sleeper.pid(), 0), 0) << "reaped, so the pid is gone";
}

// The shell ignores SIGTERM, so stop() spends its full two seconds waiting before it sends
// SIGKILL, and the result is 128 + 9 = 137.
TEST(Process, AProgramThatIgnoresSigtermIsKilled) {
  Process stubborn({"sh", "-c", "trap '' TERM; while :; do sleep 0.05; done"},
                   std::vector<std::string>{"PATH=/usr/bin:/bin"});
  std::this_thread::sleep_for(milliseconds(100));  // let the shell set its trap
  EXPECT_EQ(stubborn.stop(), 128 + SIGKILL);
}

TEST(Process, UnprivilegedRunsAsUserAndGroup65534) {
  // Without root no switch takes place, and the ids would be those of whoever runs the tests.
  if (geteuid() != 0) GTEST_SKIP() << "not root: already unprivileged";
  Process user({"id", "-u"}, std::vector<std::string>{"PATH=/usr/bin:/bin"}, as_unprivileged);
  Process group({"id", "-g"}, std::vector<std::string>{"PATH=/usr/bin:/bin"}, as_unprivileged);
  // Waiting for the end ensures that the output is complete before it is read.
  user.wait_for(exit_timeout);
  group.wait_for(exit_timeout);
  EXPECT_EQ(user.standard_output(), "65534\n");
  EXPECT_EQ(group.standard_output(), "65534\n");
}

TEST(Process, AMissingProgramThrows) {
  EXPECT_THROW(Process({"/nonexistent/program"}), std::runtime_error);
}

TEST(RunTool, ThrowsOnFailureAndOnOverrun) {
  EXPECT_EQ(run_tool({"echo", "hi"}, {}, exit_timeout), "hi\n");
  EXPECT_THROW(run_tool({"false"}, {}, exit_timeout), std::runtime_error);
  // The sleep does not run its five seconds: as the exception leaves run_tool, the Process
  // destructor ends it.
  EXPECT_THROW(run_tool({"sleep", "5"}, {}, milliseconds(100)), std::runtime_error);
}

}  // namespace
