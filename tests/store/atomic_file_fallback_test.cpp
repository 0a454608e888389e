// Both roads of a replacement: the unnamed temporary file, and the named one kept for file systems
// that refuse unnamed files, which the kernel is made to do here with a seccomp filter in a child.
// Each keeps the same promises: modes and owner, links followed, what may not be written refused,
// a full file system, and no temporary file left after a failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "store/atomic_file.h"
#include "store/error.h"
#include "tests/support/file_bytes.h"
#include "tests/support/no_unnamed_files.h"
#include "tests/support/run_in_child.h"
#include "tests/support/small_filesystem.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_bytes;
using test_support::write_bytes;

constexpr uid_t nobody = 65534;
const std::vector<std::string> only_target{"server.vqd"};

std::string target_in(const fs::path& dir) { return (dir / "server.vqd").string(); }

// Returns what went wrong when the target in dir does not hold previous, alone in dir.
std::string left_alone(const fs::path& dir, const std::string& previous) {
  if (read_bytes(target_in(dir)) != previous) return "the previous file changed";
  if (names_in(dir) != only_target) return "something was left beside the file";
  return "";
}

// Returns what went wrong when replacing the target in dir succeeded, or failed but did not leave
// it alone.
std::string expect_refused(const fs::path& dir, const std::string& previous) {
  try {
    store::replace_file(target_in(dir), "new");
    return "replaced it";
  } catch (const store::StoreError&) {
    return left_alone(dir, previous);
  }
}

// Returns what went wrong when the target in dir does not now hold "new", with the given mode and
// owner, alone in dir.
std::string expect_replaced(const fs::path& dir, mode_t mode, uid_t owner) {
  store::replace_file(target_in(dir), "new");
  struct stat status {};
  if (stat(target_in(dir).c_str(), &status) != 0) return "no file";
  if (read_bytes(target_in(dir)) != "new") return "the new content is not in place";
  if ((status.st_mode & 07777) != mode) return "mode " + std::to_string(status.st_mode & 07777);
  if (status.st_uid != owner || status.st_gid != owner) return "owner " + std::to_string(status.st_uid);
  if (names_in(dir) != only_target) return "something was left beside the file";
  return "";
}

struct Promise {
  const char* name;
  void (*prepare)(const fs::path& dir);       // by the test, as root when it runs as root
  std::string (*check)(const fs::path& dir);  // by the child that replaces the target
  bool as_nobody;                             // the child drops to nobody, where we are root
};

void nothing(const fs::path&) {}

// The folder and, unless the mode is 0, the previous file belong to nobody when we are root.
void prepare_for_nobody(const fs::path& dir, mode_t directory_mode, mode_t file_mode) {
  if (file_mode != 0) write_bytes(target_in(dir), "previous");
  if (geteuid() == 0) {
    if (chown(dir.c_str(), nobody, nobody) != 0) throw std::runtime_error("chown");
    if (file_mode != 0 && chown(target_in(dir).c_str(), nobody, nobody) != 0)
      throw std::runtime_error("chown");
  }
  if (file_mode != 0) fs::permissions(target_in(dir), static_cast<fs::perms>(file_mode));
  fs::permissions(dir, static_cast<fs::perms>(directory_mode));
}

