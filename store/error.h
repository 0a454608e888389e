// The one kind of failure the store layer raises: an exception whose message says what failed and
// where (the file, the byte or line and column, and the library's own words).
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

namespace store {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws StoreError "cannot <step> <path>: <the system's reason for error>".
[[noreturn]] inline void fail_system_call(const std::string& step, const std::string& path, int error) {
  throw StoreError("cannot " + step + " " + path + ": " + std::strerror(error));
}

}  // namespace store
