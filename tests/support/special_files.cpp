// FIFOs, sockets, device nodes, links and directories made with the system calls themselves.
#include "tests/support/special_files.h"

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test_support {
namespace {

void check(bool done, const std::string& what, const fs::path& path) {
  if (!done)
    throw std::runtime_error("cannot make " + what + " at " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

void make_fifo(const fs::path& path) { check(mkfifo(path.c_str(), 0644) == 0, "a FIFO", path); }

void make_socket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.string().size() >= sizeof address.sun_path)
    throw std::runtime_error("socket path too long: " + path.string());
  std::strcpy(address.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  check(fd >= 0, "a socket", path);
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  const int error = errno;
  close(fd);
  errno = error;
  check(bound, "a socket", path);
}

void make_null_device(const fs::path& path) {
  check(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0, "a character device", path);
}

void link_to_dev_null(const fs::path& path) {
  check(symlink("/dev/null", path.c_str()) == 0, "a link", path);
}

void make_directory(const fs::path& path) { check(mkdir(path.c_str(), 0755) == 0, "a directory", path); }

const std::vector<SpecialFile>& unreadable_files() {
  static const std::vector<SpecialFile> files = {
      {"FIFO", make_fifo, "not a regular file: a FIFO"},
      {"directory", make_directory, "not a regular file: a directory"},
      {"link to a character device", link_to_dev_null, "not a regular file: a character device"},
  };
  return files;
}

NodeIdentity identity_of(const fs::path& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) throw std::runtime_error("nothing at " + path.string());
  return {status.st_mode & S_IFMT, status.st_rdev, status.st_ino};
}

void PrintTo(const NodeIdentity& identity, std::ostream* os) {
  const char* kind = S_ISREG(identity.type)    ? "regular file"
                     : S_ISFIFO(identity.type) ? "FIFO"
                     : S_ISCHR(identity.type)  ? "character device"
                     : S_ISDIR(identity.type)  ? "directory"
                     : S_ISSOCK(identity.type) ? "socket"
                                               : "other node";
  *os << kind << " " << major(identity.rdev) << ":" << minor(identity.rdev) << " inode " << identity.inode;
}

}  // namespace test_support
