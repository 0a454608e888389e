// Running things in another process for the tests: an external program with a bounded wait, and a
// piece of test code in a forked child, optionally as the unprivileged user nobody.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Runs argv[0] (looked up on PATH) with argv and returns its exit status. Throws
// std::runtime_error when it cannot start, is killed by a signal, or runs longer than 30 seconds.
int run_program(const std::vector<std::string>& argv);

// Runs body in a forked child and returns what body returned: empty for success, else what went
// wrong. With as_nobody the child first drops to uid/gid 65534; "cannot become nobody" comes back
// when that fails. Throws std::runtime_error when the child dies or hangs.
std::string run_in_child(const std::function<std::string()>& body, bool as_nobody);

}  // namespace test_support
