// Scratch directories for the tests: fresh under the system's temporary directory, and always
// removable, whatever permissions a test took away inside them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// Creates a fresh, empty directory named prefix-XXXXXX under the system's temporary directory;
// throws std::runtime_error when it cannot.
std::filesystem::path make_temp_dir(std::string_view prefix);

// Removes a directory tree, first giving the owner back the rights on every directory in it that a
// test may have taken away; never throws.
void remove_tree(const std::filesystem::path& dir) noexcept;

// A scratch directory for one test, removed with everything in it when the test ends.
class TempDir {
 public:
  // Creates the directory as make_temp_dir does; throws std::runtime_error when it cannot.
  explicit TempDir(std::string_view prefix = "dastrel-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }
  // The path of name inside, as the text that the store's functions take.
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
