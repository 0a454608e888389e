// A piece of test code run in a forked child, optionally as the unprivileged user nobody, so that
// permission bits hold even when the tests run as root and nothing the code does reaches the test.
#pragma once

#include <functional>
#include <string>

namespace test_support {

// Runs body in a forked child and returns what body returned: empty for success, else what went
// wrong. With as_nobody the child first drops to uid/gid 65534; "cannot become nobody" comes back
// when that fails. Throws std::runtime_error when the child dies or runs longer than 30 seconds.
std::string run_in_child(const std::function<std::string()>& body, bool as_nobody);

}  // namespace test_support
