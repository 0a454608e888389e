// Atomic replacement of a file: temporary file beside the target, flushed, renamed over it, and
// the directory flushed. Every system call is checked; a failure removes the temporary file.
#include "store/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "store/error.h"

namespace store {
namespace {

// Symbolic links followed before giving up, as the kernel's own limit does.
constexpr int max_link_hops = 40;

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns the path that a plain open of path would write to: symbolic links followed, the last
// one possibly dangling (its target is then where the new file goes).
std::string resolve_links(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop <= max_link_hops; ++hop) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0) {
      if (errno == ENOENT) return current;
      fail_system_call("inspect", current, errno);
    }
    if (!S_ISLNK(status.st_mode)) return current;
    std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    if (length < 0) fail_system_call("read the link", current, errno);
    if (static_cast<std::size_t>(length) == target.size()) fail_system_call("read the link", current, ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(length));
    current = target.starts_with('/') ? target : directory_of(current) + "/" + target;
  }
  fail_system_call("follow the links of", path, ELOOP);
}

// The temporary file: removed with its descriptor closed unless committed by the rename.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) {
    const std::string prefix = directory_of(target) + "/." + base_name_of(target) + ".";
    std::random_device random;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix;
      for (int i = 0; i < 6; ++i) name += alphabet[random() % (sizeof alphabet - 1)];
      // 0666 so that the umask decides a new file's mode, as for a plain creat.
      fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0) {
        path_ = std::move(name);
        return;
      }
      if (errno != EEXIST) fail_system_call("create a temporary file beside", target, errno);
    }
    fail_system_call("create a temporary file beside", target, EEXIST);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(path_.c_str());
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  void close_checked() {
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) fail_system_call("close", path_, errno);
  }
  void commit() { committed_ = true; }

 private:
  int fd_ = -1;
  std::string path_;
  bool committed_ = false;
};

void write_all(const TemporaryFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file.fd(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail_system_call("write", file.path(), errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Carries over the existing file's mode, and its owner where we may set it (as root).
void keep_attributes(const TemporaryFile& file, const struct stat& existing) {
  if (fchmod(file.fd(), existing.st_mode & 07777) != 0) fail_system_call("set the mode of", file.path(), errno);
  if ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
      fchown(file.fd(), existing.st_uid, existing.st_gid) != 0 && errno != EPERM) {
    fail_system_call("set the owner of", file.path(), errno);
  }
}

void flush_directory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail_system_call("open the directory", directory, errno);
  const int flushed = fsync(fd);
  const int error = errno;
  close(fd);
  if (flushed != 0) fail_system_call("flush the directory", directory, error);
}

}  // namespace

void replace_file(const std::string& path, std::string_view bytes) {
  const std::string target = resolve_links(path);
  struct stat existing {};
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) fail_system_call("inspect", target, errno);
  // A rename would replace a read-only file as well; a read-only file must stay as it is.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    fail_system_call("write to", target, errno);
  }

  TemporaryFile file(target);
  if (exists) keep_attributes(file, existing);
  write_all(file, bytes);
  if (fsync(file.fd()) != 0) fail_system_call("flush", file.path(), errno);
  file.close_checked();
  if (rename(file.path().c_str(), target.c_str()) != 0) fail_system_call("rename over", target, errno);
  file.commit();
  flush_directory(directory_of(target));
}

}  // namespace store
