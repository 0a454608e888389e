// Reading a whole file: opened without blocking and checked on the open descriptor, so that a FIFO
// or a device never holds the program up nor feeds it without end; then sized from fstat so that
// a regular file comes in one read, and read on to the end so that a file that grew, or reports
// no size, comes whole as well.
#include "store/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/descriptor.h"
#include "store/error.h"
#include "store/file_kind.h"

namespace store {
namespace {

// A socket cannot be opened at all (ENXIO); say what it is rather than the system's riddle.
[[noreturn]] void fail_open(const std::string& path, int error) {
  struct stat status {};
  if (error == ENXIO && stat(path.c_str(), &status) == 0) require_regular_file(status, "read", path);
  fail_system_call("open", path, error);
}

// O_NONBLOCK keeps the open of a FIFO without a writer (or of a device that waits for a line) from
// blocking. Returns the descriptor with the file's status.
Descriptor open_without_blocking(const std::string& path, struct stat& status) {
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) fail_open(path, errno);
  if (fstat(file.get(), &status) != 0) fail_system_call("inspect", path, errno);
  return file;
}

// A regular file reads the same either way; the flag goes all the same, so that no read of ours
// ever runs in a mode it was not written for.
void make_blocking(const Descriptor& file, const std::string& path) {
  const int flags = fcntl(file.get(), F_GETFL);
  if (flags < 0 || fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    fail_system_call("set up", path, errno);
}

}  // namespace

std::string read_file(const std::string& path) {
  struct stat status {};
  const Descriptor file = open_without_blocking(path, status);
  require_regular_file(status, "read", path);
  make_blocking(file, path);

  // One byte beyond the size lets the read that finds the end come back at once; a file that
  // reports no size (as under /proc) starts from a page.
  const std::size_t expected = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 4096;
  std::string bytes(expected, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = read(file.get(), bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail_system_call("read", path, errno);
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  bytes.resize(used);
  return bytes;
}

}  // namespace store
