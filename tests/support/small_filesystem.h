// A small tmpfs mounted for one test, so that a write runs out of room for real; unmounted at the
// test's end whatever happened in between.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace test_support {

class SmallFilesystem {
 public:
  // Mounts a tmpfs of `bytes` (mode 0755) at `at`, creating the directory when it is missing;
  // never throws for the mount itself: mounted() says whether it worked and failure() why not.
  SmallFilesystem(const std::filesystem::path& at, std::size_t bytes);
  // Unmounts it, lazily should something still be open in it.
  ~SmallFilesystem();
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& failure() const { return failure_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string failure_;
};

}  // namespace test_support
