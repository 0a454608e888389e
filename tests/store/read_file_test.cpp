// Reading whole files: any bytes, files that report no size, and failures that name the file.
#include "store/read_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "store/error.h"
#include "tests/support/file_bytes.h"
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

TEST(ReadFile, FailureNamesThePathAndTheReason) {
  const TempDir dir;
  // Linux lets a directory be opened read-only and reports EISDIR when it is read, so the second
  // case covers an error after a successful open.
  const std::pair<std::string, int> cases[] = {{dir.file("missing"), ENOENT}, {dir.path().string(), EISDIR}};
  for (const auto& [path, error] : cases) {
    try {
      store::read_file(path);
      ADD_FAILURE() << "read " << path;
    } catch (const store::StoreError& failure) {
      EXPECT_NE(std::string(failure.what()).find(path), std::string::npos) << failure.what();
      EXPECT_NE(std::string(failure.what()).find(std::strerror(error)), std::string::npos) << failure.what();
    }
  }
}

}  // namespace