const Promise promises[] = {
    {"a new file takes the mode that the umask gives", nothing,
     [](const fs::path& dir) {
       umask(027);
       return expect_replaced(dir, 0640, geteuid());
     },
     false},
    {"an existing file keeps its mode and owner",
     [](const fs::path& dir) {
       write_bytes(target_in(dir), "previous");
       fs::permissions(target_in(dir), static_cast<fs::perms>(0604));
       if (geteuid() == 0 && chown(target_in(dir).c_str(), nobody, nobody) != 0)
         throw std::runtime_error("chown");
     },
     [](const fs::path& dir) { return expect_replaced(dir, 0604, geteuid() == 0 ? nobody : geteuid()); },
     false},
    {"a symbolic link is followed",
     [](const fs::path& dir) {
       write_bytes(dir / "real" / "server.vqd", "previous");
       fs::create_symlink("real/server.vqd", dir / "server.vqd");
     },
     [](const fs::path& dir) -> std::string {
       store::replace_file(target_in(dir), "new");
       if (!fs::is_symlink(dir / "server.vqd")) return "the link is gone";
       if (read_bytes(dir / "real" / "server.vqd") != "new") return "the link's target was not replaced";
       return names_in(dir / "real") == only_target ? "" : "something was left beside the file";
     },
     false},
    {"a FIFO is refused", [](const fs::path& dir) { test_support::make_fifo(dir / "server.vqd"); },
     [](const fs::path& dir) -> std::string {
       try {
         store::replace_file(target_in(dir), "new");
         return "replaced it";
       } catch (const store::StoreError&) {
         if (!fs::is_fifo(dir / "server.vqd")) return "the FIFO is gone";
         return names_in(dir) == only_target ? "" : "something was left beside the FIFO";
       }
     },
     false},
    {"a read-only file stays", [](const fs::path& dir) { prepare_for_nobody(dir, 0755, 0444); },
     [](const fs::path& dir) { return expect_refused(dir, "previous"); }, true},
    {"a writable file in a read-only folder stays",
     [](const fs::path& dir) { prepare_for_nobody(dir, 0555, 0644); },
     [](const fs::path& dir) { return expect_refused(dir, "previous"); }, true},
    {"a writable folder and file are replaced",
     [](const fs::path& dir) { prepare_for_nobody(dir, 0755, 0644); },
     [](const fs::path& dir) { return expect_replaced(dir, 0644, geteuid()); }, true},
};

class EitherTemporaryFile : public testing::TestWithParam<bool> {
 protected:
  // Runs check in a child that, for the named road, the kernel refuses unnamed files first.
  std::string in_child(const std::function<std::string()>& check, bool as_nobody) {
    const bool unnamed = GetParam();
    return test_support::run_in_child(
        [&] {
          if (!unnamed) test_support::refuse_unnamed_files();
          return check();
        },
        as_nobody && geteuid() == 0);
  }
};

TEST_P(EitherTemporaryFile, KeepsEveryPromise) {
  for (const Promise& promise : promises) {
    SCOPED_TRACE(promise.name);
    const test_support::TempDir temp;
    fs::permissions(temp.path(), static_cast<fs::perms>(0755));  // for nobody to reach what is inside
    const fs::path dir = temp / "program";
    fs::create_directory(dir);
    promise.prepare(dir);
    EXPECT_EQ(in_child([&] { return promise.check(dir); }, promise.as_nobody), "");
  }
}

TEST_P(EitherTemporaryFile, FullFileSystemLeavesThePreviousFile) {
  const test_support::TempDir temp;
  const test_support::SmallFilesystem disk(temp / "small", 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs: " << disk.failure();
  const fs::path dir = temp / "small";
  write_bytes(target_in(dir), "previous");
  EXPECT_EQ(in_child(
                [&]() -> std::string {
                  try {
                    store::replace_file(target_in(dir), std::string(256 * 1024, 'n'));
                    return "wrote 256 KiB into a 64 KiB file system";
                  } catch (const store::StoreError& error) {
                    if (std::string(error.what()).find(std::strerror(ENOSPC)) == std::string::npos)
                      return error.what();
                  }
                  return left_alone(dir, "previous");
                },
                false),
            "");
}

// The filter does refuse unnamed files, so the named road is the one taken.
TEST_P(EitherTemporaryFile, TheKernelOffersUnnamedFilesOnlyWhereTheyAreAllowed) {
  const test_support::TempDir temp;
  const std::string report = in_child(
      [&]() -> std::string {
        const int fd = open(temp.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
        if (GetParam()) return fd >= 0 ? "" : std::string("refused: ") + std::strerror(errno);
        return fd < 0 && errno == EOPNOTSUPP ? "" : "not refused with EOPNOTSUPP";
      },
      false);
  EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Roads, EitherTemporaryFile, testing::Bool(),
                         [](const auto& param_info) { return param_info.param ? "Unnamed" : "Named"; });

}  // namespace
