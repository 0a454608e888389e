// The one kind of failure the store layer raises: an exception whose message says what failed and
// where (the file, the byte or line and column, and the library's own words).
#pragma once

#include <stdexcept>
#include <string>

namespace store {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace store
