// Atomic replacement of a file, worked relative to a descriptor of the target's folder: the new
// content in an unnamed file there (a named temporary file where the file system has none),
// flushed, named, the target looked at once more, renamed over it, and the folder flushed. Every
// system call is checked; a failure removes whatever name the new file had been given.
#include "store/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>

#include "store/descriptor.h"
#include "store/error.h"
#include "store/file_kind.h"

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
    if (static_cast<std::size_t>(length) == target.size())
      fail_system_call("read the link", current, ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(length));
    current = target.starts_with('/') ? target : directory_of(current) + "/" + target;
  }
  fail_system_call("follow the links of", path, ELOOP);
}

// The target's folder, held open so that every later step names the same folder whatever becomes
// of its path. O_PATH asks no right on the folder itself, as a rename in it does not either.
class Folder {
 public:
  explicit Folder(const std::string& target)
      : path_(directory_of(target)), fd_(open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_.get() < 0) fail_system_call("create a temporary file beside", target, errno);
  }

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }

  // Returns the status of the node named name in the folder, a symbolic link not followed, or
  // nothing when there is none. Throws StoreError naming target when it cannot be looked at.
  std::optional<struct stat> status_of(const std::string& name, const std::string& target) const {
    struct stat status {};
    if (fstatat(fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return status;
    if (errno != ENOENT) fail_system_call("inspect", target, errno);
    return std::nullopt;
  }

  // Flushes the folder's entries to disk. Throws StoreError when it cannot.
  void flush() const {
    const Descriptor folder(openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) fail_system_call("open the directory", path_, errno);
    if (fsync(folder.get()) != 0) fail_system_call("flush the directory", path_, errno);
  }

 private:
  std::string path_;
  Descriptor fd_;
};

// Returns the first name ".<base>.XXXXXX" for which take(name) succeeds; a name taken meanwhile
// (EEXIST) makes it try another. Throws StoreError "cannot <step> <target>" on any other failure.
template <typename Take>
std::string take_fresh_name(const std::string& target, const std::string& step, Take take) {
  // Appended, not "." + ...: GCC 12 at -O3 warns falsely (-Wrestrict) on that operator+.
  const std::string prefix = std::string(".").append(base_name_of(target)).append(".");
  std::random_device random;
  const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) name += alphabet[random() % (sizeof alphabet - 1)];
    if (take(name)) return name;
    if (errno != EEXIST) fail_system_call(step, target, errno);
  }
  fail_system_call(step, target, EEXIST);
}

// What openat answers when the file system (or an old kernel) offers no unnamed files.
bool refuses_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The file that takes the new content. Unnamed, it vanishes with its descriptor whatever ends the
// process, until link() names it in the folder; named from the start, it is removed on failure.
// The mode 0666 lets the umask decide a new file's mode, as for a plain creat.
class NewFile {
 public:
  // Creates the file in folder. Throws StoreError naming target when it cannot.
  NewFile(const Folder& folder, const std::string& target)
      : folder_(folder),
        target_(target),
        fd_(openat(folder.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)) {
    if (fd_.get() >= 0) return;
    if (!refuses_unnamed_files(errno)) fail_system_call("create a temporary file beside", target, errno);
    name_ = take_fresh_name(target, "create a temporary file beside", [&](const std::string& name) {
      fd_.reset(openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      return fd_.get() >= 0;
    });
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (!name_.empty() && !committed_) unlinkat(folder_.fd(), name_.c_str(), 0);
  }

  int fd() const { return fd_.get(); }
  // Returns the file's name in the folder, empty while it has none.
  const std::string& name() const { return name_; }
  // Returns the file as a failure names it.
  std::string where() const {
    return name_.empty() ? "the new file beside " + target_ : folder_.path() + "/" + name_;
  }

  // Gives an unnamed file its name: linkat through /proc, which, unlike AT_EMPTY_PATH, needs no
  // privilege. Throws StoreError when it cannot.
  void link() {
    if (!name_.empty()) return;
    const std::string self = "/proc/self/fd/" + std::to_string(fd());
    name_ = take_fresh_name(target_, "name the new file beside", [&](const std::string& name) {
      return linkat(AT_FDCWD, self.c_str(), folder_.fd(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
  }
  void commit() { committed_ = true; }

 private:
  const Folder& folder_;
  std::string target_;
  std::string name_;
  Descriptor fd_;
  bool committed_ = false;
};

// A rename would replace a read-only file as well; a read-only file must stay as it is.
void require_replaceable(const Folder& folder, const std::string& name, const struct stat& existing,
                         const std::string& target) {
  require_regular_file(existing, "replace", target);
  if (faccessat(folder.fd(), name.c_str(), W_OK, AT_EACCESS) != 0)
    fail_system_call("write to", target, errno);
}

// Carries over the existing file's mode, and its owner where we may set it (as root).
void keep_attributes(const NewFile& file, const struct stat& existing) {
  if (fchmod(file.fd(), existing.st_mode & 07777) != 0)
    fail_system_call("set the mode of", file.where(), errno);
  if ((existing.st_uid != geteuid() || existing.st_gid != getegid()) &&
      fchown(file.fd(), existing.st_uid, existing.st_gid) != 0 && errno != EPERM) {
    fail_system_call("set the owner of", file.where(), errno);
  }
}

void write_all(const NewFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(file.fd(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      fail_system_call("write", file.where(), errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void replace_file(const std::string& path, std::string_view bytes) {
  const std::string target = resolve_links(path);
  const std::string name = base_name_of(target);
  const Folder folder(target);
  // Refused before anything is written, so that no large content is written for nothing.
  const std::optional<struct stat> existing = folder.status_of(name, target);
  if (existing) require_replaceable(folder, name, *existing, target);

  NewFile file(folder, target);
  if (existing) keep_attributes(file, *existing);
  write_all(file, bytes);
  // fsync reports every failure of the writes; the descriptor is closed unchecked after the rename,
  // which keeps the time a kill may leave a named file down to the three calls from here on.
  if (fsync(file.fd()) != 0) fail_system_call("flush", file.where(), errno);
  file.link();
  // The node may have changed since the first look: the one the rename replaces is looked at now.
  if (const auto current = folder.status_of(name, target)) require_regular_file(*current, "replace", target);
  if (renameat(folder.fd(), file.name().c_str(), folder.fd(), name.c_str()) != 0) {
    fail_system_call("rename over", target, errno);
  }
  file.commit();
  folder.flush();
}

}  // namespace store
