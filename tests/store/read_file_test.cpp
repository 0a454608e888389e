// Reading whole files: any bytes, files that report no size, failures that name the file, and
// every node that is not a regular file refused at once, without a read that could block or
// never end.
#include "store/read_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "store/error.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_in_child.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;

// Writes known bytes into a fresh directory and compares them with what read_file returns, then
// checks that an unreadable path ends in a StoreError instead of a result.
TEST(ReadFile, ReturnsEveryByte) {
  std::string binary(1 << 20, '\0');
  // The values repeat every 251 bytes, a prime length that no power-of-two buffer size lines up
  // with, so a block read twice, lost or swapped changes the result.
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7 % 251);
  for (const std::string& bytes : {std::string(), std::string("a\0b", 3), binary}) {
    const TempDir dir;
    test_support::write_bytes(dir.file("f"), bytes);
    EXPECT_EQ(store::read_file(dir.file("f")), bytes);
  }
}

// Files under /proc report a size of 0 and still have content.
TEST(ReadFile, ReadsToTheEndWhateverTheReportedSize) {
  const std::string status = store::read_file("/proc/self/status");
  EXPECT_NE(status.find("Name:"), std::string::npos);
  EXPECT_NE(status.find("VmRSS:"), std::string::npos);
}

// What went wrong, for a child to report: empty when reading path failed naming it and `expected`.
std::string check_refused(const std::string& path, const std::string& expected) {
  try {
    const std::string bytes = store::read_file(path);
    return "read " + std::to_string(bytes.size()) + " bytes";
  } catch (const store::StoreError& failure) {
    const std::string message = failure.what();
    if (message.find(path) == std::string::npos || message.find(expected) == std::string::npos) {
      return "the failure says: " + message;
    }
    return "";
  }
}

TEST(ReadFile, FailureNamesThePathAndTheReason) {
  const TempDir dir;
  EXPECT_EQ(check_refused(dir.file("missing"), std::strerror(ENOENT)), "");
}

// Each read runs in a child with a time limit: a regression that blocks on a FIFO fails the test
// instead of hanging it.
TEST(ReadFile, RefusesAtOnceWhatIsNotARegularFile) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path&);
    const char* described;
    bool held_open = false;  // by a writer of ours that never writes: a blocking read would never end
  };
  std::vector<Case> cases;
  for (const auto& file : test_support::unreadable_files())
    cases.push_back({file.name, file.make, file.described});
  cases.push_back({"socket", test_support::make_socket, "not a regular file: a socket"});
  cases.push_back({"FIFO with a silent writer", test_support::make_fifo, "not a regular file: a FIFO", true});

  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const TempDir dir;
    const std::string path = dir.file("zero.vqd");
    row.make(path);
    const int writer = row.held_open ? open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
    std::string report;
    try {
      report = test_support::run_in_child([&] { return check_refused(path, row.described); }, false);
    } catch (const std::runtime_error& failure) {
      report = failure.what();
    }
    EXPECT_EQ(report, "");
    if (writer >= 0) close(writer);
  }
}

}  // namespace
