// Replacing a file under real faults: a file system that fills up, a file size limit that cuts a
// write short, and permissions that an unprivileged user meets. Whatever fails, the previous file
// is there byte for byte and no temporary file is left beside it.
#include "store/atomic_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "store/error.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_in_child.h"
#include "tests/support/no_unnamed_files.h"
#include "tests/support/small_filesystem.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traced_child.h"

namespace {

namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_bytes;
using test_support::TempDir;
using test_support::write_bytes;

// The whole listing a folder should show after a success or a refusal; a temporary file left
// behind adds a second name and makes the comparison fail.
const std::vector<std::string> only_target{"server.vqd"};

// Follows links, and drops the file type bits so that only permissions, set-id and sticky bits are
// compared. After a failed stat the zeroed struct gives mode 0, next to the recorded failure.
mode_t mode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// What went wrong, for a child to report: empty when the file is as expected and stands alone.
std::string check_left_alone(const std::string& directory, const std::string& expected) {
  // The verdict is returned as text because an EXPECT failing inside a child process would be
  // recorded there and not in the test's own process.
  const std::string file = directory + "/server.vqd";
  if (!fs::exists(file)) {
    // An empty expected string stands for no earlier file: the target must still be absent and the
    // folder empty.
    if (!expected.empty()) return "the previous file is gone";
    return names_in(directory).empty() ? "" : "something was left in the directory";
  }
  if (read_bytes(file) != expected) return "the previous file changed";
  if (names_in(directory) != only_target) return "something was left beside the file";
  return "";
}

TEST(ReplaceFile, NewFileTakesTheModeThatTheUmaskGives) {
  const TempDir dir;
  // The umask belongs to the whole process, so it is put back before the checks. With 027 a new
  // file gets 0666 & ~027 = 0640, which a temporary file left at a private 0600 would not match.
  const mode_t saved = umask(027);
  store::replace_file(dir.file("server.vqd"), "new");
  umask(saved);
  EXPECT_EQ(read_bytes(dir.file("server.vqd")), "new");
  EXPECT_EQ(mode_of(dir.file("server.vqd")), 0640u);
  EXPECT_EQ(names_in(dir.path()), only_target);
}

TEST(ReplaceFile, ExistingFileKeepsItsPermissions) {
  for (const mode_t mode : {0600u, 0640u, 0664u}) {
    SCOPED_TRACE(mode);
    const TempDir dir;
    // Longer than the new content, so an overwrite in place that forgot to truncate would show up
    // as a leftover tail.
    write_bytes(dir.file("server.vqd"), std::string(5000, 'o'));
    ASSERT_EQ(chmod(dir.file("server.vqd").c_str(), mode), 0);
    store::replace_file(dir.file("server.vqd"), "new");
    EXPECT_EQ(read_bytes(dir.file("server.vqd")), "new");
    EXPECT_EQ(mode_of(dir.file("server.vqd")), mode);
    EXPECT_EQ(names_in(dir.path()), only_target);
  }
}

// The link stays a link; what it points to is replaced, or created when it does not exist yet.
TEST(ReplaceFile, FollowsSymbolicLinks) {
  struct Case {
    const char* name;
    // Link name and what it points to; "@/" starts a path made absolute under the test directory.
    std::vector<std::pair<std::string, std::string>> links;
    bool target_exists;
  };
  const Case cases[] = {
      {"absolute link", {{"server.vqd", "@/real/server.vqd"}}, true},
      {"relative link", {{"server.vqd", "real/server.vqd"}}, true},
      {"chain of two links", {{"server.vqd", "middle"}, {"middle", "real/server.vqd"}}, true},
      {"dangling link", {{"server.vqd", "real/server.vqd"}}, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const TempDir dir;
    fs::create_directory(dir.path() / "real");
    if (row.target_exists) write_bytes(dir.file("real/server.vqd"), "old");
    for (const auto& [link, points_to] : row.links) {
      // "@/real/server.vqd" loses its first two characters and becomes the path of real/server.vqd
      // under the test directory. Other values go into the link unchanged, and the kernel resolves
      // them from the folder that holds the link.
      const std::string target = points_to[0] == '@' ? dir.file(points_to.substr(2)) : points_to;
      // A link may be made before what it points to exists, which the chain relies on: server.vqd
      // is created before middle.
      fs::create_symlink(target, dir.path() / link);
    }
    store::replace_file(dir.file("server.vqd"), "new");
    EXPECT_EQ(read_bytes(dir.file("real/server.vqd")), "new");
    // A rename onto the link's own name would leave a regular file there, so every link of the
    // chain is checked, not just the first.
    for (const auto& [link, points_to] : row.links) EXPECT_TRUE(fs::is_symlink(dir.path() / link)) << link;
    EXPECT_EQ(names_in(dir.path() / "real"), only_target);
  }
}

TEST(ReplaceFile, FullFileSystemLeavesThePreviousFile) {
  const TempDir dir;
  const std::string mount_point = dir.file("small");
  const test_support::SmallFilesystem disk(mount_point, 64 * 1024);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a small tmpfs: " << disk.failure();
  }
  const std::string previous(1000, 'p');
  write_bytes(mount_point + "/server.vqd", previous);
  try {
    store::replace_file(mount_point + "/server.vqd", std::string(256 * 1024, 'n'));
    // Records the failure without leaving the test, so the state of the folder is still checked
    // below.
    ADD_FAILURE() << "wrote 256 KiB into a 64 KiB file system";
  } catch (const store::StoreError& error) {
    // The system's own text for ENOSPC must be in the message; otherwise an unrelated failure
    // would pass for a full disk.
    EXPECT_NE(std::string(error.what()).find(std::strerror(ENOSPC)), std::string::npos) << error.what();
  }
  EXPECT_EQ(check_left_alone(mount_point, previous), "");
}

TEST(ReplaceFile, ShortWriteUnderFileSizeLimitLeavesThePreviousFile) {
  const TempDir dir;
  const std::string previous(100, 'p');
  write_bytes(dir.file("server.vqd"), previous);
  // The signal setting and the limit apply to a whole process, and an unprivileged process cannot
  // raise a lowered hard limit again, so both are confined to a child.
  const std::string report = test_support::run_in_child(
      [&] {
        // Going past the limit raises SIGXFSZ, which kills the process by default. Once it is
        // ignored, the write fails with EFBIG instead and the error can be reported.
        signal(SIGXFSZ, SIG_IGN);
        // A single write of all 10000 bytes would store 4096 and return that short count; the next
        // one, starting at the limit, fails. Code that took the short count for success would put
        // a truncated file in place.
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot set the file size limit");
        try {
          store::replace_file(dir.file("server.vqd"), std::string(10000, 'n'));
          return std::string("wrote past the file size limit");
        } catch (const store::StoreError&) {
          return check_left_alone(dir.path().string(), previous);
        }
      },
      false);
  EXPECT_EQ(report, "");
}

// Root ignores permission bits, so these run as nobody in a child process when we are root.
TEST(ReplaceFile, PermissionsAreThoseOfAnUnprivilegedUser) {
  struct Case {
    const char* name;
    mode_t directory_mode;
    const char* previous;  // nullptr: no file yet
    mode_t file_mode;
    bool replaced;
  };
  const Case cases[] = {
      {"read-only directory, no file yet", 0555, nullptr, 0, false},
      {"read-only file", 0755, "previous", 0444, false},
      {"writable file in a read-only directory", 0555, "previous", 0644, false},
      {"writable file in a writable directory", 0755, "previous", 0644, true},
  };
  const bool as_root = geteuid() == 0;
  const TempDir dir;
  // The child running as nobody needs search permission here to reach the folders of the rows.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string directory = dir.file(row.name);
    fs::create_directory(directory);
    const std::string file = directory + "/server.vqd";
    if (row.previous) write_bytes(file, row.previous);
    if (as_root) {
      // Nobody becomes the owner, so the owner digit of each mode decides, just as it does for the
      // current user when the test does not run as root.
      ASSERT_EQ(chown(directory.c_str(), 65534, 65534), 0);
      if (row.previous) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
      }
    }
    if (row.previous) {
      ASSERT_EQ(chmod(file.c_str(), row.file_mode), 0);
    }
    // Comes after the file is written, since an ordinary user could no longer create it in a
    // folder of mode 0555.
    ASSERT_EQ(chmod(directory.c_str(), row.directory_mode), 0);

