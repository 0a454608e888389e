// An open file descriptor that closes itself, for the store's system calls.
#pragma once

#include <unistd.h>

namespace store {

class Descriptor {
 public:
  // Takes fd, which may be -1 for none.
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }

  // Returns the descriptor, or -1 once released.
  int get() const { return fd_; }
  // Closes the descriptor held, if any, and takes fd instead.
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Returns the descriptor and leaves it to the caller to close.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace store