    const std::string report = test_support::run_in_child(
        [&] {
          try {
            store::replace_file(file, "new");
            // For the read-only file in a writable folder the kernel would allow a rename over it,
            // as that depends on the folder alone; the refusal has to come from replace_file
            // itself.
            if (!row.replaced) return std::string("replaced a file it may not write");
            return check_left_alone(directory, "new");
          } catch (const store::StoreError& error) {
            if (row.replaced) return std::string("failed: ") + error.what();
            return check_left_alone(directory, row.previous ? row.previous : "");
          }
        },
        as_root);
    // Leaves the whole test, not only this row, because the later rows need the same change of
    // user.
    if (report == "cannot become nobody") GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
  }
}

// Only a regular file is replaced: whatever else stands at the target, after its links, stays the
// very same node, and nothing is written beside it.
TEST(ReplaceFile, RefusesToReplaceWhatIsNotARegularFile) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
    bool through_a_link;
    const char* described;
  };
  const Case cases[] = {
      {"FIFO", test_support::make_fifo, false, "not a regular file: a FIFO"},
      {"link to a FIFO", test_support::make_fifo, true, "not a regular file: a FIFO"},
      {"link to a character device", test_support::make_null_device, true,
       "not a regular file: a character device"},
      {"socket", test_support::make_socket, false, "not a regular file: a socket"},
      {"directory", test_support::make_directory, false, "not a regular file: a directory"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.make == test_support::make_null_device && geteuid() != 0) continue;  // mknod needs root
    const TempDir dir;
    fs::create_directory(dir.path() / "nodes");
    // Behind a link the node lives in its own folder under another name; otherwise it stands at
    // the target path itself.
    const fs::path node = row.through_a_link ? dir.path() / "nodes" / "node" : dir.path() / "server.vqd";
    row.make(node);
    if (row.through_a_link) fs::create_symlink(node, dir.path() / "server.vqd");
    // Taken before the attempt, so that a node removed and replaced by another of the same kind is
    // still noticed.
    const auto before = test_support::identity_of(node);
    const auto names_before = names_in(dir.path());
    try {
      store::replace_file(dir.file("server.vqd"), std::string(1 << 20, 'n'));
      ADD_FAILURE() << "replaced it";
    } catch (const store::StoreError& error) {
      EXPECT_NE(std::string(error.what()).find(row.described), std::string::npos) << error.what();
      // The message must give the path at the end of the link, which in the linked rows differs
      // from the path passed in.
      EXPECT_NE(std::string(error.what()).find(node.string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(test_support::identity_of(node), before);
    EXPECT_EQ(names_in(dir.path()), names_before);
    EXPECT_EQ(names_in(dir.path() / "nodes"),
              row.through_a_link ? std::vector<std::string>{"node"} : std::vector<std::string>{});
  }
}

// The node that the rename would replace is looked at once more right before it: a FIFO put in the
// file's place while the new content was being written stays, with either kind of temporary file.
TEST(ReplaceFile, RefusesANodePutInTheFilesPlaceWhileItWrites) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed file" : "named file");
    const TempDir dir;
    const std::string file = dir.file("server.vqd");
    write_bytes(file, "earlier");
    // The child's exit value carries the verdict: 0 when refused because of the FIFO, 1 when it
    // replaced the file, 2 when it failed for another reason.
    test_support::TracedChild child([&] {
      if (!unnamed) test_support::refuse_unnamed_files();
      try {
        store::replace_file(file, std::string(1 << 20, 'n'));
        return 1;
      } catch (const store::StoreError& error) {
        return std::string(error.what()).find("not a regular file: a FIFO") == std::string::npos ? 2 : 0;
      }
    });
    // Stops the child as its first fsync returns: the content is written, but the target has not
    // been renamed over. The swap below therefore happens at a fixed point and does not depend on
    // timing.
    ASSERT_TRUE(child.run_to(
        [](const test_support::SystemCall& call) { return !call.entry && call.number == SYS_fsync; }));
    // The name has to be free first, since a FIFO cannot be created over an existing file.
    fs::remove(file);
    test_support::make_fifo(file);
    const auto fifo = test_support::identity_of(file);
    // Lets the stopped child run on to its end, through the last look at the target.
    EXPECT_EQ(child.finish(), 0) << "1: replaced it; 2: failed otherwise";
    EXPECT_EQ(test_support::identity_of(file), fifo);
    EXPECT_EQ(names_in(dir.path()), only_target);
  }
}

TEST(ReplaceFile, FailureNamesTheStepAndThePath) {
  const TempDir dir;
  try {
    // The folder "missing" is never created, so the attempt already fails at making the temporary
    // file, with ENOENT. The message must hold the step, the path asked for and the system's
    // reason.
    store::replace_file(dir.file("missing/server.vqd"), "new");
    FAIL() << "wrote into a directory that does not exist";
  } catch (const store::StoreError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("temporary file"), std::string::npos) << message;
    EXPECT_NE(message.find(dir.file("missing/server.vqd")), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOENT)), std::string::npos) << message;
  }
}

}  // namespace
